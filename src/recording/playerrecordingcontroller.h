#pragma once

#include "captureservice.h"
#include "playercapturewriter.h"
#include "playerrecordingtypes.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class CaptureQueue;
class DelayedTask;
class FileChooser;
class QWindow;
class RecordingIndicatorPanel;
class TaskScheduler;

// The platform services a recorder works with. The real ones (system()) are the capture the
// application shell makes (X11 and PulseAudio), the desktop's save dialog, the main thread's timers,
// the window with the keyboard focus and the system clocks. Each must outlive the recorder.
struct RecorderServices {
    CaptureService *capture = nullptr;
    FileChooser *chooser = nullptr;
    TaskScheduler *scheduler = nullptr;
    std::function<QWindow *()> keyWindow;
    // The date and time the proposed file name carries.
    std::function<QDateTime()> currentDateTime;
    // The clock the recording's duration is measured on.
    std::function<std::chrono::nanoseconds()> elapsedClock;
    // Where the save dialog opens (the user's Videos folder); empty for no preference.
    std::function<QString()> videosFolder;
    // Whether the recording indicator is shown (a real panel needs a widgets application).
    bool showsIndicator = true;

    // The real services around `capture` (the X11 and PulseAudio one in the program).
    static RecorderServices system(CaptureService &capture);
};

// Records what the player area shows, with the system's sound, into an MP4 file the user names in
// a save dialog. The main window observes it for the "Recording Error" and "Recording Saved" alerts
// and for hiding its controls while recording; the control bar starts and stops recordings.
//
// Starting: the capture permission, the window with the keyboard focus, the registered player
// surface and the save dialog are checked on the main thread; then the start task asks the capture
// service for the windows and displays, picks the display that shows most of the window, crops the
// capture to the player area, creates the writer and starts the stream. While recording, samples
// arrive on the capture queue and go to the writer; a floating indicator counts the time. Stopping
// takes the indicator down at once, stops the stream, and finishes the file on the capture queue.
//
// Threads: every property and operation on the main thread. The capture queue (a dedicated thread,
// labelled captureQueueLabel) receives every sample and runs the taking of the writer at stop. The
// writer is installed, read and taken under writerMutex_, so a sample never meets a writer that is
// being replaced. Results from other threads reach the main thread through queued calls that check
// the recorder still exists.
//
// Ownership: the recorder owns the stream, the writer, the timer and the panel while a recording
// runs. Destroying it stops the stream and closes an unfinished file as far as it was written.
class PlayerRecordingController : public QObject, private CaptureStreamOutput, private CaptureStreamDelegate {
    Q_OBJECT
    Q_PROPERTY(RecordingTypes::PlayerRecordingState state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY stateChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QUrl lastSavedURL READ lastSavedURL NOTIFY lastSavedURLChanged)
    Q_PROPERTY(bool requiresScreenRecordingPermission READ requiresScreenRecordingPermission NOTIFY
                   requiresScreenRecordingPermissionChanged)

public:
    static const QString surfaceUnavailableMessage;
    static const QString blockedPermissionMessage;
    static const char *const captureQueueLabel;
    static constexpr std::chrono::milliseconds durationTickInterval{250};

    // The message for a session that cannot capture, naming what it lacks.
    static QString permissionMessage(const QString &missing);
    // Whether a failure's description says the system refused capture.
    static bool isPermissionFailure(const QString &description);
    // "Tavrin HD Recording 2025-03-07 18-42-05.mp4".
    static QString proposedFileName(PlayerRecordingQuality quality, const QDateTime &time);

    explicit PlayerRecordingController(RecorderServices services, QObject *parent = nullptr);
    ~PlayerRecordingController() override;

    PlayerRecordingState state() const { return state_; }
    // True while capture runs or is being finished (`recording`, `stopping`).
    bool isRecording() const;
    // Seconds since the running recording began; keeps its last value until the next one starts.
    double duration() const { return duration_; }
    QString errorMessage() const { return errorMessage_; }
    QUrl lastSavedURL() const { return lastSavedURL_; }
    bool requiresScreenRecordingPermission() const { return requiresScreenRecordingPermission_; }

    // Starts a recording of the player area in `quality`; callers call it only in `idle`.
    Q_INVOKABLE void startRecording(RecordingTypes::PlayerRecordingQuality quality);
    // Ends the running recording; acts only in `recording`.
    Q_INVOKABLE void stopRecording();
    // The indicator's "Stop Recording" button.
    Q_INVOKABLE void stopFromPanel();

    // Dismissing the alerts clears what presented them.
    Q_INVOKABLE void clearErrorMessage();
    Q_INVOKABLE void clearLastSavedURL();

    // The indicator while a recording runs, else null.
    RecordingIndicatorPanel *recordingPanel() const { return recordingPanel_.get(); }
    // The figures of the last finished recording's writer (for the benchmark).
    PlayerCaptureWriter::Counts lastWriterCounts() const { return lastWriterCounts_; }

signals:
    void stateChanged();
    void durationChanged();
    void errorMessageChanged();
    void lastSavedURLChanged();
    void requiresScreenRecordingPermissionChanged();

protected:
    // For tests of the views bound to this interface.
    void setState(PlayerRecordingState state);
    void setErrorMessage(const QString &message);
    void setLastSavedURL(const QUrl &url);
    void setRequiresScreenRecordingPermission(bool isRequired);

private:
    // Where a failure of the start task comes from: the capture service's refusals may be the
    // system's permission; the file's are the file system's and are shown as they are.
    enum class FailureSource { capture, file };

    struct StartRequest {
        std::uint32_t windowID = 0;
        QRectF areaInWindow;
        double scale = 1;
        PlayerRecordingQuality quality = PlayerRecordingQuality::normal;
        QUrl url;
    };

    bool requestScreenRecordingPermissionIfNeeded();
    void runStartTask(const StartRequest &request);
    void continueStart(const StartRequest &request, const ShareableContent &content);
    void failStart(const StartRequest &request, const QString &description, FailureSource source);
    void presentRecordingError(const QString &description, FailureSource source);
    void didStartRecording();
    void showRecordingPanel();
    void takeDownIndicator();
    void scheduleDurationTick();
    void durationTick();
    // Takes the writer on the capture queue and finishes it; `onResult` runs on the main thread,
    // with null when no writer was held.
    void finishWriter(std::function<void(const PlayerCaptureWriter::Result *)> onResult);
    void writerFailedWhileRecording();
    void setDuration(double seconds);

    void didOutputSample(const CaptureSample &sample) override;
    void streamDidStopWithError(const QString &description) override;

    RecorderServices services_;
    PlayerRecordingState state_ = PlayerRecordingState::idle;
    double duration_ = 0;
    QString errorMessage_;
    QUrl lastSavedURL_;
    bool requiresScreenRecordingPermission_ = false;

    std::unique_ptr<CaptureStream> stream_;
    std::unique_ptr<CaptureStream> preparingStream_;
    std::unique_ptr<DelayedTask> durationTimer_;
    std::optional<std::chrono::nanoseconds> startedAt_;
    std::unique_ptr<RecordingIndicatorPanel> recordingPanel_;
    PlayerCaptureWriter::Counts lastWriterCounts_;
    // Stops main-thread results of an earlier recording from touching a later one.
    int recordingGeneration_ = 0;

    std::mutex writerMutex_;
    std::unique_ptr<PlayerCaptureWriter> writer_; // guarded by writerMutex_
    // Declared last, so it is destroyed first: no sample is delivered into a half-destroyed recorder.
    std::unique_ptr<CaptureQueue> captureQueue_;
};
