// Remote playlist loading as the user waits for it: a playlist of about 100,000 channels served from
// 127.0.0.1 is opened through the player model, and the program prints how long opening took and the
// longest time the main thread was kept from its event loop meanwhile (what the window would feel as
// a freeze). The local server runs on the same thread, so its sending of the body counts too.
//
//   tavrin-playlist-download-bench [--entries=N] [--repetitions=N]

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int entries = argument(argc, argv, "--entries", 100'000);
    const int repetitions = argument(argc, argv, "--repetitions", 5);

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

    std::vector<double> openMs;
    std::vector<double> stallMs;
    for (int run = 0; run < repetitions; ++run) {
        model.clearNetworkStream();
        clock.start();
        lastTickNs = 0;
        longestGapNs = 0;
        probe.start();
        QCoro::waitFor(model.openRemote(server.url("/big.m3u").toString(), std::nullopt));
        const qint64 total = clock.nsecsElapsed();
        probe.stop();
        if (model.playlist().size() != entries) {
            std::fprintf(stderr, "loaded %lld entries, expected %d: %s\n",
                         static_cast<long long>(model.playlist().size()), entries,
                         qPrintable(model.errorMessage()));
            return 1;
        }
        openMs.push_back(static_cast<double>(total) / 1e6);
        stallMs.push_back(static_cast<double>(longestGapNs) / 1e6);
    }
    std::sort(openMs.begin(), openMs.end());
    std::sort(stallMs.begin(), stallMs.end());
    std::printf("playlist of %d entries (%.1f MB), %d runs\n", entries,
                static_cast<double>(body.size()) / 1e6, repetitions);
    std::printf("open to applied: median %.1f ms, worst %.1f ms\n", openMs[openMs.size() / 2], openMs.back());
    std::printf("longest main-thread stall: median %.1f ms, worst %.1f ms\n", stallMs[stallMs.size() / 2],
                stallMs.back());
    return 0;
}
