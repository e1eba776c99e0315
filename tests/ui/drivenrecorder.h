#pragma once

#include "playerrecordingcontroller.h"
#include "renderedframecaptureservice.h"

// The capture a driven recorder is made with, there before the recorder (it never records).
struct DrivenRecorderCapture {
    RenderedFrameCaptureService capture;
};

// A recorder whose state, message, saved file and permission flag the test sets.
class DrivenRecorder final : private DrivenRecorderCapture, public PlayerRecordingController {
public:
    DrivenRecorder()
        : PlayerRecordingController(RecorderServices::system(capture))
    {
    }

    using PlayerRecordingController::setErrorMessage;
    using PlayerRecordingController::setLastSavedURL;
    using PlayerRecordingController::setRequiresScreenRecordingPermission;
    using PlayerRecordingController::setState;
};
