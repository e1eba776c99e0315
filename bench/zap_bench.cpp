// How long a channel change takes: from the command (the key, the row click) to the first picture of
// the new channel, through the player model, the channel zapper and the product's engine.
//
// Two files made by ffmpeg, then two live HLS channels that ffmpeg writes in real time and a local
// HTTP server on 127.0.0.1 serves; 20 changes each, every channel shown for a second before the
// next change. By default the engine runs headless (no window): the change is the zapper's command
// and the first picture the first decoded one (its size known). With --window the program's own main
// window plays, each change is a Page Down key press, and the first picture is the window's first
// frame after the new channel's first decoded picture (needs an X display: xvfb-run).
//
//   tavrin-zap-bench [--changes N] [--window]

#include "applicationservices.h"
#include "applicationshell.h"
#include "channelzapper.h"
#include "fakes.h"
#include "headlessengine.h"
#include "livehlswriter.h"
#include "localhttpserver.h"
#include "playermodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool makeFile(const QString &path, const QString &source)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-y",         "-nostdin", "-loglevel", "error",     "-f",        "lavfi",
                  "-i",         source,     "-f",        "lavfi",     "-i",        "sine=duration=30",
                  "-c:v",       "libx264",  "-preset",   "ultrafast", "-pix_fmt",  "yuv420p",
                  "-g",         "25",       "-c:a",      "aac",       "-shortest", "-movflags",
                  "+faststart", path});
    return ffmpeg.waitForFinished(120'000) && ffmpeg.exitCode() == 0;
}

PlaylistEntry channel(const QString &name, const QUrl &address)
{
    return PlaylistEntry{QUuid::createUuid(), name, address.toString(QUrl::FullyEncoded), {}, {}, {}};
}

// Runs the event loop until `condition` holds or `limitMs` passed; whether it held.
template <typename Condition> bool waitFor(Condition condition, qint64 limitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Where the changes happen: the zapper's command on a headless engine, or Page Down in the main window.
struct ZapTarget {
    PlayerModel *model = nullptr;
    QQuickWindow *window = nullptr; // none: headless
    FakeFileChooser *chooser = nullptr;
    QTemporaryDir *folder = nullptr;
};

// Makes `channels` the model's channel list, as "Local M3U" does.
bool loadChannels(const ZapTarget &target, const QList<PlaylistEntry> &channels)
{
    QFile list(target.folder->filePath(
        QStringLiteral("channels-%1.m3u").arg(QUuid::createUuid().toString(QUuid::Id128))));
    if (!list.open(QIODevice::WriteOnly)) {
        return false;
    }
    list.write("#EXTM3U\n");
    for (const PlaylistEntry &entry : channels) {
        list.write("#EXTINF:-1," + entry.name.toUtf8() + "\n" + entry.url.toUtf8() + "\n");
    }
    list.close();
    target.chooser->answer = QUrl::fromLocalFile(list.fileName());
    target.model->importLocalM3U(std::nullopt);
    return target.model->playlist().size() == channels.size();
}

// `changes` channel changes through `channels`; the seconds from each change to its first picture.
std::vector<double> zapThrough(const ZapTarget &target, const QList<PlaylistEntry> &channels, int changes)
{
    PlayerModel &model = *target.model;
    const ChannelCatalogue catalogue(channels);
    PlaylistChannels sequence(catalogue);
    ChannelZapper &zapper = *model.zapper();
    if (target.window) {
        // The window's list shows the channels; Page Down steps through them.
        if (!loadChannels(target, channels)) {
            std::fprintf(stderr, "the channel list did not load\n");
            return {};
        }
    } else {
        zapper.setVisibleChannels(&sequence);
    }
    PlayerEngine &engine = *model.player();
    bool swapped = false;
    if (target.window) {
        QObject::connect(target.window, &QQuickWindow::frameSwapped, target.window,
                         [&swapped] { swapped = true; });
    }
    std::vector<double> seconds;
    for (int change = 0; change <= changes; ++change) {
        const std::uint64_t before = engine.currentItemId();
        QElapsedTimer clock;
        clock.start();
        if (target.window) {
            QTest::keyClick(target.window, Qt::Key_PageDown);
        } else {
            zapper.nextChannel();
        }
        const std::uint64_t item = engine.currentItemId();
        if (item == before) {
            std::fprintf(stderr, "the change did not start a channel\n");
            break;
        }
        bool shown = waitFor(
            [&] { return engine.currentItemId() == item && !engine.itemPresentationSize().isEmpty(); },
            15'000);
        if (shown && target.window) {
            swapped = false;
            shown = waitFor([&] { return swapped; }, 2'000);
        }
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        if (!shown) {
            std::fprintf(stderr, "no picture from %s within 15 s\n",
                         qPrintable(engine.currentItemAddress().toString()));
            break;
        }
        // The first change starts the player from nothing; it is not a change between channels.
        if (change > 0) {
            seconds.push_back(elapsed);
        }
        waitFor([] { return false; }, 1000);
    }
    if (target.window) {
        QObject::disconnect(target.window, &QQuickWindow::frameSwapped, target.window, nullptr);
    } else {
        zapper.setVisibleChannels(nullptr);
    }
    return seconds;
}

void report(const char *what, const std::vector<double> &seconds, double goal)
{
    if (seconds.empty()) {
        std::printf("%s: no changes measured\n", what);
        return;
    }
    const double median = percentile(seconds, 0.5);
    const double p95 = percentile(seconds, 0.95);
    std::printf(
        "%-9s %2zu changes: median %.3f s, 95th percentile %.3f s, slowest %.3f s (goal <= %.2f s: %s)\n",
        what, seconds.size(), median, p95, *std::max_element(seconds.begin(), seconds.end()), goal,
        p95 <= goal ? "met" : "missed");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    const bool inWindow = [&] {
        for (int i = 1; i < argc; ++i) {
            if (QByteArrayView(argv[i]) == "--window") {
                return true;
            }
        }
        return false;
    }();
    std::unique_ptr<QCoreApplication> app;
    if (inWindow) {
        prepareGraphics();
        app = std::make_unique<QApplication>(argc, argv);
        configureApplication();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    int changes = 20;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == u"--changes" && i + 1 < arguments.size()) {
            changes = arguments[++i].toInt();
        }
    }

    QTemporaryDir folder;
    const QString first = folder.filePath(QStringLiteral("first.mp4"));
    const QString second = folder.filePath(QStringLiteral("second.mp4"));
    if (!makeFile(first, QStringLiteral("testsrc2=size=1280x720:rate=25:duration=30")) ||
        !makeFile(second, QStringLiteral("smptebars=size=1280x720:rate=25:duration=30"))) {
        std::fprintf(stderr, "ffmpeg could not make the files\n");
        return 1;
    }

    std::unique_ptr<MpvPlayerEngine> engine;
    if (inWindow) {
        MpvPlayerEngine::Options options;
        options.audioOutput = MpvPlayerEngine::AudioOutput::none;
        QString error;
        engine = MpvPlayerEngine::create(options, &error);
        if (!engine) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
        }
    } else {
        engine = createHeadlessEngine();
    }
    if (!engine) {
        return 1;
    }
    FakeFileChooser chooser;
    // The shell's services first: the model finds the web player's registry there.
    ApplicationServices services;
    PlayerModelServices modelServices;
    modelServices.fileChooser = &chooser;
    modelServices.webPlayer = &services.webPlayer();
    PlayerModel model(std::move(engine), modelServices);
    QQmlApplicationEngine qml;
    ZapTarget target{&model, nullptr, &chooser, &folder};
    if (inWindow) {
        target.window = openMainWindow(qml, &model, services, nullptr);
        if (!target.window || !QTest::qWaitForWindowExposed(target.window)) {
            std::fprintf(stderr, "the main window did not show\n");
            return 1;
        }
    }
    std::printf("%s\n", inWindow ? "in the main window, Page Down to the window's next frame"
                                 : "headless, the zapper's command to the first decoded picture");

    const QList<PlaylistEntry> files{channel(QStringLiteral("First"), QUrl::fromLocalFile(first)),
                                     channel(QStringLiteral("Second"), QUrl::fromLocalFile(second))};
    report("file", zapThrough(target, files, changes), 0.25);

    // Two live channels, each from its own origin.
    QTemporaryDir liveA;
    QTemporaryDir liveB;
    LocalHttpServer originA;
    LocalHttpServer originB;
    originA.serveChangingDirectory(liveA.path());
    originB.serveChangingDirectory(liveB.path());
    LiveHlsWriter writerA(liveA.path(), {QSize(1280, 720), QString(), 1, 4});
    LiveHlsWriter writerB(liveB.path(), {QSize(1280, 720), QString(), 1, 4});
    if (!writerA.start(3, std::chrono::seconds(30)) || !writerB.start(3, std::chrono::seconds(30))) {
        std::fprintf(stderr, "ffmpeg could not write the live streams\n");
        return 1;
    }
    const QString list = QStringLiteral("/") + LiveHlsWriter::listName;
    const QList<PlaylistEntry> live{channel(QStringLiteral("Live A"), originA.url(list)),
                                    channel(QStringLiteral("Live B"), originB.url(list))};
    report("live HLS", zapThrough(target, live, changes), 1.0);
    model.stop();
    return 0;
}
