#pragma once

#include "captureservice.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <variant>

class SystemAudioCapture;

// Where a paced stream's pictures come from. Made and destroyed on the main thread; nextFrame() runs
// on the stream's frame thread.
class CaptureFrameSource {
public:
    virtual ~CaptureFrameSource();

    enum class Outcome { frame, none, sourceGone };
    // The picture to deliver now: fills the screen fields of `sample` (data, width, height,
    // bytesPerLine) and says `frame`; `none` when there is nothing to deliver this time, `sourceGone`
    // when there never will be again (the window went away).
    virtual Outcome nextFrame(CaptureSample &sample) = 0;
};

// A capture stream of one source of pictures with the system's sound: a thread of the stream's
// ("tavrin.frames") asks the source for a picture every minimum frame interval (the first one
// interval after the start; a thread that falls behind skips rather than bursts) and delivers it
// stamped with the steady clock; the sound is the monitor of the default PulseAudio sink
// (SystemAudioCapture), delivered block by block. A source that is gone ends the stream with
// `goneDescription`; a sound server that quits ends it with its error.
//
// Threads and lifetime as CaptureStream says; the source is made when the capture starts and
// destroyed, on the main thread, when it stops.
class PacedCaptureStream final : public CaptureStream {
public:
    // Makes the source on the main thread at the start, or says why there is none.
    using SourceFactory = std::function<std::variant<std::unique_ptr<CaptureFrameSource>, QString>()>;

    PacedCaptureStream(SourceFactory makeSource, const CaptureStreamConfiguration &configuration,
                       CaptureStreamDelegate *delegate, std::unique_ptr<SystemAudioCapture> warmAudio,
                       QString goneDescription);
    ~PacedCaptureStream() override;

    std::optional<QString> addOutput(CaptureStreamOutput *output, CaptureOutputType type,
                                     CaptureQueue *queue) override;
    void startCapture(CaptureCompletion completion) override;
    void stopCapture(CaptureCompletion completion) override;

private:
    struct Output {
        CaptureStreamOutput *output = nullptr;
        CaptureQueue *queue = nullptr;
    };

    std::optional<QString> start();
    void runFrames();
    void reportStop(const QString &description);
    void stopNow();

    SourceFactory makeSource_;
    CaptureStreamConfiguration configuration_;
    CaptureStreamDelegate *delegate_;
    QString goneDescription_;
    Output screen_;
    Output sound_;
    std::unique_ptr<SystemAudioCapture> audio_;
    std::unique_ptr<CaptureFrameSource> source_;
    std::atomic<bool> isStopping_{false};
    std::atomic<bool> hasReportedStop_{false};
    std::thread frameThread_;
};

// A capture service whose streams are paced streams with the system's sound: it connects to the
// sound server ahead when warmed up, and hands that connection to the next stream. Main thread only.
class PacedCaptureService : public CaptureService {
public:
    PacedCaptureService();
    ~PacedCaptureService() override;

    void warmUp() override;
    void coolDown() override;

protected:
    std::unique_ptr<CaptureStream> makeStream(PacedCaptureStream::SourceFactory makeSource,
                                              const CaptureStreamConfiguration &configuration,
                                              CaptureStreamDelegate *delegate);

private:
    std::unique_ptr<SystemAudioCapture> warmAudio_;
};
