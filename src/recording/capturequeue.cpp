/*
 * Runs closures on one owned thread, fed through a deque guarded by a mutex and a condition
 * variable. Callers append and wake the thread, which takes one item at a time; the destructor
 * raises the ending flag and waits until the deque is drained.
 */
#include "capturequeue.h"

#include <pthread.h>

CaptureQueue::CaptureQueue(std::string label)
    : label_(std::move(label))
    , thread_([this] { run(); })
{
}

CaptureQueue::~CaptureQueue()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // going to sleep.
        isEnding_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void CaptureQueue::dispatch(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void CaptureQueue::run()
{
    // Thread names are at most 15 characters; the end of the label tells queues apart.
    const std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
    pthread_setname_np(pthread_self(), name.c_str());
    for (;;) {
        std::function<void()> next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return isEnding_ || !work_.empty(); });
            // Woken with no work means the queue is ending; while work remains, the flag is
            // ignored.
            if (work_.empty())
                return;
            next = std::move(work_.front());
            work_.pop_front();
        }
        // Runs without the lock, so work may itself dispatch more.
        next();
    }
}
