/*
 * Runs a title setter against real windows, and a surface model and a video source against a
 * fixture's player. The window test resizes and toggles the sidebar, then compares title, size and
 * minimum size. The other tests act on the model or set engine state, let the fixture settle,
 * advance or tick, and read what the surface or source reports. The window test relies on a flag
 * shared by the whole process, so it has to stay the first slot; the others build their own
 * fixtures and share nothing.
 */
#include "modelfixture.h"
#include "playersurfacemodel.h"
#include "windowtitlesetter.h"

#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Status = PlayerEngine::PlaybackState;

// The player surface's choices and the window-title adapter on real windows.
class TestPlayerSurface : public QObject {
    Q_OBJECT

private slots:
    // Runs first: the initial size is applied once per process.
    void initialSizeOnceThenSidebarLimits();
    void emptyStateFollowsTheCurrentItem();
    void bufferingIndicatorOnlyForStalledLiveStreams();
    void videoSourceNumbersEachItem();
};

namespace {

// Handed to the setter as the content's top inset, so it is part of each expected height: 430
// becomes 454, and the minimum of 360 becomes 384.
constexpr int menuBarHeight = 24;

// Waits until the posted apply step of every title setter has run.
void settleWindow(QQuickWindow &window)
{
    QCoreApplication::processEvents();
    QTest::qWait(20);
    QVERIFY(window.isVisible());
}

} // namespace

void TestPlayerSurface::initialSizeOnceThenSidebarLimits()
{
    // Qt Test runs the slots in declaration order; a setter used in an earlier slot could already
    // have set this flag.
    QVERIFY(!WindowTitleSetter::hasAppliedInitialSize());
    QQuickWindow window;
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *setter = new WindowTitleSetter(window.contentItem());
    setter->setContentTopInset(menuBarHeight);
    setter->setTitle(u"clip.mp4"_s);
    settleWindow(window);

    QCOMPARE(window.title(), u"clip.mp4"_s);
    // A channel name of a hostile list is no 240,000-character title.
    setter->setTitle(QString(240'000, u'x'));
    settleWindow(window);
    // The 240,000 characters must come out as 201 at most, with the beginning kept.
    QVERIFY(window.title().size() <= 201);
    QVERIFY(window.title().startsWith(u"xxx"_s));
    setter->setTitle(u"clip.mp4"_s);
    settleWindow(window);
    // The window was shown at 300 × 200, so 700 × 454 can only come from the setter. The retry is
    // needed because the window system applies a resize later.
    QTRY_COMPARE(window.size(), QSize(700, 430 + menuBarHeight));
    QCOMPARE(window.minimumSize(), QSize(520, 360 + menuBarHeight));
    const QPoint centre = window.screen()->availableGeometry().center();
    // Centres are whole pixels, so halving odd sizes can shift them slightly; a combined distance
    // of 2 allows for that. The frame is measured, decorations included.
    QVERIFY2(
        (window.frameGeometry().center() - centre).manhattanLength() <= 2,
        qPrintable(
            u"%1,%2"_s.arg(window.frameGeometry().center().x()).arg(window.frameGeometry().center().y())));
    QVERIFY(WindowTitleSetter::hasAppliedInitialSize());

    // The sidebar widens a 700 × 400 window to 780 × 430.
    window.resize(700, 400 + menuBarHeight);
    // The resize must have arrived before the sidebar is shown, or the setter could still start
    // from the old 700 × 454.
    QTRY_COMPARE(window.size(), QSize(700, 400 + menuBarHeight));
    setter->setSidebarVisible(true);
    QTRY_COMPARE(window.size(), QSize(780, 430 + menuBarHeight));
    QCOMPARE(window.minimumSize(), QSize(780, 360 + menuBarHeight));

    // Hiding it only lowers the limit.
    setter->setSidebarVisible(false);
    // The expected size is the one the window already has, so a retrying comparison would pass at
    // once and miss a late resize. Settling first gives such a resize time to show.
    settleWindow(window);
    QCOMPARE(window.minimumSize(), QSize(520, 360 + menuBarHeight));
    QCOMPARE(window.size(), QSize(780, 430 + menuBarHeight));

    // A window already wider keeps its size; a taller one keeps its height.
    window.resize(800, 500 + menuBarHeight);
    QTRY_COMPARE(window.size(), QSize(800, 500 + menuBarHeight));
    setter->setSidebarVisible(true);
    settleWindow(window);
    QCOMPARE(window.size(), QSize(800, 500 + menuBarHeight));

    // A second window of the run does not get the initial size.
    QQuickWindow second;
    // 600 × 424 differs from the initial 700 × 454 and lies above the 520 × 384 minimum, so
    // neither may change it.
    second.resize(600, 400 + menuBarHeight);
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    auto *secondSetter = new WindowTitleSetter(second.contentItem());
    secondSetter->setContentTopInset(menuBarHeight);
    secondSetter->setTitle(u"No Media Selected"_s);
    settleWindow(second);
    QCOMPARE(second.title(), u"No Media Selected"_s);
    QCOMPARE(second.size(), QSize(600, 400 + menuBarHeight));
}

void TestPlayerSurface::emptyStateFollowsTheCurrentItem()
{
    // The fixture is declared before the surface that uses its model, so it is destroyed after it.
    ModelFixture f;
    PlayerSurfaceModel surface;
    surface.setModel(f.model.get());
    QVERIFY(surface.showsEmptyState());
    QVERIFY(!surface.showsWebPlayer());

    f.model->play(QUrl::fromLocalFile(u"/media/a.mp4"_s), u"a.mp4"_s, false);
    f.settle();
    QVERIFY(!surface.showsEmptyState());
    f.model->stop();
    f.settle();
    QVERIFY(surface.showsEmptyState());

    // Video-service content: the web player, no empty state, though the player has no item.
    QCoro::waitFor(f.model->openRemote(u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_s, std::nullopt));
    // The stop above left the engine without an item, which until now meant the empty state; here
    // the web player alone keeps it away.
    QVERIFY(!f.engine->hasCurrentItem());
    QVERIFY(surface.showsWebPlayer());
    QVERIFY(!surface.showsEmptyState());

    // The empty state's button opens the chooser.
    f.chooser.answer = QUrl::fromLocalFile(u"/media/b.mkv"_s);
    // The chooser answers with the preset file. One request and a loaded item show the whole path,
    // and the local file also ends the web player.
    surface.openMedia();
    f.settle();
    QCOMPARE(f.chooser.requests.size(), 1);
    QCOMPARE(f.engine->currentItemAddress(), QUrl::fromLocalFile(u"/media/b.mkv"_s));
    QVERIFY(!surface.showsWebPlayer());
}

void TestPlayerSurface::bufferingIndicatorOnlyForStalledLiveStreams()
{
    // Each of the two rows that show nothing drops one condition, so neither a live stream nor a
    // stall is enough alone.
    const struct {
        bool live;
        bool stalled;
        bool shows;
    } table[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto &row : table) {
        ModelFixture f;
        PlayerSurfaceModel surface;
        surface.setModel(f.model.get());
        f.model->play(QUrl(u"http://127.0.0.1:9/live.m3u8"_s), u"Live"_s, row.live);
        f.advance(1s);
        // The stall comes a second after play, and the indicator is read another second later.
        if (row.stalled) {
            f.engine->setPlaybackState(Status::stalled);
            f.engine->setPlaybackBufferEmpty(true);
        }
        f.advance(1s);
        QCOMPARE(surface.showsBufferingIndicator(), row.shows);
    }
}

void TestPlayerSurface::videoSourceNumbersEachItem()
{
    ModelFixture f;
    EngineVideoSource source(f.model.get());
    QSignalSpy items(&source, &PlayerVideoSource::currentItemIdChanged);
    QSignalSpy sizes(&source, &PlayerVideoSource::presentationSizeChanged);
    QCOMPARE(source.currentItemId(), 0u);
    // The fixture's engine offers no mpv handle, so ids and sizes have to work without one.
    QVERIFY(!source.mpvHandle());

    f.model->play(QUrl::fromLocalFile(u"/media/a.mp4"_s), u"a.mp4"_s, false);
    f.settle();
    const std::uint64_t first = source.currentItemId();
    QVERIFY(first != 0);
    f.engine->setPresentationSize(QSize(1920, 1080));
    f.engine->tick();
    QCOMPARE(source.presentationSize(), QSizeF(1920, 1080));
    // A second tick with the same size must not signal again: both counts stay at 1.
    f.engine->tick();
    QCOMPARE(items.count(), 1);
    QCOMPARE(sizes.count(), 1);

    f.model->play(QUrl::fromLocalFile(u"/media/b.mp4"_s), u"b.mp4"_s, false);
    f.settle();
    // Ids are only required to differ and to be non-zero, since 0 stands for no item, as before
    // the first play and after stop.
    QVERIFY(source.currentItemId() != first && source.currentItemId() != 0);
    f.model->stop();
    f.settle();
    QCOMPARE(source.currentItemId(), 0u);
    QVERIFY(source.presentationSize().isEmpty());
}

// A class with Q_OBJECT defined in a .cpp needs its moc output included after it.
QTEST_MAIN(TestPlayerSurface)
#include "tst_playersurface.moc"
