#include "fakeplayerengine.h"
#include "playerhostingview.h"
#include "playervideoitem.h"
#include "playervideosource.h"
#include "smartreframetracker.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Answers every picture with the faces the test set. While closed, a detection waits until the test
// opens it, as a slow detection would.
class FakeFaceDetector final : public FaceDetector {
public:
    struct Control {
        std::mutex mutex;
        std::condition_variable opened;
        QList<QRectF> faces;
        bool isOpen = true;
        int detectionCount = 0;

        void setFaces(const QList<QRectF> &newFaces)
        {
            const std::lock_guard lock(mutex);
            faces = newFaces;
        }
        void setOpen(bool open)
        {
            {
                const std::lock_guard lock(mutex);
                isOpen = open;
            }
            opened.notify_all();
        }
        int detections()
        {
            const std::lock_guard lock(mutex);
            return detectionCount;
        }
    };

    explicit FakeFaceDetector(std::shared_ptr<Control> control)
        : m_control(std::move(control))
    {
    }

    QList<QRectF> detectFaces(const QImage &) override
    {
        std::unique_lock lock(m_control->mutex);
        ++m_control->detectionCount;
        m_control->opened.wait(lock, [this] { return m_control->isOpen; });
        return m_control->faces;
    }

private:
    std::shared_ptr<Control> m_control;
};

// The display view's player, backed by the fake engine: one item showing a 1920 × 1080 picture.
class FakeEnginePlayer final : public PlayerVideoSource {
public:
    mpv_handle *mpvHandle() const override { return nullptr; }
    std::uint64_t currentItemId() const override { return itemId; }
    QSizeF presentationSize() const override { return QSizeF(1920, 1080); }
    void setRenderContextReady(bool) override {}
    PlayerEngine *engine() const override { return const_cast<FakePlayerEngine *>(&fakeEngine); }

    FakePlayerEngine fakeEngine;
    std::uint64_t itemId = 1;
};

// A face box of the given size whose horizontal centre is at `centre`.
QRectF faceAt(double centre, double size = 0.1)
{
    return QRectF(centre - size / 2, 0.3, size, size);
}

} // namespace

class TestSmartReframe : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void panFollowsTheLargestFace_data();
    void panFollowsTheLargestFace();
    void pausedPictureKeepsThePan();
    void tickWhileDetectingIsSkipped();
    void leavingSmartDropsTheDetectionUnderWay();
    void timerExistsExactlyInSmart();
    void timerTicksOnItsOwn();
    void noPictureNoMove();

private:
    // One tick on a new picture; waits for its faces to be applied.
    void tickOnNewPicture();
    // One tick whose detection (of a face at a quarter) holds until the detector is opened.
    void startSlowDetection();

    std::shared_ptr<FakeFaceDetector::Control> m_detector;
    std::unique_ptr<FakeEnginePlayer> m_player;
    std::unique_ptr<PlayerHostingView> m_view;
    double m_time = 0;
};

void TestSmartReframe::init()
{
    m_detector = std::make_shared<FakeFaceDetector::Control>();
    m_player = std::make_unique<FakeEnginePlayer>();
    m_player->fakeEngine.load(QUrl(QStringLiteral("file:///clip.mp4")));
    QImage picture(16, 9, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    m_player->fakeEngine.setCurrentPicture(picture);
    m_view = std::make_unique<PlayerHostingView>();
    m_view->setFaceDetector(std::make_unique<FakeFaceDetector>(m_detector));
    m_view->setSize(QSizeF(1600, 900));
    m_view->setPlayer(m_player.get());
    m_view->setDisplayMode(PortraitDisplayMode::smart);
    m_time = 0;
}

void TestSmartReframe::cleanup()
{
    m_detector->setOpen(true);
    m_view.reset();
    m_player.reset();
}

void TestSmartReframe::tickOnNewPicture()
{
    m_time += 1.0 / 30;
    m_player->fakeEngine.setCurrentTime(m_time);
    const int detections = m_detector->detections();
    m_view->trackLargestFace();
    QTRY_COMPARE(m_detector->detections(), detections + 1);
    QTRY_VERIFY(!m_view->smartReframeTracker()->isBusy());
}

void TestSmartReframe::startSlowDetection()
{
    m_detector->setFaces({faceAt(0.25)});
    m_detector->setOpen(false);
    m_player->fakeEngine.setCurrentTime(1);
    m_view->trackLargestFace();
    QTRY_COMPARE(m_detector->detections(), 1);
}

void TestSmartReframe::panFollowsTheLargestFace_data()
{
    QTest::addColumn<QList<QRectF>>("faces"); // in the detector's order
    QTest::addColumn<double>("startPan");
    QTest::addColumn<QList<double>>("pans"); // after each tick

    QTest::newRow("face at a quarter") << QList{faceAt(0.25)} << 0.0 << QList{0.175, 0.28875};
    QTest::newRow("face at the left edge") << QList{faceAt(0.0)} << 0.0 << QList{0.35};
    QTest::newRow("face at a tenth") << QList{faceAt(0.1)} << 0.0 << QList{0.28};
    QTest::newRow("face in the middle") << QList{faceAt(0.5)} << 0.5 << QList{0.325};
    QTest::newRow("face at the right edge") << QList{faceAt(1.0)} << 0.0 << QList{-0.35};
    QTest::newRow("face beyond the left edge clamps") << QList{faceAt(-0.1)} << 0.0 << QList{0.35};
    QTest::newRow("larger face followed")
        << QList{faceAt(0.8, 0.2), faceAt(0.25, 0.3)} << 0.0 << QList{0.175};
    QTest::newRow("equal faces keep the detector's order")
        << QList{faceAt(0.25, 0.2), faceAt(0.75, 0.2)} << 0.0 << QList{0.175};
    QTest::newRow("faces gone") << QList<QRectF>() << 0.8 << QList{0.52, 0.338};
}

void TestSmartReframe::panFollowsTheLargestFace()
{
    QFETCH(QList<QRectF>, faces);
    QFETCH(double, startPan);
    QFETCH(QList<double>, pans);

    m_view->setHorizontalPan(startPan);
    m_detector->setFaces(faces);
    const double pictureX = m_view->pictureItem()->x();
    for (double pan : pans) {
        tickOnNewPicture();
        QVERIFY(qAbs(m_view->horizontalPan() - pan) < 1e-9);
    }
    // The picture moved with the pan (or stayed with it).
    QCOMPARE(m_view->pictureItem()->x() != pictureX, pans.last() != startPan);
}

void TestSmartReframe::pausedPictureKeepsThePan()
{
    m_detector->setFaces({faceAt(0.25)});
    tickOnNewPicture();
    QCOMPARE(m_view->horizontalPan(), 0.175);
    const int copies = m_player->fakeEngine.frameCopyCount;

    // Paused: the time stands still, so nothing is copied or detected and the pan stays.
    for (int tick = 0; tick < 3; ++tick)
        m_view->trackLargestFace();
    QCoreApplication::processEvents();
    QVERIFY(!m_view->smartReframeTracker()->isBusy());
    QCOMPARE(m_player->fakeEngine.frameCopyCount, copies);
    QCOMPARE(m_detector->detections(), 1);
    QCOMPARE(m_view->horizontalPan(), 0.175);

    // Playing again moves it on.
    tickOnNewPicture();
    QCOMPARE(m_view->horizontalPan(), 0.28875);

    // A new item counts as a new picture even at the same time.
    m_player->itemId = 2;
    emit m_player->currentItemIdChanged();
    m_view->trackLargestFace();
    QTRY_COMPARE(m_detector->detections(), 3);
}

void TestSmartReframe::tickWhileDetectingIsSkipped()
{
    startSlowDetection();
    if (QTest::currentTestFailed())
        return;

    // Newer pictures while the detection runs: skipped, not queued.
    for (double time : {2.0, 3.0}) {
        m_player->fakeEngine.setCurrentTime(time);
        m_view->trackLargestFace();
    }
    QCOMPARE(m_player->fakeEngine.frameCopyCount, 1);

    m_detector->setOpen(true);
    QTRY_VERIFY(!m_view->smartReframeTracker()->isBusy());
    QCOMPARE(m_view->horizontalPan(), 0.175);
    QTest::qWait(50);
    QCOMPARE(m_detector->detections(), 1);
    QCOMPARE(m_view->horizontalPan(), 0.175);

    // The next tick after the answer goes ahead.
    tickOnNewPicture();
    QCOMPARE(m_view->horizontalPan(), 0.28875);
}

void TestSmartReframe::leavingSmartDropsTheDetectionUnderWay()
{
    startSlowDetection();
    if (QTest::currentTestFailed())
        return;

    // Off to `manual` and back while the old picture is still being analysed: its answer is dropped,
    // and no second detection starts beside it.
    m_view->setDisplayMode(PortraitDisplayMode::manual);
    m_view->setDisplayMode(PortraitDisplayMode::smart);
    m_player->fakeEngine.setCurrentTime(2);
    m_view->trackLargestFace();
    m_detector->setOpen(true);
    QTRY_VERIFY(!m_view->smartReframeTracker()->isBusy());
    QCOMPARE(m_detector->detections(), 1);
    QCOMPARE(m_view->horizontalPan(), 0.0);

    tickOnNewPicture();
    QCOMPARE(m_view->horizontalPan(), 0.175);
}

void TestSmartReframe::timerExistsExactlyInSmart()
{
    const QTimer *timer = m_view->smartTimer();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->intervalAsDuration(), std::chrono::milliseconds(450));

    // Selecting `smart` again keeps the running timer.
    m_view->setDisplayMode(PortraitDisplayMode::smart);
    QCOMPARE(m_view->smartTimer(), timer);

    m_detector->setFaces({faceAt(0.25)});
    tickOnNewPicture();
    // `manual` stops it and starts from the tracked pan.
    m_view->setDisplayMode(PortraitDisplayMode::manual);
    QVERIFY(!m_view->smartTimer());
    QCOMPARE(m_view->horizontalPan(), 0.175);
    // A tick that still comes (a caller outside the timer) does nothing outside `smart`.
    m_player->fakeEngine.setCurrentTime(5);
    m_view->trackLargestFace();
    QVERIFY(!m_view->smartReframeTracker()->isBusy());

    for (PortraitDisplayMode mode : allPortraitDisplayModes) {
        m_view->setDisplayMode(mode);
        QCOMPARE(m_view->smartTimer() != nullptr, mode == PortraitDisplayMode::smart);
    }
}

void TestSmartReframe::timerTicksOnItsOwn()
{
    m_detector->setFaces({faceAt(0.25)});
    m_player->fakeEngine.setCurrentTime(1);
    QTRY_COMPARE_WITH_TIMEOUT(m_view->horizontalPan(), 0.175, 5000);
}

void TestSmartReframe::noPictureNoMove()
{
    m_detector->setFaces({faceAt(0.25)});
    // The engine has no picture (audio only, still loading): nothing is detected.
    m_player->fakeEngine.setCurrentPicture(QImage());
    m_player->fakeEngine.setCurrentTime(1);
    m_view->trackLargestFace();
    QTRY_VERIFY(!m_view->smartReframeTracker()->isBusy());
    QCOMPARE(m_detector->detections(), 0);

    // No player at all.
    m_view->setPlayer(nullptr);
    m_view->trackLargestFace();
    QVERIFY(!m_view->smartReframeTracker()->isBusy());
    QCOMPARE(m_view->horizontalPan(), 0.0);
}

int main(int argc, char *argv[])
{
    // The view is never shown: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestSmartReframe test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_smartreframe.moc"
