/*
 * Holds the state a test sets and emits a change signal only when a value differs. Loading and
 * unloading reset time and duration, then clear the size through the same setter the test uses.
 * Playing and pausing move rate and status together.
 */
#include "fakeplayerengine.h"

void FakePlayerEngine::setPlaybackState(PlaybackState status)
{
    if (status_ != status) {
        status_ = status;
        emit playbackStateChanged();
    }
}

void FakePlayerEngine::setPlaybackBufferEmpty(bool empty)
{
    if (bufferEmpty_ != empty) {
        bufferEmpty_ = empty;
        emit playbackBufferEmptyChanged();
    }
}

void FakePlayerEngine::setPlaybackLikelyToKeepUp(bool likely)
{
    if (likelyToKeepUp_ != likely) {
        likelyToKeepUp_ = likely;
        emit playbackLikelyToKeepUpChanged();
    }
}

void FakePlayerEngine::setPresentationSize(QSize size)
{
    if (size_ != size) {
        size_ = size;
        emit itemPresentationSizeChanged();
    }
}

void FakePlayerEngine::load(const QUrl &address, const ItemRequestHeaders &headers)
{
    item_ = address;
    loadedItems.append(address);
    loadedHeaders.append(headers);
    currentTime_ = 0;
    duration_ = std::nan("");
    // The counter outlives unload(): load, unload, load gives 1, 0, 2, so loading the same address
    // again still counts as a new item.
    itemId_ = ++lastItemId_;
    emit currentItemIdChanged();
    setPresentationSize(QSize());
}

void FakePlayerEngine::unload()
{
    item_ = QUrl();
    rate_ = 0;
    currentTime_ = 0;
    duration_ = std::nan("");
    // Zero stands for no item, so a second unload() announces no id change.
    if (itemId_ != 0) {
        itemId_ = 0;
        emit currentItemIdChanged();
    }
    setPresentationSize(QSize());
    setPlaybackState(PlaybackState::paused);
}

void FakePlayerEngine::play()
{
    if (item_.isEmpty()) {
        return;
    }
    rate_ = playRate;
    setPlaybackState(statusWhilePlaying);
}

void FakePlayerEngine::pause()
{
    rate_ = 0;
    setPlaybackState(PlaybackState::paused);
}

std::optional<VideoFrame> FakePlayerEngine::copyCurrentFrame()
{
    // Counts requests that return no picture too.
    ++frameCopyCount;
    if (picture_.isNull()) {
        return std::nullopt;
    }
    return VideoFrame{picture_, currentTime_};
}
