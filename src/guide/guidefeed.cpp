/*
 * Passes guide data from one thread to another through a queue under one mutex. Producers add an
 * item, then wake the worker after unlocking; take() blocks until an item or a cancellation is
 * there.
 */
#include "guidefeed.h"

bool GuideFeed::hasRoom() const
{
    const std::lock_guard lock(mutex_);
    // Asked before appending, so the last piece may carry the queue past the bound.
    return queuedBytes_ < maximumQueuedBytes;
}

void GuideFeed::append(QByteArray bytes)
{
    {
        const std::lock_guard lock(mutex_);
        queuedBytes_ += bytes.size();
        items_.push_back(Item{Item::Kind::bytes, std::move(bytes), {}});
    }
    arrived_.notify_one();
}

void GuideFeed::endBody(const QString &failure)
{
    {
        const std::lock_guard lock(mutex_);
        items_.push_back(Item{Item::Kind::endOfBody, {}, failure});
    }
    arrived_.notify_one();
}

void GuideFeed::readLocalFile(const QString &path)
{
    {
        const std::lock_guard lock(mutex_);
        items_.push_back(Item{Item::Kind::localFile, {}, path});
    }
    arrived_.notify_one();
}

void GuideFeed::cancel()
{
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
        items_.clear();
        queuedBytes_ = 0;
    }
    arrived_.notify_one();
}

bool GuideFeed::isCancelled() const
{
    const std::lock_guard lock(mutex_);
    return cancelled_;
}

GuideFeed::Item GuideFeed::take()
{
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return cancelled_ || !items_.empty(); });
    // Cancellation is permanent and wins over items queued after it.
    if (cancelled_) {
        return Item{Item::Kind::cancelled, {}, {}};
    }
    Item item = std::move(items_.front());
    items_.pop_front();
    // Items without bytes subtract 0.
    queuedBytes_ -= item.bytes.size();
    return item;
}
