#pragma once

#include "playerengine.h"

#include <QList>

#include <cmath>

// A player the test drives: it reports exactly the time, status, sizes and rate the test sets, and
// records what the model asked of it. play() and pause() move the rate between 0 and playRate and
// the status between paused and statusWhilePlaying, as a player that never stalls would.
class FakePlayerEngine final : public PlayerEngine {
    Q_OBJECT

public:
    using PlayerEngine::PlayerEngine;

    // --- Driven by the test ---
    void tick() { emit periodicTick(MediaDuration(currentTime_)); }
    // The current item ends with an error, as an unplayable file or address does.
    void fail(const QString &reason) { emit itemFailed(reason); }
    // The current item, a live stream that played, breaks off.
    void interrupt(const QString &reason) { emit liveItemInterrupted(reason); }
    void setCurrentTime(double seconds) { currentTime_ = seconds; }
    void setItemDuration(double seconds) { duration_ = seconds; }
    void setPresentationSize(QSize size);
    void setRate(double rate) { rate_ = rate; }
    void setPlaybackState(PlaybackState status);
    void setPlaybackBufferEmpty(bool empty);
    void setPlaybackLikelyToKeepUp(bool likely);
    // The picture copyCurrentFrame() returns (none while null), at the current time.
    void setCurrentPicture(const QImage &picture) { picture_ = picture; }

    // --- Recorded ---
    QList<QUrl> loadedItems;
    // The request headers of each loaded item, in the same order.
    QList<ItemRequestHeaders> loadedHeaders;
    QList<MediaTime> seeks;
    int frameCopyCount = 0;
    double playRate = 1.0;
    PlaybackState statusWhilePlaying = PlaybackState::playing;

    // --- PlayerEngine ---
    void load(const QUrl &address, const ItemRequestHeaders &headers = {}) override;
    void unload() override;
    bool hasCurrentItem() const override { return !item_.isEmpty(); }
    QUrl currentItemAddress() const override { return item_; }
    void play() override;
    void pause() override;
    double rate() const override { return rate_; }
    PlaybackState playbackState() const override { return status_; }
    void setVolume(float volume) override { volume_ = volume; }
    float volume() const override { return volume_; }
    void setMuted(bool muted) override { muted_ = muted; }
    bool isMuted() const override { return muted_; }
    void seek(MediaTime target) override { seeks.append(target); }
    MediaDuration currentTime() const override { return MediaDuration(currentTime_); }
    MediaDuration itemDuration() const override { return MediaDuration(duration_); }
    QSize itemPresentationSize() const override { return size_; }
    bool isPlaybackBufferEmpty() const override { return bufferEmpty_; }
    bool isPlaybackLikelyToKeepUp() const override { return likelyToKeepUp_; }
    std::optional<VideoFrame> copyCurrentFrame() override;

    // --- PlayerEngine, the picture: none is drawn; each item made current gets a new number ---
    mpv_handle *renderHandle() const override { return nullptr; }
    void setRenderContextReady(bool ready) override { renderContextReady = ready; }
    std::uint64_t currentItemId() const override { return itemId_; }
    bool renderContextReady = false;

private:
    QUrl item_;
    double rate_ = 0;
    PlaybackState status_ = PlaybackState::paused;
    float volume_ = 1.0f;
    bool muted_ = false;
    double currentTime_ = 0;
    double duration_ = std::nan("");
    QSize size_;
    std::uint64_t itemId_ = 0;
    std::uint64_t lastItemId_ = 0;
    bool bufferEmpty_ = false;
    bool likelyToKeepUp_ = false;
    QImage picture_;
};
