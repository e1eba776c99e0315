/*
 * Turns the user's playback commands into direct calls on the native engine or into script text
 * for the web page. The native side reads the engine's state around a toggle, while the web side
 * only sends. Neither stores playback state of its own.
 */
#include "playbacktransport.h"

#include "numbertext.h"
#include "playerengine.h"
#include "youtubeplayerregistry.h"

#include <algorithm>

PlaybackTransport::~PlaybackTransport() = default;

std::optional<bool> NativeTransport::togglePlayback(bool)
{
    if (!engine_.hasCurrentItem()) {
        return std::nullopt;
    }
    if (engine_.rate() > 0) {
        engine_.pause();
    } else {
        engine_.play();
    }
    // Read back after the request, because the rate stays 0 for an item that has failed.
    return engine_.rate() > 0;
}

void NativeTransport::skip(double seconds, double currentTime, double duration)
{
    // The upper limit first: without a known duration (0) every skip lands on 0.
    const double target = std::max(std::min(currentTime + seconds, duration), 0.0);
    engine_.seek(MediaTime::fromSeconds(target));
}

void NativeTransport::setMuted(bool muted)
{
    engine_.setMuted(muted);
}

void NativeTransport::setVolume(double volume, bool muted)
{
    engine_.setVolume(static_cast<float>(volume));
    engine_.setMuted(muted);
}

std::optional<bool> WebPlayerTransport::togglePlayback(bool isPlaying)
{
    registry_.evaluate(QStringLiteral("tavrinToggle();"));
    return !isPlaying;
}

void WebPlayerTransport::skip(double seconds, double, double)
{
    // The page keeps the target at or above 0 itself.
    registry_.evaluate(QStringLiteral("tavrinSkip(%1);").arg(scriptNumberText(seconds)));
}

void WebPlayerTransport::setMuted(bool muted)
{
    registry_.setMuted(muted);
}

void WebPlayerTransport::setVolume(double volume, bool)
{
    // Clamped before formatting, so 1.3 is sent as tavrinSetVolume(1.0); the mute argument is not
    // used here.
    registry_.evaluate(
        QStringLiteral("tavrinSetVolume(%1);").arg(scriptNumberText(std::clamp(volume, 0.0, 1.0))));
}
