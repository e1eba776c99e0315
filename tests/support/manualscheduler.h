#pragma once

#include "delayedtask.h"

#include <chrono>
#include <memory>
#include <vector>

// A scheduler whose clock moves only when the test advances it, so timed behaviour is checked
// without waiting. Actions run inside advanceBy(), in the order they fall due.
class ManualScheduler final : public TaskScheduler {
public:
    std::unique_ptr<Call> schedule(std::chrono::nanoseconds delay, std::function<void()> action) override;

    // Moves the clock forward, running every action that falls due on the way (an action scheduled
    // by another runs too when it falls due within the same advance).
    void advanceBy(std::chrono::nanoseconds step);
    std::chrono::nanoseconds now() const { return now_; }
    // Scheduled actions that have neither run nor been cancelled.
    int pendingCount() const;

private:
    struct Entry {
        std::chrono::nanoseconds due;
        std::uint64_t order = 0;
        std::function<void()> action;
        bool cancelled = false;
    };
    class EntryCall;

    std::chrono::nanoseconds now_{0};
    std::uint64_t nextOrder_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};
