#pragma once

#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class CaptureQueue;
class QWindow;

// The screen-capture service the recorder talks to: the windows and displays on screen, whether
// this session may capture them, and streams that deliver the picture of one window together with
// the system's sound. RenderedFrameCaptureService is the program's (the player's own rendering and
// PulseAudio); the recording benchmark also has one that takes them from an X server; tests use a
// fake.
//
// Geometry is in points, origin at the top-left corner of the screen, y downward.

struct ShareableWindow {
    std::uint32_t windowID = 0; // as CaptureService::windowID() gives it
    QRectF frame;               // in global points
};

struct ShareableDisplay {
    QString name;
    QRectF frame; // in global points
};

struct ShareableContent {
    QList<ShareableWindow> windows;   // on-screen windows only
    QList<ShareableDisplay> displays; // in the order the system lists them
};

// Whether the session can capture windows; `missing` names, in the user's words, what it lacks.
struct CaptureAccess {
    bool isGranted = false;
    QString missing;
};

// What a stream records: one display, showing only the listed windows.
struct CaptureFilter {
    ShareableDisplay display;
    QList<ShareableWindow> windows;
};

struct CaptureStreamConfiguration {
    QRectF sourceRect; // on the display, in the display's points (origin at its top-left corner)
    QSize outputSize;  // of the recorded picture, in pixels; the writer fits frames to it
    double scale = 1;  // device pixels per point of the recorded window
    std::chrono::nanoseconds minimumFrameInterval{std::chrono::nanoseconds(1'000'000'000) / 30};
    int queueDepth = 6; // frames delivered but not yet released; further frames are dropped
    bool showsCursor = false;
    bool capturesAudio = true;
    bool excludesCurrentProcessAudio = false;
    int audioSampleRate = 48000;
    int audioChannelCount = 2;
};

enum class CaptureOutputType { screen, audio };

// One sample of a stream. Presentation times of screen and audio samples come from one clock
// (steady_clock). A screen sample holds 32-bit BGRA pixels (the alpha byte may be undefined); an
// audio sample holds interleaved 32-bit float frames. The pixel or sample memory is shared and
// read-only; a screen sample's buffer goes back to the stream's pool when the last copy is gone.
struct CaptureSample {
    CaptureOutputType type = CaptureOutputType::screen;
    std::chrono::nanoseconds presentationTime{0};
    std::shared_ptr<const std::vector<std::uint8_t>> data;

    // Screen samples.
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    bool isBottomUp = false; // the first row in memory is the picture's bottom one (OpenGL's order)

    // Audio samples.
    int frameCount = 0;
    int channelCount = 0;
    int sampleRate = 0;

    // Whether the sample carries data of a consistent size.
    bool isValid() const;
};

// Where a stream delivers its samples. Called on the queue given to addOutput().
class CaptureStreamOutput {
public:
    virtual void didOutputSample(const CaptureSample &sample) = 0;

protected:
    ~CaptureStreamOutput() = default;
};

// Told when a running stream ends on its own (the window went away, the sound server quit). Called
// on a thread of the stream's; at most once per stream.
class CaptureStreamDelegate {
public:
    virtual void streamDidStopWithError(const QString &description) = 0;

protected:
    ~CaptureStreamDelegate() = default;
};

// A completion with an optional error description.
using CaptureCompletion = std::function<void(std::optional<QString>)>;

// A capture of one window, with sound. Created by the service on the main thread; its operations
// are called on the main thread, and their completions arrive on the main thread, always after the
// call has returned. Once the stop's completion has run, no further sample is dispatched.
// Destroying a stream stops it at once; outputs and delegate must outlive the stream.
class CaptureStream {
public:
    virtual ~CaptureStream();

    // Delivers samples of `type` to `output` on `queue`. Returns the error when that is not possible.
    virtual std::optional<QString> addOutput(CaptureStreamOutput *output, CaptureOutputType type,
                                             CaptureQueue *queue) = 0;
    virtual void startCapture(CaptureCompletion completion) = 0;
    virtual void stopCapture(CaptureCompletion completion) = 0;
};

// Main thread only. Completions arrive on the main thread, after the call has returned.
class CaptureService {
public:
    virtual ~CaptureService();

    // Whether capture is possible now; never asks the user.
    virtual CaptureAccess preflightAccess() = 0;
    // Asks for access where the system has a way to grant it; granted only when it is so at once.
    virtual CaptureAccess requestAccess() = 0;
    // The on-screen windows and the displays, or the error of the system.
    virtual void
    shareableContent(std::function<void(std::variant<ShareableContent, QString>)> completion) = 0;
    // The id `window` has among the shareable windows; by default the native window's (X11's).
    virtual std::uint32_t windowID(QWindow &window);
    virtual std::unique_ptr<CaptureStream> createStream(const CaptureFilter &filter,
                                                        const CaptureStreamConfiguration &configuration,
                                                        CaptureStreamDelegate *delegate) = 0;
    // A hint that a stream is likely to be created soon: the service may connect to the sound
    // server ahead, whose first block of sound can take more than a second to arrive. Undone by
    // createStream() or by coolDown().
    virtual void warmUp() {}
    virtual void coolDown() {}
};
