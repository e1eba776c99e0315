#pragma once

#include "captureservice.h"

#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

// Reads the system's sound, the monitor source of the default PulseAudio sink (PipeWire's pulse
// server serves it too), as 48 kHz stereo float in blocks of 20 ms on a thread of its own. Each
// block is stamped with the steady clock when it arrives (the server gives no common clock), and
// handed to the consumer; without a consumer it is read and dropped, so a capture can be connected
// ahead of a recording (the first block can take over a second to arrive).
//
// Constructed and destroyed on one thread; the consumer and the error handler run on the reading
// thread. Destroying the capture stops it and joins its thread.
class SystemAudioCapture {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int channelCount = 2;
    static constexpr int blockFrames = sampleRate / 50;

    SystemAudioCapture();
    ~SystemAudioCapture();
    SystemAudioCapture(const SystemAudioCapture &) = delete;
    SystemAudioCapture &operator=(const SystemAudioCapture &) = delete;

    // What the user reads when the connection fails with the sound server's error code `error`;
    // without a server to reach it says which one must run.
    static QString soundServerFailure(int error);

    // Waits until the connection is made or has failed; the sound server's error, if any.
    std::optional<QString> waitUntilConnected();
    void setConsumer(std::function<void(const CaptureSample &)> consumer,
                     std::function<void(const QString &)> onError);

private:
    void run();

    std::atomic<bool> isStopping_{false};
    std::mutex consumerMutex_;
    std::function<void(const CaptureSample &)> consumer_;
    std::function<void(const QString &)> onError_;
    std::promise<std::optional<QString>> connected_;
    std::shared_future<std::optional<QString>> connectedResult_;
    std::thread thread_;
};
