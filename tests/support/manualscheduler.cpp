/*
 * Keeps scheduled actions in a list and runs them in due order when the clock is advanced. The
 * list shares ownership of its entries while the handles from schedule() hold weak references, so
 * destroying a handle cancels a waiting entry and has no effect once the entry has run and been
 * released.
 */
#include "manualscheduler.h"

#include <algorithm>

class ManualScheduler::EntryCall final : public TaskScheduler::Call {
public:
    explicit EntryCall(std::weak_ptr<Entry> entry)
        : entry_(std::move(entry))
    {
    }
    ~EntryCall() override
    {
        if (const std::shared_ptr<Entry> entry = entry_.lock()) {
            entry->cancelled = true;
        }
    }

private:
    std::weak_ptr<Entry> entry_;
};

std::unique_ptr<TaskScheduler::Call> ManualScheduler::schedule(std::chrono::nanoseconds delay,
                                                               std::function<void()> action)
{
    auto entry = std::make_shared<Entry>(Entry{now_ + delay, nextOrder_++, std::move(action)});
    entries_.push_back(entry);
    return std::make_unique<EntryCall>(entry);
}

void ManualScheduler::advanceBy(std::chrono::nanoseconds step)
{
    const std::chrono::nanoseconds target = now_ + step;
    for (;;) {
        // Repeated each round, because the action just run may have cancelled others.
        std::erase_if(entries_, [](const std::shared_ptr<Entry> &entry) { return entry->cancelled; });
        const auto next =
            std::min_element(entries_.begin(), entries_.end(), [](const auto &a, const auto &b) {
                return a->due != b->due ? a->due < b->due : a->order < b->order;
            });
        if (next == entries_.end() || (*next)->due > target) {
            break;
        }
        // Holds the entry after its removal, which must come before the action: scheduling from
        // inside it may reallocate the list.
        const std::shared_ptr<Entry> entry = *next;
        entries_.erase(next);
        now_ = entry->due;
        entry->action();
    }
    now_ = target;
}

int ManualScheduler::pendingCount() const
{
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(),
                      [](const std::shared_ptr<Entry> &entry) { return !entry->cancelled; }));
}
