#pragma once

#include <QObject>
#include <QString>

namespace RecordingTypes {
Q_NAMESPACE

// The recording controller's phase.
enum class PlayerRecordingState {
    idle,      // nothing is recorded; a recording may start
    preparing, // a file has been chosen; capture is being set up
    recording, // capture runs; samples go to the writer
    stopping,  // stop was requested; capture and file are being finished
};
Q_ENUM_NS(PlayerRecordingState)

// How large the recorded picture is.
enum class PlayerRecordingQuality {
    normal, // the player area at its native pixel size
    hd,     // the player area fitted into 1920 × 1080 pixels (1080 × 1920 when taller than wide)
};
Q_ENUM_NS(PlayerRecordingQuality)

// The recording failures the program detects on its own.
enum class RecorderError {
    playerWindowNotFound,
    playerDisplayNotFound,
    invalidCaptureArea,
    writerConfigurationFailed,
    noFramesCaptured,
};
Q_ENUM_NS(RecorderError)

} // namespace RecordingTypes

using RecordingTypes::PlayerRecordingQuality;
using RecordingTypes::PlayerRecordingState;
using RecordingTypes::RecorderError;

// The word for the quality in a proposed file name: "Normal" or "HD".
QString qualityWord(PlayerRecordingQuality quality);

// The fixed, user-facing English description of the error.
QString description(RecorderError error);
