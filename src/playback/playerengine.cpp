#include "playerengine.h"

MediaTime MediaTime::fromSeconds(double seconds, std::int32_t timescale)
{
    if (!std::isfinite(seconds) || timescale <= 0) {
        return MediaTime{0, timescale > 0 ? timescale : defaultTimescale};
    }
    return MediaTime{static_cast<std::int64_t>(std::llround(seconds * timescale)), timescale};
}

PlayerEngine::~PlayerEngine() = default;
