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

void FakePlayerEngine::load(const QUrl &address)
{
    item_ = address;
    loadedItems.append(address);
    currentTime_ = 0;
    duration_ = std::nan("");
    size_ = QSize();
}

void FakePlayerEngine::unload()
{
    item_ = QUrl();
    rate_ = 0;
    currentTime_ = 0;
    duration_ = std::nan("");
    size_ = QSize();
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
    ++frameCopyCount;
    if (picture_.isNull()) {
        return std::nullopt;
    }
    return VideoFrame{picture_, currentTime_};
}
