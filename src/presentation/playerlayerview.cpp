/*
 * Passes the inputs set on this item to one child PlayerHostingView. Until componentComplete() has
 * made that child, the setters only store the value and signal the change; makeView() then applies
 * everything stored. Later changes reach the child at once, through updateView() or, for the
 * notifications and the size, directly.
 */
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
    // A destroyed player reads as null here, so setting null after that counts as no change.
    if (player == player_)
        return;
    player_ = player;
    emit playerChanged();
    refresh();
}

void PlayerLayerView::setFillScreen(bool fillScreen)
{
    if (fillScreen == fillScreen_)
        return;
    fillScreen_ = fillScreen;
    emit fillScreenChanged();
    refresh();
}

void PlayerLayerView::setPortraitMode(PortraitDisplayMode mode)
{
    if (mode == portraitMode_)
        return;
    portraitMode_ = mode;
    emit portraitModeChanged();
    refresh();
}

void PlayerLayerView::refresh()
{
    if (view_)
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
    // Sizes that arrive before the view exists are skipped here; makeView() catches up with
    // size().
    if (view_)
        view_->setSize(newGeometry.size());
}

void PlayerLayerView::setNotifications(PlayerNotifications *notifications)
{
    if (notifications_ == notifications)
        return;
    notifications_ = notifications;
    if (view_)
        view_->setNotifications(notifications);
    emit notificationsChanged();
}

void PlayerLayerView::makeView()
{
    if (view_)
        return;
    view_ = new PlayerHostingView(this);
    updateView();
    view_->setSize(size());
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
        PlayerSurfaceRegistry::shared().setSurface(view_);
    view_->setPlayer(player_);
    view_->setNotifications(notifications_);
    view_->setDisplayMode(portraitMode_);
    // setFillScreen() only stores the flag, so the layout is run explicitly, and only when the
    // flag changes.
    if (fillScreen_ != view_->fillScreen()) {
        view_->setFillScreen(fillScreen_);
        view_->updatePlayerFrame();
    }
}

void PlayerLayerView::dismantleView()
{
    // There is no view when the item is destroyed before completion.
    if (view_)
        PlayerSurfaceRegistry::shared().clearSurfaceIfShowing(view_);
}
