// The memory of the built player while it plays a local 720p and a 1080p file in its window, and the
// 1080p file full screen, beside mpv playing the same file in a window of the same size (or full
// screen) with its OpenGL output (in software) and with its X11 output, in one run, under the X display of
// the environment (`xvfb-run -a -s "-screen 0 1920x1080x24" tavrin-playing-memory-bench`). An openbox is
// started on that display for the run, so windows are placed and framed as on a desktop.
//
// Each program plays the file from its start to its end (20 s) while its resident memory (RSS) and
// its proportional share of it (PSS, shared pages split among the processes that map them) are read
// every 100 ms from /proc; the peak of each is printed. The player runs with a home, XDG folders and
// a session bus of its own, so what the desktop's player holds or remembers takes no part.
//
//   tavrin-playing-memory-bench [--mappings] [--player PATH] [--runs N]
//
// --mappings: also print, for each program and file, where its memory lies at its peak (/proc/PID/smaps
// summed by mapping: the heap, unnamed mappings by size, each library). --player: another build of the
// player to measure. --runs: play each case N times and print the median of the peaks (default 1).

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int clipSeconds = 20;
constexpr int sampleIntervalMilliseconds = 100;
// Full smaps is costly to read; one in this many samples reads it (with --mappings only).
constexpr int samplesPerMappingsRead = 10;

struct MemoryPeak {
    double residentMegabytes = 0;
    double proportionalMegabytes = 0;
    // Kilobytes of RSS by mapping, read at the highest RSS seen (with --mappings).
    std::vector<std::pair<QString, qint64>> mappings;
};

double kilobytesField(const QByteArray &text, QByteArrayView field)
{
    const qsizetype at = text.indexOf(field);
    if (at < 0)
        return 0;
    const qsizetype end = text.indexOf('\n', at);
    return text.mid(at + field.size(), end - at - field.size()).trimmed().split(' ').first().toDouble();
}

QByteArray readProcFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Which of the groups --mappings prints a mapping belongs to: a library by its file name, the heap,
// the stacks, and unnamed mappings by size (the arenas of malloc's threads are 64 MiB reservations,
// thread stacks 8 MiB, large single allocations anything else).
QString mappingGroup(const QByteArray &header)
{
    const QList<QByteArray> fields = header.simplified().split(' ');
    const QByteArray name = fields.size() >= 6 ? fields.mid(5).join(' ') : QByteArray();
    if (!name.isEmpty() && !name.startsWith('['))
        return QFileInfo(QString::fromLocal8Bit(name)).fileName();
    if (!name.isEmpty())
        return QString::fromLatin1(name);
    const QList<QByteArray> range = fields.value(0).split('-');
    const qint64 bytes = range.value(1).toLongLong(nullptr, 16) - range.value(0).toLongLong(nullptr, 16);
    if (bytes >= 60 * 1024 * 1024)
        return QStringLiteral("[unnamed, 64 MiB reservations]");
    if (bytes >= 8 * 1024 * 1024)
        return QStringLiteral("[unnamed, 8-60 MiB]");
    if (bytes >= 1024 * 1024)
        return QStringLiteral("[unnamed, 1-8 MiB]");
    return QStringLiteral("[unnamed, under 1 MiB]");
}

std::vector<std::pair<QString, qint64>> residentByMapping(qint64 pid)
{
    QMap<QString, qint64> kilobytes;
    QString group;
    const QByteArray smaps = readProcFile(pid, "smaps");
    for (const QByteArray &line : smaps.split('\n')) {
        if (line.isEmpty())
            continue;
        // Header lines start with the address range ("7f..-7f.. r-xp ..."); field lines with a name
        // and a colon.
        const qsizetype colon = line.indexOf(':');
        const qsizetype space = line.indexOf(' ');
        if (colon < 0 || (space >= 0 && space < colon)) {
            group = mappingGroup(line);
        } else if (line.startsWith("Rss:")) {
            kilobytes[group] += static_cast<qint64>(kilobytesField(line, "Rss:"));
        }
    }
    std::vector<std::pair<QString, qint64>> sorted;
    for (auto entry = kilobytes.cbegin(); entry != kilobytes.cend(); ++entry)
        sorted.emplace_back(entry.key(), entry.value());
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return sorted;
}

// A window of `pid` that is mapped, as xdotool names it; empty while there is none.
QString visibleWindow(qint64 pid)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--pid"), QString::number(pid)});
    xdotool.waitForFinished(10000);
    return QString::fromLatin1(xdotool.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
}

QSize windowSize(const QString &window)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    xdotool.waitForFinished(10000);
    const QString shell = QString::fromLatin1(xdotool.readAllStandardOutput());
    const auto value = [&](const QString &key) {
        return QRegularExpression(key + QStringLiteral("=(\\d+)")).match(shell).captured(1).toInt();
    };
    return {value(QStringLiteral("WIDTH")), value(QStringLiteral("HEIGHT"))};
}

struct Playing {
    MemoryPeak peak;
    QSize windowSize;
};

// Presses `key` in `window` (raised and focused first), as a user would.
void pressKey(const QString &window, const QString &key)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                              window, QStringLiteral("key"), key});
    xdotool.waitForFinished(10000);
}

// Runs `program` until it ends or the clip has played `clipSeconds` after its window showed (then it
// is stopped), sampling its memory; nothing when it fails to start or shows no window. `keyOnWindow`,
// when given, is pressed in the window once it shows.
std::optional<Playing> measure(const QString &program, const QStringList &arguments,
                               const QProcessEnvironment &environment, bool readMappings,
                               const QString &keyOnWindow)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        std::fprintf(stderr, "%s could not start\n", qPrintable(program));
        return std::nullopt;
    }
    const qint64 pid = process.processId();
    Playing playing;
    QString window;
    QElapsedTimer clock;
    clock.start();
    qint64 windowShownAt = -1;
    int sample = 0;
    // Until the clip has played, plus a second for the start of playback after the window.
    while (process.state() == QProcess::Running &&
           (windowShownAt < 0 ? clock.elapsed() < 30000
                              : clock.elapsed() - windowShownAt < (clipSeconds + 1) * 1000)) {
        const QByteArray status = readProcFile(pid, "status");
        const double resident = kilobytesField(status, "VmRSS:") / 1024.0;
        const double proportional = kilobytesField(readProcFile(pid, "smaps_rollup"), "Pss:") / 1024.0;
        playing.peak.proportionalMegabytes = std::max(playing.peak.proportionalMegabytes, proportional);
        if (resident > playing.peak.residentMegabytes) {
            playing.peak.residentMegabytes = resident;
            if (readMappings && sample % samplesPerMappingsRead == 0)
                playing.peak.mappings = residentByMapping(pid);
        }
        ++sample;
        // The window, and its size once it has had time to take the picture's proportion.
        if (windowShownAt < 0 && sample % 5 == 0) {
            window = visibleWindow(pid);
            if (!window.isEmpty()) {
                windowShownAt = clock.elapsed();
                if (!keyOnWindow.isEmpty())
                    pressKey(window, keyOnWindow);
            }
        } else if (windowShownAt >= 0 && playing.windowSize.isEmpty() &&
                   clock.elapsed() - windowShownAt > 3000) {
            playing.windowSize = windowSize(window);
        }
        process.waitForFinished(sampleIntervalMilliseconds);
    }
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
    if (windowShownAt < 0) {
        std::fprintf(stderr, "%s showed no window\n", qPrintable(program));
        return std::nullopt;
    }
    return playing;
}

bool makeClip(const QString &path, QSize size)
{
    const QString seconds = QString::number(clipSeconds);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"),
                                            QStringLiteral("error"),
                                            QStringLiteral("-y"),
                                            QStringLiteral("-f"),
                                            QStringLiteral("lavfi"),
                                            QStringLiteral("-i"),
                                            QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=%3")
                                                .arg(size.width())
                                                .arg(size.height())
                                                .arg(seconds),
                                            QStringLiteral("-f"),
                                            QStringLiteral("lavfi"),
                                            QStringLiteral("-i"),
                                            QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                                            QStringLiteral("-c:v"),
                                            QStringLiteral("libx264"),
                                            QStringLiteral("-preset"),
                                            QStringLiteral("veryfast"),
                                            QStringLiteral("-pix_fmt"),
                                            QStringLiteral("yuv420p"),
                                            QStringLiteral("-c:a"),
                                            QStringLiteral("aac"),
                                            QStringLiteral("-shortest"),
                                            path});
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitCode() == 0;
}

// The environment of the measured programs: a home, XDG folders and a session bus under `home`.
QProcessEnvironment privateEnvironment(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    for (const char *folder : {"CONFIG", "STATE", "DATA", "CACHE"}) {
        const QString path = home + u'/' + QString::fromLatin1(folder).toLower();
        QDir().mkpath(path);
        environment.insert(QStringLiteral("XDG_%1_HOME").arg(QLatin1String(folder)), path);
    }
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus"));
    return environment;
}

void printMappings(const MemoryPeak &peak)
{
    constexpr size_t shown = 14;
    for (size_t index = 0; index < std::min(shown, peak.mappings.size()); ++index) {
        std::printf("      %8.1f MB  %s\n", static_cast<double>(peak.mappings[index].second) / 1024.0,
                    qPrintable(peak.mappings[index].first));
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    bool readMappings = false;
    int runs = 1;
    QString player = QStringLiteral(TAVRIN_PLAYER_EXECUTABLE);
    for (int index = 1; index < argc; ++index) {
        const QByteArray argument(argv[index]);
        if (argument == "--mappings") {
            readMappings = true;
        } else if (argument == "--player" && index + 1 < argc) {
            player = QString::fromLocal8Bit(argv[++index]);
        } else if (argument == "--runs" && index + 1 < argc) {
            runs = std::max(1, QByteArray(argv[++index]).toInt());
        } else {
            std::fprintf(stderr,
                         "usage: tavrin-playing-memory-bench [--mappings] [--player PATH] [--runs N]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "no X display (run it under xvfb-run)\n");
        return 1;
    }
    for (const char *tool : {"ffmpeg", "mpv", "xdotool", "dbus-daemon"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "%s is not installed (scripts/install-deps installs it)\n", tool);
            return 1;
        }
    }

    QTemporaryDir folder;
    const QString home = folder.filePath(QStringLiteral("home"));
    const QProcessEnvironment environment = privateEnvironment(home);

    // The window manager; another one already on the display makes it end at once, which is as good.
    QProcess windowManager;
    windowManager.setStandardOutputFile(QProcess::nullDevice());
    windowManager.setStandardErrorFile(QProcess::nullDevice());
    windowManager.start(QStringLiteral("openbox"), {});
    QProcess bus;
    bus.setStandardOutputFile(QProcess::nullDevice());
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
               QStringLiteral("--address=") + environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"))});
    QThread::msleep(500);

    struct Case {
        const char *name;
        QSize size;
        bool isFullScreen = false;
    };
    const Case cases[] = {{"720p", QSize(1280, 720)},
                          {"1080p", QSize(1920, 1080)},
                          {"1080p, full screen", QSize(1920, 1080), true}};
    std::printf("Peak memory playing a local %d s H.264 + AAC file (testsrc2 and a tone), %d run%s each\n",
                clipSeconds, runs, runs == 1 ? "" : "s");
    std::printf("%-18s %-26s %-10s %10s %10s\n", "file", "program", "window", "RSS MB", "PSS MB");
    for (const Case &clip : cases) {
        const QString path =
            folder.filePath(QStringLiteral("%1x%2.mp4").arg(clip.size.width()).arg(clip.size.height()));
        if (!QFile::exists(path) && !makeClip(path, clip.size)) {
            std::fprintf(stderr, "ffmpeg could not make the %s file\n", clip.name);
            return 1;
        }
        // The player first, as the references take its window size.
        struct Program {
            QString label;
            QString executable;
            QStringList arguments;
        };
        std::vector<Program> programs{{QStringLiteral("tavrin-media-player"), player, {path}}};
        std::vector<std::vector<Playing>> played(3);
        QSize window;
        for (int run = 0; run < runs; ++run) {
            for (size_t index = 0; index < 3; ++index) {
                if (index == 1 && programs.size() == 1) {
                    const QString geometry =
                        clip.isFullScreen
                            ? QStringLiteral("--fs")
                            : QStringLiteral("--geometry=%1x%2").arg(window.width()).arg(window.height());
                    const QStringList common{QStringLiteral("--no-config"), QStringLiteral("--hwdec=no"),
                                             QStringLiteral("--no-osc"), QStringLiteral("--really-quiet"),
                                             geometry};
                    programs.push_back({QStringLiteral("mpv --vo=gpu --gpu-sw=yes"), QStringLiteral("mpv"),
                                        common + QStringList{QStringLiteral("--vo=gpu"),
                                                             QStringLiteral("--gpu-sw=yes"), path}});
                    programs.push_back({QStringLiteral("mpv --vo=x11"), QStringLiteral("mpv"),
                                        common + QStringList{QStringLiteral("--vo=x11"), path}});
                }
                // The player's own key for full screen (mpv starts in it).
                const QString key = clip.isFullScreen && index == 0 ? QStringLiteral("F11") : QString();
                const std::optional<Playing> result = measure(
                    programs[index].executable, programs[index].arguments, environment, readMappings, key);
                if (!result)
                    return 1;
                if (index == 0 && run == 0)
                    window = result->windowSize;
                played[index].push_back(*result);
            }
        }
        for (size_t index = 0; index < 3; ++index) {
            std::vector<double> resident, proportional;
            for (const Playing &each : played[index]) {
                resident.push_back(each.peak.residentMegabytes);
                proportional.push_back(each.peak.proportionalMegabytes);
            }
            const QSize size = played[index].front().windowSize;
            std::printf("%-18s %-26s %-10s %10.1f %10.1f\n", clip.name, qPrintable(programs[index].label),
                        qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())),
                        median(resident), median(proportional));
            if (readMappings)
                printMappings(played[index].front().peak);
        }
        std::fflush(stdout);
    }
    bus.terminate();
    bus.waitForFinished(5000);
    windowManager.terminate();
    windowManager.waitForFinished(5000);
    return 0;
}
