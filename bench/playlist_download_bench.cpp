// Remote playlist loading as the user waits for it: a playlist of about 100,000 channels served from
// 127.0.0.1 is opened through the player model, and the program prints how long opening took and the
// longest time the main thread was kept from its event loop meanwhile (what the window would feel as
// a freeze). The local server runs on the same thread, so its sending of the body counts too.
// Then a gzip body that inflates to 300 MB (a few megabytes on the wire) is refused at the size cap,
// and the program prints the longest stall of that too.
//
//   tavrin-playlist-download-bench [--entries=N] [--repetitions=N] [--inflated-mb=N]

#include "fakeplayerengine.h"
#include "localhttpserver.h"
#include "playermodel.h"
#include "youtubeplayerregistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {

int argument(int argc, char **argv, const char *name, int fallback)
{
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') {
            return std::atoi(argv[i] + length + 1);
        }
    }
    return fallback;
}

QByteArray playlistOf(int entries)
{
    QByteArray text = "#EXTM3U\n";
    text.reserve(entries * 120);
    for (int i = 0; i < entries; ++i) {
        text += "#EXTINF:-1 tvg-id=\"channel" + QByteArray::number(i) +
                ".us\" group-title=\"News;Local\",Channel " + QByteArray::number(i) +
                "\nhttp://127.0.0.1:1/live/" + QByteArray::number(i) + "/index.m3u8\n";
    }
    return text;
}

// `text` repeated until it holds `totalBytes`, as gzip members one after another (each member is the
// same compressed copy of `text`, so making a huge body costs one compression).
QByteArray gzipMembers(const QByteArray &text, qint64 totalBytes)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 9, Z_DEFAULT_STRATEGY);
    QByteArray member(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(text.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef *>(member.data());
    stream.avail_out = static_cast<uInt>(member.size());
    deflate(&stream, Z_FINISH);
    member.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return member.repeated(static_cast<qsizetype>((totalBytes + text.size() - 1) / text.size()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int entries = argument(argc, argv, "--entries", 100'000);
    const int repetitions = argument(argc, argv, "--repetitions", 5);
    const int inflatedMB = argument(argc, argv, "--inflated-mb", 300);

    LocalHttpServer server;
    const QByteArray body = playlistOf(entries);
    server.setResponse("/big.m3u", {200, body, "audio/x-mpegurl"});
    YouTubePlayerRegistry webPlayer;
    PlayerModelServices services;
    services.webPlayer = &webPlayer;
    PlayerModel model(std::make_unique<FakePlayerEngine>(), services);

    // A 1 ms timer stands in for the window: the widest gap between its ticks is the longest stall.
    QElapsedTimer clock;
    qint64 lastTickNs = 0;
    qint64 longestGapNs = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGapNs = std::max(longestGapNs, now - lastTickNs);
        lastTickNs = now;
    });

    // Opens `path` `repetitions` times and prints the figures; false when `isExpected` fails once.
    auto measure = [&](const QString &path, const char *ending, auto isExpected) {
        std::vector<double> openMs;
        std::vector<double> stallMs;
        for (int run = 0; run < repetitions; ++run) {
            model.clearNetworkStream();
            clock.start();
            lastTickNs = 0;
            longestGapNs = 0;
            probe.start();
            QCoro::waitFor(model.openRemote(server.url(path).toString(), std::nullopt));
            const qint64 total = clock.nsecsElapsed();
            probe.stop();
            if (!isExpected()) {
                std::fprintf(stderr, "%s: %lld entries, %s\n", qPrintable(path),
                             static_cast<long long>(model.playlist().size()),
                             qPrintable(model.errorMessage()));
                return false;
            }
            openMs.push_back(static_cast<double>(total) / 1e6);
            stallMs.push_back(static_cast<double>(longestGapNs) / 1e6);
        }
        std::sort(openMs.begin(), openMs.end());
        std::sort(stallMs.begin(), stallMs.end());
        std::printf("open to %s: median %.1f ms, worst %.1f ms\n", ending, openMs[openMs.size() / 2],
                    openMs.back());
        std::printf("longest main-thread stall: median %.1f ms, worst %.1f ms\n", stallMs[stallMs.size() / 2],
                    stallMs.back());
        return true;
    };

    std::printf("playlist of %d entries (%.1f MB), %d runs\n", entries,
                static_cast<double>(body.size()) / 1e6, repetitions);
    if (!measure("/big.m3u", "applied", [&] { return model.playlist().size() == entries; }))
        return 1;

    LocalHttpServer::Response bomb{
        200,
        gzipMembers(QByteArray("#EXTINF:-1,Bomb\nhttp://127.0.0.1:1/b.ts\n").repeated(100'000),
                    qint64(inflatedMB) * 1024 * 1024),
        "audio/x-mpegurl"};
    bomb.headers = {"Content-Encoding: gzip"};
    server.setResponse("/bomb.m3u", bomb);
    std::printf("gzip body inflating to %d MB (%.1f MB on the wire), refused at the cap, %d runs\n",
                inflatedMB, static_cast<double>(bomb.body.size()) / 1e6, repetitions);
    if (!measure("/bomb.m3u", "refusal", [&] { return model.errorMessage().contains(u"larger than"); }))
        return 1;
    return 0;
}
