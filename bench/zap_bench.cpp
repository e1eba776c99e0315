// How long a channel change takes: from the command (the key, the row click) to the first picture of
// the new channel, through the player model, the channel zapper and the product's engine.
//
// Two files made by ffmpeg, then two live HLS channels that ffmpeg writes in real time and a local
// HTTP server on 127.0.0.1 serves; 20 changes each, every channel shown for a second before the
// next change. The engine runs headless (no window), so the figures leave out drawing the picture;
// the first picture is the first decoded one (its size known).
//
//   tavrin-zap-bench [--changes N]

#include "channelzapper.h"
#include "headlessengine.h"
#include "livehlswriter.h"
#include "localhttpserver.h"
#include "playermodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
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

// `changes` channel changes through `channels`; the seconds from each change to its first picture.
std::vector<double> zapThrough(PlayerModel &model, const QList<PlaylistEntry> &channels, int changes)
{
    PlaylistChannels sequence(channels);
    ChannelZapper &zapper = *model.zapper();
    zapper.setVisibleChannels(&sequence);
    PlayerEngine &engine = *model.player();
    std::vector<double> seconds;
    for (int change = 0; change <= changes; ++change) {
        QElapsedTimer clock;
        clock.start();
        zapper.nextChannel();
        const std::uint64_t item = engine.currentItemId();
        const bool shown = waitFor(
            [&] { return engine.currentItemId() == item && !engine.itemPresentationSize().isEmpty(); },
            15'000);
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
    zapper.setVisibleChannels(nullptr);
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
    QCoreApplication app(argc, argv);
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

    std::unique_ptr<MpvPlayerEngine> engine = createHeadlessEngine();
    if (!engine) {
        return 1;
    }
    PlayerModel model(std::move(engine));

    const QList<PlaylistEntry> files{channel(QStringLiteral("First"), QUrl::fromLocalFile(first)),
                                     channel(QStringLiteral("Second"), QUrl::fromLocalFile(second))};
    report("file", zapThrough(model, files, changes), 0.25);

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
    report("live HLS", zapThrough(model, live, changes), 1.0);
    return 0;
}
