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
        if (rectangles.first == m_rectangles.first && rectangles.second == m_rectangles.second)
            return;
        m_rectangles = rectangles;
        update();
    }

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override
    {
        return blackRectanglesNode(window(), oldNode, m_rectangles);
    }

private:
    BlackRectangles m_rectangles;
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
    , m_cropItem(new BlackBackgroundItem(this))
    , m_pictureItem(new PlayerVideoItem(m_cropItem))
{
    setFlag(ItemHasContents);
    setClip(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    connect(m_pictureItem, &PlayerVideoItem::isRenderContextReadyChanged, this, [this] {
        if (m_player)
            m_player->setRenderContextReady(m_pictureItem->isRenderContextReady());
    });
    setFaceDetector(std::make_unique<DlibFaceDetector>());
    updatePlayerFrame();
    // Made inside an item that is already in a window, the view missed the scene change: QQuickItem's
    // constructor delivers it before this class exists.
    followWindow(window());
}

// The frame output, and in `smart` the tracking timer, go with the view; the render context goes with
// the picture, so the player stops counting on it.
PlayerHostingView::~PlayerHostingView()
{
    if (m_player)
        m_player->setRenderContextReady(false);
}

void PlayerHostingView::setPlayer(PlayerVideoSource *player)
{
    if (player != m_player) {
        if (m_player)
            m_player->setRenderContextReady(false);
        disconnect(m_itemConnection);
        disconnect(m_sizeConnection);
        disconnect(m_destroyedConnection);
        m_player = player;
        if (player) {
            m_itemConnection = connect(player, &PlayerVideoSource::currentItemIdChanged, this,
                                       &PlayerHostingView::followCurrentItem);
            m_sizeConnection = connect(player, &PlayerVideoSource::presentationSizeChanged, this,
                                       &PlayerHostingView::updatePlayerFrame);
            // A player going away takes its core along: let go of it (m_player reads null by then).
            m_destroyedConnection =
                connect(player, &QObject::destroyed, this, &PlayerHostingView::followCurrentItem);
        }
        followCurrentItem();
        if (player)
            player->setRenderContextReady(m_pictureItem->isRenderContextReady());
        updatePlayerFrame();
        return;
    }
    followCurrentItem();
}

void PlayerHostingView::followCurrentItem()
{
    m_pictureItem->setPlayer(m_player ? m_player->mpvHandle() : nullptr);
    const std::uint64_t currentItemId = m_player ? m_player->currentItemId() : 0;
    if (currentItemId == m_observedItemId)
        return;
    // The new item gets a fresh output; without an item the output is unattached.
    m_observedItemId = currentItemId;
    m_frameOutput =
        std::make_unique<PlayerFrameOutput>(m_player ? m_player->mpvHandle() : nullptr, currentItemId);
    updatePlayerFrame();
}

void PlayerHostingView::setNotifications(PlayerNotifications *notifications)
{
    notifications_ = notifications;
}

void PlayerHostingView::setDisplayMode(PortraitDisplayMode mode)
{
    if (mode == m_displayMode) {
        updatePlayerFrame();
        return;
    }
    m_displayMode = mode;
    if (mode == PortraitDisplayMode::fill || mode == PortraitDisplayMode::rotate)
        m_horizontalPan = 0;
    updateSmartTimer();
    updatePlayerFrame();
}

void PlayerHostingView::updateSmartTimer()
{
    if (m_smartTimer) {
        m_smartTimer.reset();
        m_smartTracker->discardPending();
    }
    if (m_displayMode != PortraitDisplayMode::smart)
        return;
    // The timer goes with the view, and so does its connection: a tick never reaches a view that is gone.
    m_smartTimer = std::make_unique<QTimer>();
    m_smartTimer->setInterval(smartReframeTickInterval);
    connect(m_smartTimer.get(), &QTimer::timeout, this, &PlayerHostingView::trackLargestFace);
    m_smartTimer->start();
}

void PlayerHostingView::trackLargestFace()
{
    if (m_displayMode != PortraitDisplayMode::smart || !m_player)
        return;
    m_smartTracker->analyseNewestPicture(m_player->engine(), m_observedItemId);
}

void PlayerHostingView::followLargestFace(const QList<QRectF> &facesLargestFirst)
{
    if (m_displayMode != PortraitDisplayMode::smart)
        return;
    setHorizontalPan(smartReframeStep(m_horizontalPan, smartReframeTarget(facesLargestFirst)));
}

void PlayerHostingView::setFaceDetector(std::unique_ptr<FaceDetector> detector)
{
    delete m_smartTracker;
    m_smartTracker = new SmartReframeTracker(std::move(detector), this);
    connect(m_smartTracker, &SmartReframeTracker::facesDetected, this, &PlayerHostingView::followLargestFace);
}

void PlayerHostingView::setHorizontalPan(double pan)
{
    m_horizontalPan = std::clamp(pan, -1.0, 1.0);
    updatePlayerFrame();
}

void PlayerHostingView::updatePlayerFrame()
{
    const QSizeF presentationSize = m_player ? m_player->presentationSize() : QSizeF();
    m_geometry = playerFrameGeometry(m_displayMode, size(), presentationSize, m_horizontalPan);
    const PlayerFrameGeometry &geometry = m_geometry;

    m_cropItem->setPosition(geometry.cropRect.topLeft());
    m_cropItem->setSize(geometry.cropRect.size());
    m_cropItem->setClip(geometry.cropClips);
    m_pictureItem->setRotation(geometry.playerRotationDegrees);
    m_pictureItem->setPosition(geometry.playerRect.topLeft());
    m_pictureItem->setSize(geometry.playerRect.size());
    // Without a current item, or with an item that shows no picture (audio only, failed, still
    // loading), the view is black: no last frame stays behind.
    m_showsPicture = m_observedItemId != 0 && !presentationSize.isEmpty();
    m_pictureItem->setVisible(m_showsPicture);

    // Black goes only where nothing else is drawn: beside the column, and in the column wherever the
    // picture leaves a gap (it never does at sizes above zero, as it always covers the column).
    const QRectF &crop = geometry.cropRect;
    const BlackRectangles viewRectangles{
        QRectF(0, 0, std::max(crop.left(), 0.0), height()),
        QRectF(crop.right(), 0, std::max(width() - crop.right(), 0.0), height())};
    if (viewRectangles.first != m_blackRectangles.first ||
        viewRectangles.second != m_blackRectangles.second) {
        m_blackRectangles = viewRectangles;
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
        m_showsPicture && pictureInCrop.adjusted(-0.01, -0.01, 0.01, 0.01).contains(cropBounds);
    static_cast<BlackBackgroundItem *>(m_cropItem)
        ->setBlackRectangles(BlackRectangles{isCovered ? QRectF() : cropBounds, QRectF()});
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
    QRectF area = mapRectToScene(m_geometry.cropRect.intersected(boundingRect())).intersected(windowRect);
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
        const QSizeF presentationSize = m_player ? m_player->presentationSize() : QSizeF();
        const QRectF picture = shownPictureRect(m_geometry, presentationSize);
        const QRectF pictureInScene =
            picture.isEmpty() ? QRectF() : mapRectToScene(picture.translated(m_geometry.cropRect.topLeft()));
        const auto toPixels = [pixelRatio](const QRectF &rect) {
            return QRectF(rect.topLeft() * pixelRatio, rect.size() * pixelRatio);
        };
        const QSize windowPixels = (QSizeF(playerWindow->size()) * pixelRatio).toSize();
        m_pictureItem->setDirectPlacement(mpvPicturePlacement(windowPixels, toPixels(area),
                                                              toPixels(pictureInScene), presentationSize,
                                                              int(m_geometry.playerRotationDegrees)),
                                          playerWindow->color());
    }
    m_pictureItem->setDrawsDirectly(direct);
}

QQuickItem *PlayerHostingView::recordingView() const
{
    return const_cast<PlayerHostingView *>(this);
}

QRectF PlayerHostingView::recordingRectInView() const
{
    if (m_displayMode == PortraitDisplayMode::normal)
        return boundingRect();
    return QRectF(m_cropItem->position(), m_cropItem->size());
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
    disconnect(m_frameConnection);
    // Checked before each frame of the window (on the main thread, before the scene is synchronized),
    // so that any change of the window's items takes effect in the very frame it shows in.
    if (playerWindow) {
        m_frameConnection = connect(playerWindow, &QQuickWindow::afterAnimating, this,
                                    &PlayerHostingView::updateDirectDrawing);
    }
    updateDirectDrawing();
}

QSGNode *PlayerHostingView::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    return blackRectanglesNode(window(), oldNode, m_blackRectangles);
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
    if (m_displayMode == PortraitDisplayMode::manual) {
        m_isDragging = true;
        m_dragStartX = event->scenePosition().x();
        m_dragStartPan = m_horizontalPan;
        return;
    }
    // The window manager takes the pointer once a move starts: started at the press, it would swallow
    // the second click of a double click, and a click too short for it to see the button go up would
    // leave the window following the pointer. The move starts once the pointer has gone the platform's
    // drag distance with the button held.
    m_isMovePending = true;
    m_pressGlobalPosition = event->globalPosition();
}

void PlayerHostingView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_isMovePending) {
        const QPointF travelled = event->globalPosition() - m_pressGlobalPosition;
        if (window() && (event->buttons() & Qt::LeftButton) &&
            travelled.manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) {
            m_isMovePending = false;
            window()->startSystemMove();
        }
        return;
    }
    if (!m_isDragging || !window()) {
        event->ignore();
        return;
    }
    // Dragging by 35 % of the view's width moves the pan by 1; the picture follows the mouse.
    const double dx = event->scenePosition().x() - m_dragStartX;
    const double divisor = std::max(width() * 0.35, 1.0);
    m_horizontalPan = std::clamp(m_dragStartPan + dx / divisor, -1.0, 1.0);
    updatePlayerFrame();
}

void PlayerHostingView::mouseReleaseEvent(QMouseEvent *event)
{
    m_isDragging = false;
    m_isMovePending = false;
    event->accept();
}

void PlayerHostingView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press has already toggled full screen.
    event->accept();
}

void PlayerHostingView::mouseUngrabEvent()
{
    m_isDragging = false;
    m_isMovePending = false;
}
