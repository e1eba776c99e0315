// The main window in and out of full screen on the manual clock: tracking the window's state, the
// floating bar's countdown, the recorder keeping controls away, the pointer hiding over the
// picture, and Escape.

#include "contentviewmodel.h"
#include "drivenrecorder.h"
#include "fullscreencontroller.h"
#include "installedregistries.h"
#include "modelfixture.h"
#include "playernotifications.h"
#include "playersurfaceregistry.h"
#include "windowingservices.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

class FakeWindowing final : public WindowingServices {
public:
    QWindow *key = nullptr;
    QPointF pointer;
    int pointerHides = 0;
    // Every change asked of the title-bar controls (true for hidden), and of which window.
    QList<bool> titleBarChanges;
    QWindow *titleBarWindow = nullptr;
    bool modalOpen = false;

    QWindow *keyWindow() const override { return key; }
    bool isModalWindowOpen() const override { return modalOpen; }
    QPointF pointerPosition() const override { return pointer; }
    void hidePointerUntilMoved() override { ++pointerHides; }
    void setTitleBarControlsHidden(QWindow *window, bool hidden) override
    {
        titleBarWindow = window;
        titleBarChanges.append(hidden);
    }
};

// The picture as the recorder and the pointer test find it.
class PictureItem final : public QQuickItem, public PlayerRecordingSurface {
public:
    QQuickItem *recordingView() const override { return const_cast<PictureItem *>(this); }
    QRectF recordingRectInView() const override { return boundingRect(); }
};

// A window of 800 × 534 at (100, 100): the picture fills the top 800 × 500, the docked bar's 34
// points lie below it. The window stays unmapped unless a test asks for full screen.
struct FullScreenFixture {
    InstalledRegistries registries;
    ModelFixture player;
    DrivenRecorder driven;
    DrivenRecorder *recorder = &driven;
    PlayerNotifications notifications;
    std::unique_ptr<ContentViewModel> view;
    FakeWindowing windowing;
    QQuickWindow window;
    PictureItem picture;

    static constexpr QPointF overPicture{400, 250};
    static constexpr QPointF overDockedBar{400, 517};

    FullScreenFixture()
    {
        view = std::make_unique<ContentViewModel>();
        view->setRecorder(recorder);
        view->setNotifications(&notifications);
        view->setServices(&player.scheduler, nullptr);
        view->fullScreen()->setWindowingServices(&windowing);
        view->setModel(player.model.get());
        window.setGeometry(100, 100, 800, 534);
        picture.setParentItem(window.contentItem());
        picture.setSize(QSizeF(800, 500));
        view->setWindow(&window);
        view->setContentView(window.contentItem());
        windowing.key = &window;
        windowing.pointer = window.mapToGlobal(overPicture);
        registries.surfaces.setSurface(&picture);
    }

    FullScreenController &controller() { return *view->fullScreen(); }

    void play()
    {
        player.model->play(QUrl::fromLocalFile(u"/media/clip.mp4"_s), u"clip.mp4"_s, false);
        QVERIFY(player.model->isPlaying());
    }

    void moveMouse(QPointF inWindow, QWindow *target)
    {
        windowing.pointer = window.mapToGlobal(inWindow);
        emit notifications.playerMouseMoved(target);
    }
    void moveMouse(QPointF inWindow = overPicture) { moveMouse(inWindow, &window); }

    // What the window manager does once it has carried out a request (or changed the window by
    // itself): the platform reports the window's state.
    void windowManagerReports(Qt::WindowStates states)
    {
        const Qt::WindowStates before = window.windowStates();
        window.setWindowStates(states);
        QWindowStateChangeEvent report(before);
        // As the platform delivers it (sendEvent would mark it as the program's own).
        QSpontaneKeyEvent::setSpontaneous(&report);
        QCoreApplication::instance()->notify(&window, &report);
    }
};

} // namespace

class TestFullScreenController : public QObject {
    Q_OBJECT

private slots:
    void enteringCountsFromTheRequestLeavingFromTheWindowManager();
    void leavingWithoutAConfirmedFullScreenIsImmediate();
    void floatingBarCountsDownFromTheLastMovement();
    void onlyTheKeyWindowsMovementsCount();
    void openMenusAndDialogsHoldTheFloatingBar();
    void recordingKeepsTheBarAwayUntilIdleAndTheNextMovement();
    void titleBarControlsWhileRecording();
    void pointerHiding_data();
    void pointerHiding();
    void startingPlaybackArmsThePointerHiding();
    void escapeLeavesUnlessAPopupHasTheKeyboard();
};

void TestFullScreenController::enteringCountsFromTheRequestLeavingFromTheWindowManager()
{
    FullScreenFixture fixture;
    ContentViewModel &view = *fixture.view;
    view.setShowSidebar(true);
    QSignalSpy layout(&view, &ContentViewModel::layoutChanged);

    fixture.window.setWindowStates(Qt::WindowFullScreen);
    QVERIFY(view.isFullScreen());
    QVERIFY(!view.showsSidebarColumn());
    QVERIFY(!view.showsDockedControlBar());
    QVERIFY(!view.fullScreenControlsVisible());
    QVERIFY(layout.count() > 0);
    fixture.windowManagerReports(Qt::WindowFullScreen);
    QVERIFY(view.isFullScreen());

    // The request to leave changes nothing until the window manager has put the window back.
    fixture.moveMouse();
    fixture.window.setWindowStates(Qt::WindowNoState);
    QVERIFY(view.isFullScreen());
    fixture.windowManagerReports(Qt::WindowNoState);
    QVERIFY(!view.isFullScreen());
    QVERIFY(!view.fullScreenControlsVisible());
    QVERIFY(!view.controlsHideTask().isPending());
    QVERIFY(view.showsSidebarColumn());
    QVERIFY(view.showsDockedControlBar());

    // The window manager going full screen by itself (its own key or menu) counts as well.
    fixture.windowManagerReports(Qt::WindowFullScreen);
    QVERIFY(view.isFullScreen());
    fixture.windowManagerReports(Qt::WindowMaximized);
    QVERIFY(!view.isFullScreen());
}

void TestFullScreenController::leavingWithoutAConfirmedFullScreenIsImmediate()
{
    // No window manager answers (or it has not yet): the way back does not wait for one.
    FullScreenFixture fixture;
    fixture.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
    fixture.controller().toggleFullScreen();
    QVERIFY(fixture.window.windowStates().testFlag(Qt::WindowFullScreen));
    QVERIFY(fixture.view->isFullScreen());
    fixture.controller().toggleFullScreen();
    QVERIFY(!fixture.window.windowStates().testFlag(Qt::WindowFullScreen));
    QVERIFY(!fixture.view->isFullScreen());

    // A confirmation that arrives after the request to leave is the window manager catching up:
    // the window is full screen again until it reports the way back.
    fixture.controller().toggleFullScreen();
    fixture.controller().leaveFullScreen();
    fixture.windowManagerReports(Qt::WindowFullScreen);
    QVERIFY(fixture.view->isFullScreen());
    fixture.windowManagerReports(Qt::WindowNoState);
    QVERIFY(!fixture.view->isFullScreen());
}

void TestFullScreenController::floatingBarCountsDownFromTheLastMovement()
{
    FullScreenFixture fixture;
    ContentViewModel &view = *fixture.view;
    FullScreenController &controller = fixture.controller();
    ManualScheduler &clock = fixture.player.scheduler;

    // In a window, movement never shows it.
    fixture.moveMouse();
    QVERIFY(!view.fullScreenControlsVisible());

    fixture.window.setWindowStates(Qt::WindowFullScreen);
    fixture.windowManagerReports(Qt::WindowFullScreen);
    QVERIFY(!view.showsFloatingControlBar());
    fixture.moveMouse();
    QVERIFY(view.showsFloatingControlBar());
    QCOMPARE(controller.controlsFadeSeconds(), 0.12);
    QVERIFY(!controller.controlsFadeEasesIn());

    // Movement at 2.4 s keeps it 2.5 s from then.
    clock.advanceBy(2400ms);
    fixture.moveMouse();
    clock.advanceBy(2499ms);
    QVERIFY(view.showsFloatingControlBar());
    clock.advanceBy(1ms);
    QVERIFY(!view.showsFloatingControlBar());
    QCOMPARE(controller.controlsFadeSeconds(), 0.2);
    QVERIFY(controller.controlsFadeEasesIn());

    // Leaving while it shows: hidden at once, the countdown gone; entering again starts hidden.
    fixture.moveMouse();
    fixture.windowManagerReports(Qt::WindowNoState);
    QVERIFY(!view.fullScreenControlsVisible());
    QCOMPARE(controller.controlsFadeSeconds(), 0.0);
    QVERIFY(!view.controlsHideTask().isPending());
    fixture.windowManagerReports(Qt::WindowFullScreen);
    QVERIFY(!view.fullScreenControlsVisible());
}

void TestFullScreenController::onlyTheKeyWindowsMovementsCount()
{
    // Another window of ours (a dialog) has the keyboard while the pointer moves over the picture.
    FullScreenFixture fixture;
    QWindow other;
    fixture.windowing.key = &other;
    fixture.play();
    fixture.windowManagerReports(Qt::WindowFullScreen);

    fixture.moveMouse();
    fixture.moveMouse(FullScreenFixture::overPicture, nullptr);
    fixture.windowing.key = nullptr;
    fixture.moveMouse();
    QVERIFY(!fixture.view->fullScreenControlsVisible());
    QVERIFY(!fixture.view->cursorHideTask().isPending());
    fixture.player.scheduler.advanceBy(5s);
    QCOMPARE(fixture.windowing.pointerHides, 0);
}

void TestFullScreenController::openMenusAndDialogsHoldTheFloatingBar()
{
    FullScreenFixture fixture;
    ContentViewModel &view = *fixture.view;
    FullScreenController &controller = fixture.controller();
    ManualScheduler &clock = fixture.player.scheduler;
    fixture.windowManagerReports(Qt::WindowFullScreen);
    fixture.moveMouse();
    QVERIFY(view.showsFloatingControlBar());

    // A menu of the bar opens at 1 s and stays open long past the countdown.
    QObject menuButton;
    clock.advanceBy(1s);
    controller.holdControls(&menuButton, true);
    clock.advanceBy(10s);
    QVERIFY(view.showsFloatingControlBar());
    // Its choice opens a dialog before the menu lets go: the dialog holds the bar on its own.
    fixture.windowing.modalOpen = true;
    controller.holdControls(&menuButton, false);
    clock.advanceBy(10s);
    QVERIFY(view.showsFloatingControlBar());
    // The dialog closes: the bar goes the whole delay later (once the hold is seen to end).
    fixture.windowing.modalOpen = false;
    clock.advanceBy(FullScreenController::controlsHideDelay);
    QVERIFY(view.showsFloatingControlBar());
    clock.advanceBy(FullScreenController::controlsHoldCheckInterval);
    QVERIFY(!view.showsFloatingControlBar());

    // A menu closing starts the delay at once; a holder destroyed while holding lets go.
    fixture.moveMouse();
    controller.holdControls(&menuButton, true);
    clock.advanceBy(4s);
    controller.holdControls(&menuButton, false);
    clock.advanceBy(2499ms);
    QVERIFY(view.showsFloatingControlBar());
    clock.advanceBy(1ms);
    QVERIFY(!view.showsFloatingControlBar());
    fixture.moveMouse();
    {
        QObject goneButton;
        controller.holdControls(&goneButton, true);
        clock.advanceBy(4s);
    }
    QVERIFY(view.showsFloatingControlBar());
    clock.advanceBy(FullScreenController::controlsHoldCheckInterval +
                    FullScreenController::controlsHideDelay);
    QVERIFY(!view.showsFloatingControlBar());
}

void TestFullScreenController::recordingKeepsTheBarAwayUntilIdleAndTheNextMovement()
{
    FullScreenFixture fixture;
    ContentViewModel &view = *fixture.view;
    fixture.windowManagerReports(Qt::WindowFullScreen);
    fixture.moveMouse();
    QVERIFY(view.showsFloatingControlBar());

    fixture.recorder->setState(PlayerRecordingState::preparing);
    QVERIFY(!view.fullScreenControlsVisible());
    QCOMPARE(fixture.controller().controlsFadeSeconds(), 0.0);
    QVERIFY(!view.controlsHideTask().isPending());
    for (const PlayerRecordingState state :
         {PlayerRecordingState::recording, PlayerRecordingState::stopping}) {
        fixture.recorder->setState(state);
        fixture.moveMouse();
        QVERIFY(!view.fullScreenControlsVisible());
    }

    fixture.recorder->setState(PlayerRecordingState::idle);
    QVERIFY(!view.showsFloatingControlBar());
    fixture.moveMouse();
    QVERIFY(view.showsFloatingControlBar());
}

void TestFullScreenController::titleBarControlsWhileRecording()
{
    FullScreenFixture fixture;
    QList<bool> &changes = fixture.windowing.titleBarChanges;

    // Recording in a window leaves them; entering full screen during it hides them; idle shows them.
    fixture.recorder->setState(PlayerRecordingState::recording);
    QVERIFY(changes.isEmpty());
    fixture.windowManagerReports(Qt::WindowFullScreen);
    QCOMPARE(changes, QList<bool>{true});
    fixture.recorder->setState(PlayerRecordingState::idle);
    QCOMPARE(changes, (QList<bool>{true, false}));

    // Starting in full screen hides them at once; leaving full screen shows them again.
    changes.clear();
    fixture.recorder->setState(PlayerRecordingState::preparing);
    QCOMPARE(changes, QList<bool>{true});
    fixture.windowManagerReports(Qt::WindowNoState);
    QCOMPARE(changes, (QList<bool>{true, false}));

    // The main window's, also while a dialog of ours has the keyboard; none without a key window.
    QWindow dialog;
    fixture.windowing.key = &dialog;
    fixture.recorder->setState(PlayerRecordingState::idle);
    QCOMPARE(fixture.windowing.titleBarWindow, &fixture.window);
    changes.clear();
    fixture.windowing.key = nullptr;
    fixture.windowManagerReports(Qt::WindowFullScreen);
    fixture.recorder->setState(PlayerRecordingState::idle);
    fixture.recorder->setState(PlayerRecordingState::recording);
    QVERIFY(changes.isEmpty());
}

void TestFullScreenController::pointerHiding_data()
{
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<bool>("registered");
    // What happens 1 s after the movement: "", "pause", "focus elsewhere", "pointer leaves".
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("hides");

    const QPointF picture = FullScreenFixture::overPicture;
    QTest::newRow("playing, over the picture") << true << picture << true << QString() << 1;
    QTest::newRow("on the picture's last row") << true << QPointF(799, 499) << true << QString() << 1;
    QTest::newRow("paused") << false << picture << true << QString() << 0;
    QTest::newRow("over the docked bar")
        << true << FullScreenFixture::overDockedBar << true << QString() << 0;
    QTest::newRow("left of the picture (the sidebar)") << true << QPointF(-10, 250) << true << QString() << 0;
    QTest::newRow("no recording surface") << true << picture << false << QString() << 0;
    QTest::newRow("paused before 2 s") << true << picture << true << u"pause"_s << 0;
    QTest::newRow("another program takes the keyboard")
        << true << picture << true << u"focus elsewhere"_s << 0;
    QTest::newRow("pointer off the picture without a movement seen")
        << true << picture << true << u"pointer leaves"_s << 0;
}

void TestFullScreenController::pointerHiding()
{
    QFETCH(bool, playing);
    QFETCH(QPointF, pointer);
    QFETCH(bool, registered);
    QFETCH(QString, meanwhile);
    QFETCH(int, hides);

    FullScreenFixture fixture;
    if (playing)
        fixture.play();
    if (!registered)
        fixture.registries.surfaces.setSurface(nullptr);
    fixture.moveMouse(pointer);

    fixture.player.scheduler.advanceBy(1s);
    if (meanwhile == u"pause")
        fixture.player.model->togglePlayback();
    else if (meanwhile == u"focus elsewhere")
        fixture.windowing.key = nullptr;
    else if (meanwhile == u"pointer leaves")
        fixture.windowing.pointer = fixture.window.mapToGlobal(FullScreenFixture::overDockedBar);
    fixture.player.scheduler.advanceBy(999ms);
    QCOMPARE(fixture.windowing.pointerHides, 0);
    fixture.player.scheduler.advanceBy(1ms);
    QCOMPARE(fixture.windowing.pointerHides, hides);
    QVERIFY(!fixture.view->cursorHideTask().isPending());

    // The next movement arms it again, and each movement replaces the pending hiding.
    if (hides == 1) {
        fixture.moveMouse();
        fixture.player.scheduler.advanceBy(1500ms);
        fixture.moveMouse();
        fixture.player.scheduler.advanceBy(1500ms);
        QCOMPARE(fixture.windowing.pointerHides, 1);
        fixture.player.scheduler.advanceBy(500ms);
        QCOMPARE(fixture.windowing.pointerHides, 2);
    }
}

void TestFullScreenController::startingPlaybackArmsThePointerHiding()
{
    FullScreenFixture fixture;
    fixture.play();
    fixture.player.model->togglePlayback();
    QVERIFY(!fixture.player.model->isPlaying());
    QVERIFY(!fixture.view->cursorHideTask().isPending());

    // Playing again with the pointer resting on the picture hides it without any movement.
    fixture.player.model->togglePlayback();
    fixture.player.scheduler.advanceBy(2s);
    QCOMPARE(fixture.windowing.pointerHides, 1);

    // Without a key window, starting playback arms nothing.
    fixture.player.model->togglePlayback();
    fixture.windowing.key = nullptr;
    fixture.player.model->togglePlayback();
    QVERIFY(!fixture.view->cursorHideTask().isPending());
}

void TestFullScreenController::escapeLeavesUnlessAPopupHasTheKeyboard()
{
    FullScreenFixture fixture;
    QQuickWindow &window = fixture.window;
    // The window content below, and a popup's item in the overlay beside it.
    QQuickItem content(window.contentItem());
    QQuickItem popup(window.contentItem());
    fixture.view->setContentView(&content);
    const auto pressEscape = [&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &escape);
    };

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    fixture.controller().toggleFullScreen();
    window.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    popup.forceActiveFocus();
    QCOMPARE(window.activeFocusItem(), &popup);
    pressEscape();
    QVERIFY(window.windowStates().testFlag(Qt::WindowFullScreen));

    content.forceActiveFocus();
    pressEscape();
    QVERIFY(!window.windowStates().testFlag(Qt::WindowFullScreen));
    QVERIFY(!fixture.view->isFullScreen());
}

QTEST_MAIN(TestFullScreenController)
#include "tst_fullscreencontroller.moc"
