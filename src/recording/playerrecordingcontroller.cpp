/*
 * Takes a recording from the permission check to a saved MP4. A start passes through
 * startRecording, runStartTask and continueStart, each handing over by a queued call or a
 * callback, and ends in didStartRecording or failStart. A stop passes through stopRecording and
 * finishWriter, which move the stream and then the writer out of their members; a stream that ends
 * by itself reaches finishWriter through streamDidStopWithError. Samples meet the writer in
 * didOutputSample, which shares writer_ with these steps under writerMutex_.
 */
#include "playerrecordingcontroller.h"

#include "capturegeometry.h"
#include "capturequeue.h"
#include "delayedtask.h"
#include "filechooser.h"
#include "playersurfaceregistry.h"
#include "recordingindicatorpanel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QStandardPaths>
#include <QWindow>

using namespace Qt::StringLiterals;

const QString PlayerRecordingController::surfaceUnavailableMessage =
    u"The player surface is not available."_s;
const QString PlayerRecordingController::blockedPermissionMessage =
    u"The desktop has blocked screen recording permission for TavrinMediaPlayer. Allow screen and "
    u"system audio recording in the desktop's settings, then quit and reopen the app."_s;
const char *const PlayerRecordingController::captureQueueLabel = "org.tavrin.MediaPlayer.capture";

namespace {

// Runs `work` on the main thread unless the recorder is gone by then. Any thread.
void onMainThread(const QPointer<PlayerRecordingController> &recorder,
                  std::function<void(PlayerRecordingController &)> work)
{
    // The call is queued even when the caller is already on the main thread, so `work` runs from
    // the event loop and not inside the caller's stack or under a lock the caller holds.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [recorder, work = std::move(work)] {
            // Tested here and not before posting, because the recorder may be destroyed while the
            // call waits in the event queue.
            if (recorder)
                work(*recorder);
        },
        Qt::QueuedConnection);
}

} // namespace

RecorderServices RecorderServices::system(CaptureService &capture)
{
    RecorderServices services;
    services.capture = &capture;
    services.chooser = &FileChooser::dialog();
    services.scheduler = &TaskScheduler::mainThread();
    services.keyWindow = [] {
        // A menu or an alert of the player's that has the focus stands for the window it belongs to.
        QWindow *window = QGuiApplication::focusWindow();
        // Climbs to the topmost window: with a menu over a dialog over the main window, two steps
        // lead to the main window. Without a focused window the result is null, which
        // startRecording reports as an unavailable surface.
        while (window && window->transientParent())
            window = window->transientParent();
        return window;
    };
    services.currentDateTime = [] {
        return QDateTime::currentDateTime();
    };
    // A steady clock does not jump when the system time is set, so a recording's duration cannot
    // run backwards or leap.
    services.elapsedClock = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
    services.videosFolder = [] {
        // A home without a Videos folder (no xdg-user-dirs, a fresh account) gets the dialog in the
        // home folder rather than in whatever folder the player was started from.
        const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        return !videos.isEmpty() && QFileInfo(videos).isDir() ? videos : QDir::homePath();
    };
    return services;
}

QString PlayerRecordingController::permissionMessage(const QString &missing)
{
    return u"TavrinMediaPlayer cannot record the player and its system audio here. %1"_s.arg(missing);
}

// Matches on words in the text because failures arrive as plain descriptions: "Permission denied"
// counts whatever its case, "device busy" does not. File errors can contain the same words, so
// presentRecordingError checks the source first.
bool PlayerRecordingController::isPermissionFailure(const QString &description)
{
    for (const QString &word : {u"declined"_s, u"permission"_s}) {
        if (description.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString PlayerRecordingController::proposedFileName(PlayerRecordingQuality quality, const QDateTime &time)
{
    // The time is written with hyphens, since a colon is not allowed in file names on some file
    // systems.
    return u"Tavrin %1 Recording %2.mp4"_s.arg(qualityWord(quality), time.toString(u"yyyy-MM-dd HH-mm-ss"_s));
}

// The timer takes its scheduler from services_, not from the parameter, which has been moved from
// by then. This relies on services_ being declared before durationTimer_.
PlayerRecordingController::PlayerRecordingController(RecorderServices services, QObject *parent)
    : QObject(parent)
    , services_(std::move(services))
    , durationTimer_(std::make_unique<DelayedTask>(*services_.scheduler))
    , captureQueue_(std::make_unique<CaptureQueue>(captureQueueLabel))
{
}

PlayerRecordingController::~PlayerRecordingController()
{
    // The streams deliver into the queue, and the queue into the writer: stopped in that order.
    stream_.reset();
    preparingStream_.reset();
    // Destroyed while writerMutex_ and writer_ still exist, because jobs on the queue use both.
    captureQueue_.reset();
}

// False during `preparing`, so observers see a recording only once capture has started. It is
// derived from state_, which is why stateChanged also notifies this property.
bool PlayerRecordingController::isRecording() const
{
    return state_ == PlayerRecordingState::recording || state_ == PlayerRecordingState::stopping;
}

// --- Starting ---

bool PlayerRecordingController::requestScreenRecordingPermissionIfNeeded()
{
    // The preflight comes first so that access is requested only when it has not been granted yet.
    CaptureAccess access = services_.capture->preflightAccess();
    if (!access.isGranted)
        access = services_.capture->requestAccess();
    if (access.isGranted) {
        setRequiresScreenRecordingPermission(false);
        return true;
    }
    // The flag and the message are set together, so that an observer can tell a missing permission
    // from other errors.
    setRequiresScreenRecordingPermission(true);
    setErrorMessage(permissionMessage(access.missing));
    return false;
}

void PlayerRecordingController::startRecording(PlayerRecordingQuality quality)
{
    if (!requestScreenRecordingPermissionIfNeeded())
        return;
    // Held weakly, as is the view below, because the window can be closed while the save dialog is
    // open; it is tested again once the dialog returns.
    const QPointer<QWindow> window = services_.keyWindow ? services_.keyWindow() : nullptr;
    PlayerRecordingSurface *surface = PlayerSurfaceRegistry::shared().surface();
    if (!window || !surface) {
        setErrorMessage(surfaceUnavailableMessage);
        return;
    }
    QPointer<QQuickItem> view = surface->recordingView();

    // The sound server's first block takes its time: connect while the user picks the file.
    services_.capture->warmUp();
    FileSaveRequest request;
    request.title = u"Save Recording"_s;
    request.proposedName = proposedFileName(quality, services_.currentDateTime());
    request.extensions = {u"mp4"_s};
    request.extensionsLabel = u"MPEG-4 movie"_s;
    request.initialFolder = services_.videosFolder ? services_.videosFolder() : QString();
    const std::optional<QUrl> chosen = services_.chooser->chooseSaveFile(request);
    // Three ways to give up without an error: the dialog was cancelled, it returned an empty URL,
    // or the window went away meanwhile. The state is still idle, so undoing warmUp() is all that
    // is needed.
    if (!chosen || chosen->isEmpty() || !window) {
        services_.capture->coolDown();
        return;
    }

    // From here on the start ends either in didStartRecording or in failStart, which brings the
    // state back to idle.
    setState(PlayerRecordingState::preparing);
    setErrorMessage(QString());
    setRequiresScreenRecordingPermission(false);

    // The surface's view may have gone while the dialog ran; the start task then finds no area.
    StartRequest start;
    // Everything the start task needs from the window is copied now, so the later steps never
    // touch the window or the view again.
    start.windowID = services_.capture->windowID(*window);
    start.scale = window->devicePixelRatio();
    if (view) {
        // The registry is asked again because the `surface` pointer from before the dialog may no
        // longer be valid. If the view is still the registered one, its picture rectangle is used;
        // if another view has taken its place, the whole item is.
        PlayerRecordingSurface *current = PlayerSurfaceRegistry::shared().surface();
        const QRectF rect = current && current->recordingView() == view ? current->recordingRectInView()
                                                                        : QRectF(QPointF(0, 0), view->size());
        // Converts from the item's coordinates to the scene's: a 1280 × 720 rectangle at the
        // origin of an unscaled view that sits 40 below the top of the scene becomes (0, 40, 1280,
        // 720).
        start.areaInWindow = view->mapRectToScene(rect);
    }
    start.quality = quality;
    start.url = *chosen;
    // Queued, so startRecording returns to its caller before any capture work begins. With `this`
    // as the context, the call is dropped if the recorder is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, start] { runStartTask(start); }, Qt::QueuedConnection);
}

void PlayerRecordingController::runStartTask(const StartRequest &request)
{
    // The answer may come after the recorder is gone, so the callback holds a weak pointer and a
    // copy of the request, not references.
    const QPointer<PlayerRecordingController> self(this);
    services_.capture->shareableContent([self, request](std::variant<ShareableContent, QString> result) {
        if (!self)
            return;
        if (const QString *error = std::get_if<QString>(&result))
            self->failStart(request, *error, FailureSource::capture);
        else
            self->continueStart(request, std::get<ShareableContent>(result));
    });
}

// Each check that fails leaves through failStart, and the order matters: the capture geometry is
// settled before the writer is created, because the writer needs the output size.
void PlayerRecordingController::continueStart(const StartRequest &request, const ShareableContent &content)
{
    const auto window =
        std::find_if(content.windows.cbegin(), content.windows.cend(),
                     [&](const ShareableWindow &w) { return w.windowID == request.windowID; });
    if (window == content.windows.cend()) {
        failStart(request, description(RecorderError::playerWindowNotFound), FailureSource::capture);
        return;
    }
    // Built in the order of content.displays, so the index found in this list is also valid there.
    QList<QRectF> displayFrames;
    for (const ShareableDisplay &display : content.displays)
        displayFrames.append(display.frame);
    const std::optional<qsizetype> displayIndex = displayShowingWindow(window->frame, displayFrames);
    if (!displayIndex) {
        failStart(request, description(RecorderError::playerDisplayNotFound), FailureSource::capture);
        return;
    }
    const ShareableDisplay &display = content.displays[*displayIndex];
    // Empty when no usable area results, which includes a request whose view disappeared during
    // the dialog and left areaInWindow null.
    const std::optional<QRectF> sourceRect =
        captureSourceRect(window->frame, display.frame, request.areaInWindow);
    if (!sourceRect) {
        failStart(request, description(RecorderError::invalidCaptureArea), FailureSource::capture);
        return;
    }
    // The writer and the stream both get this one size, so the frames delivered match the frames
    // the file was set up for.
    const QSize outputSize = outputDimensions(sourceRect->size(), request.scale, request.quality);

    auto created = PlayerCaptureWriter::create(request.url, outputSize);
    if (const QString *error = std::get_if<QString>(&created)) {
        failStart(request, *error, FailureSource::file);
        return;
    }
    std::unique_ptr<PlayerCaptureWriter> writer =
        std::move(std::get<std::unique_ptr<PlayerCaptureWriter>>(created));

    CaptureStreamConfiguration configuration;
    configuration.sourceRect = *sourceRect;
    configuration.outputSize = outputSize;
    configuration.scale = request.scale;
    // Only the player's window is listed, so other windows lying over it are not part of the
    // filter.
    CaptureFilter filter{display, {*window}};
    // Kept apart from stream_ until capture has really started. The recorder passes itself as the
    // delegate, which is how streamDidStopWithError gets called.
    preparingStream_ = services_.capture->createStream(filter, configuration, this);
    if (!preparingStream_) {
        failStart(request, description(RecorderError::writerConfigurationFailed), FailureSource::capture);
        return;
    }
    // Both outputs deliver on the same capture queue. If either is refused the half-configured
    // stream is dropped, so there is no recording with picture or sound alone.
    for (const CaptureOutputType type : {CaptureOutputType::screen, CaptureOutputType::audio}) {
        if (const std::optional<QString> error =
                preparingStream_->addOutput(this, type, captureQueue_.get())) {
            preparingStream_.reset();
            failStart(request, *error, FailureSource::capture);
            return;
        }
    }

    const QPointer<PlayerRecordingController> self(this);
    // The shared_ptr around the unique_ptr keeps the callback copyable while still letting it move
    // the writer out once capture runs.
    auto held = std::make_shared<std::unique_ptr<PlayerCaptureWriter>>(std::move(writer));
    preparingStream_->startCapture([self, request, held](std::optional<QString> error) {
        if (!self)
            return;
        if (error) {
            self->preparingStream_.reset();
            // The writer is released before failStart deletes the file it was created for.
            held->reset();
            self->failStart(request, *error, FailureSource::capture);
            return;
        }
        self->stream_ = std::move(self->preparingStream_);
        {
            // Samples may already be arriving on the capture queue. Until writer_ is set here,
            // didOutputSample finds it null and drops them.
            std::lock_guard lock(self->writerMutex_);
            self->writer_ = std::move(*held);
            // One ahead, because didStartRecording below does the increment: with
            // recordingGeneration_ at 2 the handler keeps 3, which is the value during this
            // recording. A failure that arrives once a later recording has made it 4 is ignored.
            const int generation = self->recordingGeneration_ + 1;
            self->writer_->setFailureHandler([self, generation](const QString &) {
                onMainThread(self, [generation](PlayerRecordingController &recorder) {
                    if (recorder.recordingGeneration_ == generation)
                        recorder.writerFailedWhileRecording();
                });
            });
        }
        self->didStartRecording();
    });
}

// The common exit for a start that fails after the file was chosen. The state is idle again before
// the error is published, so an observer of the message sees a recorder that can start anew.
void PlayerRecordingController::failStart(const StartRequest &request, const QString &description,
                                          FailureSource source)
{
    // Whatever is at the chosen place goes: the dialog had the user agree to replace it.
    QFile::remove(request.url.toLocalFile());
    // Balances the warmUp() in startRecording.
    services_.capture->coolDown();
    setState(PlayerRecordingState::idle);
    presentRecordingError(description, source);
}

void PlayerRecordingController::presentRecordingError(const QString &description, FailureSource source)
{
    // Only the capture service's failures are searched for permission words. A file error such as
    // "Permission denied" concerns the chosen folder and must not send the user to the screen
    // recording settings.
    if (source == FailureSource::capture && isPermissionFailure(description)) {
        setRequiresScreenRecordingPermission(true);
        setErrorMessage(blockedPermissionMessage);
        return;
    }
    setRequiresScreenRecordingPermission(false);
    setErrorMessage(description);
}

// --- The indicator and its timer ---

void PlayerRecordingController::didStartRecording()
{
    // Must happen once per recording, in step with the generation given to the writer's failure
    // handler in continueStart.
    ++recordingGeneration_;
    setState(PlayerRecordingState::recording);
    // Set before the first tick is scheduled, since durationTick does nothing without a start
    // time.
    startedAt_ = services_.elapsedClock();
    setDuration(0);
    durationTimer_->cancel();
    scheduleDurationTick();
    showRecordingPanel();
}

void PlayerRecordingController::scheduleDurationTick()
{
    // Each tick schedules the next, so the timer repeats until the slot is cancelled.
    durationTimer_->schedule(durationTickInterval, [this] {
        durationTick();
        scheduleDurationTick();
    });
}

void PlayerRecordingController::durationTick()
{
    // No start time means no recording is being timed, so the last duration stays as it is.
    if (!startedAt_)
        return;
    // Measured from the start time and not added up tick by tick, so late ticks cause no drift:
    // 1,250,000,000 ns gives 1.25 seconds even if a tick was missed.
    const std::chrono::duration<double> elapsed = services_.elapsedClock() - *startedAt_;
    setDuration(elapsed.count());
    // There is no panel when the services turn the indicator off; the duration property is updated
    // all the same.
    if (recordingPanel_)
        recordingPanel_->setDuration(duration_);
}

void PlayerRecordingController::showRecordingPanel()
{
    if (!services_.showsIndicator)
        return;
    auto panel = std::make_unique<RecordingIndicatorPanel>();
    connect(panel.get(), &RecordingIndicatorPanel::stopRequested, this,
            &PlayerRecordingController::stopFromPanel);
    // Placed before it is shown, so it does not appear somewhere else first.
    panel->placeOnPrimaryScreen();
    panel->showWithoutActivating();
    recordingPanel_ = std::move(panel);
}

void PlayerRecordingController::takeDownIndicator()
{
    if (recordingPanel_) {
        recordingPanel_->hide();
        recordingPanel_.reset();
    }
    // Breaks the chain in which each tick schedules the next.
    durationTimer_->cancel();
}

void PlayerRecordingController::setDuration(double seconds)
{
    if (seconds == duration_)
        return;
    duration_ = seconds;
    emit durationChanged();
}

// --- Stopping ---

void PlayerRecordingController::stopFromPanel()
{
    stopRecording();
}

// Moves through `stopping` to `idle`: the stream is stopped first, the writer is finished when
// that completes, and `finished` then publishes the outcome on the main thread.
void PlayerRecordingController::stopRecording()
{
    // Makes a second stop harmless, for example when a writer failure arrives after the user has
    // already pressed the button.
    if (state_ != PlayerRecordingState::recording)
        return;
    setState(PlayerRecordingState::stopping);
    takeDownIndicator();
    // Leaves stream_ null at once, so the next recording can install its own stream while this one
    // is still held by the callback below.
    std::shared_ptr<CaptureStream> stream(std::move(stream_));
    const QPointer<PlayerRecordingController> self(this);
    const auto finished = [self](const PlayerCaptureWriter::Result *result) {
        if (!self)
            return;
        self->setState(PlayerRecordingState::idle);
        self->startedAt_.reset();
        // Null means there was no writer to finish, so there is neither a file to announce nor an
        // error to show.
        if (!result)
            return;
        if (const QUrl *url = std::get_if<QUrl>(result))
            self->setLastSavedURL(*url);
        else
            self->setErrorMessage(std::get<QString>(*result));
    };
    // Without a stream the writer is still finished, since that path is what brings the state back
    // to idle.
    if (!stream) {
        finishWriter(finished);
        return;
    }
    // The stream is kept alive by the completion, which may run after it has been released here.
    stream->stopCapture([self, stream, finished](const std::optional<QString> &) {
        // The stop error is not read: the file is finished whether or not the stream reported one,
        // and the writer's own result decides what the user sees.
        if (self)
            self->finishWriter(finished);
    });
}

void PlayerRecordingController::finishWriter(
    std::function<void(const PlayerCaptureWriter::Result *)> onResult)
{
    const QPointer<PlayerRecordingController> self(this);
    captureQueue_->dispatch([this, self, onResult = std::move(onResult)] {
        // The queue belongs to the recorder and is drained before the recorder goes, so `this` is
        // safe here; `self` is only copied, for the main thread.
        std::shared_ptr<PlayerCaptureWriter> writer;
        {
            // The lock covers just the move, so finishing does not hold it. With writer_ null
            // afterwards, later samples are dropped, and a second finishWriter gets the null
            // result.
            std::lock_guard lock(writerMutex_);
            writer = std::move(writer_);
        }
        if (!writer) {
            onMainThread(self, [onResult](PlayerRecordingController &) { onResult(nullptr); });
            return;
        }
        // A plain pointer for the call, because `writer` itself is moved into the callback, which
        // keeps the object alive until it has finished.
        PlayerCaptureWriter *finishing = writer.get();
        finishing->finish(
            [self, onResult, keep = std::move(writer)](const PlayerCaptureWriter::Result &result) mutable {
                // The writer is released on the main thread, never on its own encoder thread.
                const PlayerCaptureWriter::Counts counts = keep->counts();
                // Posted directly and not through onMainThread, which would skip its work for a
                // recorder that is gone; here the writer must be released in either case.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, onResult, result, counts, keep = std::move(keep)]() mutable {
                        keep.reset();
                        if (!self)
                            return;
                        // Stored before onResult, so code that reacts to the change to idle
                        // already reads the figures of this recording.
                        self->lastWriterCounts_ = counts;
                        onResult(&result);
                    },
                    Qt::QueuedConnection);
            });
    });
}

// Reached through the failure handler installed in continueStart, which has already compared
// generations.
void PlayerRecordingController::writerFailedWhileRecording()
{
    // A full disk: end the recording, whose finishing reports the failure and keeps what was written.
    stopRecording();
}

void PlayerRecordingController::streamDidStopWithError(const QString &description)
{
    const QPointer<PlayerRecordingController> self(this);
    // The description is copied into the queued call, since the reference may not outlive this
    // function.
    onMainThread(self, [description](PlayerRecordingController &recorder) {
        recorder.setErrorMessage(description);
        if (recorder.state_ != PlayerRecordingState::recording) {
            recorder.setState(PlayerRecordingState::idle);
            return;
        }
        // What was recorded until the stream ended is finished and kept.
        recorder.setState(PlayerRecordingState::idle);
        recorder.takeDownIndicator();
        // Released without stopCapture(), as the stream has already ended by itself.
        recorder.stream_.reset();
        recorder.startedAt_.reset();
        const QPointer<PlayerRecordingController> again(&recorder);
        recorder.finishWriter([again](const PlayerCaptureWriter::Result *result) {
            if (!again || !result)
                return;
            // Only a saved file is reported. A writer error is passed over, so the stream's
            // description set above stays as the message.
            if (const QUrl *url = std::get_if<QUrl>(result))
                again->setLastSavedURL(*url);
        });
    });
}

void PlayerRecordingController::didOutputSample(const CaptureSample &sample)
{
    // Held during offer() too, so finishWriter cannot take the writer in the middle of a sample.
    std::lock_guard lock(writerMutex_);
    if (writer_)
        writer_->offer(sample);
}

// --- Properties ---

void PlayerRecordingController::clearErrorMessage()
{
    setErrorMessage(QString());
}

void PlayerRecordingController::clearLastSavedURL()
{
    setLastSavedURL(QUrl());
}

// Like the setters below, it stores the value before emitting and stays silent when nothing
// changes, so bound views are notified only of real changes.
void PlayerRecordingController::setState(PlayerRecordingState state)
{
    if (state == state_)
        return;
    state_ = state;
    emit stateChanged();
}

void PlayerRecordingController::setErrorMessage(const QString &message)
{
    // QString treats null and empty as equal, so nullness is compared as well; otherwise a change
    // from an empty message to no message would go unnoticed.
    if (message.isNull() == errorMessage_.isNull() && message == errorMessage_)
        return;
    errorMessage_ = message;
    emit errorMessageChanged();
}

void PlayerRecordingController::setLastSavedURL(const QUrl &url)
{
    if (url == lastSavedURL_)
        return;
    lastSavedURL_ = url;
    emit lastSavedURLChanged();
}

void PlayerRecordingController::setRequiresScreenRecordingPermission(bool isRequired)
{
    if (isRequired == requiresScreenRecordingPermission_)
        return;
    requiresScreenRecordingPermission_ = isRequired;
    emit requiresScreenRecordingPermissionChanged();
}
