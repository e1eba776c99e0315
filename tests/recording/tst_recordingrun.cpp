#include "capturegeometry.h"
#include "openpopupmenu.h"
#include "playerrecordingcontroller.h"
#include "playersurfaceregistry.h"
#include "recordedfile.h"
#include "recordingindicatorpanel.h"
#include "splittoneplayer.h"
#include "videoservicestandin.h"
#include "webplayerenvironment.h"
#include "youtubehostingview.h"
#include "youtubeplayerview.h"

#include <QApplication>
#include <QFileDialog>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr int pageTimeout = 15000;

// Another program's window, all green.
class GreenWindow final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(QPoint(0, 0), size()), Qt::green);
    }
};

void clickItem(QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseMove(item->window(), centre.toPoint());
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
}

// The line of the open popup menu that reads `text`, once it is on screen.
QQuickItem *menuLine(PopupMenuWindow *menu, const QString &text)
{
    auto *list = menu->findChild<QQuickItem *>(u"popupMenuList"_s);
    auto *content = list ? list->property("contentItem").value<QQuickItem *>() : nullptr;
    if (!content)
        return nullptr;
    for (QQuickItem *line : content->childItems()) {
        if (line->isVisible() && line->property("text").toString() == text)
            return line;
    }
    return nullptr;
}

// Which part of `frame` is not the stand-in's green player: empty when it all is, to its edges.
QString notGreen(const QImage &frame)
{
    const int w = frame.width();
    const int h = frame.height();
    QStringList wrong;
    for (const QPoint point : {QPoint(2, 2), QPoint(w - 3, 2), QPoint(w / 2, h / 2), QPoint(2, h - 3),
                               QPoint(w - 3, h - 3), QPoint(w / 2, 2), QPoint(w / 2, h - 3)}) {
        if (!VideoServiceStandIn::showsPlayer(frame, QRect(point, QSize(1, 1))))
            wrong << u"(%1, %2) is %3"_s.arg(point.x()).arg(point.y()).arg(frame.pixelColor(point).name());
    }
    return wrong.join(u"; "_s);
}

} // namespace

// Whole recordings in the running player: a generated video (splittoneplayer.h: red on the left,
// blue over green on the right, with a 440 Hz tone) plays with its sound on the test's PulseAudio null sink;
// each recording is started through the control bar's quality menu, saved through the real save dialog,
// stopped with the indicator's "Stop Recording" button and read back with ffprobe and ffmpeg.
class TestRecordingRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void recordsThePlayerArea_data();
    void recordsThePlayerArea();
    void recordsTheWebPlayerArea();

private:
    // Starts a recording of `quality` the way a user does: a click on the control bar's recording
    // button, then on the quality's line of the menu that opens. The save dialog is answered with
    // `path`, its title and proposed file go to `proposed`.
    void chooseFromRecordingMenu(PlayerRecordingQuality quality, const QString &path, QString *proposed);
    // The title and proposed file of the last save dialog answered.
    QString seenDialog_;
    // Stops the running recording with the indicator's button and waits until the file is saved.
    void stopFromPanelAndWaitForSaved(const QString &path);

    VideoServiceStandIn service_;
    QTemporaryDir dir_;
    std::unique_ptr<InProcessPlayer> player_;
    QQuickWindow *window_ = nullptr;
    ContentViewModel *content_ = nullptr;
};

void TestRecordingRun::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        QSKIP("Needs the PulseAudio server of scripts/run-tests (label audio).");
    QVERIFY(service_.isListening());
    YouTubePlayerView::setPageSettings({service_.origin(), service_.scriptURL()});
    openSplitTonePlayer(player_, dir_);
    if (QTest::currentTestFailed())
        return;
    window_ = player_->window;
    content_ = player_->content;
}

void TestRecordingRun::cleanupTestCase()
{
    player_.reset();
}

void TestRecordingRun::recordsThePlayerArea_data()
{
    QTest::addColumn<PlayerRecordingQuality>("quality");
    QTest::addColumn<PortraitDisplayMode>("mode");
    QTest::newRow("normal") << PlayerRecordingQuality::normal << PortraitDisplayMode::normal;
    QTest::newRow("hd") << PlayerRecordingQuality::hd << PortraitDisplayMode::normal;
    QTest::newRow("hd, only the portrait column") << PlayerRecordingQuality::hd << PortraitDisplayMode::fill;
}

void TestRecordingRun::recordsThePlayerArea()
{
    QFETCH(PlayerRecordingQuality, quality);
    QFETCH(PortraitDisplayMode, mode);
    PlayerRecordingController *recorder = content_->recorder();
    // The recorder records the window with the keyboard focus; without a window manager nothing
    // hands it back to the player when the last row's alert window closes.
    window_->requestActivate();
    QTRY_VERIFY(QGuiApplication::focusWindow() == window_);
    content_->setPortraitMode(mode);
    QTest::qWait(500); // the window fits itself to the mode
    PlayerRecordingSurface *surface = PlayerSurfaceRegistry::shared().surface();
    QVERIFY(surface);
    // The player area as far as it is on the screen (a tall portrait window may reach below it).
    const QRectF area = surface->recordingView()
                            ->mapRectToScene(surface->recordingRectInView())
                            .translated(window_->position())
                            .intersected(window_->screen()->geometry());
    const QSize expectedSize = outputDimensions(area.size(), window_->devicePixelRatio(), quality);

    // The save dialog: the proposed name in the Videos folder, replaced by a file of the test's.
    const QString path =
        dir_.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') + u".mp4"_s);
    QString proposed;
    chooseFromRecordingMenu(quality, path, &proposed);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(proposed.startsWith(u"Save Recording: "_s + QDir::homePath() + u"/Videos/Tavrin "_s +
                                 qualityWord(quality) + u" Recording "_s),
             qPrintable(proposed));
    QTRY_COMPARE_WITH_TIMEOUT(recorder->state(), PlayerRecordingState::recording, 10000);
    QVERIFY2(recorder->errorMessage().isNull(), qPrintable(recorder->errorMessage()));
    RecordingIndicatorPanel *panel = recorder->recordingPanel();
    QVERIFY(panel && panel->isVisible());
    QCOMPARE(panel->text(), u"REC  00:00"_s);

    // Another program's window over the whole player area is not in the recording.
    GreenWindow cover;
    cover.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    cover.setGeometry(window_->geometry().adjusted(-20, -20, 20, 20));
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    const QPoint centre = window_->geometry().center();
    QTRY_COMPARE(QGuiApplication::primaryScreen()
                     ->grabWindow(0, centre.x(), centre.y(), 1, 1)
                     .toImage()
                     .pixelColor(0, 0),
                 QColor(Qt::green));
    QTRY_COMPARE_WITH_TIMEOUT(panel->text(), u"REC  00:03"_s, 10000);
    cover.hide();

    stopFromPanelAndWaitForSaved(path);
    if (QTest::currentTestFailed())
        return;

    const RecordedFile file = probeRecording(path);
    QCOMPARE(formatMismatches(file, expectedSize), QString());
    QVERIFY2(file.durationSeconds > 2.7 && file.durationSeconds < 4.5,
             qPrintable(QString::number(file.durationSeconds)));

    // The player's picture, upright, and nothing around it: red on the left, blue over green on the
    // right, to the edges.
    QCOMPARE(splitPictureMismatches(recordedFrame(path, 1.5, file.width, file.height)), QString());

    // The player's own sound, through the system's output.
    QVERIFY(toneShare(recordedSound(path, file.durationSeconds - 1), 440) > 0.5);
}

void TestRecordingRun::chooseFromRecordingMenu(PlayerRecordingQuality quality, const QString &path,
                                               QString *proposed)
{
    auto *button = window_->findChild<QQuickItem *>(u"recordingMenuButton"_s);
    QVERIFY(button && button->isVisible());
    clickItem(button);
    PopupMenuWindow *menu = nullptr;
    QTRY_VERIFY((menu = openPopupMenu()));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    const QString label =
        quality == PlayerRecordingQuality::hd ? u"HD Recording (1080p)"_s : u"Normal Recording"_s;
    QQuickItem *line = nullptr;
    QTRY_VERIFY((line = menuLine(menu, label)));
    // The choice runs the save dialog once the menu has closed; the answer waits for it.
    seenDialog_.clear();
    answerNextSaveDialog(this, path, &seenDialog_);
    clickItem(line);
    QTRY_VERIFY(!menu->isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(!seenDialog_.isEmpty(), 10000);
    if (proposed)
        *proposed = seenDialog_;
}

void TestRecordingRun::stopFromPanelAndWaitForSaved(const QString &path)
{
    PlayerRecordingController *recorder = content_->recorder();
    RecordingIndicatorPanel *panel = recorder->recordingPanel();
    QVERIFY(panel);
    QTest::mouseClick(panel->stopButton(), Qt::LeftButton);
    QVERIFY(!recorder->recordingPanel());
    QVERIFY(recorder->isRecording());
    QTRY_COMPARE_WITH_TIMEOUT(recorder->state(), PlayerRecordingState::idle, 20000);
    QVERIFY2(recorder->errorMessage().isNull(), qPrintable(recorder->errorMessage()));
    QCOMPARE(recorder->lastSavedURL(), QUrl::fromLocalFile(path));
    QVERIFY(content_->isRecordingSavedPresented());
    content_->dismissRecordingSaved();
}

// While the web player shows, the recording holds the web view's area: the page, to its edges.
void TestRecordingRun::recordsTheWebPlayerArea()
{
    content_->setPortraitMode(PortraitDisplayMode::normal);
    player_->model->startOpenRemote(u"https://www.youtube.com/watch?v=abc123"_s, {});
    QTRY_COMPARE_WITH_TIMEOUT(service_.count(u"playVideo"_s), 1, pageTimeout);
    window_->requestActivate();
    QTRY_VERIFY(QGuiApplication::focusWindow() == window_);
    PlayerRecordingSurface *surface = nullptr;
    QTRY_VERIFY((surface = PlayerSurfaceRegistry::shared().surface()) &&
                dynamic_cast<YouTubeHostingView *>(surface));
    const QRectF area = surface->recordingView()
                            ->mapRectToScene(surface->recordingRectInView())
                            .translated(window_->position());
    // The page shows its player before the recording starts.
    const QRect areaOnScreen = area.toAlignedRect().adjusted(1, 1, -2, -2);
    QTRY_VERIFY_WITH_TIMEOUT(VideoServiceStandIn::showsPlayer(
                                 QGuiApplication::primaryScreen()->grabWindow(0).toImage(), areaOnScreen),
                             pageTimeout);
    const QSize expectedSize =
        outputDimensions(area.size(), window_->devicePixelRatio(), PlayerRecordingQuality::normal);

    const QString path = dir_.filePath(u"web-player.mp4"_s);
    chooseFromRecordingMenu(PlayerRecordingQuality::normal, path, nullptr);
    if (QTest::currentTestFailed())
        return;
    PlayerRecordingController *recorder = content_->recorder();
    QTRY_COMPARE_WITH_TIMEOUT(recorder->state(), PlayerRecordingState::recording, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(recorder->recordingPanel()->text(), u"REC  00:02"_s, 10000);
    stopFromPanelAndWaitForSaved(path);
    if (QTest::currentTestFailed())
        return;

    const RecordedFile file = probeRecording(path);
    QCOMPARE(formatMismatches(file, expectedSize), QString());
    const QImage frame = recordedFrame(path, 1.0, file.width, file.height);
    QVERIFY(!frame.isNull());
    QCOMPARE(notGreen(frame), QString());
}

int main(int argc, char *argv[])
{
    prepareGraphics();
    prepareWebPlayer();
    QApplication app(argc, argv);
    configureApplication();
    TestRecordingRun test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recordingrun.moc"
