// Measures the smart reframe on 1080p30 video: a real photograph moves from one side of a 1920 × 1080
// picture to the other while the real player plays it in Smart Reframe in a window of --size (1280x720).
// Prints, per analysed tick, the main thread's CPU time (the tick, taking the copied picture, applying the
// faces) and the worker's CPU time for the detection; then the CPU time of the whole player against
// mpv's own window of the same size (--vo=gpu --gpu-sw=yes) on the same file, the window's swaps and
// the pictures mpv dropped (in its decoder or because the window did not draw them in time).
// First it measures the detector alone on one core, then during playback.
// Run it under an X display, e.g. `xvfb-run -a -s "-screen 0 1920x1080x24" tavrin-smart-reframe-bench`.
// Options: --seconds N (clip length, 20), --size WxH (1280x720), --runs N (1),
// --mode NAME (display mode raw value, "Smart Reframe"; "Manual Reframe" shows the same drawing
// without tracking), --detection-only (the detector alone, no playback). The figures of the detector
// alone are meant for one core: `taskset -c N tavrin-smart-reframe-bench --detection-only`.

#include "dlibfacedetector.h"
#include "enginevideosource.h"
#include "mpvplayerengine.h"
#include "playerhostingview.h"
#include "playervideoitem.h"
#include "referencempv.h"
#include "scenegraphsetup.h"
#include "smartreframetracker.h"
#include "testmpvplayer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mpv/client.h>
#include <numeric>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The CPU time of the calling thread.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Times the main thread's work on the smart reframe: every event delivered to the tick timer, to the
// engine while it hands over a copied picture, and to the tracker (the faces coming back).
class TimingApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;

    const QObject *timer = nullptr;
    const QObject *engine = nullptr;
    const QObject *tracker = nullptr;
    bool frameArrived = false;

    // Milliseconds per analysed tick, in the order of the ticks.
    std::vector<double> tickMs;
    std::vector<double> frameMs;
    std::vector<double> applyMs;
    // The three together, summed over each tick's interval (from one tick to the next).
    std::vector<double> perTickMs;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (receiver != timer && receiver != engine && receiver != tracker)
            return QGuiApplication::notify(receiver, event);
        // CPU time, not wall time: what the tick costs the main thread, not how long other threads
        // (the picture's drawing, the detection) kept it from running.
        const double start = threadCpuMs();
        frameArrived = false;
        const bool result = QGuiApplication::notify(receiver, event);
        const double ms = threadCpuMs() - start;
        if (receiver == timer && event->type() == QEvent::Timer) {
            tickMs.push_back(ms);
            perTickMs.push_back(ms);
        } else if (receiver == engine && frameArrived) {
            frameMs.push_back(ms);
            if (!perTickMs.empty())
                perTickMs.back() += ms;
        } else if (receiver == tracker && event->type() == QEvent::MetaCall) {
            applyMs.push_back(ms);
            if (!perTickMs.empty())
                perTickMs.back() += ms;
        }
        return result;
    }
};

struct Figures {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    int windowFrames = -1;  // frames the window swapped (also for changes other than a new picture)
    int droppedFrames = -1; // pictures mpv dropped, in its decoder or its video output
};

std::int64_t mpvCount(mpv_handle *handle, const char *property)
{
    std::int64_t value = 0;
    return mpv_get_property(handle, property, MPV_FORMAT_INT64, &value) >= 0 ? value : 0;
}

double mean(const std::vector<double> &values)
{
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

double maximum(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

Figures playInDisplayView(TimingApplication &app, const QString &path, QSize size, PortraitDisplayMode mode,
                          std::vector<double> &detectionCpuMs)
{
    QString errorText;
    std::unique_ptr<MpvPlayerEngine> engine =
        MpvPlayerEngine::create({MpvPlayerEngine::VideoOutput::renderApi, MpvPlayerEngine::AudioOutput::none,
                                 MpvPlayerEngine::HardwareDecoding::none, QString()},
                                &errorText);
    if (!engine) {
        std::fprintf(stderr, "mpv did not start: %s\n", qPrintable(errorText));
        return {};
    }
    MpvEngineVideoSource source(engine.get());
    Figures figures;
    {
        QQuickWindow window;
        window.resize(size);
        PlayerHostingView view(window.contentItem());
        view.setSize(size);
        view.setPlayer(&source);
        view.setDisplayMode(mode);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window) ||
            !QTest::qWaitFor([&] { return view.pictureItem()->isRenderContextReady(); }, 10000)) {
            std::fprintf(stderr, "the window did not come up\n");
            return {};
        }
        app.timer = view.smartTimer();
        app.engine = engine.get();
        app.tracker = view.smartReframeTracker();
        QObject::connect(engine.get(), &PlayerEngine::currentFrameCopied, &view,
                         [&app] { app.frameArrived = true; });
        QObject::connect(view.smartReframeTracker(), &SmartReframeTracker::facesDetected, &view, [&] {
            detectionCpuMs.push_back(view.smartReframeTracker()->lastDetectionCpuSeconds() * 1000);
        });

        std::atomic<int> frames{0};
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; }, Qt::DirectConnection);
        const double cpuStart = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        engine->load(QUrl::fromLocalFile(path));
        engine->play();
        // Sleep in the event loop, looking for the end of the clip now and then.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (engine->rate() == 0 || wall.elapsed() > 180000)
                loop.quit();
        });
        poll.start(100);
        loop.exec();
        figures = {processCpuSeconds() - cpuStart, wall.elapsed() / 1000.0, frames.load(),
                   int(mpvCount(engine->handle(), "frame-drop-count") +
                       mpvCount(engine->handle(), "decoder-frame-drop-count"))};
        app.timer = app.engine = app.tracker = nullptr;
    }
    return figures;
}

// A 1080p picture of a video: the photographs drawn at their places on a green background.
struct Placement {
    const QImage *photograph = nullptr;
    int side = 0;    // pixels, square
    double left = 0; // fraction of the width
};

// `shift`: pixels every photograph is moved to the right, for a scene that moves.
QImage videoPicture(const QList<Placement> &placements, int shift = 0)
{
    QImage picture(1920, 1080, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 0));
    QPainter painter(&picture);
    for (const Placement &placement : placements) {
        painter.drawImage(int(placement.left * 1920) + shift, (1080 - placement.side) / 2,
                          placement.photograph->scaled(placement.side, placement.side, Qt::IgnoreAspectRatio,
                                                       Qt::SmoothTransformation));
    }
    return picture;
}

// Pictures of a video one detection (tick) apart: `before` for a few ticks, then `after` until the face
// expected there is found (or `patience` ticks pass).
struct DetectionCase {
    const char *name;
    QList<Placement> before;
    QList<Placement> after;
    // Where the largest face of `after` is, as a fraction of the width; < 0: none.
    double faceX = -1;
    // Pixels the scene moves to and fro from one tick to the next (a camera that moves): every part
    // of the picture changes on every tick.
    int sway = 0;
};

struct CaseFigures {
    double firstMs = 0;
    std::vector<double> beforeMs; // the ticks on `before` after the first
    std::vector<double> afterMs;  // the ticks on `after` until the face was right
    int ticksToFind = -1;         // ticks on `after` until its largest face was found; -1: never
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

CaseFigures measureCase(DlibFaceDetector &detector, const DetectionCase &testCase, int beforeTicks,
                        int patience)
{
    CaseFigures figures;
    // The model is read on the first detection: on a picture of its own, not counted here.
    QImage tiny(64, 64, QImage::Format_RGB32);
    tiny.fill(Qt::gray);
    detector.detectFaces(tiny);
    const QImage before[2] = {videoPicture(testCase.before), videoPicture(testCase.before, testCase.sway)};
    for (int tick = 0; tick < beforeTicks; ++tick) {
        const double start = threadCpuMs();
        detector.detectFaces(before[tick % 2]);
        (tick == 0 ? figures.firstMs : figures.beforeMs.emplace_back()) = threadCpuMs() - start;
    }
    if (testCase.after.isEmpty() && testCase.faceX < 0)
        return figures;
    const QImage after[2] = {videoPicture(testCase.after), videoPicture(testCase.after, testCase.sway)};
    for (int tick = 1; tick <= patience; ++tick) {
        const double start = threadCpuMs();
        const QList<QRectF> faces = facesByArea(detector.detectFaces(after[(beforeTicks + tick) % 2]));
        figures.afterMs.push_back(threadCpuMs() - start);
        const bool right =
            testCase.faceX < 0
                ? faces.isEmpty()
                : !faces.isEmpty() && std::abs(faces.first().center().x() - testCase.faceX) < 0.05;
        if (right) {
            figures.ticksToFind = tick;
            break;
        }
    }
    return figures;
}

// The detector alone on one core (run the bench under `taskset -c N`), on 1080p pictures of the real
// photographs: following a face of a tenth, an eighth and a fifth of the height, pictures without a face,
// a face that jumps to the other side, a face that leaves, and a small face coming into a picture
// without one. Prints the CPU time of the first detection, the median and worst of the detections on the
// same picture after it, and for the cases that change the picture how many ticks it took to see the
// change and what they cost, with the fastest scanning code this processor runs and with the code built
// into the player.
void measureDetectionAlone(int runs)
{
    const QImage astronaut =
        QImage(QString::fromUtf8(facePhotographPath)).convertToFormat(QImage::Format_RGB32);
    const QImage coffee = QImage(u"/usr/lib/python3/dist-packages/skimage/data/coffee.png"_s)
                              .convertToFormat(QImage::Format_RGB32);
    // The astronaut's face is about a fifth of her photograph's height, its centre at 0.44 of its width.
    const auto faceX = [](int side, double left) {
        return left + 0.44 * side / 1920.0;
    };
    const Placement tenthLeft{&astronaut, 576, 0.02};
    const Placement tenthRight{&astronaut, 576, 0.65};
    const std::vector<DetectionCase> cases = {
        {"following a tenth-height face", {tenthLeft}, {}, -1},
        {"following an eighth-height face", {{&astronaut, 720, 0.3}}, {}, -1},
        {"following a fifth-height face", {{&astronaut, 1080, 0.2}}, {}, -1},
        {"no face, flat picture", {}, {}, -1},
        {"no face, photograph", {{&coffee, 1080, 0.2}}, {}, -1},
        {"tenth-height face jumps right", {tenthLeft}, {tenthRight}, faceX(576, 0.65)},
        {"tenth-height face leaves", {tenthLeft}, {{&coffee, 1080, 0.2}}, -1},
        {"new tenth-height face",
         {{&coffee, 1080, 0.2}},
         {{&coffee, 1080, 0.2}, tenthRight},
         faceX(576, 0.65)},
        {"new fifth-height face",
         {{&coffee, 1080, 0.05}},
         {{&coffee, 1080, 0.05}, {&astronaut, 1080, 0.4}},
         faceX(1080, 0.4)},
        // The same with a scene that moves all the time, so that nothing found before still holds.
        {"following, moving scene", {{&coffee, 1080, 0.3}, tenthLeft}, {}, -1, 8},
        {"no face, moving scene", {{&coffee, 1080, 0.2}}, {}, -1, 8},
        {"new tenth-height face, moving",
         {{&coffee, 1080, 0.2}},
         {{&coffee, 1080, 0.2}, tenthRight},
         faceX(576, 0.65),
         8},
        {"new fifth-height face, moving",
         {{&coffee, 1080, 0.05}},
         {{&coffee, 1080, 0.05}, {&astronaut, 1080, 0.4}},
         faceX(1080, 0.4),
         8},
    };
    std::printf("detection alone on one core, 1920x1080 pictures, %d ticks on each (cpu ms)\n", runs);
    for (const DlibFaceDetector::ScanCode code :
         {DlibFaceDetector::ScanCode::fastest, DlibFaceDetector::ScanCode::builtIn}) {
        {
            DlibFaceDetector detector(code);
            QImage tiny(64, 64, QImage::Format_RGB32);
            tiny.fill(Qt::gray);
            const double start = threadCpuMs();
            detector.detectFaces(tiny);
            std::printf("  reading the model (on the first detection of a detector) %.1f ms  (%s)\n",
                        threadCpuMs() - start, detector.scanCodeName());
        }
        for (const DetectionCase &testCase : cases) {
            const bool changes = testCase.faceX >= 0 || !testCase.after.isEmpty();
            if (!changes) {
                // A detector of its own per case, as for a new video, as the player makes it.
                DlibFaceDetector detector(code, DlibFaceDetector::FirstPicture::withinBudget);
                const CaseFigures figures = measureCase(detector, testCase, runs + 1, 0);
                // A single picture, searched whole at once.
                DlibFaceDetector single(code);
                const QImage picture = videoPicture(testCase.before);
                single.detectFaces(QImage(64, 64, QImage::Format_RGB32));
                const double start = threadCpuMs();
                single.detectFaces(picture);
                const double singleMs = threadCpuMs() - start;
                std::printf("  %-32s first %5.1f, then median %5.1f  max %5.1f; single picture %6.1f  (%s)\n",
                            testCase.name, figures.firstMs, median(figures.beforeMs),
                            maximum(figures.beforeMs), singleMs, detector.scanCodeName());
                std::fflush(stdout);
                continue;
            }
            // The change comes after 2 to 17 ticks on the picture before, so that it meets every phase of
            // a search that goes step by step: the worst of them is what a viewer may see.
            std::vector<double> ticks;
            std::vector<double> beforeMs;
            std::vector<double> afterMs;
            std::vector<double> totalMs;
            const char *codeName = "";
            for (int beforeTicks = 2; beforeTicks < 18; ++beforeTicks) {
                DlibFaceDetector detector(code, DlibFaceDetector::FirstPicture::withinBudget);
                const CaseFigures figures = measureCase(detector, testCase, beforeTicks, 40);
                ticks.push_back(figures.ticksToFind < 0 ? 1000 : figures.ticksToFind);
                beforeMs.insert(beforeMs.end(), figures.beforeMs.begin(), figures.beforeMs.end());
                afterMs.insert(afterMs.end(), figures.afterMs.begin(), figures.afterMs.end());
                totalMs.push_back(std::accumulate(figures.afterMs.begin(), figures.afterMs.end(), 0.0));
                codeName = detector.scanCodeName();
            }
            const double tick = std::chrono::duration<double>(smartReframeTickInterval).count();
            std::printf(
                "  %-32s before: median %5.1f max %5.1f; after: seen in ticks median %.0f, worst %.0f "
                "(%.2f s), those ticks median %5.1f max %6.1f, %6.1f ms in all at worst  (%s)\n",
                testCase.name, median(beforeMs), maximum(beforeMs), median(ticks), maximum(ticks),
                maximum(ticks) * tick, median(afterMs), maximum(afterMs), maximum(totalMs), codeName);
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    useChosenSceneGraph();
    TimingApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    double clipSeconds = 20;
    int runs = 1;
    QSize size(1280, 720);
    PortraitDisplayMode mode = PortraitDisplayMode::smart;
    QStringList arguments = QCoreApplication::arguments();
    const bool detectionOnly = arguments.removeAll(u"--detection-only"_s) > 0;
    for (qsizetype index = 1; index + 1 < arguments.size(); index += 2) {
        if (arguments[index] == "--seconds"_L1) {
            clipSeconds = arguments[index + 1].toDouble();
        } else if (arguments[index] == "--runs"_L1) {
            runs = arguments[index + 1].toInt();
        } else if (arguments[index] == "--size"_L1) {
            const QStringList parts = arguments[index + 1].split(u'x');
            if (parts.size() == 2)
                size = QSize(parts[0].toInt(), parts[1].toInt());
        } else if (arguments[index] == "--mode"_L1) {
            mode = portraitDisplayModeFromRawValue(arguments[index + 1]).value_or(PortraitDisplayMode::smart);
        }
    }

    if (detectionOnly) {
        measureDetectionAlone(24);
        return 0;
    }
    QTemporaryDir directory;
    const QString clip = directory.filePath(u"face-1080p30.mp4"_s);
    QString errorText;
    if (!generateMovingFaceVideo(clip, QSize(1920, 1080), 720, 5, clipSeconds, &errorText)) {
        std::fprintf(stderr, "ffmpeg could not make the test clip (is python3-skimage installed?): %s\n",
                     qPrintable(errorText));
        return 1;
    }
    measureDetectionAlone(24);
    const int clipFrames = int(clipSeconds * 30);
    std::printf("%.0f s of 1080p30 (%d frames) in a %dx%d window, mode \"%s\", %d runs\n", clipSeconds,
                clipFrames, size.width(), size.height(), qPrintable(rawValue(mode)), runs);
    for (int run = 0; run < runs; ++run) {
        app.tickMs.clear();
        app.frameMs.clear();
        app.applyMs.clear();
        app.perTickMs.clear();
        std::vector<double> detectionCpuMs;
        const Figures view = playInDisplayView(app, clip, size, mode, detectionCpuMs);
        const ReferenceRun reference = playInReferenceMpv(clip, size);
        const Figures mpv{reference.cpuSeconds, reference.wallSeconds};
        std::printf("run %d\n", run + 1);
        if (mode == PortraitDisplayMode::smart) {
            std::printf("  ticks %zu, pictures copied %zu, detections applied %zu\n", app.tickMs.size(),
                        app.frameMs.size(), app.applyMs.size());
            std::printf("  main thread per tick, ms     mean %6.2f  max %6.2f\n", mean(app.tickMs),
                        maximum(app.tickMs));
            std::printf("  main thread, picture, ms     mean %6.2f  max %6.2f\n", mean(app.frameMs),
                        maximum(app.frameMs));
            std::printf("  main thread, apply, ms       mean %6.2f  max %6.2f\n", mean(app.applyMs),
                        maximum(app.applyMs));
            std::printf("  main thread, all, ms/tick    mean %6.2f  max %6.2f\n", mean(app.perTickMs),
                        maximum(app.perTickMs));
            // The first detection also builds the detector's model.
            const std::vector<double> later(
                detectionCpuMs.begin() + std::min<size_t>(1, detectionCpuMs.size()), detectionCpuMs.end());
            std::printf(
                "  worker detection, cpu ms     first %6.1f, then mean %6.1f  max %6.1f  (tick 450 ms)\n",
                detectionCpuMs.empty() ? 0.0 : detectionCpuMs.front(), mean(later), maximum(later));
        }
        std::printf("  %-28s cpu %7.2f s  wall %6.2f s  window swaps %d  pictures dropped %d, presented "
                    "%d of %d (%.1f %%)\n",
                    "display view (libmpv)", view.cpuSeconds, view.wallSeconds, view.windowFrames,
                    view.droppedFrames, clipFrames - view.droppedFrames, clipFrames,
                    100.0 * (clipFrames - view.droppedFrames) / clipFrames);
        std::printf("  %-28s cpu %7.2f s  wall %6.2f s\n", "mpv --vo=gpu --gpu-sw=yes", mpv.cpuSeconds,
                    mpv.wallSeconds);
        std::printf("  cpu ratio %.2f\n", mpv.cpuSeconds > 0 ? view.cpuSeconds / mpv.cpuSeconds : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
