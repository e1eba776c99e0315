#pragma once

#include <optional>

class PlayerEngine;
class YouTubePlayerRegistry;

// The user's commands on what is playing, for the player that shows the current source: the native
// engine for files and streams, the embedded web player for video-service content. The player model
// keeps one of each and sends every command to the active one.
//
// Thread: main thread only.
class PlaybackTransport {
public:
    virtual ~PlaybackTransport();

    // Plays when paused and pauses when playing; `isPlaying` is what the model last showed. Returns
    // whether playback runs afterwards, or nothing when nothing is loaded to play.
    virtual std::optional<bool> togglePlayback(bool isPlaying) = 0;
    // Jumps by `seconds` (negative for backward) from `currentTime`, staying within 0 and `duration`
    // (a duration of 0, unknown or live, lands on 0).
    virtual void skip(double seconds, double currentTime, double duration) = 0;
    virtual void setMuted(bool muted) = 0;
    // Volume from 0 to 1 together with the mute state it implies.
    virtual void setVolume(double volume, bool muted) = 0;
};

// Transport of the native engine.
class NativeTransport final : public PlaybackTransport {
public:
    explicit NativeTransport(PlayerEngine &engine)
        : engine_(engine)
    {
    }

    std::optional<bool> togglePlayback(bool isPlaying) override;
    void skip(double seconds, double currentTime, double duration) override;
    void setMuted(bool muted) override;
    void setVolume(double volume, bool muted) override;

private:
    PlayerEngine &engine_;
};

// Transport of the embedded web player: page-script calls ("tavrinToggle();", "tavrinSkip(s);",
// "tavrinSetVolume(v);", "tavrinSetMuted(b);") delivered through the registry to the page shown.
// The page's real state is never asked for, so play/pause inverts what the model showed.
class WebPlayerTransport final : public PlaybackTransport {
public:
    explicit WebPlayerTransport(YouTubePlayerRegistry &registry)
        : registry_(registry)
    {
    }

    std::optional<bool> togglePlayback(bool isPlaying) override;
    void skip(double seconds, double currentTime, double duration) override;
    void setMuted(bool muted) override;
    void setVolume(double volume, bool muted) override;

private:
    YouTubePlayerRegistry &registry_;
};
