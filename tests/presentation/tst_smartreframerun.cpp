#include "enginevideosource.h"
#include "mpvplayerengine.h"
#include "playerhostingview.h"
#include "playervideoitem.h"
#include "scenegraphsetup.h"
#include "testmpvplayer.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize windowSize(640, 360);
// The photograph (360 × 360) sits on a green 960 × 540 canvas, at its left edge for the first
// `switchSeconds`, then at its right edge. Its face is about a fifth of the picture's height.
constexpr double switchSeconds = 12;

// The share of the portrait column's pixels that are not the canvas's green.
double photographShareOfColumn(const QImage &shot, const QRectF &column)
{
    int photo = 0;
    int all = 0;
    for (int y = int(column.top()) + 20; y < int(column.bottom()) - 20; y += 4) {
        for (int x = int(column.left()) + 4; x < int(column.right()) - 4; x += 4) {
            const QColor colour = shot.pixelColor(x, y);
            const bool isCanvas = colour.green() > 150 && colour.red() < 60 && colour.blue() < 60;
            photo += isCanvas ? 0 : 1;
            ++all;
        }
    }
    return all ? double(photo) / all : 0;
}

} // namespace

// The real player in Smart Reframe: the column follows the face of a real photograph that moves from
// one side of the picture to the other.
class TestSmartReframeRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void columnFollowsTheFace();

private:
    QTemporaryDir directory_;
    QString video_;
};

void TestSmartReframeRun::initTestCase()
{
    QVERIFY2(QFileInfo::exists(QString::fromUtf8(facePhotographPath)),
             "the photograph is missing: run scripts/install-deps");
    QVERIFY(directory_.isValid());
    video_ = directory_.filePath(u"moving-face.mp4"_s);
    QString errorText;
    QVERIFY2(
        generateMovingFaceVideo(video_, QSize(960, 540), 360, switchSeconds, 2 * switchSeconds, &errorText),
        qPrintable(errorText));
}

void TestSmartReframeRun::columnFollowsTheFace()
{
    QString errorText;
    std::unique_ptr<MpvPlayerEngine> engine =
        MpvPlayerEngine::create({MpvPlayerEngine::VideoOutput::renderApi, MpvPlayerEngine::AudioOutput::none,
                                 MpvPlayerEngine::HardwareDecoding::none, QString()},
                                &errorText);
    QVERIFY2(engine, qPrintable(errorText));
    MpvEngineVideoSource source(engine.get());
    {
        QQuickWindow window;
        window.resize(windowSize);
        PlayerHostingView view(window.contentItem());
        view.setSize(windowSize);
        view.setPlayer(&source);
        view.setDisplayMode(PortraitDisplayMode::smart);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(view.pictureItem()->isRenderContextReady());

        engine->load(QUrl::fromLocalFile(video_));
        engine->play();
        const QRectF column = view.recordingRectInView();
        QCOMPARE(column.width(), 202.5);

        // The column shows only the canvas while centred. The face is on the left: the column moves to
        // the picture's left part, where most of what it shows is the photograph.
        QTRY_VERIFY_WITH_TIMEOUT(
            view.horizontalPan() > 0.3 && photographShareOfColumn(window.grabWindow(), column) > 0.4, 11000);
        QVERIFY(engine->currentTime().count() < switchSeconds);

        // Then on the right, and the column follows it there.
        QTRY_VERIFY_WITH_TIMEOUT(
            view.horizontalPan() < -0.3 && photographShareOfColumn(window.grabWindow(), column) > 0.4, 20000);
        QVERIFY(engine->currentTime().count() >= switchSeconds);
    }
}

int main(int argc, char *argv[])
{
    useChosenSceneGraph();
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TestSmartReframeRun test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_smartreframerun.moc"
