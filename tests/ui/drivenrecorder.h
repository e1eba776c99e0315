#pragma once

#include "playerrecordingcontroller.h"

// A recorder whose state, message, saved file and permission flag the test sets.
class DrivenRecorder final : public PlayerRecordingController {
public:
    using PlayerRecordingController::setErrorMessage;
    using PlayerRecordingController::setLastSavedURL;
    using PlayerRecordingController::setRequiresScreenRecordingPermission;
    using PlayerRecordingController::setState;
};
