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

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool isEnding_ = false;
    std::thread thread_;
};
