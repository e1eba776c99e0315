#pragma once

#include "playersurfaceregistry.h"
#include "youtubeplayerregistry.h"

#include <QPointer>
#include <QQuickItem>
#include <QUrl>

class QQmlEngine;

// The web view of the embedded web player: a QtWebEngine view (YouTubeWebView.qml) filling this item,
// black until the page draws. It is the recordable surface while it is shown (its whole bounds) and the
// target of the page scripts the player model sends through YouTubePlayerRegistry.
//
// Every press on the page posts playerSurfaceClicked and then goes on to the page unchanged, so the
// service's own controls still get every click. There is no double-click or drag handling here.
//
// Media may start without a user gesture, nothing the page does is kept after the run (one shared
// in-memory profile), and loading a page does not take the keyboard focus from the window.
//
// Main thread only; prepareWebPlayer() must have run before the application object.
class PlayerNotifications;

class YouTubeHostingView : public QQuickItem, public PlayerRecordingSurface, public PageScriptTarget {
    Q_OBJECT
    Q_INTERFACES(PageScriptTarget)

public:
    // The web view is created in `engine` (which must outlive this item).
    YouTubeHostingView(QQmlEngine *engine, QQuickItem *parent);
    ~YouTubeHostingView() override;

    // Replaces the page with `html`, whose relative addresses and origin come from `baseURL`.
    void loadPage(const QString &html, const QUrl &baseURL);
    void stopLoading();

    // The QtWebEngine view itself; null when it could not be created.
    QQuickItem *webItem() const { return webItem_; }

    // Where a click on the picture is announced (none: nowhere). It must outlive the view or be
    // destroyed first.
    void setNotifications(PlayerNotifications *notifications);

    void runPageScript(const QString &script) override;

    QQuickItem *recordingView() const override;
    QRectF recordingRectInView() const override;

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;

private:
    QPointer<QQuickItem> webItem_;
    QPointer<PlayerNotifications> notifications_;
};
