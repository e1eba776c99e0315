// Measures a 1080p30 HD recording of the running player: a generated 1920 × 1080, 30 frames per
// second video plays full screen with its sound; first for a stretch without recording (the
// playback's own cost), then for the same stretch while an HD recording runs through the recorder.
// Prints the pictures the recording was offered and wrote (of duration × 30), those it dropped, the
// pictures the player's window presented in each stretch, and the CPU each stretch cost, in cores.
//
// The process runs on two cores (CPU 0 and 1). It needs an X display of 1920 × 1080 and a
// PulseAudio server, e.g.:
//   Xvfb :90 -screen 0 1920x1080x24 -nolisten tcp &
//   mkdir -m 700 /tmp/bench-pulse
//   XDG_RUNTIME_DIR=/tmp/bench-pulse pulseaudio -D --exit-idle-time=-1 -n
//     --load="module-null-sink sink_name=bench rate=48000 channels=2" --load=module-native-protocol-unix
//   DISPLAY=:90 XDG_RUNTIME_DIR=/tmp/bench-pulse build/bin/tavrin-recording-bench [--seconds 10]

#include "inprocessplayer.h"
#include "playerrecordingcontroller.h"
#include "recordedfile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <sched.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Stretch {
    double cpuCores = 0;
    double wallSeconds = 0;
    int presentedFrames = 0;
};

// Runs the event loop for `seconds`, measuring CPU and the frames the window presented.
Stretch measure(QQuickWindow *window, double seconds)
{
    int frames = 0;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(static_cast<int>(seconds * 1000));
    Stretch stretch;
    stretch.wallSeconds = wall.elapsed() / 1000.0;
    stretch.cpuCores = (processCpuSeconds() - cpuBefore) / stretch.wallSeconds;
    stretch.presentedFrames = frames;
    QObject::disconnect(connection);
    return stretch;
}

} // namespace

int main(int argc, char *argv[])
{
    cpu_set_t twoCores;
    CPU_ZERO(&twoCores);
    CPU_SET(0, &twoCores);
    CPU_SET(1, &twoCores);
    sched_setaffinity(0, sizeof twoCores, &twoCores);

    prepareGraphics();
    QApplication app(argc, argv);
    configureApplication();
    double seconds = 10;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(u"--seconds"_s); at >= 0 && at + 1 < arguments.size())
        seconds = arguments.at(at + 1).toDouble();

    QTemporaryDir dir;
    const QString video = dir.filePath(u"1080p30.mp4"_s);
    if (!makeVideoWithTone(video, u"testsrc2=s=1920x1080:r=30"_s, seconds * 2 + 15)) {
        std::fprintf(stderr, "recording-bench: ffmpeg could not make the test video\n");
        return 1;
    }

    InProcessPlayer player;
    if (!player.open(QUrl::fromLocalFile(video))) {
        std::fprintf(stderr, "recording-bench: %s\n", qPrintable(player.error));
        return 1;
    }
    QQuickWindow *window = player.window;
    ContentViewModel *content = player.content;
    window->showFullScreen();
    if (!QTest::qWaitFor([&] { return player.model->isPlaying() && player.model->currentTime() > 2; },
                         30000)) {
        std::fprintf(stderr, "recording-bench: the video did not play\n");
        return 1;
    }
    content->setIsFullScreen(true);
    QTest::qWait(1000);

    const Stretch playing = measure(window, seconds);

    // The save dialog is answered with a file of the benchmark's.
    const QString recording = dir.filePath(u"recording.mp4"_s);
    answerNextSaveDialog(window, recording);
    PlayerRecordingController *recorder = content->recorder();
    recorder->startRecording(PlayerRecordingQuality::hd);
    if (!QTest::qWaitFor([&] { return recorder->state() == PlayerRecordingState::recording; }, 10000)) {
        std::fprintf(stderr, "recording-bench: the recording did not start: %s\n",
                     qPrintable(recorder->errorMessage()));
        return 1;
    }
    const Stretch recordingStretch = measure(window, seconds);
    recorder->stopRecording();
    if (!QTest::qWaitFor([&] { return recorder->state() == PlayerRecordingState::idle; }, 30000) ||
        recorder->lastSavedURL().isEmpty()) {
        std::fprintf(stderr, "recording-bench: the recording failed: %s\n",
                     qPrintable(recorder->errorMessage()));
        return 1;
    }

    const PlayerCaptureWriter::Counts counts = recorder->lastWriterCounts();
    const auto expected = static_cast<long long>(recordingStretch.wallSeconds * 30);
    std::printf("1080p30 HD recording, %.1f s on 2 cores\n", recordingStretch.wallSeconds);
    std::printf("  pictures offered to the writer: %lld (of about %lld)\n",
                static_cast<long long>(counts.framesOffered), expected);
    std::printf("  pictures written: %lld, dropped by the writer: %lld\n",
                static_cast<long long>(counts.framesWritten), static_cast<long long>(counts.framesDropped));
    std::printf("  player window presented: %d frames playing, %d frames while recording (of about %lld)\n",
                playing.presentedFrames, recordingStretch.presentedFrames, expected);
    std::printf("  CPU: playback %.2f cores, playback and recording %.2f cores, recording alone %.2f cores\n",
                playing.cpuCores, recordingStretch.cpuCores, recordingStretch.cpuCores - playing.cpuCores);
    std::printf("  file: %.1f MB\n", double(QFileInfo(recording).size()) / 1e6);
    return 0;
}
