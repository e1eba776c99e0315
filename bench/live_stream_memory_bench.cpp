// Resident memory of the player while a live HLS channel plays for a long time.
//
// ffmpeg writes a sliding-window HLS stream in real time (720p, about 8 Mbit/s, so an unbounded
// cache would fill quickly), a local HTTP server on 127.0.0.1 serves it, and the product's engine
// plays it headless through the player model. Every 30 s the benchmark prints the process's
// resident memory and how much stream mpv holds in its cache.
//
//   tavrin-live-memory-bench [--minutes N] [--default-cache]
//
// --minutes: how long to play (default 60). --default-cache: put mpv's own cache limits back once
// the stream is known to be live, to show what the live limits save.

#include "headlessengine.h"
#include "livehlswriter.h"
#include "localhttpserver.h"
#include "mpvplayerengine.h"
#include "playermodel.h"
#include "youtubeplayerregistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <mpv/client.h>

namespace {

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

double cachedMegabytes(mpv_handle *handle)
{
    // Bytes the demuxer holds ahead of and behind the playback position.
    mpv_node state{};
    double bytes = 0;
    if (mpv_get_property(handle, "demuxer-cache-state", MPV_FORMAT_NODE, &state) >= 0 &&
        state.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < state.u.list->num; ++i) {
            const mpv_node &value = state.u.list->values[i];
            if (std::strcmp(state.u.list->keys[i], "total-bytes") == 0 && value.format == MPV_FORMAT_INT64)
                bytes = static_cast<double>(value.u.int64);
        }
    }
    mpv_free_node_contents(&state);
    return bytes / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    double minutes = 60;
    bool defaultCache = false;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == u"--minutes" && i + 1 < arguments.size())
            minutes = arguments[++i].toDouble();
        else if (arguments[i] == u"--default-cache")
            defaultCache = true;
    }

    QTemporaryDir live;
    LocalHttpServer server;
    server.serveChangingDirectory(live.path());
    // 720p at 8 Mbit/s in 2 s segments, five in the window.
    LiveHlsWriter writer(live.path(), {QSize(1280, 720), QStringLiteral("8M"), 2, 5});
    if (!writer.start(3, std::chrono::seconds(30))) {
        std::fprintf(stderr, "ffmpeg could not write the live stream\n");
        return 1;
    }

    std::unique_ptr<MpvPlayerEngine> engine = createHeadlessEngine();
    if (!engine) {
        return 1;
    }
    MpvPlayerEngine *player = engine.get();
    YouTubePlayerRegistry webPlayer;
    PlayerModelServices services;
    services.webPlayer = &webPlayer;
    PlayerModel model(std::move(engine), services);
    model.play(server.url(QStringLiteral("/") + LiveHlsWriter::listName), QStringLiteral("Channel"), true);

    std::printf("live limits: %s (mpv's own: 150 MiB ahead, 50 MiB behind)\n",
                defaultCache ? "off" : "16 MiB ahead, 8 MiB behind");
    std::printf("%8s %10s %10s %10s\n", "minute", "rss_mb", "cache_mb", "position_s");
    std::fflush(stdout);
    double first = 0;
    double peak = 0;
    double last = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer sample;
    auto report = [&] {
        if (defaultCache) {
            mpv_set_property_string(player->handle(), "demuxer-max-bytes", "150MiB");
            mpv_set_property_string(player->handle(), "demuxer-max-back-bytes", "50MiB");
        }
        last = residentMegabytes();
        if (first == 0)
            first = last;
        peak = std::max(peak, last);
        std::printf("%8.1f %10.1f %10.1f %10.1f\n", static_cast<double>(clock.elapsed()) / 60'000.0, last,
                    cachedMegabytes(player->handle()), model.currentTime());
        std::fflush(stdout);
        if (clock.elapsed() >= static_cast<qint64>(minutes * 60'000))
            QCoreApplication::quit();
    };
    QObject::connect(&sample, &QTimer::timeout, report);
    sample.start(30'000);
    QTimer::singleShot(5'000, report);
    QCoreApplication::exec();

    std::printf("resident memory: first %.1f MB, peak %.1f MB, last %.1f MB over %.1f minutes\n", first, peak,
                last, static_cast<double>(clock.elapsed()) / 60'000.0);
    return 0;
}
