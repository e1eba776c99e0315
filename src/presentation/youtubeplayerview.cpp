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
    dismantleView();
}

void YouTubePlayerView::setVideoID(const QString &videoID)
{
    if (videoID == this->videoID())
        return;
    m_content.videoID = identifier(videoID);
    emit videoIDChanged();
    polish();
}

void YouTubePlayerView::setPlaylistID(const QString &playlistID)
{
    if (playlistID == this->playlistID())
        return;
    m_content.playlistID = identifier(playlistID);
    emit playlistIDChanged();
    polish();
}

void YouTubePlayerView::refresh()
{
    if (m_view)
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
    if (m_view)
        m_view->setSize(newGeometry.size());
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
    if (m_view)
        m_view->setNotifications(notifications);
    emit notificationsChanged();
}

void YouTubePlayerView::makeView()
{
    QQmlEngine *engine = qmlEngine(this);
    if (m_view || !engine)
        return;
    m_view = new YouTubeHostingView(engine, this);
    m_view->setSize(size());
    m_view->setNotifications(notifications_);
    YouTubePlayerRegistry::shared().setWebView(m_view);
    PlayerSurfaceRegistry::shared().setSurface(m_view);
    load();
}

void YouTubePlayerView::updateView()
{
    YouTubePlayerRegistry::shared().setWebView(m_view);
    PlayerSurfaceRegistry::shared().setSurface(m_view);
    if (m_loadedContentID != m_content.id())
        load();
}

void YouTubePlayerView::dismantleView()
{
    if (!m_view)
        return;
    m_view->stopLoading();
    YouTubePlayerRegistry::shared().clearWebView(m_view);
    PlayerSurfaceRegistry::shared().clearSurfaceIfShowing(m_view);
    delete m_view;
    m_view = nullptr;
}

void YouTubePlayerView::load()
{
    // Recorded before loading, whatever comes of it: a page that fails is not retried by updates.
    m_loadedContentID = m_content.id();
    const PlayerPageSettings &settings = pageSettings();
    m_view->loadPage(youtubePlayerPage(m_content, settings), settings.baseURL());
}
