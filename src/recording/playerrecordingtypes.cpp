/*
 * Turns the recording enums into fixed English text: one word for file names and one sentence per
 * error for display.
 */
#include "playerrecordingtypes.h"

using namespace Qt::StringLiterals;

QString qualityWord(PlayerRecordingQuality quality)
{
    switch (quality) {
    case PlayerRecordingQuality::normal:
        return u"Normal"_s;
    case PlayerRecordingQuality::hd:
        return u"HD"_s;
    }
    // Each enumerator returns above, so only an invalid value could get here. A new enumerator
    // needs its own case, or this line becomes undefined behaviour.
    Q_UNREACHABLE();
    return {};
}

QString description(RecorderError error)
{
    switch (error) {
    case RecorderError::playerWindowNotFound:
        return u"The TavrinMediaPlayer window could not be captured."_s;
    case RecorderError::playerDisplayNotFound:
        return u"The display containing TavrinMediaPlayer could not be captured."_s;
    case RecorderError::invalidCaptureArea:
        return u"The video capture area is invalid."_s;
    case RecorderError::writerConfigurationFailed:
        return u"The MP4 recording writer could not be configured."_s;
    case RecorderError::noFramesCaptured:
        return u"No video frames were captured."_s;
    }
    Q_UNREACHABLE();
    return {};
}
