// Measures a 1080p30 HD recording of the running player: a generated 1920 × 1080, 30 frames per
// second video plays full screen with its sound; first for a stretch without recording (the
// playback's own cost), then for the same stretch while an HD recording runs through the recorder.
// Prints the pictures the recording was offered and wrote (of duration × 30), those it dropped, the
// pictures the player's window presented in each stretch, and the CPU each stretch cost, in cores:
// of this process, and of the X server and the sound server that do part of the work (the window's
// drawing and the capture copies; the monitor stream), and of the recorder's own threads (what the
// recording costs, also when the two cores are too busy for the difference of the stretches to
// show it). With --threads, also this process's CPU by thread name. --runs N repeats the pair of
// stretches and ends with the medians. --windowed keeps the window at its first size (the recording
// enlarges its player area to 1080p).
//
// Each run records through both captures, one after the other, in one process: the player's own
// rendering read back (the program's) and the X server's picture of the window (Composite and
// MIT-SHM, the comparison); --capture readback or --capture x11 keeps to one. The cost of a
// recording is what it adds to this process and to the X server.
//
// The process runs on two cores: the first two it may run on (start it with taskset -c A,B); with
// --all-cores on all it may run on. It
// needs an X display of 1920 × 1080 with a window manager (for full screen) and a PulseAudio
// server, best on the same two cores, e.g.:
//   taskset -c 12,13 Xvfb :90 -screen 0 1920x1080x24 -nolisten tcp &
//   DISPLAY=:90 taskset -c 12,13 openbox &
//   mkdir -m 700 /tmp/bench-pulse
//   XDG_RUNTIME_DIR=/tmp/bench-pulse taskset -c 12,13 pulseaudio -D --exit-idle-time=-1 -n
//     --load="module-null-sink sink_name=bench rate=48000 channels=2" --load=module-native-protocol-unix
//   DISPLAY=:90 XDG_RUNTIME_DIR=/tmp/bench-pulse taskset -c 12,13 build/bin/tavrin-recording-bench
//     [--seconds 10] [--runs 3] [--threads] [--windowed] [--video /tmp/1080p30.mp4]

#include "inprocessplayer.h"
#include "playerrecordingcontroller.h"
#include "recordedfile.h"
#include "referencempv.h"
#include "xcbcaptureservice.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Keeps this process (and what it starts) on the first two cores it is allowed; false when it is
// allowed fewer.
bool keepToTwoCores(int *first, int *second)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    cpu_set_t two;
    CPU_ZERO(&two);
    int found = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && found < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            (found == 0 ? *first : *second) = cpu;
            ++found;
        }
    }
    return found == 2 && sched_setaffinity(0, sizeof two, &two) == 0;
}

// User and system time, in seconds, of a process or thread from its /proc stat file; 0 if unknown.
double statCpuSeconds(const QString &statPath)
{
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll();
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The process id written in `path` (an X server's lock file, PulseAudio's pid file); 0 if none.
qint64 pidIn(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

struct Servers {
    qint64 xServer = 0;
    qint64 soundServer = 0;

    static Servers find()
    {
        Servers servers;
        QString display = qEnvironmentVariable("DISPLAY");
        display = display.mid(display.indexOf(u':') + 1).section(u'.', 0, 0);
        servers.xServer = pidIn(u"/tmp/.X%1-lock"_s.arg(display));
        servers.soundServer = pidIn(qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/pulse/pid"_s);
        return servers;
    }
};

double processCpu(qint64 pid)
{
    return pid > 0 ? statCpuSeconds(u"/proc/%1/stat"_s.arg(pid)) : 0;
}

struct ThreadTime {
    QString name; // numbers dropped, so "llvmpipe-0" and "llvmpipe-1" count as one
    double cpuSeconds = 0;
};

// This process's threads by id, with their CPU seconds so far.
QMap<int, ThreadTime> threadCpuSeconds()
{
    QMap<int, ThreadTime> threads;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + u"/comm"_s));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        QString name = QString::fromUtf8(comm.readAll().trimmed());
        while (!name.isEmpty() && (name.back().isDigit() || name.back() == u'-' || name.back() == u':'))
            name.chop(1);
        threads[task.toInt()] = {name, statCpuSeconds(tasks.filePath(task + u"/stat"_s))};
    }
    return threads;
}

struct Stretch {
    double cpuCores = 0;
    double xServerCores = 0;
    double soundServerCores = 0;
    double wallSeconds = 0;
    int presentedFrames = 0;
    QMap<QString, double> threadCores; // by thread name
    QMap<int, double> threadCoresById; // every thread that ran
};

// Runs the event loop for `seconds`, measuring CPU and the frames the window presented.
Stretch measure(QQuickWindow *window, double seconds, const Servers &servers)
{
    int frames = 0;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    const double cpuBefore = processCpuSeconds();
    const double xBefore = processCpu(servers.xServer);
    const double soundBefore = processCpu(servers.soundServer);
    const QMap<int, ThreadTime> threadsBefore = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(static_cast<int>(seconds * 1000));
    Stretch stretch;
    stretch.wallSeconds = double(wall.elapsed()) / 1000.0;
    stretch.cpuCores = (processCpuSeconds() - cpuBefore) / stretch.wallSeconds;
    stretch.xServerCores = (processCpu(servers.xServer) - xBefore) / stretch.wallSeconds;
    stretch.soundServerCores = (processCpu(servers.soundServer) - soundBefore) / stretch.wallSeconds;
    const QMap<int, ThreadTime> threadsAfter = threadCpuSeconds();
    for (auto it = threadsAfter.begin(); it != threadsAfter.end(); ++it) {
        const double cores =
            (it.value().cpuSeconds - threadsBefore.value(it.key()).cpuSeconds) / stretch.wallSeconds;
        stretch.threadCores[it.value().name] += cores;
        stretch.threadCoresById[it.key()] = cores;
    }
    stretch.presentedFrames = frames;
    QObject::disconnect(connection);
    return stretch;
}

// The CPU of the recorder's own threads in `recording`: those that did not run while `playing`
// (the encoders, the frame grabber; x264's workers carry the name of the thread that opened the
// encoder), and the recorder's capture queue.
double recorderCores(const Stretch &playing, const Stretch &recording, const QMap<int, ThreadTime> &names)
{
    double cores = 0;
    for (auto it = recording.threadCoresById.begin(); it != recording.threadCoresById.end(); ++it) {
        if (!playing.threadCoresById.contains(it.key()) || names.value(it.key()).name.endsWith(u".capture"_s))
            cores += it.value();
    }
    return cores;
}

void printThreads(const char *title, const QMap<QString, double> &cores)
{
    QList<std::pair<double, QString>> sorted;
    for (auto it = cores.begin(); it != cores.end(); ++it)
        if (it.value() >= 0.005)
            sorted.append({it.value(), it.key()});
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    std::printf("    threads, %s:", title);
    for (const auto &[value, name] : sorted)
        std::printf(" %s %.2f;", qPrintable(name), value);
    std::printf("\n");
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

struct Run {
    Stretch playing;
    Stretch recording;
    double recorderCores = 0;
    PlayerCaptureWriter::Counts counts;
    double fileMegabytes = 0;
};

// One stretch of playing alone, then one of recording in HD; false, with the reason printed, when
// the recording fails.
bool runOnce(InProcessPlayer &player, PlayerRecordingController *recorder, const QString &recording,
             double seconds, const Servers &servers, Run &run)
{
    QQuickWindow *window = player.window;
    // The window shows the recorder's state (its controls hide while it records).
    player.content->setRecorder(recorder);
    run.playing = measure(window, seconds, servers);

    // The save dialog is answered with a file of the benchmark's.
    answerNextSaveDialog(window, recording);
    recorder->startRecording(PlayerRecordingQuality::hd);
    if (!QTest::qWaitFor([&] { return recorder->state() == PlayerRecordingState::recording; }, 10000)) {
        std::fprintf(stderr, "recording-bench: the recording did not start: %s\n",
                     qPrintable(recorder->errorMessage()));
        return false;
    }
    run.recording = measure(window, seconds, servers);
    run.recorderCores = recorderCores(run.playing, run.recording, threadCpuSeconds());
    recorder->stopRecording();
    if (!QTest::qWaitFor([&] { return recorder->state() == PlayerRecordingState::idle; }, 30000) ||
        recorder->lastSavedURL().isEmpty()) {
        std::fprintf(stderr, "recording-bench: the recording failed: %s\n",
                     qPrintable(recorder->errorMessage()));
        return false;
    }
    run.counts = recorder->lastWriterCounts();
    run.fileMegabytes = double(QFileInfo(recording).size()) / 1e6;
    QTest::qWait(1000); // the finished file's last writes, before the next stretch
    return true;
}

// What the recording adds to this process and to the X server.
double recordingCost(const Run &run)
{
    return run.recording.cpuCores - run.playing.cpuCores + run.recording.xServerCores -
           run.playing.xServerCores;
}

void printRun(const char *capture, const Run &run, bool showsThreads)
{
    const Stretch &playing = run.playing;
    const Stretch &recording = run.recording;
    const auto expected = static_cast<long long>(recording.wallSeconds * 30);
    std::printf("1080p30 HD recording through the %s capture, %.1f s\n", capture, recording.wallSeconds);
    std::printf("  pictures offered to the writer: %lld (of about %lld)\n",
                static_cast<long long>(run.counts.framesOffered), expected);
    std::printf("  pictures written: %lld, dropped by the writer: %lld\n",
                static_cast<long long>(run.counts.framesWritten),
                static_cast<long long>(run.counts.framesDropped));
    std::printf("  player window presented: %d frames playing, %d frames while recording (of about %lld)\n",
                playing.presentedFrames, recording.presentedFrames, expected);
    std::printf("  CPU: playback %.2f cores, playback and recording %.2f cores, recording alone %.2f cores\n",
                playing.cpuCores, recording.cpuCores, recording.cpuCores - playing.cpuCores);
    std::printf("  the recorder's own threads: %.2f cores, and the X server %.2f cores more than playing\n",
                run.recorderCores, recording.xServerCores - playing.xServerCores);
    std::printf("  the recording's cost, this process and the X server: %.2f cores\n", recordingCost(run));
    std::printf("  X server: %.2f cores playing, %.2f recording; sound server: %.2f, %.2f\n",
                playing.xServerCores, recording.xServerCores, playing.soundServerCores,
                recording.soundServerCores);
    std::printf("  file: %.1f MB\n", run.fileMegabytes);
    if (showsThreads) {
        printThreads("playing", playing.threadCores);
        printThreads("recording", recording.threadCores);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    int firstCore = -1;
    int secondCore = -1;
    // --all-cores leaves the process on every core it may run on.
    const bool isOnAllCores =
        std::any_of(argv, argv + argc, [](const char *a) { return std::strcmp(a, "--all-cores") == 0; });
    if (!isOnAllCores && !keepToTwoCores(&firstCore, &secondCore)) {
        std::fprintf(stderr, "recording-bench: needs two cores to run on\n");
        return 1;
    }

    prepareGraphics();
    QApplication app(argc, argv);
    configureApplication();
    const QStringList arguments = QCoreApplication::arguments();
    const auto argument = [&](const QString &name, double fallback) {
        const qsizetype at = arguments.indexOf(name);
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toDouble() : fallback;
    };
    const double seconds = argument(u"--seconds"_s, 10);
    const int runs = std::max(1, static_cast<int>(argument(u"--runs"_s, 1)));
    const bool showsThreads = arguments.contains(u"--threads"_s);
    const bool isWindowed = arguments.contains(u"--windowed"_s);
    const Servers servers = Servers::find();
    if (isOnAllCores)
        std::printf("on all %d cores it may use; ", QThread::idealThreadCount());
    else
        std::printf("on cores %d and %d; ", firstCore, secondCore);
    std::printf("X server %lld, sound server %lld\n", static_cast<long long>(servers.xServer),
                static_cast<long long>(servers.soundServer));

    QTemporaryDir dir;
    // --video PATH keeps the generated video there for later runs (it takes a while to make).
    const qsizetype videoAt = arguments.indexOf(u"--video"_s);
    const QString video = videoAt >= 0 && videoAt + 1 < arguments.size() ? arguments.at(videoAt + 1)
                                                                         : dir.filePath(u"1080p30.mp4"_s);
    // Two stretches of each capture a run.
    const double videoSeconds = (seconds * 2 + 4) * 2 * runs + 15;
    // Beside a kept video, how many seconds it lasts.
    QFile lasts(video + u".seconds"_s);
    const bool isMade = QFileInfo::exists(video) && lasts.open(QIODevice::ReadOnly) &&
                        lasts.readAll().toDouble() >= videoSeconds;
    lasts.close();
    if (!isMade && !makeVideoWithTone(video, u"testsrc2=s=1920x1080:r=30"_s, videoSeconds)) {
        std::fprintf(stderr, "recording-bench: ffmpeg could not make the test video\n");
        return 1;
    }
    if (!isMade && videoAt >= 0 && lasts.open(QIODevice::WriteOnly))
        lasts.write(QByteArray::number(videoSeconds));

    InProcessPlayer player;
    if (!player.open(QUrl::fromLocalFile(video))) {
        std::fprintf(stderr, "recording-bench: %s\n", qPrintable(player.error));
        return 1;
    }
    if (!QTest::qWaitForWindowExposed(player.window)) {
        std::fprintf(stderr, "recording-bench: the window did not show\n");
        return 1;
    }
    // As the player's own full-screen command does it.
    if (!isWindowed)
        player.content->fullScreen()->toggleFullScreen();
    if (!QTest::qWaitFor([&] { return player.model->isPlaying() && player.model->currentTime() > 2; },
                         30000)) {
        std::fprintf(stderr, "recording-bench: the video did not play\n");
        return 1;
    }
    (void)QTest::qWaitFor([&] { return player.window->geometry() == player.window->screen()->geometry(); },
                          10000);
    QTest::qWait(1000);
    // Full screen takes a window manager; without one the window keeps its first size, and the
    // figures would be those of a small picture enlarged.
    const QRect shown = player.window->geometry();
    std::printf("player window %d × %d\n", shown.width(), shown.height());
    if (!isWindowed && shown != player.window->screen()->geometry()) {
        std::fprintf(
            stderr,
            "recording-bench: the window is %d × %d, not full screen (is a window manager running?)\n",
            shown.width(), shown.height());
        return 1;
    }

    // The comparison's recorder, which the window is handed in turn with the program's.
    XcbCaptureService x11Capture;
    PlayerRecordingController x11Recorder(RecorderServices::system(x11Capture));
    struct Capture {
        const char *name;
        PlayerRecordingController *recorder;
        QList<Run> done;
    };
    QList<Capture> captures;
    const qsizetype captureAt = arguments.indexOf(u"--capture"_s);
    const QString chosen =
        captureAt >= 0 && captureAt + 1 < arguments.size() ? arguments.at(captureAt + 1) : u"both"_s;
    if (chosen != u"x11"_s)
        captures.append({"readback", player.content->recorder(), {}});
    if (chosen != u"readback"_s)
        captures.append({"X11", &x11Recorder, {}});
    PlayerRecordingController *programRecorder = player.content->recorder();

    for (int i = 0; i < runs; ++i) {
        for (Capture &capture : captures) {
            Run run;
            const QString file =
                dir.filePath(u"recording-%1-%2.mp4"_s.arg(QString::fromLatin1(capture.name)).arg(i));
            if (!runOnce(player, capture.recorder, file, seconds, servers, run))
                return 1;
            printRun(capture.name, run, showsThreads);
            capture.done.append(run);
        }
    }
    player.content->setRecorder(programRecorder);
    for (const Capture &capture : captures) {
        if (runs < 2)
            break;
        const auto medianOf = [&](auto value) {
            QList<double> values;
            for (const Run &run : capture.done)
                values.append(double(value(run)));
            return median(values);
        };
        std::printf("%s capture, median of %d runs: offered %.0f, written %.0f, dropped %.0f; presented %.0f "
                    "playing, %.0f recording; CPU playback %.2f, both %.2f, recording alone %.2f; recorder's "
                    "threads %.2f; X server %.2f, %.2f; the recording's cost %.2f\n",
                    capture.name, runs, medianOf([](const Run &r) { return r.counts.framesOffered; }),
                    medianOf([](const Run &r) { return r.counts.framesWritten; }),
                    medianOf([](const Run &r) { return r.counts.framesDropped; }),
                    medianOf([](const Run &r) { return r.playing.presentedFrames; }),
                    medianOf([](const Run &r) { return r.recording.presentedFrames; }),
                    medianOf([](const Run &r) { return r.playing.cpuCores; }),
                    medianOf([](const Run &r) { return r.recording.cpuCores; }),
                    medianOf([](const Run &r) { return r.recording.cpuCores - r.playing.cpuCores; }),
                    medianOf([](const Run &r) { return r.recorderCores; }),
                    medianOf([](const Run &r) { return r.playing.xServerCores; }),
                    medianOf([](const Run &r) { return r.recording.xServerCores; }),
                    medianOf([](const Run &r) { return recordingCost(r); }));
    }
    return 0;
}
