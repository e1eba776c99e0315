/*
 * Records through PulseAudio's blocking simple API on one thread, which opens the connection,
 * reads and closes it. The connection's outcome reaches waitUntilConnected() through a promise,
 * and blocks reach the consumer under a mutex that setConsumer() shares.
 */
#include "systemaudiocapture.h"

#include <chrono>
#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <vector>

// The thread is the last member declared, so all that run() uses exists before it starts.
SystemAudioCapture::SystemAudioCapture()
    : connectedResult_(connected_.get_future().share())
    , thread_([this] { run(); })
{
}

SystemAudioCapture::~SystemAudioCapture()
{
    // The flag is looked at between blocks, so the join waits for a read under way to return.
    isStopping_ = true;
    thread_.join();
}

std::optional<QString> SystemAudioCapture::waitUntilConnected()
{
    return connectedResult_.get();
}

QString SystemAudioCapture::soundServerFailure(int error)
{
    QString text = QStringLiteral("The system's sound could not be recorded: %1")
                       .arg(QString::fromUtf8(pa_strerror(error)));
    // No server to talk to: say which one must run.
    if (error == PA_ERR_CONNECTIONREFUSED || error == PA_ERR_INVALIDSERVER || error == PA_ERR_TIMEOUT)
        text += QStringLiteral(". Recording needs a sound server: start PulseAudio, or PipeWire with its "
                               "pulse server (pipewire-pulse).");
    return text;
}

void SystemAudioCapture::setConsumer(std::function<void(const CaptureSample &)> consumer,
                                     std::function<void(const QString &)> onError)
{
    // Handlers run under this mutex: once this returns the old ones are no longer running, and a
    // handler that called it would deadlock.
    std::lock_guard lock(consumerMutex_);
    consumer_ = std::move(consumer);
    onError_ = std::move(onError);
}

void SystemAudioCapture::run()
{
    pthread_setname_np(pthread_self(), "tavrin.sound");
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, sampleRate, channelCount};
    // 960 frames of 2 channels at 4 bytes: 7680 bytes.
    constexpr std::uint32_t blockBytes = blockFrames * channelCount * sizeof(float);
    pa_buffer_attr buffering{};
    // The largest value leaves this limit to the server; fragsize asks for delivery block by
    // block.
    buffering.maxlength = static_cast<std::uint32_t>(-1);
    buffering.fragsize = blockBytes;
    int error = 0;
    pa_simple *connection =
        pa_simple_new(nullptr, "TavrinMediaPlayer", PA_STREAM_RECORD, "@DEFAULT_MONITOR@",
                      "Recording the system's sound", &format, nullptr, &buffering, &error);
    if (!connection) {
        // Both outcomes must set the promise, or waitUntilConnected() would block.
        connected_.set_value(soundServerFailure(error));
        return;
    }
    connected_.set_value(std::nullopt);

    while (!isStopping_) {
        // A fresh buffer for each block lets a consumer keep the sample's data.
        auto block = std::make_shared<std::vector<std::uint8_t>>(blockBytes);
        if (pa_simple_read(connection, block->data(), block->size(), &error) < 0) {
            std::lock_guard lock(consumerMutex_);
            if (onError_)
                onError_(QStringLiteral("The system's sound stopped: %1")
                             .arg(QString::fromUtf8(pa_strerror(error))));
            break;
        }
        CaptureSample sample;
        sample.type = CaptureOutputType::audio;
        sample.presentationTime = std::chrono::steady_clock::now().time_since_epoch();
        sample.data = std::move(block);
        sample.frameCount = blockFrames;
        sample.channelCount = channelCount;
        sample.sampleRate = sampleRate;
        std::lock_guard lock(consumerMutex_);
        if (consumer_)
            consumer_(sample);
    }
    pa_simple_free(connection);
}
