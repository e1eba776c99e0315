// Measures what drawing the video costs: the frames presented and the CPU time of playing a 720p30 clip
// in a 1280 × 720 view (a 1080p30 clip in a 1920 × 1080 view) through the display view, in every
// display mode and beside a sidebar, against mpv's own player on the same file, display and window
// size, with its OpenGL output (--vo=gpu --gpu-sw=yes) and with its X11 output (--vo=x11).
// Run it under an X display, e.g. `xvfb-run -a -s "-screen 0 2560x1440x24" tavrin-presentation-bench`.
// It prints one table row per case: frames the window presented (of the clip's), the CPU of each
// player in cores (CPU seconds over wall seconds) and the player's over each mpv's.
// Options: --seconds N (clip length, 10), --runs N (1), --mode NAME (one display mode by its raw value
// instead of all), --inset N (the sidebar case's width, 245), --only view|mpv (play one side only, for
// profiling), --mpv-option NAME=VALUE (repeatable: set on all players, e.g. log-file=/tmp/mpv.log),
// --picture 720|1080|all (the clip's height, 720).

#include "playerhostingview.h"
#include "playerlayerview.h"
#include "playersurfaceregistry.h"
#include "playervideoitem.h"
#include "referencempv.h"
#include "scenegraphsetup.h"
#include "testmpvplayer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tavrin_PresentationPlugin)

using namespace Qt::StringLiterals;

namespace {

struct Figures {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    int windowFrames = -1; // frames the window presented, -1 when not known
    // How the picture reached the window.
    PlayerVideoItem::Drawing drawing = PlayerVideoItem::Drawing::texture;

    double cores() const { return wallSeconds > 0 ? cpuSeconds / wallSeconds : 0; }
};

// Plays the file to its end in a window showing the display view; CPU time of this whole process. With
// an inset, the window is that much wider and a sidebar-like panel fills the inset at the left.
Figures playInDisplayView(const QString &path, QSize viewSize, PortraitDisplayMode mode,
                          const QStringList &mpvOptions, double insetPoints)
{
    QQmlEngine engine;
    auto player = std::make_unique<TestMpvPlayer>(mpvOptions);
    auto window = std::make_unique<QQuickWindow>();
    window->resize(viewSize.width() + int(insetPoints), viewSize.height());
    window->setColor(Qt::black);
    QQmlComponent sidebarComponent(&engine);
    sidebarComponent.setData("import QtQuick\nRectangle { color: Qt.rgba(0.96, 0.96, 0.96, 0.94) }", QUrl());
    std::unique_ptr<QQuickItem> sidebar;
    if (insetPoints > 0) {
        sidebar.reset(qobject_cast<QQuickItem *>(sidebarComponent.create()));
        sidebar->setParentItem(window->contentItem());
        sidebar->setSize(QSizeF(insetPoints, viewSize.height()));
    }
    QQmlComponent component(&engine);
    component.setData("import Tavrin.Presentation\nPlayerLayerView {}", QUrl());
    auto *layer = qobject_cast<PlayerLayerView *>(component.create());
    layer->setParentItem(window->contentItem());
    layer->setX(insetPoints);
    layer->setSize(viewSize);
    layer->setPlayer(player.get());
    layer->setPortraitMode(mode);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()) ||
        !QTest::qWaitFor([&] { return layer->hostingView()->pictureItem()->isRenderContextReady(); },
                         10000)) {
        std::fprintf(stderr, "the window did not come up\n");
        return {};
    }

    std::atomic<int> frames{0};
    QObject::connect(
        window.get(), &QQuickWindow::frameSwapped, window.get(), [&frames] { ++frames; },
        Qt::DirectConnection);
    const double cpuStart = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    player->load(path, false);
    // Sleep in the event loop, looking for the end of the clip now and then.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (player->isEndOfFile() || wall.elapsed() > 120000)
            loop.quit();
    });
    poll.start(100);
    loop.exec();
    Figures figures{processCpuSeconds() - cpuStart, wall.elapsed() / 1000.0, frames.load(),
                    layer->hostingView()->pictureItem()->drawing()};
    sidebar.reset();
    window.reset();
    player.reset();
    return figures;
}

struct BenchCase {
    const char *name;
    PortraitDisplayMode mode;
    bool besideSidebar;
};

} // namespace

int main(int argc, char *argv[])
{
    useChosenSceneGraph();
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // Where the layer views enter themselves, as the application shell installs the program's.
    PlayerSurfaceRegistry surfaces;
    surfaces.install();

    double clipSeconds = 10;
    int runs = 1;
    std::optional<PortraitDisplayMode> onlyMode;
    QString only;
    QStringList mpvOptions;
    double insetPoints = 245;
    std::vector<int> pictureHeights = {720};
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype index = 1; index + 1 < arguments.size(); index += 2) {
        if (arguments[index] == "--seconds"_L1)
            clipSeconds = arguments[index + 1].toDouble();
        else if (arguments[index] == "--runs"_L1)
            runs = arguments[index + 1].toInt();
        else if (arguments[index] == "--mode"_L1)
            onlyMode = portraitDisplayModeFromRawValue(arguments[index + 1]);
        else if (arguments[index] == "--only"_L1)
            only = arguments[index + 1];
        else if (arguments[index] == "--inset"_L1)
            insetPoints = arguments[index + 1].toDouble();
        else if (arguments[index] == "--mpv-option"_L1)
            mpvOptions.append(arguments[index + 1]);
        else if (arguments[index] == "--picture"_L1)
            pictureHeights = arguments[index + 1] == "all"_L1
                                 ? std::vector<int>{720, 1080}
                                 : std::vector<int>{arguments[index + 1].toInt()};
    }

    QTemporaryDir directory;
    std::vector<BenchCase> cases;
    for (PortraitDisplayMode mode : allPortraitDisplayModes) {
        if (!onlyMode || *onlyMode == mode)
            cases.push_back({nullptr, mode, false});
    }
    if (!onlyMode || *onlyMode == PortraitDisplayMode::normal)
        cases.push_back({"Normal beside the sidebar", PortraitDisplayMode::normal, true});

    for (const int pictureHeight : pictureHeights) {
        const QSize viewSize(pictureHeight * 16 / 9, pictureHeight);
        const QString clip = directory.filePath(u"clip-%1p30.mp4"_s.arg(pictureHeight));
        const QString source =
            u"testsrc2=size=%1x%2:rate=30[out0]"_s.arg(viewSize.width()).arg(viewSize.height());
        if (!generateTestVideo(clip, source, clipSeconds, 30)) {
            std::fprintf(stderr, "ffmpeg could not make the test clip\n");
            return 1;
        }
        const int clipFrames = int(clipSeconds * 30);
        std::printf("%.0f s of %dp30 (%d frames) in a %dx%d view (the sidebar case %.0f points wider), "
                    "%d run(s)\n",
                    clipSeconds, pictureHeight, clipFrames, viewSize.width(), viewSize.height(), insetPoints,
                    runs);
        std::printf("%-28s %10s %12s %12s %8s  %-8s %10s %9s\n", "case", "frames", "player cores",
                    "mpv cores", "ratio", "drawing", "x11 cores", "x11 ratio");
        // mpv plays once per output, window size and run; every case of that size compares with it.
        for (int run = 0; run < runs; ++run) {
            std::map<int, Figures> mpvByWidth;
            std::map<int, Figures> x11ByWidth;
            for (const BenchCase &benchCase : cases) {
                const int windowWidth = viewSize.width() + (benchCase.besideSidebar ? int(insetPoints) : 0);
                const QSize windowSize(windowWidth, viewSize.height());
                if (only != "view"_L1 && !mpvByWidth.count(windowWidth)) {
                    const ReferenceRun openGL = playInReferenceMpv(clip, windowSize, mpvOptions);
                    mpvByWidth[windowWidth] = Figures{openGL.cpuSeconds, openGL.wallSeconds};
                    const ReferenceRun x11 =
                        playInReferenceMpv(clip, windowSize, mpvOptions, ReferenceOutput::x11);
                    x11ByWidth[windowWidth] = Figures{x11.cpuSeconds, x11.wallSeconds};
                }
                Figures view;
                if (only != "mpv"_L1)
                    view = playInDisplayView(clip, viewSize, benchCase.mode, mpvOptions,
                                             benchCase.besideSidebar ? insetPoints : 0);
                const Figures mpv = mpvByWidth.count(windowWidth) ? mpvByWidth[windowWidth] : Figures{};
                const Figures x11 = x11ByWidth.count(windowWidth) ? x11ByWidth[windowWidth] : Figures{};
                const QByteArray name =
                    benchCase.name ? QByteArray(benchCase.name) : rawValue(benchCase.mode).toUtf8();
                const auto ratio = [&view](const Figures &reference) {
                    return reference.cores() > 0 ? view.cores() / reference.cores() : 0.0;
                };
                std::printf("%-28s %6d/%-3d %12.2f %12.2f %8.2f  %-8s %10.2f %9.2f\n", name.constData(),
                            view.windowFrames, clipFrames, view.cores(), mpv.cores(), ratio(mpv),
                            QMetaEnum::fromType<PlayerVideoItem::Drawing>().valueToKey(int(view.drawing)),
                            x11.cores(), ratio(x11));
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
