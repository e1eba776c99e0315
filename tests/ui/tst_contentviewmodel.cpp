#include "contentviewmodel.h"
#include "drivenrecorder.h"
#include "fakedesktop.h"
#include "installedregistries.h"
#include "modelfixture.h"
#include "playernotifications.h"
#include "windowaspect.h"
#include "windowtitlesetter.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// A view model on a fake player, a manual clock, a driven recorder and a fake desktop.
struct ViewFixture {
    InstalledRegistries registries;
    ModelFixture player;
    FakeDesktop desktop;
    DrivenRecorder driven;
    DrivenRecorder *recorder = &driven;
    PlayerNotifications notifications;
    std::unique_ptr<ContentViewModel> view;

    ViewFixture()
    {
        view = std::make_unique<ContentViewModel>();
        view->setRecorder(recorder);
        view->setNotifications(&notifications);
        view->setServices(&player.scheduler, &desktop);
        view->setModel(player.model.get());
    }
};

// fromLocalFile takes the name as plain path text, so a percent sign in it is an ordinary
// character and not the start of an escape.
QUrl fileURL(const QString &name)
{
    return QUrl::fromLocalFile(u"/media/"_s + name);
}

} // namespace

class TestContentViewModel : public QObject {
    Q_OBJECT

private slots:
    void windowAspectResizesTheRealWindow();
    void windowAspectWaitsForTheNextTurnAndAFilledScreen();

    void openingTheSidebarFocusesTheAddressLater();
    void reopeningQuicklyFocusesOnlyWhenStillOpen();
    void clickOnThePictureHidesTheSidebar();

    void dropPlaysOnlyTheFirstFile_data();
    void dropPlaysOnlyTheFirstFile();
    void commandLineFilePlaysAtOnce();
    void commandLineChannelListFillsTheList();
    void commandLineAddressIsRouted();

    void errorAlert();
    void savedAlert();
    void floatingBarOnlyInFullScreenWhileIdle();
};

void TestContentViewModel::windowAspectResizesTheRealWindow()
{
    // Runs under a real window manager, which applies the aspect constraint to every resize it sees.
    ViewFixture fixture;
    QQuickWindow window;
    // A 26-point strip above the content stands for the menu bar.
    QQuickItem content(window.contentItem());
    content.setY(26);
    window.resize(800, 500);
    content.setSize(QSizeF(800, 474));
    QObject::connect(&window, &QWindow::heightChanged, &content,
                     [&] { content.setHeight(window.height() - 26); });
    QObject::connect(&window, &QWindow::widthChanged, &content, [&] { content.setWidth(window.width()); });
    WindowTitleSetter titleSetter(window.contentItem());
    titleSetter.setContentTopInset(26);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The initial 700 × 430 of content, once per run.
    QTRY_COMPARE(content.size(), QSizeF(700, 430));
    fixture.view->setWindow(&window);
    fixture.view->setContentView(&content);

    fixture.player.model->play(fileURL(u"clip.mp4"_s), u"clip.mp4"_s, false);
    fixture.player.engine->setPresentationSize(QSize(1280, 720));
    fixture.player.engine->tick();
    QCOMPARE(fixture.player.model->videoAspectRatio(), 1280.0 / 720);
    // 700 × 9 / 16 + 34 = 427.75 of content, plus the strip.
    QTRY_COMPARE(window.size(), QSize(700, 428 + 26));
    QTRY_COMPARE(windowAspectConstraint(&window), window.size());

    // Opening the sidebar widens the content to 780 × max(height, 430); the constraint set for the old
    // proportion does not bend that size, and then takes the new one.
    titleSetter.setSidebarVisible(true);
    QTRY_COMPARE(window.size(), QSize(780, 430 + 26));
    QTRY_COMPARE(windowAspectConstraint(&window), window.size());
    titleSetter.setSidebarVisible(false);
    QTRY_COMPARE(window.minimumWidth(), 520);

    // A narrower window for a wider picture: the height stays at its 360 minimum.
    window.resize(560, 500);
    QTRY_COMPARE(content.size(), QSizeF(560, 474));
    fixture.player.engine->setPresentationSize(QSize(1920, 800));
    fixture.player.engine->tick();
    QTRY_COMPARE(window.size(), QSize(560, 360 + 26));
    QTRY_COMPARE(windowAspectConstraint(&window), window.size());

    // A portrait mode at 800 wide would need 800 / 0.5625 + 34 = 1456 of content, more than the
    // screen has: both sides shrink until the window fits, the column keeping its proportion (its
    // width in whole pixels, so the height may stop a pixel short of the screen's).
    window.resize(800, 500);
    QTRY_COMPARE(content.size(), QSizeF(800, 474));
    fixture.view->setPortraitMode(PortraitDisplayMode::fill);
    const QRect available = window.screen()->availableGeometry();
    QTRY_VERIFY2(std::abs(window.frameGeometry().height() - available.height()) <= 2,
                 qPrintable(QString::number(window.frameGeometry().height())));
    QVERIFY2(available.contains(window.frameGeometry()),
             qPrintable(QString::number(window.frameGeometry().y())));
    QVERIFY(std::abs(window.width() - (window.height() - 26 - 34) * 0.5625) < 1);
    QTRY_COMPARE(windowAspectConstraint(&window), window.size());
    // Qt writes the size hints anew when the limits change; the aspect goes back.
    window.setMinimumSize(QSize(520, 386));
    QTRY_COMPARE(windowAspectConstraint(&window), window.size());

    // Full screen fills the screen whatever the proportion; back in a window, the constraint is back.
    const QSize inWindow = window.size();
    window.showFullScreen();
    QTRY_COMPARE(window.size(), window.screen()->size());
    window.showNormal();
    QTRY_COMPARE(window.size(), inWindow);
    QTRY_COMPARE(windowAspectConstraint(&window), inWindow);

    // An audio file: no constraint, same size.
    const QSize before = window.size();
    fixture.player.model->stop();
    QTRY_VERIFY(windowAspectConstraint(&window).isEmpty());
    QCOMPARE(window.size(), before);
}

void TestContentViewModel::windowAspectWaitsForTheNextTurnAndAFilledScreen()
{
    ViewFixture fixture;
    QQuickWindow window;
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    fixture.view->setWindow(&window);
    fixture.view->setContentView(window.contentItem());

    fixture.view->applyWindowAspect(1.0, PortraitDisplayMode::normal);
    QCOMPARE(window.size(), QSize(600, 400));
    QTRY_COMPARE(window.size(), QSize(600, 634));

    // In full screen the window keeps its size; the fit waits until it is back.
    fixture.view->setIsFullScreen(true);
    fixture.view->applyWindowAspect(2.0, PortraitDisplayMode::normal);
    QTest::qWait(50);
    QCOMPARE(window.size(), QSize(600, 634));
    fixture.view->setIsFullScreen(false);
    QTRY_COMPARE(window.size(), QSize(600, 360));

    // A maximized window stays maximized; back in its own frame, it takes the fit.
    window.showMaximized();
    QTRY_VERIFY(window.width() > 600);
    const QSize maximized = window.size();
    fixture.view->applyWindowAspect(1.0, PortraitDisplayMode::normal);
    QTest::qWait(200);
    QCOMPARE(window.size(), maximized);
    QVERIFY(window.windowStates() & Qt::WindowMaximized);
    window.showNormal();
    QTRY_COMPARE(window.size(), QSize(600, 634));
}

void TestContentViewModel::openingTheSidebarFocusesTheAddressLater()
{
    ViewFixture fixture;
    ContentViewModel &view = *fixture.view;
    view.setShowMovieName(true);
    QSignalSpy layout(&view, &ContentViewModel::layoutChanged);

    // Opening also turns the movie name off, which is why it was turned on first.
    view.setShowSidebarAnimated(true, 0.18);
    QCOMPARE(view.sidebarAnimationSeconds(), 0.18);
    QVERIFY(view.showsSidebarColumn());
    QVERIFY(!view.showMovieName());
    QCOMPARE(layout.count(), 1);
    // Focus comes exactly 180 ms after opening: not at 179, but at 180.
    fixture.player.scheduler.advanceBy(179ms);
    QVERIFY(!view.isStreamAddressFocused());
    fixture.player.scheduler.advanceBy(1ms);
    QVERIFY(view.isStreamAddressFocused());

    view.setShowMovieName(true);
    // Closing drops the focus and the movie name at once, and this plain setter resets the
    // animation time to 0.
    view.setShowSidebar(false);
    QCOMPARE(view.sidebarAnimationSeconds(), 0.0);
    QVERIFY(!view.isStreamAddressFocused());
    QVERIFY(!view.showMovieName());
    QCOMPARE(fixture.player.scheduler.pendingCount(), 0);
}

void TestContentViewModel::reopeningQuicklyFocusesOnlyWhenStillOpen()
{
    ViewFixture fixture;
    ContentViewModel &view = *fixture.view;

    // Open, close before the delay ends: no focus.
    view.setShowSidebar(true);
    fixture.player.scheduler.advanceBy(100ms);
    view.setShowSidebar(false);
    fixture.player.scheduler.advanceBy(200ms);
    QVERIFY(!view.isStreamAddressFocused());

    // Open, close, open again: the first opening's check already finds it open.
    view.setShowSidebar(true);
    fixture.player.scheduler.advanceBy(100ms);
    view.setShowSidebar(false);
    fixture.player.scheduler.advanceBy(50ms);
    view.setShowSidebar(true);
    // 100 + 50 + 30 = 180 ms since the first opening but only 30 ms since the second, so the first
    // check gives the focus. The delay is the same 180 ms without an animation.
    fixture.player.scheduler.advanceBy(30ms);
    QVERIFY(view.isStreamAddressFocused());
    fixture.player.scheduler.advanceBy(200ms);
    QCOMPARE(fixture.player.scheduler.pendingCount(), 0);
}

void TestContentViewModel::clickOnThePictureHidesTheSidebar()
{
    ViewFixture fixture;
    ContentViewModel &view = *fixture.view;
    QSignalSpy sidebar(&view, &ContentViewModel::showSidebarChanged);

    // Without the sidebar, a click changes nothing here.
    emit fixture.notifications.playerSurfaceClicked(nullptr);
    QCOMPARE(sidebar.count(), 0);

    view.setShowSidebar(true);
    emit fixture.notifications.playerSurfaceClicked(nullptr);
    QVERIFY(!view.showSidebar());
    QCOMPARE(view.sidebarAnimationSeconds(), 0.16);
}

void TestContentViewModel::dropPlaysOnlyTheFirstFile_data()
{
    QTest::addColumn<QList<QUrl>>("dropped");
    // What dropURLs returns. It can be true although nothing plays: only the empty list is refused
    // here.
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QList<QUrl>>("played");
    QTest::addColumn<QString>("title");

    const QUrl first = fileURL(u"first clip.mp4"_s);
    QTest::newRow("three files") << QList<QUrl>{first, fileURL(u"b.mkv"_s), fileURL(u"c.mp3"_s)} << true
                                 << QList<QUrl>{first} << u"first clip.mp4"_s;
    QTest::newRow("nothing") << QList<QUrl>{} << false << QList<QUrl>{} << u"No Media Selected"_s;
    // The file in second place is not played instead; the first entry alone decides.
    QTest::newRow("no file address first")
        << QList<QUrl>{QUrl(u"https://127.0.0.1/a.mp4"_s), fileURL(u"b.mkv"_s)} << true << QList<QUrl>{}
        << u"No Media Selected"_s;
    QTest::newRow("unusable address")
        << QList<QUrl>{QUrl()} << true << QList<QUrl>{} << u"No Media Selected"_s;
}

void TestContentViewModel::dropPlaysOnlyTheFirstFile()
{
    QFETCH(QList<QUrl>, dropped);
    QFETCH(bool, accepted);
    QFETCH(QList<QUrl>, played);
    QFETCH(QString, title);

    ViewFixture fixture;
    // The rows that play nothing expect the title this stop() leaves.
    fixture.player.model->stop();
    QCOMPARE(fixture.view->dropURLs(dropped), accepted);
    QCOMPARE(fixture.player.engine->loadedItems, played);
    QCOMPARE(fixture.player.model->title(), title);
    QVERIFY(!fixture.player.model->isLiveStream());
}

void TestContentViewModel::commandLineFilePlaysAtOnce()
{
    ViewFixture fixture;
    // The three characters %20 belong to the file's name. Decoding the name once too often would
    // give the title a space.
    const QUrl file = fileURL(u"Holiday%20Film.mkv"_s);
    fixture.view->openURL(file);
    QCOMPARE(fixture.player.engine->loadedItems, QList<QUrl>{file});
    QCOMPARE(fixture.player.model->title(), file.fileName());
    QVERIFY(!fixture.player.model->isLiveStream());
}

void TestContentViewModel::commandLineChannelListFillsTheList()
{
    // A channel list handed over as a file loads into the sidebar's list instead of playing as media.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile list(folder.filePath(u"News.M3U"_s));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(
        "#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:1/one.ts\n#EXTINF:-1,Two\nhttp://127.0.0.1:1/two.ts\n");
    list.close();
    ViewFixture fixture;
    fixture.view->openURL(QUrl::fromLocalFile(list.fileName()));
    QCOMPARE(fixture.player.model->playlist().size(), 2);
    QCOMPARE(fixture.player.model->playlistAddress(), QUrl::fromLocalFile(list.fileName()).toString());
    QVERIFY(fixture.player.engine->loadedItems.isEmpty());
    QVERIFY(fixture.view->showSidebar());
}

void TestContentViewModel::commandLineAddressIsRouted()
{
    // A web address opens as a typed one: a video-service link in the web player, an HLS address
    // as a live stream.
    ViewFixture fixture;
    fixture.view->openURL(QUrl(u"https://youtu.be/dQw4w9WgXcQ"_s));
    // Routing an address may take turns of the event loop, so this polls, whereas a file is
    // checked right after openURL.
    QTRY_COMPARE(fixture.player.model->youtubeVideoID(), u"dQw4w9WgXcQ"_s);
    QVERIFY(fixture.player.engine->loadedItems.isEmpty());
    fixture.view->openURL(QUrl(u"http://127.0.0.1:1/live/index.m3u8"_s));
    QTRY_VERIFY(fixture.player.model->isLiveStream());
    // The list holds this one entry, so the video-service link never reached the engine.
    QCOMPARE(fixture.player.engine->loadedItems, QList<QUrl>{QUrl(u"http://127.0.0.1:1/live/index.m3u8"_s)});
}

void TestContentViewModel::errorAlert()
{
    ViewFixture fixture;
    ContentViewModel &view = *fixture.view;
    QSignalSpy changes(&view, &ContentViewModel::recordingErrorChanged);
    QVERIFY(!view.isRecordingErrorPresented());

    fixture.recorder->setErrorMessage(u"No frames were captured."_s);
    QVERIFY(view.isRecordingErrorPresented());
    QCOMPARE(view.recordingErrorText(), u"No frames were captured."_s);
    QVERIFY(!view.offersScreenRecordingSettings());
    view.dismissRecordingError();
    QVERIFY(!view.isRecordingErrorPresented());
    QVERIFY(fixture.recorder->errorMessage().isNull());
    QCOMPARE(view.recordingErrorText(), u"Unknown recording error."_s);

    fixture.recorder->setRequiresScreenRecordingPermission(true);
    fixture.recorder->setErrorMessage(u"Screen recording is not allowed."_s);
    QVERIFY(view.offersScreenRecordingSettings());
    view.openScreenRecordingSettings();
    QCOMPARE(fixture.desktop.settingsOpened, 1);
    QVERIFY(!view.isRecordingErrorPresented());
    QVERIFY(changes.count() >= 4);

    // The product's recorder, started with no player on screen, says so in the alert.
    XcbCaptureService capture;
    PlayerRecordingController recorder(RecorderServices::system(capture));
    ContentViewModel product;
    product.setRecorder(&recorder);
    product.recorder()->startRecording(PlayerRecordingQuality::hd);
    QVERIFY(product.isRecordingErrorPresented());
    QCOMPARE(product.recordingErrorText(), PlayerRecordingController::surfaceUnavailableMessage);
    QCOMPARE(product.recorder()->state(), PlayerRecordingState::idle);
}

void TestContentViewModel::savedAlert()
{
    ViewFixture fixture;
    ContentViewModel &view = *fixture.view;
    QCOMPARE(view.recordingSavedText(), u"The MP4 recording was saved."_s);

    const QUrl saved = QUrl::fromLocalFile(u"/home/user/Videos/Recording HD.mp4"_s);
    fixture.recorder->setLastSavedURL(saved);
    QVERIFY(view.isRecordingSavedPresented());
    QCOMPARE(view.recordingSavedText(), u"/home/user/Videos/Recording HD.mp4"_s);
    // Showing the file both reveals it and closes the alert.
    view.showSavedRecording();
    QCOMPARE(fixture.desktop.revealed, QList<QUrl>{saved});
    QVERIFY(!view.isRecordingSavedPresented());

    fixture.recorder->setLastSavedURL(saved);
    view.dismissRecordingSaved();
    QVERIFY(!view.isRecordingSavedPresented());
    // Still the one entry from before: dismissing does not reveal the file.
    QCOMPARE(fixture.desktop.revealed.size(), 1);
}

void TestContentViewModel::floatingBarOnlyInFullScreenWhileIdle()
{
    ViewFixture fixture;
    ContentViewModel &view = *fixture.view;
    view.setShowSidebar(true);
    QVERIFY(view.showsDockedControlBar());
    // This flag alone is not enough: outside full screen the docked bar is the one shown.
    view.setFullScreenControlsVisible(true);
    QVERIFY(!view.showsFloatingControlBar());

    view.setIsFullScreen(true);
    // The sidebar was opened above and never closed, so full screen by itself takes the column
    // away.
    QVERIFY(!view.showsSidebarColumn());
    QVERIFY(!view.showsDockedControlBar());
    QVERIFY(view.showsFloatingControlBar());
    // Only the recorder's state changes here, so recording is what removes the floating bar.
    fixture.recorder->setState(PlayerRecordingState::recording);
    QVERIFY(!view.showsFloatingControlBar());
}

// Supplies main() with the application object and runs the private slots. The moc include after it
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestContentViewModel)
#include "tst_contentviewmodel.moc"
