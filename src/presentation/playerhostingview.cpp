#include "playerhostingview.h"

#include "dlibfacedetector.h"
#include "playerframeoutput.h"
#include "playernotifications.h"
#include "playervideoitem.h"
#include "playervideosource.h"
#include "smartreframetracker.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>

namespace {

// Paints up to two rectangles black: the parts of an item that no child covers, so that nothing behind
// the picture shows and no pixel is filled twice. An empty rectangle paints nothing.
QSGNode *blackRectanglesNode(QQuickWindow *window, QSGNode *oldNode, const BlackRectangles &rectangles)
{
    QSGNode *node = oldNode;
    if (!node) {
        node = new QSGNode;
        for (int index = 0; index < 2; ++index) {
            QSGRectangleNode *rectangle = window->createRectangleNode();
            rectangle->setColor(Qt::black);
            node->appendChildNode(rectangle);
        }
    }
    static_cast<QSGRectangleNode *>(node->firstChild())->setRect(rectangles.first);
    static_cast<QSGRectangleNode *>(node->lastChild())->setRect(rectangles.second);
    return node;
}

class BlackBackgroundItem : public QQuickItem {
public:
    explicit BlackBackgroundItem(QQuickItem *parent)
        : QQuickItem(parent)
    {
        setFlag(ItemHasContents);
    }

    void setBlackRectangles(const BlackRectangles &rectangles)
    {
        if (rectangles.first == rectangles_.first && rectangles.second == rectangles_.second)
            return;
        rectangles_ = rectangles;
        update();
    }

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override
    {
        return blackRectanglesNode(window(), oldNode, rectangles_);
    }

private:
    BlackRectangles rectangles_;
};

bool isNear(QPointF point, QPointF expected)
{
    return qAbs(point.x() - expected.x()) < 0.5 && qAbs(point.y() - expected.y()) < 0.5;
}

void toggleFullScreen(QWindow *window)
{
    if (window->windowStates() & Qt::WindowFullScreen)
        window->showNormal();
    else
        window->showFullScreen();
}

} // namespace

PlayerHostingView::PlayerHostingView(QQuickItem *parent)
    : QQuickItem(parent)
    , cropItem_(new BlackBackgroundItem(this))
    , pictureItem_(new PlayerVideoItem(cropItem_))
    , cover_(new BlackBackgroundItem(this))
{
    setFlag(ItemHasContents);
    setClip(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    connect(pictureItem_, &PlayerVideoItem::isRenderContextReadyChanged, this, [this] {
        if (player_)
            player_->setRenderContextReady(pictureItem_->isRenderContextReady());
    });
    setFaceDetector(std::make_unique<DlibFaceDetector>(DlibFaceDetector::ScanCode::fastest,
                                                       DlibFaceDetector::FirstPicture::withinBudget));
    updatePlayerFrame();
    // Made inside an item that is already in a window, the view missed the scene change: QQuickItem's
    // constructor delivers it before this class exists.
    followWindow(window());
}

// The frame output, and in `smart` the tracking timer, go with the view; the render context goes with
// the picture, so the player stops counting on it.
PlayerHostingView::~PlayerHostingView()
{
    if (player_)
        player_->setRenderContextReady(false);
}

void PlayerHostingView::setPlayer(PlayerVideoSource *player)
{
    if (player != player_) {
        if (player_)
            player_->setRenderContextReady(false);
        disconnect(itemConnection_);
        disconnect(sizeConnection_);
        disconnect(destroyedConnection_);
        player_ = player;
        if (player) {
            itemConnection_ = connect(player, &PlayerVideoSource::currentItemIdChanged, this,
                                      &PlayerHostingView::followCurrentItem);
            sizeConnection_ = connect(player, &PlayerVideoSource::presentationSizeChanged, this,
                                      &PlayerHostingView::updatePlayerFrame);
            // A player going away takes its core along: let go of it (player_ reads null by then).
            destroyedConnection_ =
                connect(player, &QObject::destroyed, this, &PlayerHostingView::followCurrentItem);
        }
        followCurrentItem();
        if (player)
            player->setRenderContextReady(pictureItem_->isRenderContextReady());
        updatePlayerFrame();
        return;
    }
    followCurrentItem();
}

void PlayerHostingView::followCurrentItem()
{
    pictureItem_->setPlayer(player_ ? player_->mpvHandle() : nullptr);
    const std::uint64_t currentItemId = player_ ? player_->currentItemId() : 0;
    if (currentItemId == observedItemId_)
        return;
    // The new item gets a fresh output; without an item the output is unattached.
    observedItemId_ = currentItemId;
    frameOutput_ =
        std::make_unique<PlayerFrameOutput>(player_ ? player_->mpvHandle() : nullptr, currentItemId);
    updatePlayerFrame();
}

void PlayerHostingView::setNotifications(PlayerNotifications *notifications)
{
    notifications_ = notifications;
}

void PlayerHostingView::setDisplayMode(PortraitDisplayMode mode)
{
    if (mode == displayMode_) {
        updatePlayerFrame();
        return;
    }
    displayMode_ = mode;
    if (mode == PortraitDisplayMode::fill || mode == PortraitDisplayMode::rotate)
        horizontalPan_ = 0;
    updateSmartTimer();
    updatePlayerFrame();
}

void PlayerHostingView::updateSmartTimer()
{
    if (smartTimer_) {
        smartTimer_.reset();
        smartTracker_->discardPending();
    }
    if (displayMode_ != PortraitDisplayMode::smart)
        return;
    // The timer goes with the view, and so does its connection: a tick never reaches a view that is gone.
    smartTimer_ = std::make_unique<QTimer>();
    smartTimer_->setInterval(smartReframeTickInterval);
    connect(smartTimer_.get(), &QTimer::timeout, this, &PlayerHostingView::trackLargestFace);
    smartTimer_->start();
}

void PlayerHostingView::trackLargestFace()
{
    if (displayMode_ != PortraitDisplayMode::smart || !player_)
        return;
    smartTracker_->analyseNewestPicture(player_->engine(), observedItemId_);
}

void PlayerHostingView::followLargestFace(const QList<QRectF> &facesLargestFirst)
{
    if (displayMode_ != PortraitDisplayMode::smart)
        return;
    setHorizontalPan(smartReframeStep(horizontalPan_, smartReframeTarget(facesLargestFirst)));
}

void PlayerHostingView::setFaceDetector(std::unique_ptr<FaceDetector> detector)
{
    delete smartTracker_;
    smartTracker_ = new SmartReframeTracker(std::move(detector), this);
    connect(smartTracker_, &SmartReframeTracker::facesDetected, this, &PlayerHostingView::followLargestFace);
}

void PlayerHostingView::setHorizontalPan(double pan)
{
    horizontalPan_ = std::clamp(pan, -1.0, 1.0);
    updatePlayerFrame();
}

void PlayerHostingView::updatePlayerFrame()
{
    const QSizeF presentationSize = player_ ? player_->presentationSize() : QSizeF();
    geometry_ = playerFrameGeometry(displayMode_, size(), presentationSize, horizontalPan_);
    const PlayerFrameGeometry &geometry = geometry_;

    cropItem_->setPosition(geometry.cropRect.topLeft());
    cropItem_->setSize(geometry.cropRect.size());
    cropItem_->setClip(geometry.cropClips);
    pictureItem_->setRotation(geometry.playerRotationDegrees);
    pictureItem_->setPosition(geometry.playerRect.topLeft());
    pictureItem_->setSize(geometry.playerRect.size());
    pictureItem_->setPresentationSize(presentationSize);
    // Without a current item, or with an item that shows no picture (audio only, failed, still
    // loading), the view is black: no last frame stays behind. The picture item still draws while an
    // item is current: mpv holds the new item's first frame until a render takes it (up to 0.2 s),
    // so a hidden item would hold up every change of channel. The cover hides what it draws meanwhile.
    showsPicture_ = observedItemId_ != 0 && !presentationSize.isEmpty();
    pictureItem_->setVisible(observedItemId_ != 0);
    static_cast<BlackBackgroundItem *>(cover_)->setBlackRectangles(
        BlackRectangles{showsPicture_ ? QRectF() : QRectF(0, 0, width(), height()), QRectF()});

    // Black goes only where nothing else is drawn: beside the column, and in the column wherever the
    // picture leaves a gap (it never does at sizes above zero, as it always covers the column).
    const QRectF &crop = geometry.cropRect;
    const BlackRectangles viewRectangles{
        QRectF(0, 0, std::max(crop.left(), 0.0), height()),
        QRectF(crop.right(), 0, std::max(width() - crop.right(), 0.0), height())};
    if (viewRectangles.first != blackRectangles_.first || viewRectangles.second != blackRectangles_.second) {
        blackRectangles_ = viewRectangles;
        update();
    }
    const QRectF &picture = geometry.playerRect;
    // A quarter turn about its centre swaps the picture's extent.
    const QRectF pictureInCrop =
        geometry.playerRotationDegrees == 0
            ? picture
            : QRectF(picture.center().x() - picture.height() / 2, picture.center().y() - picture.width() / 2,
                     picture.height(), picture.width());
    const QRectF cropBounds(0, 0, crop.width(), crop.height());
    const bool isCovered =
        showsPicture_ && pictureInCrop.adjusted(-0.01, -0.01, 0.01, 0.01).contains(cropBounds);
    static_cast<BlackBackgroundItem *>(cropItem_)->setBlackRectangles(
        BlackRectangles{isCovered ? QRectF() : cropBounds, QRectF()});
}

QRectF PlayerHostingView::directDrawingArea() const
{
    const QQuickWindow *playerWindow = window();
    if (!playerWindow || !isVisible() || opacity() < 1)
        return QRectF();
    // mpv places an upright picture at the window's pixel grid: the view must be neither turned nor
    // scaled in the scene.
    const QPointF origin = mapToScene(QPointF(0, 0));
    if (!isNear(mapToScene(QPointF(width(), 0)), origin + QPointF(width(), 0)) ||
        !isNear(mapToScene(QPointF(0, height())), origin + QPointF(0, height())))
        return QRectF();
    const QRectF windowRect(0, 0, playerWindow->width(), playerWindow->height());
    QRectF area = mapRectToScene(geometry_.cropRect.intersected(boundingRect())).intersected(windowRect);
    // Whatever the scene draws before this view where the picture goes would land on the picture:
    // ancestors must draw nothing there themselves, and no sibling of the branch that paints before it
    // may reach there. Nor may an ancestor fade the picture; a clipping ancestor cuts the area.
    const QQuickItem *branch = this;
    for (const QQuickItem *ancestor = parentItem(); ancestor && !area.isEmpty();
         branch = ancestor, ancestor = ancestor->parentItem()) {
        const QRectF ancestorRect = ancestor->mapRectToScene(ancestor->boundingRect());
        if (ancestor->opacity() < 1 ||
            ((ancestor->flags() & ItemHasContents) && ancestorRect.intersects(area)))
            return QRectF();
        if (ancestor->clip())
            area = area.intersected(ancestorRect);
        bool isBefore = true;
        for (const QQuickItem *sibling : ancestor->childItems()) {
            if (sibling == branch) {
                isBefore = false;
                continue;
            }
            const bool paintsFirst = sibling->z() < branch->z() || (sibling->z() == branch->z() && isBefore);
            if (!paintsFirst || !sibling->isVisible())
                continue;
            const QRectF reach =
                sibling->clip()
                    ? sibling->boundingRect()
                    : sibling->boundingRect().united(const_cast<QQuickItem *>(sibling)->childrenRect());
            if (sibling->mapRectToScene(reach).intersects(area))
                return QRectF();
        }
    }
    return area;
}

void PlayerHostingView::updateDirectDrawing()
{
    const QRectF area = directDrawingArea();
    const bool direct = !area.isEmpty();
    if (direct) {
        // The picture where the items put it, in window pixels; mpv cuts it to the area.
        const QQuickWindow *playerWindow = window();
        const double pixelRatio = playerWindow->effectiveDevicePixelRatio();
        const QSizeF presentationSize = player_ ? player_->presentationSize() : QSizeF();
        const QRectF picture = shownPictureRect(geometry_, presentationSize);
        const QRectF pictureInScene =
            picture.isEmpty() ? QRectF() : mapRectToScene(picture.translated(geometry_.cropRect.topLeft()));
        const auto toPixels = [pixelRatio](const QRectF &rect) {
            return QRectF(rect.topLeft() * pixelRatio, rect.size() * pixelRatio);
        };
        const QSize windowPixels = (QSizeF(playerWindow->size()) * pixelRatio).toSize();
        pictureItem_->setDirectPlacement(mpvPicturePlacement(windowPixels, toPixels(area),
                                                             toPixels(pictureInScene), presentationSize,
                                                             int(geometry_.playerRotationDegrees)),
                                         playerWindow->color());
    }
    pictureItem_->setDrawsDirectly(direct);
    pictureItem_->updateShownPart();
}

QQuickItem *PlayerHostingView::recordingView() const
{
    return const_cast<PlayerHostingView *>(this);
}

QRectF PlayerHostingView::recordingRectInView() const
{
    if (displayMode_ == PortraitDisplayMode::normal)
        return boundingRect();
    return QRectF(cropItem_->position(), cropItem_->size());
}

void PlayerHostingView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    updatePlayerFrame();
}

void PlayerHostingView::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        followWindow(value.window);
}

void PlayerHostingView::followWindow(QQuickWindow *playerWindow)
{
    disconnect(frameConnection_);
    // Checked before each frame of the window (on the main thread, before the scene is synchronized),
    // so that any change of the window's items takes effect in the very frame it shows in.
    if (playerWindow) {
        frameConnection_ = connect(playerWindow, &QQuickWindow::afterAnimating, this,
                                   &PlayerHostingView::updateDirectDrawing);
    }
    updateDirectDrawing();
}

QSGNode *PlayerHostingView::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    return blackRectanglesNode(window(), oldNode, blackRectangles_);
}

void PlayerHostingView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    QQuickWindow *playerWindow = window();
    // Qt marks the second press of a double click; it toggles full screen and does nothing else.
    if (event->flags() & Qt::MouseEventCreatedDoubleClick) {
        if (playerWindow)
            toggleFullScreen(playerWindow);
        return;
    }
    if (notifications_)
        emit notifications_->playerSurfaceClicked(playerWindow);
    if (!playerWindow)
        return;
    if (displayMode_ == PortraitDisplayMode::manual) {
        isDragging_ = true;
        dragStartX_ = event->scenePosition().x();
        dragStartPan_ = horizontalPan_;
        return;
    }
    // The window manager takes the pointer once a move starts: started at the press, it would swallow
    // the second click of a double click, and a click too short for it to see the button go up would
    // leave the window following the pointer. The move starts once the pointer has gone the platform's
    // drag distance with the button held.
    isMovePending_ = true;
    pressGlobalPosition_ = event->globalPosition();
}

void PlayerHostingView::mouseMoveEvent(QMouseEvent *event)
{
    if (isMovePending_) {
        const QPointF travelled = event->globalPosition() - pressGlobalPosition_;
        if (window() && (event->buttons() & Qt::LeftButton) &&
            travelled.manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) {
            isMovePending_ = false;
            window()->startSystemMove();
        }
        return;
    }
    if (!isDragging_ || !window()) {
        event->ignore();
        return;
    }
    // Dragging by 35 % of the view's width moves the pan by 1; the picture follows the mouse.
    const double dx = event->scenePosition().x() - dragStartX_;
    const double divisor = std::max(width() * 0.35, 1.0);
    horizontalPan_ = std::clamp(dragStartPan_ + dx / divisor, -1.0, 1.0);
    updatePlayerFrame();
}

void PlayerHostingView::mouseReleaseEvent(QMouseEvent *event)
{
    isDragging_ = false;
    isMovePending_ = false;
    event->accept();
}

void PlayerHostingView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press has already toggled full screen.
    event->accept();
}

void PlayerHostingView::mouseUngrabEvent()
{
    isDragging_ = false;
    isMovePending_ = false;
}
