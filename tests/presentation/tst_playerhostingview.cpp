#include "playerframegeometry.h"
#include "playerframeoutput.h"
#include "playerhostingview.h"
#include "playerlayerview.h"
#include "playernotifications.h"
#include "playersurfaceregistry.h"
#include "playervideoitem.h"
#include "scenegraphsetup.h"
#include "testmpvplayer.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <new>

Q_IMPORT_QML_PLUGIN(Tavrin_PresentationPlugin)

using namespace Qt::StringLiterals;

// Every allocation is counted on the thread that makes it, so that a test can show that a code path
// makes none; what Qt's and the drivers' own threads allocate meanwhile stays out of the count.
namespace {
thread_local long long allocationCount = 0;
}

void *operator new(std::size_t size)
{
    ++allocationCount;
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

// A player whose picture size is known without a core, for layout checks.
class FixedPicturePlayer : public PlayerVideoSource {
public:
    explicit FixedPicturePlayer(QSizeF size)
        : size_(size)
    {
    }
    mpv_handle *mpvHandle() const override { return nullptr; }
    std::uint64_t currentItemId() const override { return 0; }
    QSizeF presentationSize() const override { return size_; }
    void setRenderContextReady(bool) override {}
    // Changes the size without telling anyone, as a size that becomes known between two updates.
    void setSizeSilently(QSizeF size) { size_ = size; }

private:
    QSizeF size_;
};

enum class Colour { black, red, blue, yellow, other };

Colour colourAt(const QImage &image, QPoint point)
{
    const QColor colour = image.pixelColor(point);
    if (colour.red() < 40 && colour.green() < 40 && colour.blue() < 40)
        return Colour::black;
    if (colour.red() > 170 && colour.green() < 80 && colour.blue() < 80)
        return Colour::red;
    if (colour.blue() > 170 && colour.red() < 80 && colour.green() < 80)
        return Colour::blue;
    if (colour.red() > 170 && colour.green() > 170 && colour.blue() < 80)
        return Colour::yellow;
    return Colour::other;
}

constexpr QSize windowSize(640, 360);
// The 9:16 column of a 640 × 360 view spans x = 218.75 … 421.25.
constexpr int columnLeftX = 228;
constexpr int columnRightX = 412;
constexpr int middleY = 180;

} // namespace

class TestPlayerHostingView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void picturePlacement_data();
    void picturePlacement();
    void pictureInsideALargerWindow();
    void viewMadeInsideTheWindowDrawsDirectly();
    void fadedPictureIsOpaque();
    void itemMovingOverAStillPictureLeavesTheRestAsItWas();
    void noPictureLeavesTheViewBlack_data();
    void noPictureLeavesTheViewBlack();
    void manualDragMovesAndSaturatesThePan();
    void panRulesAcrossModeSwitches();
    void singleClickPostsTheNotification_data();
    void singleClickPostsTheNotification();
    void doubleClickTogglesFullScreenOnly();
    void recordingRectangle();
    void frameOutputFollowsTheCurrentItem();
    void itemsTakeTheLayout_data();
    void itemsTakeTheLayout();
    void reselectingTheModeRecomputesTheLayout();
    void layoutAllocatesNothing();

private:
    void showVideo(const QString &path);
    void dragHorizontally(int fromX, int toX);
    PlayerHostingView *view() const { return layer_->hostingView(); }

    QTemporaryDir directory_;
    QString sideBySideVideo_;
    QString topBottomVideo_;
    // The registry the layer view enters itself in, and where clicks on the picture are announced.
    PlayerSurfaceRegistry registry_;
    PlayerNotifications notifications_;
    QQmlEngine engine_;
    // Destroyed in reverse order: the window (and with it the render context) before the core.
    std::unique_ptr<TestMpvPlayer> player_;
    std::unique_ptr<QQuickWindow> window_;
    PlayerLayerView *layer_ = nullptr;
};

void TestPlayerHostingView::initTestCase()
{
    registry_.install();
    QVERIFY(directory_.isValid());
    sideBySideVideo_ = directory_.filePath(u"side-by-side.mp4"_s);
    topBottomVideo_ = directory_.filePath(u"top-bottom.mp4"_s);
    QVERIFY(generateTestVideo(
        sideBySideVideo_, u"color=c=red:s=160x180[a];color=c=blue:s=160x180[b];[a][b]hstack[out0]"_s, 1, 10));
    QVERIFY(generateTestVideo(
        topBottomVideo_, u"color=c=red:s=320x90[a];color=c=blue:s=320x90[b];[a][b]vstack[out0]"_s, 1, 10));
}

void TestPlayerHostingView::init()
{
    player_ = std::make_unique<TestMpvPlayer>();
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(windowSize);
    window_->setColor(Qt::darkGreen);

    QQmlComponent component(&engine_);
    component.setData("import Tavrin.Presentation\nPlayerLayerView {}", QUrl());
    layer_ = qobject_cast<PlayerLayerView *>(component.create());
    QVERIFY2(layer_, qPrintable(component.errorString()));
    layer_->setParentItem(window_->contentItem());
    layer_->setSize(windowSize);
    layer_->setPlayer(player_.get());
    layer_->setNotifications(&notifications_);
    QVERIFY(view());

    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_VERIFY(view()->pictureItem()->isRenderContextReady());
    // The player learns it may load video now.
    QVERIFY(player_->isRenderContextReady());
}

void TestPlayerHostingView::cleanup()
{
    window_.reset();
    player_.reset();
    layer_ = nullptr;
}

void TestPlayerHostingView::showVideo(const QString &path)
{
    player_->load(path, true);
    QTRY_VERIFY(!player_->presentationSize().isEmpty());
    // The first frame is on screen once the middle of the view is no longer black.
    QTRY_VERIFY(colourAt(window_->grabWindow(), QPoint(windowSize.width() / 2 - 20, middleY)) !=
                Colour::black);
}

void TestPlayerHostingView::dragHorizontally(int fromX, int toX)
{
    QTest::mousePress(window_.get(), Qt::LeftButton, {}, QPoint(fromX, middleY));
    QTest::mouseMove(window_.get(), QPoint((fromX + toX) / 2, middleY));
    QTest::mouseMove(window_.get(), QPoint(toX, middleY));
    QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, QPoint(toX, middleY));
}

void TestPlayerHostingView::picturePlacement_data()
{
    QTest::addColumn<PortraitDisplayMode>("mode");
    QTest::addColumn<bool>("topBottomVideo");
    QTest::addColumn<int>("dragX"); // horizontal drag in manual mode before the shot, 0 for none
    QTest::addColumn<Colour>("outsideLeft");
    QTest::addColumn<Colour>("columnLeft");
    QTest::addColumn<Colour>("columnRight");
    QTest::addColumn<Colour>("outsideRight");
    // Something drawn before the view under the whole window, so that the picture goes through the scene.
    QTest::addColumn<bool>("throughScene");

    using M = PortraitDisplayMode;
    // Normal: the whole view shows the picture, left half red, right half blue.
    QTest::newRow("normal") << M::normal << false << 0 << Colour::red << Colour::red << Colour::blue
                            << Colour::blue << false;
    // Every portrait mode shows black beside the column.
    QTest::newRow("fill") << M::fill << false << 0 << Colour::black << Colour::red << Colour::blue
                          << Colour::black << false;
    QTest::newRow("manual, pan 0") << M::manual << false << 0 << Colour::black << Colour::red << Colour::blue
                                   << Colour::black << false;
    // A drag of 35 % of the width to the right gives pan +1: the column shows the picture's left edge.
    QTest::newRow("manual, pan +1") << M::manual << false << 224 << Colour::black << Colour::red
                                    << Colour::red << Colour::black << false;
    QTest::newRow("manual, pan -1") << M::manual << false << -224 << Colour::black << Colour::blue
                                    << Colour::blue << Colour::black << false;
    // A clockwise quarter turn puts the picture's top (red) on the right.
    QTest::newRow("rotate") << M::rotate << true << 0 << Colour::black << Colour::blue << Colour::red
                            << Colour::black << false;
    QTest::newRow("rotate, through the scene")
        << M::rotate << true << 0 << Colour::black << Colour::blue << Colour::red << Colour::black << true;
    QTest::newRow("manual, pan -1, through the scene")
        << M::manual << false << -224 << Colour::black << Colour::blue << Colour::blue << Colour::black
        << true;
    QTest::newRow("normal, top-bottom")
        << M::normal << true << 0 << Colour::red << Colour::red << Colour::red << Colour::red << false;
}

void TestPlayerHostingView::picturePlacement()
{
    QFETCH(PortraitDisplayMode, mode);
    QFETCH(bool, topBottomVideo);
    QFETCH(int, dragX);
    QFETCH(Colour, outsideLeft);
    QFETCH(Colour, columnLeft);
    QFETCH(Colour, columnRight);
    QFETCH(Colour, outsideRight);
    QFETCH(bool, throughScene);

    QQmlComponent backdropComponent(&engine_);
    backdropComponent.setData("import QtQuick\nRectangle { color: \"yellow\"; z: -1 }", QUrl());
    std::unique_ptr<QQuickItem> backdrop;
    if (throughScene) {
        backdrop.reset(qobject_cast<QQuickItem *>(backdropComponent.create()));
        backdrop->setParentItem(window_->contentItem());
        backdrop->setSize(windowSize);
        QTRY_VERIFY(!view()->pictureItem()->drawsDirectly());
    }
    layer_->setPortraitMode(mode);
    showVideo(topBottomVideo ? topBottomVideo_ : sideBySideVideo_);
    if (dragX != 0) {
        const int startX = dragX > 0 ? 100 : 540;
        dragHorizontally(startX, startX + dragX);
        QCOMPARE(view()->horizontalPan(), dragX > 0 ? 1.0 : -1.0);
    }

    // The normal-mode top/bottom row samples the top half.
    const int y = topBottomVideo && mode == PortraitDisplayMode::normal ? 60 : middleY;
    QImage shot;
    const auto matches = [&] {
        shot = window_->grabWindow();
        return colourAt(shot, QPoint(100, y)) == outsideLeft &&
               colourAt(shot, QPoint(columnLeftX, y)) == columnLeft &&
               colourAt(shot, QPoint(columnRightX, y)) == columnRight &&
               colourAt(shot, QPoint(540, y)) == outsideRight;
    };
    const bool matched = QTest::qWaitFor(matches, 3000);
    // TAVRIN_KEEP_SCREENSHOTS names a folder that receives the shot of each row, to look at.
    if (qEnvironmentVariableIsSet("TAVRIN_KEEP_SCREENSHOTS"))
        shot.save(qEnvironmentVariable("TAVRIN_KEEP_SCREENSHOTS") + u"/"_s +
                  QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + u".png"_s);
    QVERIFY(matched);
}

void TestPlayerHostingView::pictureInsideALargerWindow()
{
    // A view that leaves part of the window to other items (a sidebar, a control bar) still lets mpv
    // draw straight into the window, in every mode: the rest of the window keeps its own colour.
    layer_->setX(40);
    layer_->setWidth(560);
    showVideo(sideBySideVideo_);
    QImage shot;
    const auto shows = [&](Colour left, Colour leftHalf, Colour rightHalf, Colour right) {
        shot = window_->grabWindow();
        return colourAt(shot, QPoint(20, middleY)) == left &&
               colourAt(shot, QPoint(100, middleY)) == leftHalf &&
               colourAt(shot, QPoint(540, middleY)) == rightHalf &&
               colourAt(shot, QPoint(620, middleY)) == right;
    };
    QTRY_VERIFY(view()->pictureItem()->drawsDirectly());
    QTRY_VERIFY(shows(Colour::other, Colour::red, Colour::blue, Colour::other));
    layer_->setPortraitMode(PortraitDisplayMode::fill);
    // mpv takes the new placement of the picture within a frame or two of the new layout.
    QTRY_VERIFY(shows(Colour::other, Colour::black, Colour::black, Colour::other) &&
                colourAt(shot, QPoint(columnLeftX, middleY)) == Colour::red &&
                colourAt(shot, QPoint(columnRightX, middleY)) == Colour::blue);
    QVERIFY(view()->pictureItem()->drawsDirectly());

    // Anything the window draws before the view where the picture goes would cover a picture drawn
    // under the scene: the picture then goes through a texture and looks the same.
    QQmlComponent backdropComponent(&engine_);
    backdropComponent.setData("import QtQuick\nRectangle { color: \"yellow\"; z: -1 }", QUrl());
    std::unique_ptr<QQuickItem> backdrop(qobject_cast<QQuickItem *>(backdropComponent.create()));
    QVERIFY(backdrop);
    backdrop->setParentItem(window_->contentItem());
    backdrop->setSize(windowSize);
    QTRY_VERIFY(!view()->pictureItem()->drawsDirectly());
    QTRY_VERIFY(colourAt(window_->grabWindow(), QPoint(20, middleY)) == Colour::yellow);
    QTRY_VERIFY(shows(Colour::yellow, Colour::black, Colour::black, Colour::yellow));
    QCOMPARE(colourAt(shot, QPoint(columnLeftX, middleY)), Colour::red);
    // Beside the view only, it leaves the picture to mpv.
    backdrop->setWidth(40);
    QTRY_VERIFY(view()->pictureItem()->drawsDirectly());
    QTRY_VERIFY(shows(Colour::yellow, Colour::black, Colour::black, Colour::other));
    QCOMPARE(colourAt(shot, QPoint(columnLeftX, middleY)), Colour::red);
}

void TestPlayerHostingView::fadedPictureIsOpaque()
{
    // A fading view goes through a texture that is blended over the window's dark green: a picture
    // with any transparency of its own would come out mixed with the green.
    layer_->setOpacity(0.98);
    showVideo(sideBySideVideo_);
    QVERIFY(!view()->pictureItem()->isDrawingDirectly());
    const QImage shot = window_->grabWindow();
    QCOMPARE(colourAt(shot, QPoint(100, middleY)), Colour::red);
    QCOMPARE(colourAt(shot, QPoint(540, middleY)), Colour::blue);
    QVERIFY(shot.pixelColor(100, middleY).green() < 40);
}

void TestPlayerHostingView::itemMovingOverAStillPictureLeavesTheRestAsItWas()
{
    // Where the window repaints only what changed, an item moving over a picture that has no new frame
    // repaints the picture only where the item was: the picture must come back there, and must not be
    // written over another item above it that did not change. What the window system shows is read,
    // not a fresh rendering of the whole window.
    showVideo(sideBySideVideo_);
    QQmlComponent component(&engine_);
    component.setData("import QtQuick\nRectangle { color: \"yellow\"; width: 40; height: 40 }", QUrl());
    std::unique_ptr<QQuickItem> still(qobject_cast<QQuickItem *>(component.create()));
    std::unique_ptr<QQuickItem> moving(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY(still && moving);
    still->setParentItem(window_->contentItem());
    still->setPosition(QPointF(80, middleY - 60));
    moving->setParentItem(window_->contentItem());
    moving->setPosition(QPointF(500, middleY - 20));
    QImage shot;
    const auto shows = [&](Colour atStill, Colour atMovingStart, Colour atMovingEnd) {
        shot = window_->screen()->grabWindow(window_->winId()).toImage();
        return colourAt(shot, QPoint(100, middleY - 40)) == atStill &&
               colourAt(shot, QPoint(520, middleY)) == atMovingStart &&
               colourAt(shot, QPoint(460, middleY)) == atMovingEnd &&
               colourAt(shot, QPoint(100, middleY)) == Colour::red &&
               colourAt(shot, QPoint(600, middleY)) == Colour::blue;
    };
    QTRY_VERIFY(shows(Colour::yellow, Colour::yellow, Colour::blue));
    moving->setX(440);
    QTRY_VERIFY(shows(Colour::yellow, Colour::blue, Colour::yellow));
}

void TestPlayerHostingView::viewMadeInsideTheWindowDrawsDirectly()
{
    // As QML makes it: the view's parent is in the window before the view exists.
    layer_->setVisible(false);
    PlayerHostingView made(window_->contentItem());
    made.setSize(windowSize);
    QTRY_VERIFY(made.pictureItem()->drawsDirectly());
}

void TestPlayerHostingView::noPictureLeavesTheViewBlack_data()
{
    QTest::addColumn<PortraitDisplayMode>("mode");
    QTest::addColumn<bool>("stops"); // stop, or else load a file that fails
    QTest::newRow("stopped, normal") << PortraitDisplayMode::normal << true;
    QTest::newRow("stopped, manual") << PortraitDisplayMode::manual << true;
    QTest::newRow("failed item, normal") << PortraitDisplayMode::normal << false;
}

void TestPlayerHostingView::noPictureLeavesTheViewBlack()
{
    // The last frame never stays behind: without a current item, or with one that shows nothing, the
    // whole view is black (and not the window's colour either).
    QFETCH(PortraitDisplayMode, mode);
    QFETCH(bool, stops);
    layer_->setPortraitMode(mode);
    showVideo(sideBySideVideo_);
    if (stops)
        player_->stop();
    else
        player_->load(directory_.filePath(u"missing.mp4"_s), true);
    const auto isBlack = [this] {
        const QImage shot = window_->grabWindow();
        for (const int x : {20, columnLeftX, columnRightX, 620}) {
            if (colourAt(shot, QPoint(x, middleY)) != Colour::black)
                return false;
        }
        return true;
    };
    QTRY_VERIFY(isBlack());
}

void TestPlayerHostingView::manualDragMovesAndSaturatesThePan()
{
    layer_->setPortraitMode(PortraitDisplayMode::manual);
    showVideo(sideBySideVideo_);
    const double startX = view()->pictureItem()->x();

    // 112 points are 17.5 % of the width: half a pan step. The picture follows the mouse to the right.
    QTest::mousePress(window_.get(), Qt::LeftButton, {}, QPoint(200, middleY));
    QTest::mouseMove(window_.get(), QPoint(312, middleY));
    QVERIFY(qAbs(view()->horizontalPan() - 0.5) < 1e-9);
    QVERIFY(view()->pictureItem()->x() > startX);
    // Far beyond one pan step the pan stays at exactly +1.
    QTest::mouseMove(window_.get(), QPoint(639, middleY));
    QCOMPARE(view()->horizontalPan(), 1.0);
    QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, QPoint(639, middleY));

    // A new drag starts from the pan reached; moving after the release changes nothing.
    QTest::mouseMove(window_.get(), QPoint(10, middleY));
    QCOMPARE(view()->horizontalPan(), 1.0);
    dragHorizontally(630, 0);
    QCOMPARE(view()->horizontalPan(), -1.0);
}

void TestPlayerHostingView::panRulesAcrossModeSwitches()
{
    layer_->setPortraitMode(PortraitDisplayMode::manual);
    dragHorizontally(100, 212);
    const double pan = view()->horizontalPan();
    QVERIFY(qAbs(pan - 0.5) < 1e-9);

    // Reselecting the mode in force keeps the pan; smart and normal keep it too.
    layer_->setPortraitMode(PortraitDisplayMode::manual);
    layer_->refresh();
    QCOMPARE(view()->horizontalPan(), pan);
    layer_->setPortraitMode(PortraitDisplayMode::smart);
    QCOMPARE(view()->horizontalPan(), pan);
    layer_->setPortraitMode(PortraitDisplayMode::normal);
    QCOMPARE(view()->horizontalPan(), pan);
    layer_->setPortraitMode(PortraitDisplayMode::manual);
    QCOMPARE(view()->horizontalPan(), pan);

    // Fill and rotate start from the centre, so the next manual session does too.
    for (PortraitDisplayMode reset : {PortraitDisplayMode::fill, PortraitDisplayMode::rotate}) {
        dragHorizontally(100, 212);
        QVERIFY(view()->horizontalPan() != 0);
        layer_->setPortraitMode(reset);
        QCOMPARE(view()->horizontalPan(), 0.0);
        layer_->setPortraitMode(PortraitDisplayMode::manual);
        QCOMPARE(view()->horizontalPan(), 0.0);
    }
}

void TestPlayerHostingView::singleClickPostsTheNotification_data()
{
    QTest::addColumn<PortraitDisplayMode>("mode");
    for (PortraitDisplayMode mode : allPortraitDisplayModes)
        QTest::newRow(qPrintable(rawValue(mode))) << mode;
}

void TestPlayerHostingView::singleClickPostsTheNotification()
{
    QFETCH(PortraitDisplayMode, mode);
    layer_->setPortraitMode(mode);
    QSignalSpy clicks(&notifications_, &PlayerNotifications::playerSurfaceClicked);
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(320, middleY));
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.front().front().value<QWindow *>(), window_.get());
    QCOMPARE(view()->horizontalPan(), 0.0);
    QVERIFY(!(window_->windowStates() & Qt::WindowFullScreen));
}

void TestPlayerHostingView::doubleClickTogglesFullScreenOnly()
{
    QSignalSpy clicks(&notifications_, &PlayerNotifications::playerSurfaceClicked);
    QTest::mouseDClick(window_.get(), Qt::LeftButton, {}, QPoint(320, middleY));
    // Only the first press of the pair counts as a click.
    QCOMPARE(clicks.size(), 1);
    QVERIFY(window_->windowStates() & Qt::WindowFullScreen);

    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseDClick(window_.get(), Qt::LeftButton, {}, QPoint(320, middleY));
    QCOMPARE(clicks.size(), 2);
    QVERIFY(!(window_->windowStates() & Qt::WindowFullScreen));
}

void TestPlayerHostingView::recordingRectangle()
{
    QCOMPARE(view()->recordingView(), view());
    QCOMPARE(view()->recordingRectInView(), QRectF(0, 0, 640, 360));
    layer_->setPortraitMode(PortraitDisplayMode::fill);
    QCOMPARE(view()->recordingRectInView(), QRectF(218.75, 0, 202.5, 360));
    layer_->setPortraitMode(PortraitDisplayMode::normal);
    QCOMPARE(view()->recordingRectInView(), QRectF(0, 0, 640, 360));
}

void TestPlayerHostingView::frameOutputFollowsTheCurrentItem()
{
    QVERIFY(!view()->frameOutput());
    showVideo(sideBySideVideo_);
    PlayerFrameOutput *first = view()->frameOutput();
    QVERIFY(first && first->isAttached());
    QCOMPARE(first->itemId(), player_->currentItemId());
    // An update with the same item keeps the output.
    layer_->refresh();
    QCOMPARE(view()->frameOutput(), first);

    QVERIFY(first->hasNewFrame(0));
    const QImage frame = first->copyFrame(0);
    QCOMPARE(frame.size(), QSize(320, 180));
    QCOMPARE(colourAt(frame, QPoint(40, 90)), Colour::red);
    QCOMPARE(colourAt(frame, QPoint(280, 90)), Colour::blue);
    QVERIFY(!first->hasNewFrame(0));
    QVERIFY(first->hasNewFrame(0.1));

    const std::uint64_t firstItem = player_->currentItemId();
    showVideo(topBottomVideo_);
    QVERIFY(view()->frameOutput()->isAttached());
    QVERIFY(view()->frameOutput()->itemId() != firstItem);

    player_->stop();
    QVERIFY(view()->frameOutput());
    QVERIFY(!view()->frameOutput()->isAttached());
    QVERIFY(view()->frameOutput()->copyFrame(0).isNull());
}

void TestPlayerHostingView::itemsTakeTheLayout_data()
{
    QTest::addColumn<PortraitDisplayMode>("mode");
    for (PortraitDisplayMode mode : allPortraitDisplayModes)
        QTest::newRow(qPrintable(rawValue(mode))) << mode;
}

void TestPlayerHostingView::itemsTakeTheLayout()
{
    QFETCH(PortraitDisplayMode, mode);
    FixedPicturePlayer player(QSizeF(1920, 1080));
    PlayerHostingView hosting;
    hosting.setPlayer(&player);
    hosting.setSize(QSizeF(1600, 900));
    hosting.setDisplayMode(mode);

    const PlayerFrameGeometry expected = playerFrameGeometry(mode, QSizeF(1600, 900), QSizeF(1920, 1080), 0);
    QVERIFY(hosting.clip());
    QCOMPARE(hosting.cropItem()->parentItem(), &hosting);
    QCOMPARE(hosting.pictureItem()->parentItem(), hosting.cropItem());
    QCOMPARE(QRectF(hosting.cropItem()->position(), hosting.cropItem()->size()), expected.cropRect);
    QCOMPARE(hosting.cropItem()->clip(), mode != PortraitDisplayMode::normal);
    QCOMPARE(QRectF(hosting.pictureItem()->position(), hosting.pictureItem()->size()), expected.playerRect);
    QCOMPARE(hosting.pictureItem()->rotation(), mode == PortraitDisplayMode::rotate ? 90.0 : 0.0);
    if (mode == PortraitDisplayMode::rotate) {
        // Turned about its centre, the picture item stands exactly in the column.
        const QRectF turned =
            hosting.pictureItem()->mapRectToItem(hosting.cropItem(), hosting.pictureItem()->boundingRect());
        QCOMPARE(turned, QRectF(QPointF(0, 0), hosting.cropItem()->size()));
    }
}

void TestPlayerHostingView::reselectingTheModeRecomputesTheLayout()
{
    FixedPicturePlayer player{QSizeF()};
    PlayerHostingView hosting;
    hosting.setPlayer(&player);
    hosting.setSize(QSizeF(1600, 900));
    hosting.setDisplayMode(PortraitDisplayMode::manual);
    QCOMPARE(hosting.pictureItem()->size(), QSizeF(572.0625, 1017));

    player.setSizeSilently(QSizeF(1920, 1080));
    hosting.setDisplayMode(PortraitDisplayMode::manual);
    QCOMPARE(QRectF(hosting.pictureItem()->position(), hosting.pictureItem()->size()),
             QRectF(-650.875, -58.5, 1808, 1017));
}

void TestPlayerHostingView::layoutAllocatesNothing()
{
    // Outside a window, so that the scene graph's own bookkeeping stays out of the count.
    FixedPicturePlayer player(QSizeF(1920, 1080));
    PlayerHostingView view;
    view.setPlayer(&player);
    view.setSize(QSizeF(1600, 900));
    const QSizeF sizes[] = {{1600, 900}, {1280, 720}, {300, 900}, {1600, 1}, {0, 0}};
    for (PortraitDisplayMode mode : allPortraitDisplayModes) {
        view.setDisplayMode(mode);
        const long long before = allocationCount;
        for (const QSizeF &size : sizes) {
            view.setSize(size);
            view.updatePlayerFrame();
            view.setDisplayMode(mode);
        }
        QCOMPARE(allocationCount - before, 0);
    }
}

int main(int argc, char *argv[])
{
    useChosenSceneGraph();
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TestPlayerHostingView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playerhostingview.moc"
