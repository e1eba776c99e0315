/*
 * Plays the capture backend for tests: the service hands back results set in its public fields,
 * and the stream it creates passes on samples the test pushes in. A stream puts its own address in
 * the service's stream field, which is how a test reaches a stream owned by other code. For a
 * sample to arrive, addOutput() must have succeeded for its type and startCapture() must have left
 * the stream running. Completions are posted with zero timers, so the calling thread needs a
 * running Qt event loop.
 */
#pragma once

#include "capturequeue.h"
#include "captureservice.h"

#include <QList>
#include <QTimer>

#include <map>

class FakeCaptureService;

// A stream that delivers what the test gives it; its completions come on the next event-loop turn.
class FakeCaptureStream final : public CaptureStream {
public:
    FakeCaptureStream(FakeCaptureService &service, CaptureFilter filter,
                      CaptureStreamConfiguration configuration, CaptureStreamDelegate *delegate);
    ~FakeCaptureStream() override;

    std::optional<QString> addOutput(CaptureStreamOutput *output, CaptureOutputType type,
                                     CaptureQueue *queue) override;
    void startCapture(CaptureCompletion completion) override;
    void stopCapture(CaptureCompletion completion) override;

    // Hands `sample` to the output of its type, on that output's queue.
    void deliver(const CaptureSample &sample);

    // A reference, used again in the destructor, so the service must outlive its streams.
    FakeCaptureService &service;
    const CaptureFilter filter;
    const CaptureStreamConfiguration configuration;
    CaptureStreamDelegate *const delegate;
    bool isRunning = false;

private:
    // One output per type: adding another of the same type replaces the first. The pointers are
    // not owned.
    std::map<CaptureOutputType, std::pair<CaptureStreamOutput *, CaptureQueue *>> outputs_;
};

// A capture service whose access, content and failures the test sets.
class FakeCaptureService final : public CaptureService {
public:
    CaptureAccess access{true, {}};
    // A QString here makes shareableContent() report that error instead.
    std::variant<ShareableContent, QString> content = ShareableContent{};
    std::optional<QString> addOutputError;
    std::optional<QString> startError;
    FakeCaptureStream *stream = nullptr; // the last stream created, while it exists
    int accessRequests = 0;
    int warmUps = 0;
    int coolDowns = 0;

    CaptureAccess preflightAccess() override { return access; }
    CaptureAccess requestAccess() override
    {
        ++accessRequests;
        return access;
    }
    void shareableContent(std::function<void(std::variant<ShareableContent, QString>)> completion) override
    {
        // The result is copied now, so changing content before the timer fires does not alter this
        // answer.
        QTimer::singleShot(0, [completion, result = content] { completion(result); });
    }
    std::unique_ptr<CaptureStream> createStream(const CaptureFilter &filter,
                                                const CaptureStreamConfiguration &configuration,
                                                CaptureStreamDelegate *delegate) override
    {
        return std::make_unique<FakeCaptureStream>(*this, filter, configuration, delegate);
    }
    void warmUp() override { ++warmUps; }
    void coolDown() override { ++coolDowns; }
};

inline FakeCaptureStream::FakeCaptureStream(FakeCaptureService &owner, CaptureFilter f,
                                            CaptureStreamConfiguration c, CaptureStreamDelegate *d)
    : service(owner)
    , filter(std::move(f))
    , configuration(std::move(c))
    , delegate(d)
{
    service.stream = this;
}

inline FakeCaptureStream::~FakeCaptureStream()
{
    // With streams A and then B created, destroying A must leave the pointer at B.
    if (service.stream == this)
        service.stream = nullptr;
}

inline std::optional<QString> FakeCaptureStream::addOutput(CaptureStreamOutput *output,
                                                           CaptureOutputType type, CaptureQueue *queue)
{
    // A refused output is not registered, so deliver() drops its samples.
    if (service.addOutputError)
        return service.addOutputError;
    outputs_[type] = {output, queue};
    return std::nullopt;
}

inline void FakeCaptureStream::startCapture(CaptureCompletion completion)
{
    const std::optional<QString> error = service.startError;
    // The state changes at once, before the completion runs; with startError set the stream is not
    // running.
    isRunning = !error;
    QTimer::singleShot(0, [completion, error] { completion(error); });
}

inline void FakeCaptureStream::stopCapture(CaptureCompletion completion)
{
    isRunning = false;
    QTimer::singleShot(0, [completion] { completion(std::nullopt); });
}

inline void FakeCaptureStream::deliver(const CaptureSample &sample)
{
    const auto found = outputs_.find(sample.type);
    if (!isRunning || found == outputs_.end())
        return;
    auto [output, queue] = found->second;
    // The sample is captured by copy, so the caller's may go away; the output must live until the
    // queue has run this.
    queue->dispatch([output, sample] { output->didOutputSample(sample); });
}
