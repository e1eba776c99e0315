/*
 * Reopens a live stream after it breaks off, driven by engine signals and three delayed tasks. A
 * break reported by the engine, or a stall that lasts too long, enters begin(), which starts the
 * overall time limit and the first pause. Each attempt reloads the remembered address; a failure
 * reported by the owner schedules the next one, and a playing state ends the round. Nothing
 * happens unless watch() has been called since the last cancel().
 */
#include "streamreconnector.h"

#include <array>
#include <cmath>

using namespace std::chrono_literals;

std::chrono::milliseconds reconnectDelay(int attempt)
{
    static constexpr std::array<std::chrono::milliseconds, 6> delays{1s, 2s, 4s, 8s, 15s, 30s};
    if (attempt < 0) {
        return delays.front();
    }
    // Attempt 3 waits 8 s; attempt 5 and later ones all take the last entry, 30 s.
    return delays[std::min<std::size_t>(static_cast<std::size_t>(attempt), delays.size() - 1)];
}

StreamReconnector::StreamReconnector(PlayerEngine &engine, TaskScheduler &scheduler, QObject *parent)
    : QObject(parent)
    , engine_(engine)
    , attemptTask_(scheduler)
    , giveUpTask_(scheduler)
    , stallTask_(scheduler)
{
    connect(&engine_, &PlayerEngine::liveItemInterrupted, this, [this](const QString &reason) {
        if (isWatching_) {
            begin(reason);
        }
    });
    connect(&engine_, &PlayerEngine::playbackStateChanged, this, &StreamReconnector::followPlayback);
}

StreamReconnector::~StreamReconnector() = default;

void StreamReconnector::watch(const QUrl &address, const ItemRequestHeaders &headers)
{
    cancel();
    address_ = address;
    headers_ = headers;
    isWatching_ = true;
}

void StreamReconnector::cancel()
{
    isWatching_ = false;
    attemptTask_.cancel();
    giveUpTask_.cancel();
    stallTask_.cancel();
    attempt_ = 0;
    // Comes last, so that a slot of the change signal finds the tasks cancelled and the counter at
    // zero.
    setIsReconnecting(false);
}

void StreamReconnector::begin(const QString &reason)
{
    stallTask_.cancel();
    lastReason_ = reason;
    // Neither the attempt counter nor the give-up task restarts here, so the time limit still runs
    // from the first break and the pauses keep growing.
    if (isReconnecting_) {
        // The stream broke off again before it played: the same reconnection goes on.
        scheduleAttempt();
        return;
    }
    attempt_ = 0;
    setIsReconnecting(true);
    giveUpTask_.schedule(giveUpAfter, [this] {
        // A copy, since slots run by cancel() or gaveUp() may start a new round that overwrites
        // the member.
        const QString lastReason = lastReason_;
        cancel();
        emit gaveUp(lastReason);
    });
    scheduleAttempt();
}

void StreamReconnector::scheduleAttempt()
{
    attemptTask_.schedule(reconnectDelay(attempt_), [this] { attempt(); });
    ++attempt_;
}

void StreamReconnector::attempt()
{
    engine_.load(address_, headers_);
    engine_.play();
}

void StreamReconnector::attemptFailed(const QString &reason)
{
    if (!isReconnecting_) {
        return;
    }
    lastReason_ = reason;
    scheduleAttempt();
}

void StreamReconnector::followPlayback()
{
    if (!isWatching_) {
        return;
    }
    const PlayerEngine::PlaybackState state = engine_.playbackState();
    if (state == PlayerEngine::PlaybackState::playing) {
        stallTask_.cancel();
        // While an attempt is still waiting for its pause, a playing state does not count as
        // recovery.
        if (isReconnecting_ && !attemptTask_.isPending()) {
            // Back: the next break starts a fresh reconnection.
            giveUpTask_.cancel();
            attempt_ = 0;
            setIsReconnecting(false);
        }
        return;
    }
    // An infinite duration is what marks the item as live; a stalled file with a known length is
    // left alone.
    const bool playedLive = std::isinf(engine_.itemDuration().count());
    if (state == PlayerEngine::PlaybackState::stalled && playedLive && !isReconnecting_) {
        // Repeated state changes within one stall keep the first timer, so they cannot push the
        // limit back.
        if (!stallTask_.isPending()) {
            stallTask_.schedule(stallLimit, [this] {
                if (engine_.playbackState() == PlayerEngine::PlaybackState::stalled) {
                    begin(QStringLiteral("the stream stopped sending"));
                }
            });
        }
        return;
    }
    stallTask_.cancel();
}

void StreamReconnector::setIsReconnecting(bool value)
{
    if (isReconnecting_ != value) {
        isReconnecting_ = value;
        emit isReconnectingChanged();
    }
}
