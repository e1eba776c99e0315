/*
 * Checks the control bar's model against a fake player and a recorder whose state the tests set by
 * hand. BarFixture joins both in a ContentViewModel and gives the bar that view, through which the
 * bar reads its state and acts. What the bar does is checked on the other side, in the engine's
 * list of seeks or in the view's state, while changes in the player or recorder are checked in the
 * bar's texts, icons and signals. A new engine time reaches the bar with tick(), so tests set the
 * time first and tick afterwards.
 */
#include "contentviewmodel.h"
#include "drivenrecorder.h"
#include "installedregistries.h"
#include "modelfixture.h"
#include "playercontrolbarmodel.h"
#include "systemimages.h"

#include <QIcon>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A control bar on a window view model, on a fake player and a driven recorder.
struct BarFixture {
    // The order of these members matters. The registries are in place before the player is built,
    // and destruction runs backwards: the bar goes first, then the view, then the recorder and
    // player that the view points to.
    InstalledRegistries registries;
    ModelFixture player;
    DrivenRecorder driven;
    DrivenRecorder *recorder = &driven;
    PlayerNotifications notifications;
    std::unique_ptr<ContentViewModel> view;
    PlayerControlBarModel bar;

    BarFixture()
    {
        view = std::make_unique<ContentViewModel>();
        view->setRecorder(recorder);
        view->setNotifications(&notifications);
        // No desktop is passed, as no test here opens the settings or shows a saved file in its
        // folder.
        view->setServices(&player.scheduler, nullptr);
        view->setModel(player.model.get());
        // Comes last, when the view already has its recorder and model. The opposite order, a
        // recorder set after the bar has its view, is tested in
        // recordingControlFollowsTheRecorder().
        bar.setContent(view.get());
    }

    // Loads the clip before setting its duration and time, then plays and ticks, so that the model
    // has both values when this returns. The duration may be NaN, for a length that is not known.
    void playClip(double durationSeconds, double atSeconds)
    {
        player.model->play(QUrl::fromLocalFile(u"/media/clip.mp4"_s), u"clip.mp4"_s, false);
        player.engine->setItemDuration(durationSeconds);
        player.engine->setCurrentTime(atSeconds);
        player.engine->play();
        player.engine->tick();
    }
};

} // namespace

class TestPlayerControlBarModel : public QObject {
    Q_OBJECT

private slots:
    void time_data();
    void time();
    void timeLabels_data();
    void timeLabels();
    void transportImagesFollowTheModel();
    void seekSliderDragsThenSeeksExactly();
    void recordingControlFollowsTheRecorder();
    void displayModeMenu();
    void sidebarButton();
    void wheelOverTheSeekSliderSkips_data();
    void wheelOverTheSeekSliderSkips();
    void fullScreenButtonSaysWhereItLeads();
    void everyImageIsInTheIconTheme();
};

void TestPlayerControlBarModel::time_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << u"00:00"_s;
    // Seconds are cut, not rounded: 59.9 gives 00:59, not 01:00.
    QTest::newRow("just under a minute") << 59.9 << u"00:59"_s;
    QTest::newRow("one minute five") << 65.4 << u"01:05"_s;
    // Minutes simply run past 59: 3725 s is 62 × 60 + 5, so 62:05.
    QTest::newRow("no hours field") << 3725.0 << u"62:05"_s;
    // NaN and the infinities need a case of their own, since converting them to an integer is
    // undefined in C++.
    QTest::newRow("not a number") << std::nan("") << u"00:00"_s;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << u"00:00"_s;
    QTest::newRow("minus infinite") << -std::numeric_limits<double>::infinity() << u"00:00"_s;
}

void TestPlayerControlBarModel::time()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(PlayerControlBarModel::time(seconds), text);
}

void TestPlayerControlBarModel::timeLabels_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("current");
    QTest::addColumn<QString>("elapsed");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<double>("maximum");
    // The rest is taken from the exact time and then cut: 3600 − 65.4 = 3534.6, shown as 58:54.
    // Subtracting the elapsed label's 65 s would give 58:55. The sign is U+2212, not a hyphen.
    QTest::newRow("an hour") << 3600.0 << 65.4 << u"01:05"_s << u"\u221258:54"_s << 3600.0;
    // The rest would be −2 s and stops at zero, while the elapsed label still shows the real 12 s.
    QTest::newRow("past the end") << 10.0 << 12.0 << u"00:12"_s << u"\u221200:00"_s << 10.0;
    // Without a known duration nothing remains, and the slider's maximum falls back to 1, so it
    // still has a valid range.
    QTest::newRow("duration unknown") << std::nan("") << 3.0 << u"00:03"_s << u"\u221200:00"_s << 1.0;
    // The maximum is at least 1, so 0.4 is raised to it; the 0.4 s that remain are cut to 00:00.
    QTest::newRow("shorter than a second") << 0.4 << 0.0 << u"00:00"_s << u"\u221200:00"_s << 1.0;
}

void TestPlayerControlBarModel::timeLabels()
{
    QFETCH(double, duration);
    QFETCH(double, current);
    QFETCH(QString, elapsed);
    QFETCH(QString, remaining);
    QFETCH(double, maximum);

    BarFixture fixture;
    fixture.playClip(duration, current);
    QCOMPARE(fixture.bar.elapsedText(), elapsed);
    QCOMPARE(fixture.bar.remainingText(), remaining);
    QCOMPARE(fixture.bar.seekSliderMaximum(), maximum);
}

void TestPlayerControlBarModel::transportImagesFollowTheModel()
{
    BarFixture fixture;
    QSignalSpy playback(&fixture.bar, &PlayerControlBarModel::playbackChanged);
    QCOMPARE(fixture.bar.playPauseIcon(), freedesktopIconName(u"play.fill"));
    QCOMPARE(fixture.bar.playPauseHelp(), u"Play"_s);
    QCOMPARE(fixture.bar.muteIcon(), freedesktopIconName(u"speaker.wave.2.fill"));

    fixture.playClip(300, 0);
    QVERIFY(fixture.player.model->isPlaying());
    QCOMPARE(fixture.bar.playPauseIcon(), freedesktopIconName(u"pause.fill"));
    QCOMPARE(fixture.bar.playPauseHelp(), u"Pause"_s);
    fixture.bar.toggleMute();
    QCOMPARE(fixture.bar.muteIcon(), freedesktopIconName(u"speaker.slash.fill"));
    // Playing and muting must each announce a change. The count is a lower bound because loading
    // and ticking may signal as well.
    QVERIFY(playback.count() >= 2);

    fixture.bar.setVolume(0.25);
    // 0.25 has an exact value in both double and float, so the trip to the engine and back loses
    // nothing.
    QCOMPARE(fixture.player.engine->volume(), 0.25f);
    QCOMPARE(fixture.bar.volume(), 0.25);

    fixture.bar.skipForward();
    fixture.bar.skipBackward();
    QCOMPARE(fixture.player.engine->seeks.size(), 2);
    // The clip stands at 0 s, so the forward skip asks for 10 s. The backward skip is checked by
    // the count alone.
    QCOMPARE(fixture.player.engine->seeks.at(0).seconds(), 10.0);
    fixture.bar.stop();
    QCOMPARE(fixture.player.model->title(), u"No Media Selected"_s);
}

void TestPlayerControlBarModel::seekSliderDragsThenSeeksExactly()
{
    BarFixture fixture;
    fixture.playClip(300, 30);
    QCOMPARE(fixture.bar.seekSliderValue(), 30.0);

    // Taking hold of the slider must not seek yet; the position is sent once, on release.
    fixture.bar.setSeeking(true);
    QVERIFY(fixture.player.engine->seeks.isEmpty());
    fixture.bar.setSeekValue(120);
    // The slider shows the drag; the elapsed label keeps the playing position.
    fixture.player.engine->setCurrentTime(31);
    fixture.player.engine->tick();
    QCOMPARE(fixture.bar.seekSliderValue(), 120.0);
    QCOMPARE(fixture.bar.elapsedText(), u"00:31"_s);
    QVERIFY(fixture.player.engine->seeks.isEmpty());

    // The release sends the last dragged value, 120 s, as a single seek. The list is compared
    // whole, so an extra seek during the drag would show here too.
    fixture.bar.setSeeking(false);
    QCOMPARE(fixture.player.engine->seeks, QList<MediaTime>{MediaTime::fromSeconds(120)});
    // The time is held in units of 1/600 s, so 120 s must be exactly 72000 with no rounding from
    // the slider's double.
    QCOMPARE(fixture.player.engine->seeks.front().value, 120 * 600);
    QCOMPARE(fixture.bar.seekValue(), 120.0);
    // Back to the player's time until its tick reports the new position.
    QCOMPARE(fixture.bar.seekSliderValue(), 31.0);
}

void TestPlayerControlBarModel::recordingControlFollowsTheRecorder()
{
    using Control = PlayerControlBarModel::RecordingControl;
    BarFixture fixture;
    PlayerControlBarModel &bar = fixture.bar;
    QCOMPARE(bar.recordingControl(), Control::qualityMenu);
    QVERIFY(bar.isRecordingControlEnabled());

    // The menu item starts the recorder, which finds no player on screen here and says so: once
    // the event loop runs, whatever became of the bar (the floating bar of full screen goes away
    // while the save dialog is open).
    {
        PlayerControlBarModel floating;
        floating.setContent(fixture.view.get());
        floating.chooseHDRecording();
        // Still null, because the start has only been queued. The bar that asked for it is
        // destroyed at the closing brace, before the event loop gets its turn.
        QVERIFY(fixture.recorder->errorMessage().isNull());
    }
    QTRY_COMPARE(fixture.recorder->errorMessage(), PlayerRecordingController::surfaceUnavailableMessage);
    QCOMPARE(fixture.recorder->state(), PlayerRecordingState::idle);

    // Each row is a change from the one before, beginning at idle, which makes the four signals
    // counted below. While stopping, the bar still counts as recording but its button is disabled,
    // so a second stop cannot be asked for.
    const struct {
        PlayerRecordingState state;
        Control control;
        bool enabled;
        bool recording;
    } table[] = {
        {PlayerRecordingState::preparing, Control::spinner, false, false},
        {PlayerRecordingState::recording, Control::stopButton, true, true},
        {PlayerRecordingState::stopping, Control::stopButton, false, true},
        {PlayerRecordingState::idle, Control::qualityMenu, true, false},
    };
    QSignalSpy changes(&bar, &PlayerControlBarModel::recordingChanged);
    for (const auto &row : table) {
        fixture.recorder->setState(row.state);
        QCOMPARE(bar.recordingControl(), row.control);
        QCOMPARE(bar.isRecordingControlEnabled(), row.enabled);
        QCOMPARE(bar.isRecording(), row.recording);
    }
    QCOMPARE(changes.count(), 4);

    // A recorder the view is handed after the bar its view (as the window's QML does) is followed,
    // and only the view's current one.
    DrivenRecorder later;
    // Declared after `later`, so the recorder outlives the view and the bar that follow it.
    ContentViewModel view;
    PlayerControlBarModel early;
    early.setContent(&view);
    view.setRecorder(fixture.recorder);
    view.setRecorder(&later);
    QSignalSpy laterChanges(&early, &PlayerControlBarModel::recordingChanged);
    later.setState(PlayerRecordingState::recording);
    // The replaced recorder changes too. If the bar still listened to it, the count below would be
    // 2.
    fixture.recorder->setState(PlayerRecordingState::recording);
    QCOMPARE(laterChanges.count(), 1);
    QCOMPARE(early.recordingControl(), Control::stopButton);
    fixture.recorder->setState(PlayerRecordingState::idle);

    // No start outside idle.
    fixture.recorder->clearErrorMessage();
    // The old error was cleared first, since the test reads a null message as "no start". From
    // idle, the same kind of request reported the missing surface.
    fixture.recorder->setState(PlayerRecordingState::preparing);
    bar.chooseNormalRecording();
    // Gives a start that was queued by mistake the chance to run and report its error.
    QCoreApplication::processEvents();
    QVERIFY(fixture.recorder->errorMessage().isNull());
}

void TestPlayerControlBarModel::displayModeMenu()
{
    BarFixture fixture;
    PlayerControlBarModel &bar = fixture.bar;
    const auto titles = [&] {
        QStringList list;
        for (const DisplayModeMenuItem &item : bar.displayModeItems())
            list << item.title;
        return list;
    };
    QCOMPARE(titles(), (QStringList{u"Normal"_s, u"Portrait Fill"_s, u"Portrait Rotate 90°"_s,
                                    u"Manual Reframe"_s, u"Smart Reframe"_s}));
    QVERIFY(bar.isDisplayModeNormal());
    QCOMPARE(bar.displayModeIcon(), freedesktopIconName(u"rectangle.portrait"));

    // Opened first, so that the next choice has a sidebar to close.
    fixture.view->setShowSidebar(true);
    bar.selectDisplayModeAt(1);
    QCOMPARE(fixture.view->portraitMode(), PortraitDisplayMode::fill);
    QVERIFY(!fixture.view->showSidebar());
    QCOMPARE(fixture.view->sidebarAnimationSeconds(), 0.16);
    QVERIFY(!bar.isDisplayModeNormal());
    QCOMPARE(bar.displayModeIcon(), freedesktopIconName(u"rectangle.portrait.fill"));
    // The chosen entry shows the checkmark in place of its own icon; "Normal", no longer chosen,
    // goes back to its rectangle.
    const DisplayModeMenuItem fill = bar.displayModeItems().at(1);
    QCOMPARE(fill.icon, freedesktopIconName(u"checkmark.circle.fill"));
    QVERIFY(fill.checked);
    QCOMPARE(bar.displayModeItems().at(0).icon, freedesktopIconName(u"rectangle"));

    // Normal leaves the sidebar as it is.
    fixture.view->setShowSidebar(true);
    bar.selectDisplayMode(PortraitDisplayMode::normal);
    QVERIFY(fixture.view->showSidebar());
    // The five entries have the indexes 0 to 4, so 5 is one past the end and must change nothing.
    bar.selectDisplayModeAt(5);
    QCOMPARE(fixture.view->portraitMode(), PortraitDisplayMode::normal);
}

void TestPlayerControlBarModel::sidebarButton()
{
    BarFixture fixture;
    QSignalSpy sidebar(&fixture.bar, &PlayerControlBarModel::sidebarChanged);
    fixture.bar.toggleSidebar();
    QVERIFY(fixture.bar.isSidebarShown());
    // The button uses 0.18 s, while choosing a display mode closes the sidebar in 0.16 s.
    QCOMPARE(fixture.view->sidebarAnimationSeconds(), 0.18);
    fixture.bar.toggleSidebar();
    QVERIFY(!fixture.view->showSidebar());
    QCOMPARE(sidebar.count(), 2);
}

void TestPlayerControlBarModel::wheelOverTheSeekSliderSkips_data()
{
    QTest::addColumn<QList<int>>("angles");
    QTest::addColumn<QList<double>>("seeks"); // the positions asked for, from 100 s
    // Qt reports one wheel notch as 120, and a notch is worth 5 s: 120 goes from 100 to 105. With
    // −240 the two notches become one seek of −10 s, to 90, not two seeks.
    QTest::newRow("one notch away") << QList<int>{120} << QList<double>{105};
    QTest::newRow("two notches back at once") << QList<int>{-240} << QList<double>{90};
    // A touchpad's small steps add up, and nothing moves before a whole notch.
    QTest::newRow("small steps") << QList<int>{40, 40, 30, 10} << QList<double>{105};
    // 60 − 30 leaves 30, short of 120. In the row above, 40 + 40 + 30 makes 110, and the last 10
    // completes the notch and causes the single seek.
    QTest::newRow("less than a notch") << QList<int>{60, -30} << QList<double>{};
}

void TestPlayerControlBarModel::wheelOverTheSeekSliderSkips()
{
    QFETCH(QList<int>, angles);
    QFETCH(QList<double>, seeks);
    BarFixture fixture;
    // At 100 s of 300 s there is room both ways, so no seek is cut off at either end of the clip.
    fixture.playClip(300, 100);
    for (const int angle : angles)
        fixture.bar.seekByWheel(angle);
    QList<double> asked;
    for (const MediaTime &time : fixture.player.engine->seeks)
        asked.append(time.seconds());
    QCOMPARE(asked, seeks);
}

void TestPlayerControlBarModel::fullScreenButtonSaysWhereItLeads()
{
    BarFixture fixture;
    QQuickWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The view has to know the window before the first toggle, because the label is checked
    // against the view's full screen state.
    fixture.view->setWindow(&window);
    QSignalSpy help(&fixture.bar, &PlayerControlBarModel::fullScreenChanged);
    QCOMPARE(fixture.bar.fullScreenHelp(), u"Enter full screen"_s);

    fixture.bar.toggleFullScreen(&window);
    QVERIFY(fixture.view->isFullScreen());
    QCOMPARE(fixture.bar.fullScreenHelp(), u"Exit full screen"_s);
    fixture.bar.toggleFullScreen(&window);
    QCOMPARE(fixture.bar.fullScreenHelp(), u"Enter full screen"_s);
    QCOMPARE(help.count(), 2);
}

void TestPlayerControlBarModel::everyImageIsInTheIconTheme()
{
    // Has to come before the lookups below, which go through QIcon::fromTheme().
    installIconThemeFallback();
    const QStringList names = {
        u"backward.fill"_s,
        u"forward.fill"_s,
        u"play.fill"_s,
        u"pause.fill"_s,
        u"stop.fill"_s,
        u"list.bullet"_s,
        u"speaker.wave.2.fill"_s,
        u"speaker.slash.fill"_s,
        u"record.circle"_s,
        u"record.circle.fill"_s,
        u"arrow.up.left.and.arrow.down.right"_s,
        u"checkmark.circle.fill"_s,
        u"rectangle"_s,
        u"rectangle.portrait"_s,
        u"rectangle.portrait.fill"_s,
        u"rotate.right"_s,
        u"hand.draw"_s,
        u"viewfinder"_s,
        u"play.rectangle"_s,
    };
    for (const QString &name : names) {
        // A symbol can fail in two ways, each with its own message: it has no theme name, or the
        // theme has no image under that name.
        const QString themeName = freedesktopIconName(name);
        QVERIFY2(!themeName.isEmpty(), qPrintable(name));
        const QIcon icon = QIcon::fromTheme(themeName);
        // An icon that is not null may still have nothing to draw, so a 16 × 16 pixmap is asked
        // for as well.
        QVERIFY2(!icon.isNull() && !icon.pixmap(16, 16).isNull(), qPrintable(themeName));
    }
    // An unknown symbol gives an empty name and no substitute; the first check in the loop relies
    // on that to notice a missing entry.
    QVERIFY(freedesktopIconName(u"no.such.symbol").isEmpty());
}

// Needs the full application object, because the tests open a QQuickWindow and draw pixmaps.
QTEST_MAIN(TestPlayerControlBarModel)
#include "tst_playercontrolbarmodel.moc"
