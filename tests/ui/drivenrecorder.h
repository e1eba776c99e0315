#pragma once

#include "playerrecordingcontroller.h"

#include <QList>

// A recorder whose state the test sets, recording the commands it receives.
class DrivenRecorder final : public PlayerRecordingController {
public:
    using PlayerRecordingController::setErrorMessage;
    using PlayerRecordingController::setLastSavedURL;
    using PlayerRecordingController::setRequiresScreenRecordingPermission;
    using PlayerRecordingController::setState;

    QList<PlayerRecordingQuality> starts;
    int stops = 0;

    void startRecordingFor(PlayerRecordingQuality quality) { starts.append(quality); }
};
