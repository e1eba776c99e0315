#pragma once

#include "playernotifications.h"
#include "playervideosource.h"
#include "portraitdisplaymode.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class PlayerHostingView;

// Brings the display view into the player surface's item tree. It makes the PlayerHostingView once,
// re-applies all its inputs on every update (any input change, or refresh()), and dismantles it on
// destruction. The hosting view fills this item.
//
// Every make and update while the item is visible enters the view in PlayerSurfaceRegistry as the
// recordable surface, and so does becoming visible again (the player surface hides this item while the
// web player shows video-service content); dismantling clears the registry only while it still points
// at this view.
//
// Main thread only.
class PlayerLayerView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlayerVideoSource *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool fillScreen READ fillScreen WRITE setFillScreen NOTIFY fillScreenChanged)
    Q_PROPERTY(PresentationTypes::PortraitDisplayMode portraitMode READ portraitMode WRITE setPortraitMode
                   NOTIFY portraitModeChanged)
    // Where clicks on the picture are announced; the main window listens there.
    Q_PROPERTY(PlayerNotifications *notifications READ notifications WRITE setNotifications NOTIFY
                   notificationsChanged)

public:
    explicit PlayerLayerView(QQuickItem *parent = nullptr);
    ~PlayerLayerView() override;

    PlayerVideoSource *player() const { return player_; }
    void setPlayer(PlayerVideoSource *player);
    bool fillScreen() const { return fillScreen_; }
    void setFillScreen(bool fillScreen);
    PortraitDisplayMode portraitMode() const { return portraitMode_; }
    void setPortraitMode(PortraitDisplayMode mode);
    PlayerNotifications *notifications() const { return notifications_; }
    void setNotifications(PlayerNotifications *notifications);

    // Re-applies every input to the hosting view (the update step); the player surface calls it on
    // each of its refreshes.
    Q_INVOKABLE void refresh();

    // The hosting view, null before the item is complete.
    PlayerHostingView *hostingView() const { return view_; }

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void makeView();
    void updateView();
    void dismantleView();

    QPointer<PlayerVideoSource> player_;
    bool fillScreen_ = false;
    PortraitDisplayMode portraitMode_ = PortraitDisplayMode::normal;
    PlayerHostingView *view_ = nullptr;
    QPointer<PlayerNotifications> notifications_;

signals:
    void playerChanged();
    void fillScreenChanged();
    void portraitModeChanged();
    void notificationsChanged();
};
