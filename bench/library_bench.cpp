// What remembering costs the main thread with a large library: 100 saved playlists and 10,000
// favourites under a private HOME. Prints, for a star toggled and a playlist loaded again, the time
// the change itself takes and the time the gathered write then takes on the main thread (the
// snapshot handed to the writer thread), and how long the writer thread needs for the file.

#include "favourites.h"
#include "savedplaylists.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int favouriteCount = 10'000;
constexpr int playlistCount = 100;
constexpr int rounds = 20;

PlaylistEntry channel(int i)
{
    return PlaylistEntry{QUuid(),
                         u"Channel number %1 of the big list"_s.arg(i),
                         u"http://127.0.0.1/streams/%1/index.m3u8"_s.arg(i),
                         std::nullopt,
                         std::nullopt,
                         std::nullopt};
}

struct Figures {
    std::vector<double> changeMicroseconds;
    std::vector<double> dispatchMicroseconds;
    std::vector<double> diskMilliseconds;
};

// Runs the event loop until the gathered write of `file` has been handed to its thread, and returns
// the main thread's time in the event that did it.
double dispatchGatheredWrite(StateFile &file)
{
    QThread::msleep(static_cast<unsigned long>(StateFile::gatherInterval.count()) * 11 / 10 + 20);
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::processEvents();
    const double microseconds = static_cast<double>(timer.nsecsElapsed()) / 1000.0;
    if (file.isWritePending())
        std::fprintf(stderr, "the write was not due yet\n");
    return microseconds;
}

void print(const char *what, std::vector<double> values, const char *unit)
{
    std::ranges::sort(values);
    std::printf("%-40s median %8.1f %s   max %8.1f %s\n", what, values[values.size() / 2], unit,
                values.back(), unit);
}

template <typename Change> Figures measure(StateFile &file, Change change)
{
    Figures figures;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        change(round);
        figures.changeMicroseconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
        figures.dispatchMicroseconds.push_back(dispatchGatheredWrite(file));
        timer.restart();
        file.writeNow();
        figures.diskMilliseconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(u"data"_s).toUtf8());

    Favourites favourites;
    for (int i = 0; i < favouriteCount; ++i)
        favourites.setFavourite(channel(i), true);
    favourites.file().writeNow();
    SavedPlaylists playlists;
    for (int i = 0; i < playlistCount; ++i)
        playlists.remember(u"http://127.0.0.1/lists/%1.m3u"_s.arg(i), u"List %1"_s.arg(i), 5000, false);
    playlists.file().writeNow();
    std::printf("library: %d favourites (%lld bytes), %d saved playlists (%lld bytes)\n", favouriteCount,
                QFileInfo(favourites.file().path()).size(), playlists.count(),
                QFileInfo(playlists.file().path()).size());

    const Figures star = measure(favourites.file(), [&](int round) {
        favourites.setFavourite(channel(favouriteCount + round), true);
    });
    const Figures reload = measure(playlists.file(), [&](int round) {
        playlists.remember(u"http://127.0.0.1/lists/%1.m3u"_s.arg(round * 3), {}, 5001 + round, false);
    });
    print("star a channel: the change", star.changeMicroseconds, "us");
    print("star a channel: main thread of the write", star.dispatchMicroseconds, "us");
    print("star a channel: writer thread", star.diskMilliseconds, "ms");
    print("load a saved list: the change", reload.changeMicroseconds, "us");
    print("load a saved list: main thread of the write", reload.dispatchMicroseconds, "us");
    print("load a saved list: writer thread", reload.diskMilliseconds, "ms");
    return 0;
}
