/*
 * Runs an action once after a delay, with at most one pending per DelayedTask. The task keeps the
 * action and asks its scheduler for a Call; destroying that Call cancels it. The main-thread
 * scheduler implements Calls with single-shot Qt timers.
 */
#include "delayedtask.h"

#include <QTimer>

namespace {

class TimerCall final : public TaskScheduler::Call {
public:
    TimerCall(std::chrono::nanoseconds delay, std::function<void()> action)
        : timer_(new QTimer)
    {
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(action));
        // The cast cuts off fractions of a millisecond: 1.9 ms waits 1 ms, and anything below 1 ms
        // becomes 0.
        timer_->start(std::chrono::duration_cast<std::chrono::milliseconds>(delay));
    }

    ~TimerCall() override
    {
        // The call may end inside its own timeout (the action reschedules or cancels its slot), so
        // the timer is stopped now and deleted once that emission has returned.
        timer_->stop();
        timer_->disconnect();
        timer_->deleteLater();
    }

private:
    QTimer *timer_;
};

class MainThreadScheduler final : public TaskScheduler {
public:
    std::unique_ptr<Call> schedule(std::chrono::nanoseconds delay, std::function<void()> action) override
    {
        return std::make_unique<TimerCall>(delay, std::move(action));
    }
};

} // namespace

TaskScheduler::Call::~Call() = default;
TaskScheduler::~TaskScheduler() = default;

TaskScheduler &TaskScheduler::mainThread()
{
    static MainThreadScheduler scheduler;
    return scheduler;
}

DelayedTask::DelayedTask(TaskScheduler &scheduler)
    : scheduler_(&scheduler)
{
}

DelayedTask::~DelayedTask()
{
    cancel();
}

void DelayedTask::schedule(std::chrono::nanoseconds delay, std::function<void()> action)
{
    cancel();
    action_ = std::move(action);
    // The callback captures this, which holds because the destructor cancels the call.
    call_ = scheduler_->schedule(delay, [this] { fire(); });
}

void DelayedTask::cancel()
{
    call_.reset();
    action_ = nullptr;
}

void DelayedTask::fire()
{
    // The action is moved out and the call cleared before it runs, so it may schedule this task
    // again without the new call being wiped. No member is touched afterwards.
    std::function<void()> action = std::move(action_);
    action_ = nullptr;
    call_.reset();
    if (action) {
        action();
    }
}
