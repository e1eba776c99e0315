#pragma once

#include <chrono>
#include <functional>
#include <memory>

// Where delayed work waits: the main thread's timers in the product, a clock the test advances in
// tests.
class TaskScheduler {
public:
    // A scheduled action. Destroying it before the action ran cancels it.
    class Call {
    public:
        virtual ~Call();
    };

    virtual ~TaskScheduler();

    // Runs `action` once on the main thread after `delay`, unless the returned call is destroyed
    // first. Main thread only.
    virtual std::unique_ptr<Call> schedule(std::chrono::nanoseconds delay, std::function<void()> action) = 0;

    // The scheduler on the main thread's event loop (precise timers).
    static TaskScheduler &mainThread();
};

// One slot of cancellable delayed work on the main thread: a pause of fixed length, then an action,
// unless cancelled first. Scheduling cancels what the slot held. Destroying the task cancels it, so
// an owner that holds its tasks as members never sees an action after it is gone.
//
// Main thread only. The scheduler must outlive the task.
class DelayedTask {
public:
    explicit DelayedTask(TaskScheduler &scheduler = TaskScheduler::mainThread());
    ~DelayedTask();
    DelayedTask(const DelayedTask &) = delete;
    DelayedTask &operator=(const DelayedTask &) = delete;

    // Cancels the pending action, if any, then runs `action` after `delay`. The slot is empty again
    // (isPending() false) when the action starts, so the action may schedule the slot anew.
    void schedule(std::chrono::nanoseconds delay, std::function<void()> action);
    void cancel();
    bool isPending() const { return call_ != nullptr; }

private:
    void fire();

    TaskScheduler *scheduler_;
    std::unique_ptr<TaskScheduler::Call> call_;
    std::function<void()> action_;
};
