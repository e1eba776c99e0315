/*
 * Checks that a sample's buffer is large enough for the sizes it claims, and supplies the
 * service's default window id.
 */
#include "captureservice.h"

#include <QWindow>

bool CaptureSample::isValid() const
{
    if (!data)
        return false;
    switch (type) {
    case CaptureOutputType::screen:
        // Rows may be padded: 1920 pixels need at least 7680 bytes. Widening before the
        // multiplication keeps large sizes from overflowing int.
        return width > 0 && height > 0 && bytesPerLine >= width * 4 &&
               data->size() >= static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(height);
    case CaptureOutputType::audio:
        return frameCount > 0 && channelCount > 0 && sampleRate > 0 &&
               data->size() >= static_cast<std::size_t>(frameCount) * static_cast<std::size_t>(channelCount) *
                                   sizeof(float);
    }
    return false;
}

CaptureStream::~CaptureStream() = default;
CaptureService::~CaptureService() = default;

std::uint32_t CaptureService::windowID(QWindow &window)
{
    // Asking for winId() creates the native window if it does not exist yet.
    return static_cast<std::uint32_t>(window.winId());
}
