/*
 * Turns identifiers set from QML into a loaded player page. Setters store the content and request
 * a polish, which runs the update step; completion of the item makes the hosting view and loads
 * the first page. An update registers the view again but reloads only if the content id differs
 * from the recorded one. Page settings are one static object shared by the process and read at
 * each load.
 */
#include "youtubeplayerview.h"

#include "playersurfaceregistry.h"
#include "youtubehostingview.h"
#include "youtubeplayerregistry.h"

#include <QQmlEngine>

namespace {

std::optional<QString> identifier(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// Made on first use and returned by reference, so setPageSettings() replaces the value that later
// loads read; pages already loaded stay as they are.
PlayerPageSettings &processPageSettings()
{
    static PlayerPageSettings settings = PlayerPageSettings::configured();
    return settings;
}

} // namespace

YouTubePlayerView::YouTubePlayerView(QQuickItem *parent)
    : QQuickItem(parent)
{
}

YouTubePlayerView::~YouTubePlayerView()
{
    // Must run here, while the hosting view is still alive; the base destructors would otherwise
    // delete it as a child with the registries still naming it.
    dismantleView();
}

void YouTubePlayerView::setVideoID(const QString &videoID)
{
    if (videoID == this->videoID())
        return;
    content_.videoID = identifier(videoID);
    emit videoIDChanged();
    // Polishing is deferred and coalesced: setting the video and then the playlist in one turn
    // leads to one updatePolish(), which sees both new values.
    polish();
}

void YouTubePlayerView::setPlaylistID(const QString &playlistID)
{
    if (playlistID == this->playlistID())
        return;
    content_.playlistID = identifier(playlistID);
    emit playlistIDChanged();
    polish();
}

void YouTubePlayerView::refresh()
{
    // Before completion there is nothing to update; makeView() loads whatever the content is by
    // then.
    if (view_)
        updateView();
}

const PlayerPageSettings &YouTubePlayerView::pageSettings()
{
    return processPageSettings();
}

void YouTubePlayerView::setPageSettings(const PlayerPageSettings &settings)
{
    processPageSettings() = settings;
}

void YouTubePlayerView::componentComplete()
{
    QQuickItem::componentComplete();
    makeView();
}

void YouTubePlayerView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (view_)
        view_->setSize(newGeometry.size());
}

void YouTubePlayerView::updatePolish()
{
    refresh();
}

void YouTubePlayerView::setNotifications(PlayerNotifications *notifications)
{
    if (notifications_ == notifications)
        return;
    notifications_ = notifications;
    if (view_)
        view_->setNotifications(notifications);
    emit notificationsChanged();
}

void YouTubePlayerView::makeView()
{
    QQmlEngine *engine = qmlEngine(this);
    // Repeated calls keep the existing view, and without a QML engine none can be made.
    if (view_ || !engine)
        return;
    view_ = new YouTubeHostingView(engine, this);
    view_->setSize(size());
    view_->setNotifications(notifications_);
    // Registered before the page is loaded, so the registries already name this view when loading
    // begins.
    YouTubePlayerRegistry::shared().setWebView(view_);
    PlayerSurfaceRegistry::shared().setSurface(view_);
    load();
}

void YouTubePlayerView::updateView()
{
    YouTubePlayerRegistry::shared().setWebView(view_);
    PlayerSurfaceRegistry::shared().setSurface(view_);
    // An identifier changed and set back before the polish leaves the id equal, so the page keeps
    // playing.
    if (loadedContentID_ != content_.id())
        load();
}

void YouTubePlayerView::dismantleView()
{
    if (!view_)
        return;
    // Order matters: stopping needs a live view, and the registries are cleared by its pointer
    // before that pointer is deleted.
    view_->stopLoading();
    YouTubePlayerRegistry::shared().clearWebView(view_);
    PlayerSurfaceRegistry::shared().clearSurfaceIfShowing(view_);
    delete view_;
    view_ = nullptr;
}

void YouTubePlayerView::load()
{
    // Recorded before loading, whatever comes of it: a page that fails is not retried by updates.
    loadedContentID_ = content_.id();
    const PlayerPageSettings &settings = pageSettings();
    view_->loadPage(youtubePlayerPage(content_, settings), settings.baseURL());
}
