#include "playerhostingview.h"

#include "playerframeoutput.h"
#include "playersurfacenotifications.h"
#include "playervideoitem.h"
#include "playervideosource.h"

#include <QQuickWindow>
#include <QSGRectangleNode>

#include <algorithm>

namespace {

// Paints its whole area black, so that nothing behind a letterboxed or still empty picture shows.
QSGNode *blackBackgroundNode(QQuickItem *item, QSGNode *oldNode)
{
    auto *node = static_cast<QSGRectangleNode *>(oldNode);
    if (!node) {
        node = item->window()->createRectangleNode();
        node->setColor(Qt::black);
    }
    node->setRect(item->boundingRect());
    return node;
}

class BlackBackgroundItem : public QQuickItem {
public:
    explicit BlackBackgroundItem(QQuickItem *parent)
        : QQuickItem(parent)
    {
        setFlag(ItemHasContents);
    }

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override
    {
        return blackBackgroundNode(this, oldNode);
    }
};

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
    updatePlayerFrame();
}

PlayerHostingView::~PlayerHostingView()
{
    // Leaving smart mode stops the face-tracking timer; the frame output leaves with the view.
    m_displayMode = PortraitDisplayMode::normal;
    updateSmartTimer();
}

void PlayerHostingView::setPlayer(PlayerVideoSource *player)
{
    if (player != m_player) {
        disconnect(m_itemConnection);
        disconnect(m_sizeConnection);
        m_player = player;
        if (player) {
            m_itemConnection = connect(player, &PlayerVideoSource::currentItemIdChanged, this,
                                       &PlayerHostingView::followCurrentItem);
            m_sizeConnection = connect(player, &PlayerVideoSource::presentationSizeChanged, this,
                                       &PlayerHostingView::updatePlayerFrame);
        }
        updatePlayerFrame();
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
    // Face tracking in `smart` comes with the smart reframe; until then no timer runs in any mode.
}

void PlayerHostingView::updatePlayerFrame()
{
    const QSizeF presentationSize = m_player ? m_player->presentationSize() : QSizeF();
    const PlayerFrameGeometry geometry =
        playerFrameGeometry(m_displayMode, size(), presentationSize, m_horizontalPan);

    m_cropItem->setPosition(geometry.cropRect.topLeft());
    m_cropItem->setSize(geometry.cropRect.size());
    m_cropItem->setClip(geometry.cropClips);
    m_pictureItem->setRotation(geometry.playerRotationDegrees);
    m_pictureItem->setPosition(geometry.playerRect.topLeft());
    m_pictureItem->setSize(geometry.playerRect.size());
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
    if (newGeometry.size() != oldGeometry.size())
        updatePlayerFrame();
}

QSGNode *PlayerHostingView::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    return blackBackgroundNode(this, oldNode);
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
    postPlayerSurfaceClicked(playerWindow);
    if (!playerWindow)
        return;
    if (m_displayMode == PortraitDisplayMode::manual) {
        m_isDragging = true;
        m_dragStartX = event->scenePosition().x();
        m_dragStartPan = m_horizontalPan;
        return;
    }
    playerWindow->startSystemMove();
}

void PlayerHostingView::mouseMoveEvent(QMouseEvent *event)
{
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
}
