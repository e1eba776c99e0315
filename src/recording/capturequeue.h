#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// A serial queue: one dedicated thread that runs submitted work in submission order, one item at a
// time. Work submitted from any thread; the thread is named after the label.
//
// Destroying the queue runs the work already submitted, then joins the thread; it must not be
// destroyed from its own thread.
class CaptureQueue {
public:
    explicit CaptureQueue(std::string label);
    ~CaptureQueue();
    CaptureQueue(const CaptureQueue &) = delete;
    CaptureQueue &operator=(const CaptureQueue &) = delete;

    void dispatch(std::function<void()> work);
    // Submits `work` and waits until it has run. Not from the queue's own thread.
    void dispatchAndWait(std::function<void()> work);
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
    const std::string &label() const { return label_; }

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool isEnding_ = false;
    std::thread thread_;
};
