// Scrolling the channel list of a 100,000-entry playlist in a real window (run under a display,
// e.g. xvfb-run): frame times while the list moves a screenful per second, how many rows are alive,
// and how much memory the window holds beyond the playlist, and adds while scrolling.
//
//   tavrin-channel-scroll-bench [--seconds=N] [--speed=POINTS_PER_MILLISECOND]

#include "applicationservices.h"
#include "channellistmodel.h"
#include "headlessengine.h"
#include "largeplaylist.h"
#include "playermodel.h"
#include "programmeguide.h"
#include "scenegraphsetup.h"
#include "systemimages.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// The QML module is linked in as a static plugin, which has to be imported by name for its types
// to be available to the view.
Q_IMPORT_QML_PLUGIN(Tavrin_UiPlugin)

namespace {

constexpr qsizetype playlistSize = 100'000;

// The line reads like "VmRSS:   123456 kB". Dropping the first 6 characters leaves blanks, which
// stol skips, and the number, where it stops before the unit. Without such a line the result is 0.
long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// Counts the visible rows below `item`. A type defined in QML gets a generated suffix on its class
// name, so only the beginning is compared. A row's own children are not searched, and a hidden row
// adds nothing.
int aliveRows(QQuickItem *item)
{
    int count = 0;
    for (QQuickItem *child : item->childItems()) {
        if (QByteArrayView(child->metaObject()->className()).startsWith("IPTVChannelRow"))
            count += child->isVisible() ? 1 : 0;
        else
            count += aliveRows(child);
    }
    return count;
}

// Depth first, returning the first match. Here the whole class name must be equal, unlike the
// prefix test in aliveRows, so a list whose class name carries a suffix is passed over and main
// ends with 1.
QQuickItem *findList(QQuickItem *item)
{
    for (QQuickItem *child : item->childItems()) {
        if (QByteArrayView(child->metaObject()->className()) == "QQuickListView")
            return child;
        if (QQuickItem *found = findList(child))
            return found;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    useChosenSceneGraph();
    QGuiApplication app(argc, argv);
    installIconThemeFallback();
    double seconds = 5;
    double speed = 0.7;
    for (const QString &argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QStringLiteral("--seconds=")))
            seconds = argument.section(u'=', 1).toDouble();
        else if (argument.startsWith(QStringLiteral("--speed=")))
            speed = argument.section(u'=', 1).toDouble();
    }

    // No network here: without logos every tile shows its number.
    const QList<PlaylistEntry> playlist = largePlaylist(playlistSize, false);
    ChannelListModel model;
    // Taken once the playlist exists but before the model has it, so the later difference covers
    // the model, the services, the player and the window, but not the entries themselves.
    const long beforeWindow = residentKilobytes();
    model.setPlaylist(playlist);

    // The rows ask the guide what is on; with no guide loaded they show none.
    ApplicationServices services;
    PlayerModelServices modelServices;
    modelServices.webPlayer = &services.webPlayer();
    PlayerModel player(createHeadlessEngine(), modelServices);
    QNetworkAccessManager network;
    ProgrammeGuide guide(player, network);

    QQuickView view;
    // Set before setSource, because initial properties are applied while the root object is being
    // created. The model and the guide are declared before the view and therefore outlive it.
    view.setInitialProperties({{QStringLiteral("channels"), QVariant::fromValue(&model)},
                               {QStringLiteral("guide"), QVariant::fromValue(&guide)}});
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tavrin/Ui/ChannelSection.qml")));
    if (view.status() != QQuickView::Ready)
        return 1;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(217, 700);
    view.show();
    QQuickItem *list = findList(view.rootObject());
    if (!list)
        return 1;

    std::vector<double> frameMilliseconds;
    QElapsedTimer sinceFrame;
    QElapsedTimer running;
    int maximumAlive = 0;
    // With a threaded render loop this signal comes from the render thread. Naming the view as
    // context makes the handler run on the view's own thread, where the items may be read and
    // moved. The first frame only starts the clock, so the number of intervals is one less than
    // the number of frames.
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        if (sinceFrame.isValid())
            frameMilliseconds.push_back(static_cast<double>(sinceFrame.nsecsElapsed()) / 1e6);
        sinceFrame.start();
        maximumAlive = std::max(maximumAlive, aliveRows(view.rootObject()));
        // `speed` points a millisecond (0.7: a screenful a second), moved a little every frame.
        if (running.isValid())
            list->setProperty("contentY", static_cast<double>(running.elapsed()) * speed);
        // Asks for the next frame; a scene that does not change would otherwise stop drawing and
        // end the chain of signals.
        view.update();
    });
    long atScrollStart = 0;
    // The first half second lets the window fill with rows before the memory reading and the start
    // of the movement. The quit timer below adds the same 500 ms, so by default it fires after
    // 5500 ms.
    QTimer::singleShot(500, &view, [&] {
        atScrollStart = residentKilobytes();
        running.start();
    });
    QTimer::singleShot(static_cast<int>(500 + seconds * 1000), &app, &QCoreApplication::quit);
    QGuiApplication::exec();

    std::sort(frameMilliseconds.begin(), frameMilliseconds.end());
    // Needs the sorted list. The index is cut down to a whole number: of 302 intervals, 0.95 gives
    // 285.95 and so element 285, and 1.0 gives the last, 301. With no intervals the result is 0.
    const auto at = [&](double fraction) {
        return frameMilliseconds.empty() ? 0.0
                                         : frameMilliseconds[static_cast<size_t>(
                                               fraction * static_cast<double>(frameMilliseconds.size() - 1))];
    };
    // Points become rows at 72 points each: 5 s at 0.7 is about 3500 points, or 49 rows.
    std::printf(
        "scrolled %.0f rows in %.1f s: %zu frames, frame time median %.1f ms, 95th %.1f ms, worst %.1f ms\n",
        list->property("contentY").toDouble() / 72.0, seconds, frameMilliseconds.size(), at(0.5), at(0.95),
        at(1.0));
    std::printf("rows alive at most: %d of %lld\n", maximumAlive, static_cast<long long>(model.rowCount()));
    const long atEnd = residentKilobytes();
    std::printf("memory: window with its first rows %.1f MB beyond the playlist; scrolling added %.1f MB\n",
                static_cast<double>(atScrollStart - beforeWindow) / 1024.0,
                static_cast<double>(atEnd - atScrollStart) / 1024.0);
    return 0;
}
