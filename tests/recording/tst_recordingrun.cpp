#include "capturegeometry.h"
#include "inprocessplayer.h"
#include "playercontrolbarmodel.h"
#include "playerrecordingcontroller.h"
#include "playersurfaceregistry.h"
#include "recordedfile.h"
#include "recordingindicatorpanel.h"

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

// Another program's window, all green.
class GreenWindow final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(QPoint(0, 0), size()), Qt::green);
    }
};

} // namespace

// Whole recordings in the running player: a generated video (red on the left, blue on the right,
// with a 440 Hz tone) plays with its sound on the test's PulseAudio null sink; each recording is
// started through the control bar's quality menu, saved through the real save dialog, stopped with
// the indicator's "Stop Recording" button and read back with ffprobe and ffmpeg.
class TestRecordingRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void recordsThePlayerArea_data();
    void recordsThePlayerArea();

private:
    QTemporaryDir dir_;
    std::unique_ptr<InProcessPlayer> player_;
    QQuickWindow *window_ = nullptr;
    ContentViewModel *content_ = nullptr;
    PlayerControlBarModel *bar_ = nullptr;
};

void TestRecordingRun::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        QSKIP("Needs the PulseAudio server of scripts/run-tests (label audio).");
    const QString video = dir_.filePath(u"split-tone.mp4"_s);
    QVERIFY(makeVideoWithTone(
        video, u"color=c=0xdc1e1e:s=640x360:r=30,drawbox=x=320:y=0:w=320:h=360:color=0x1e1edc:t=fill"_s, 60));

    player_ = std::make_unique<InProcessPlayer>();
    QVERIFY2(player_->open(QUrl::fromLocalFile(video)), qPrintable(player_->error));
    window_ = player_->window;
    content_ = player_->content;
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    auto *docked = window_->findChild<QQuickItem *>(u"dockedControlBar"_s);
    QVERIFY(docked);
    bar_ = docked->findChild<PlayerControlBarModel *>();
    QVERIFY(bar_);
    QTRY_VERIFY_WITH_TIMEOUT(player_->model->isPlaying() && player_->model->currentTime() > 1, 30000);
    QTRY_VERIFY(QGuiApplication::focusWindow() == window_);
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
    answerNextSaveDialog(this, path, &proposed);
    if (quality == PlayerRecordingQuality::hd)
        bar_->chooseHDRecording();
    else
        bar_->chooseNormalRecording();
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

    QTest::mouseClick(panel->stopButton(), Qt::LeftButton);
    QVERIFY(!recorder->recordingPanel());
    QVERIFY(recorder->isRecording());
    QTRY_COMPARE_WITH_TIMEOUT(recorder->state(), PlayerRecordingState::idle, 20000);
    QVERIFY2(recorder->errorMessage().isNull(), qPrintable(recorder->errorMessage()));
    QCOMPARE(recorder->lastSavedURL(), QUrl::fromLocalFile(path));
    QVERIFY(content_->isRecordingSavedPresented());
    content_->dismissRecordingSaved();

    const RecordedFile file = probeRecording(path);
    QCOMPARE(formatMismatches(file, expectedSize), QString());
    QVERIFY2(file.durationSeconds > 2.7 && file.durationSeconds < 4.5,
             qPrintable(QString::number(file.durationSeconds)));

    // The player's picture, and nothing around it: red on the left, blue on the right, to the edges.
    const QImage frame = recordedFrame(path, 1.5, file.width, file.height);
    QVERIFY(!frame.isNull());
    const auto isRed = [](QColor c) {
        return c.red() > 170 && c.blue() < 90;
    };
    const auto isBlue = [](QColor c) {
        return c.blue() > 170 && c.red() < 90;
    };
    const int middle = file.height / 2;
    QVERIFY(isRed(frame.pixelColor(file.width / 4, middle)));
    QVERIFY(isBlue(frame.pixelColor(file.width * 3 / 4, middle)));
    QVERIFY(isRed(frame.pixelColor(4, middle)));
    QVERIFY(isBlue(frame.pixelColor(file.width - 5, middle)));
    QVERIFY(isRed(frame.pixelColor(file.width / 4, 4)));
    QVERIFY(isRed(frame.pixelColor(file.width / 4, file.height - 5)));

    // The player's own sound, through the system's output.
    QVERIFY(toneShare(recordedSound(path, file.durationSeconds - 1), 440) > 0.5);
}

int main(int argc, char *argv[])
{
    prepareGraphics();
    QApplication app(argc, argv);
    configureApplication();
    TestRecordingRun test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recordingrun.moc"
