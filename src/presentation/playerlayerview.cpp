#include "playerlayerview.h"

#include "playerhostingview.h"
#include "playersurfaceregistry.h"
#include "playervideosource.h"

PlayerLayerView::PlayerLayerView(QQuickItem *parent)
    : QQuickItem(parent)
{
}

PlayerLayerView::~PlayerLayerView()
{
    dismantleView();
}

void PlayerLayerView::setPlayer(PlayerVideoSource *player)
{
    if (player == m_player)
        return;
    m_player = player;
    emit playerChanged();
    refresh();
}

void PlayerLayerView::setFillScreen(bool fillScreen)
{
    if (fillScreen == m_fillScreen)
        return;
    m_fillScreen = fillScreen;
    emit fillScreenChanged();
    refresh();
}

void PlayerLayerView::setPortraitMode(PortraitDisplayMode mode)
{
    if (mode == m_portraitMode)
        return;
    m_portraitMode = mode;
    emit portraitModeChanged();
    refresh();
}

void PlayerLayerView::refresh()
{
    if (m_view)
        updateView();
}

void PlayerLayerView::componentComplete()
{
    QQuickItem::componentComplete();
    makeView();
}

void PlayerLayerView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_view)
        m_view->setSize(newGeometry.size());
}

void PlayerLayerView::setNotifications(PlayerNotifications *notifications)
{
    if (notifications_ == notifications)
        return;
    notifications_ = notifications;
    if (m_view)
        m_view->setNotifications(notifications);
    emit notificationsChanged();
}

void PlayerLayerView::makeView()
{
    if (m_view)
        return;
    m_view = new PlayerHostingView(this);
    updateView();
    m_view->setSize(size());
}

void PlayerLayerView::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // Shown again (the web player went away): the native view is the recordable surface from now on.
    if (change == ItemVisibleHasChanged && value.boolValue)
        refresh();
}

void PlayerLayerView::updateView()
{
    // A hidden view (while the web player is shown) leaves the surface to the web player.
    if (isVisible())
        PlayerSurfaceRegistry::shared().setSurface(m_view);
    m_view->setPlayer(m_player);
    m_view->setNotifications(notifications_);
    m_view->setDisplayMode(m_portraitMode);
    if (m_fillScreen != m_view->fillScreen()) {
        m_view->setFillScreen(m_fillScreen);
        m_view->updatePlayerFrame();
    }
}

void PlayerLayerView::dismantleView()
{
    if (m_view)
        PlayerSurfaceRegistry::shared().clearSurfaceIfShowing(m_view);
}
