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
        : control_(std::move(control))
    {
    }

    QList<QRectF> detectFaces(const QImage &) override
    {
        std::unique_lock lock(control_->mutex);
        ++control_->detectionCount;
        control_->opened.wait(lock, [this] { return control_->isOpen; });
        return control_->faces;
    }

private:
    std::shared_ptr<Control> control_;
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

    std::shared_ptr<FakeFaceDetector::Control> detector_;
    std::unique_ptr<FakeEnginePlayer> player_;
    std::unique_ptr<PlayerHostingView> view_;
    double time_ = 0;
};

void TestSmartReframe::init()
{
    detector_ = std::make_shared<FakeFaceDetector::Control>();
    player_ = std::make_unique<FakeEnginePlayer>();
    player_->fakeEngine.load(QUrl(QStringLiteral("file:///clip.mp4")));
    QImage picture(16, 9, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    player_->fakeEngine.setCurrentPicture(picture);
    view_ = std::make_unique<PlayerHostingView>();
    view_->setFaceDetector(std::make_unique<FakeFaceDetector>(detector_));
    view_->setSize(QSizeF(1600, 900));
    view_->setPlayer(player_.get());
    view_->setDisplayMode(PortraitDisplayMode::smart);
    time_ = 0;
}

void TestSmartReframe::cleanup()
{
    detector_->setOpen(true);
    view_.reset();
    player_.reset();
}

void TestSmartReframe::tickOnNewPicture()
{
    time_ += 1.0 / 30;
    player_->fakeEngine.setCurrentTime(time_);
    const int detections = detector_->detections();
    view_->trackLargestFace();
    QTRY_COMPARE(detector_->detections(), detections + 1);
    QTRY_VERIFY(!view_->smartReframeTracker()->isBusy());
}

void TestSmartReframe::startSlowDetection()
{
    detector_->setFaces({faceAt(0.25)});
    detector_->setOpen(false);
    player_->fakeEngine.setCurrentTime(1);
    view_->trackLargestFace();
    QTRY_COMPARE(detector_->detections(), 1);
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

    view_->setHorizontalPan(startPan);
    detector_->setFaces(faces);
    const double pictureX = view_->pictureItem()->x();
    for (double pan : pans) {
        tickOnNewPicture();
        QVERIFY(qAbs(view_->horizontalPan() - pan) < 1e-9);
    }
    // The picture moved with the pan (or stayed with it).
    QCOMPARE(view_->pictureItem()->x() != pictureX, pans.last() != startPan);
}

void TestSmartReframe::pausedPictureKeepsThePan()
{
    detector_->setFaces({faceAt(0.25)});
    tickOnNewPicture();
    QCOMPARE(view_->horizontalPan(), 0.175);
    const int copies = player_->fakeEngine.frameCopyCount;

    // Paused: the time stands still, so nothing is copied or detected and the pan stays.
    for (int tick = 0; tick < 3; ++tick)
        view_->trackLargestFace();
    QCoreApplication::processEvents();
    QVERIFY(!view_->smartReframeTracker()->isBusy());
    QCOMPARE(player_->fakeEngine.frameCopyCount, copies);
    QCOMPARE(detector_->detections(), 1);
    QCOMPARE(view_->horizontalPan(), 0.175);

    // Playing again moves it on.
    tickOnNewPicture();
    QCOMPARE(view_->horizontalPan(), 0.28875);

    // A new item counts as a new picture even at the same time.
    player_->itemId = 2;
    emit player_->currentItemIdChanged();
    view_->trackLargestFace();
    QTRY_COMPARE(detector_->detections(), 3);
}

void TestSmartReframe::tickWhileDetectingIsSkipped()
{
    startSlowDetection();
    if (QTest::currentTestFailed())
        return;

    // Newer pictures while the detection runs: skipped, not queued.
    for (double time : {2.0, 3.0}) {
        player_->fakeEngine.setCurrentTime(time);
        view_->trackLargestFace();
    }
    QCOMPARE(player_->fakeEngine.frameCopyCount, 1);

    detector_->setOpen(true);
    QTRY_VERIFY(!view_->smartReframeTracker()->isBusy());
    QCOMPARE(view_->horizontalPan(), 0.175);
    QTest::qWait(50);
    QCOMPARE(detector_->detections(), 1);
    QCOMPARE(view_->horizontalPan(), 0.175);

    // The next tick after the answer goes ahead.
    tickOnNewPicture();
    QCOMPARE(view_->horizontalPan(), 0.28875);
}

void TestSmartReframe::leavingSmartDropsTheDetectionUnderWay()
{
    startSlowDetection();
    if (QTest::currentTestFailed())
        return;

    // Off to `manual` and back while the old picture is still being analysed: its answer is dropped,
    // and no second detection starts beside it.
    view_->setDisplayMode(PortraitDisplayMode::manual);
    view_->setDisplayMode(PortraitDisplayMode::smart);
    player_->fakeEngine.setCurrentTime(2);
    view_->trackLargestFace();
    detector_->setOpen(true);
    QTRY_VERIFY(!view_->smartReframeTracker()->isBusy());
    QCOMPARE(detector_->detections(), 1);
    QCOMPARE(view_->horizontalPan(), 0.0);

    tickOnNewPicture();
    QCOMPARE(view_->horizontalPan(), 0.175);
}

void TestSmartReframe::timerExistsExactlyInSmart()
{
    const QTimer *timer = view_->smartTimer();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->intervalAsDuration(), std::chrono::milliseconds(450));

    // Selecting `smart` again keeps the running timer.
    view_->setDisplayMode(PortraitDisplayMode::smart);
    QCOMPARE(view_->smartTimer(), timer);

    detector_->setFaces({faceAt(0.25)});
    tickOnNewPicture();
    // `manual` stops it and starts from the tracked pan.
    view_->setDisplayMode(PortraitDisplayMode::manual);
    QVERIFY(!view_->smartTimer());
    QCOMPARE(view_->horizontalPan(), 0.175);
    // A tick that still comes (a caller outside the timer) does nothing outside `smart`.
    player_->fakeEngine.setCurrentTime(5);
    view_->trackLargestFace();
    QVERIFY(!view_->smartReframeTracker()->isBusy());

    for (PortraitDisplayMode mode : allPortraitDisplayModes) {
        view_->setDisplayMode(mode);
        QCOMPARE(view_->smartTimer() != nullptr, mode == PortraitDisplayMode::smart);
    }
}

void TestSmartReframe::timerTicksOnItsOwn()
{
    detector_->setFaces({faceAt(0.25)});
    player_->fakeEngine.setCurrentTime(1);
    QTRY_COMPARE_WITH_TIMEOUT(view_->horizontalPan(), 0.175, 5000);
}

void TestSmartReframe::noPictureNoMove()
{
    detector_->setFaces({faceAt(0.25)});
    // The engine has no picture (audio only, still loading): nothing is detected.
    player_->fakeEngine.setCurrentPicture(QImage());
    player_->fakeEngine.setCurrentTime(1);
    view_->trackLargestFace();
    QTRY_VERIFY(!view_->smartReframeTracker()->isBusy());
    QCOMPARE(detector_->detections(), 0);

    // No player at all.
    view_->setPlayer(nullptr);
    view_->trackLargestFace();
    QVERIFY(!view_->smartReframeTracker()->isBusy());
    QCOMPARE(view_->horizontalPan(), 0.0);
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
