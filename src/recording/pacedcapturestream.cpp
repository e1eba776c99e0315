/*
 * Delivers window frames at a fixed pace from a thread of its own, and sound as the audio capture
 * hands it over. Starting makes the frame source, connects the audio and only then starts the
 * frame thread; both kinds of sample are dispatched to the queues given with their outputs. The
 * isStopping_ flag is shared by the frame thread, the audio callbacks and the stop path, and is
 * not reset, so a stream serves one run. The service part keeps an audio capture warmed up ahead
 * and hands it to the next stream.
 */
#include "pacedcapturestream.h"

#include "capturequeue.h"
#include "systemaudiocapture.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <pthread.h>

using namespace Qt::StringLiterals;

CaptureFrameSource::~CaptureFrameSource() = default;

PacedCaptureStream::PacedCaptureStream(SourceFactory makeSource,
                                       const CaptureStreamConfiguration &configuration,
                                       CaptureStreamDelegate *delegate,
                                       std::unique_ptr<SystemAudioCapture> warmAudio, QString goneDescription)
    : makeSource_(std::move(makeSource))
    , configuration_(configuration)
    , delegate_(delegate)
    , goneDescription_(std::move(goneDescription))
    , audio_(std::move(warmAudio))
{
}

PacedCaptureStream::~PacedCaptureStream()
{
    // The frame thread uses the members, and destroying a std::thread that is still joinable ends
    // the program, so it is joined first.
    stopNow();
}

std::optional<QString> PacedCaptureStream::addOutput(CaptureStreamOutput *output, CaptureOutputType type,
                                                     CaptureQueue *queue)
{
    if (!output || !queue)
        return u"The capture output is missing."_s;
    (type == CaptureOutputType::screen ? screen_ : sound_) = {output, queue};
    return std::nullopt;
}

void PacedCaptureStream::startCapture(CaptureCompletion completion)
{
    std::optional<QString> error = start();
    // A failed start may have made the source or the audio capture already; this releases them
    // before the error is reported.
    if (error)
        stopNow();
    // Completions come after the call has returned.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [completion = std::move(completion), error] { completion(error); },
        Qt::QueuedConnection);
}

void PacedCaptureStream::stopCapture(CaptureCompletion completion)
{
    // Blocks until the frame thread has ended, so the queued completion runs after its last
    // dispatch.
    stopNow();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [completion = std::move(completion)] { completion(std::nullopt); },
        Qt::QueuedConnection);
}

std::optional<QString> PacedCaptureStream::start()
{
    auto made = makeSource_();
    if (const QString *error = std::get_if<QString>(&made))
        return *error;
    source_ = std::move(std::get<std::unique_ptr<CaptureFrameSource>>(made));
    if (configuration_.capturesAudio && sound_.output) {
        // A capture warmed up earlier is used as it is; a new one is made only when none was
        // handed over.
        if (!audio_)
            audio_ = std::make_unique<SystemAudioCapture>();
        if (std::optional<QString> error = audio_->waitUntilConnected())
            return error;
        // The output and queue are copied into the queued work along with the sample, so that work
        // does not touch the stream, which may be gone when it runs.
        const Output sound = sound_;
        audio_->setConsumer(
            [this, sound](const CaptureSample &sample) {
                if (!isStopping_)
                    sound.queue->dispatch([sound, sample] { sound.output->didOutputSample(sample); });
            },
            [this](const QString &description) { reportStop(description); });
    }
    // Started last, because the thread uses source_ without a lock.
    frameThread_ = std::thread([this] { runFrames(); });
    return std::nullopt;
}

void PacedCaptureStream::runFrames()
{
    pthread_setname_np(pthread_self(), "tavrin.frames");
    const auto interval = configuration_.minimumFrameInterval;
    // A window's first frame after the start may not be there yet: wait one interval.
    auto next = std::chrono::steady_clock::now() + interval;
    while (!isStopping_) {
        std::this_thread::sleep_until(next);
        // Counted from the previous deadline rather than from now, so small delays do not add up.
        next += interval;
        const auto now = std::chrono::steady_clock::now();
        // With a 33 ms interval, waking at 150 for the deadline 66 gives 99, already past, so the
        // next frame is due at 183.
        if (next < now)
            next = now + interval; // fell behind: no burst to catch up
        // A stop may have come during the sleep. Without a screen output the thread has nothing to
        // do and ends.
        if (isStopping_ || !screen_.output)
            break;
        CaptureSample sample;
        const CaptureFrameSource::Outcome outcome = source_->nextFrame(sample);
        // The thread ends itself here but stays joinable until stopNow() joins it.
        if (outcome == CaptureFrameSource::Outcome::sourceGone) {
            reportStop(goneDescription_);
            return;
        }
        // No frame this time: nothing is sent and the next deadline is awaited.
        if (outcome != CaptureFrameSource::Outcome::frame)
            continue;
        sample.type = CaptureOutputType::screen;
        // Uses the time read before the frame was fetched, so a slow fetch does not shift the
        // timestamp.
        sample.presentationTime = now.time_since_epoch();
        const Output screen = screen_;
        screen.queue->dispatch([screen, sample] { screen.output->didOutputSample(sample); });
    }
}

void PacedCaptureStream::reportStop(const QString &description)
{
    // The frame thread and the audio callback may both report; the atomic exchange lets only the
    // first through. Once a stop was asked for, nothing is reported.
    if (isStopping_ || hasReportedStop_.exchange(true))
        return;
    if (delegate_)
        delegate_->streamDidStopWithError(description);
}

void PacedCaptureStream::stopNow()
{
    // The flag comes first so the loop ends, then the join, and only then is the source released,
    // as the thread may still be reading from it. This can wait for the current sleep and frame.
    // It must not run on the frame thread, which cannot join itself. A second call finds nothing
    // left to do, so the destructor may follow stopCapture().
    isStopping_ = true;
    if (frameThread_.joinable())
        frameThread_.join();
    audio_.reset();
    source_.reset();
}

PacedCaptureService::PacedCaptureService() = default;
PacedCaptureService::~PacedCaptureService() = default;

void PacedCaptureService::warmUp()
{
    // Repeated hints keep the capture that is already connecting.
    if (!warmAudio_)
        warmAudio_ = std::make_unique<SystemAudioCapture>();
}

void PacedCaptureService::coolDown()
{
    warmAudio_.reset();
}

std::unique_ptr<CaptureStream>
PacedCaptureService::makeStream(PacedCaptureStream::SourceFactory makeSource,
                                const CaptureStreamConfiguration &configuration,
                                CaptureStreamDelegate *delegate)
{
    // Moving the warm capture out leaves warmAudio_ null, so the stream owns it and a later
    // warmUp() makes a new one. It may be null already.
    return std::make_unique<PacedCaptureStream>(std::move(makeSource), configuration, delegate,
                                                std::move(warmAudio_),
                                                u"The player's window is gone; the recording has stopped."_s);
}
