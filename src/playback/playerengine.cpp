/*
 * Rounds seconds to timeline ticks and provides the default frame copy, deferred through the event
 * loop.
 */
#include "playerengine.h"

MediaTime MediaTime::fromSeconds(double seconds, std::int32_t timescale)
{
    if (!std::isfinite(seconds) || timescale <= 0) {
        return MediaTime{0, timescale > 0 ? timescale : defaultTimescale};
    }
    // At timescale 600, 0.0333 s is 19.98 ticks, stored as 20.
    return MediaTime{static_cast<std::int64_t>(std::llround(seconds * timescale)), timescale};
}

PlayerEngine::~PlayerEngine() = default;

void PlayerEngine::requestCurrentFrame()
{
    if (isFrameRequestPending_) {
        return;
    }
    isFrameRequestPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so a directly connected slot can request the next frame.
            isFrameRequestPending_ = false;
            emit currentFrameCopied(copyCurrentFrame().value_or(VideoFrame{}));
        },
        Qt::QueuedConnection);
}
