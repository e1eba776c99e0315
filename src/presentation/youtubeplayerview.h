#pragma once

#include "playernotifications.h"
#include "youtubecontent.h"
#include "youtubeplayerpage.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

class YouTubeHostingView;

// Brings the embedded web player into the player surface's item tree. It makes the YouTubeHostingView
// once the item is complete, updates it whenever the content changes (changes of both identifiers in
// one turn are one update) or refresh() is called, and dismantles it on destruction. The hosting view
// fills this item.
//
// Make and every update enter the hosting view in YouTubePlayerRegistry and PlayerSurfaceRegistry. The
// page is built for the content when the view is made and again only when an update sees a content id
// other than the one it was last built for, so the running player keeps its place across updates.
// Dismantling stops loading and clears each registry only while it still names this view.
//
// Main thread only. Must be created by a QML engine (the web view is created in it).
class YouTubePlayerView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The content's identifiers; an empty text is no identifier.
    Q_PROPERTY(QString videoID READ videoID WRITE setVideoID NOTIFY videoIDChanged)
    Q_PROPERTY(QString playlistID READ playlistID WRITE setPlaylistID NOTIFY playlistIDChanged)
    // Where clicks on the picture are announced; the main window listens there.
    Q_PROPERTY(PlayerNotifications *notifications READ notifications WRITE setNotifications NOTIFY
                   notificationsChanged)

public:
    explicit YouTubePlayerView(QQuickItem *parent = nullptr);
    ~YouTubePlayerView() override;

    QString videoID() const { return content_.videoID.value_or(QString()); }
    void setVideoID(const QString &videoID);
    QString playlistID() const { return content_.playlistID.value_or(QString()); }
    void setPlaylistID(const QString &playlistID);
    const YouTubeContent &content() const { return content_; }
    PlayerNotifications *notifications() const { return notifications_; }
    void setNotifications(PlayerNotifications *notifications);

    // The update step, at once.
    Q_INVOKABLE void refresh();

    // The hosting view; null before the item is complete.
    YouTubeHostingView *hostingView() const { return view_; }
    // The id of the content the page was last built for.
    const std::optional<QString> &loadedContentID() const { return loadedContentID_; }

    // The page's origin and script address of every web player of the process: the build's
    // (PlayerPageSettings::configured()) unless a program that serves the page's script itself sets
    // others before its first web player is made.
    static const PlayerPageSettings &pageSettings();
    static void setPageSettings(const PlayerPageSettings &settings);

signals:
    void videoIDChanged();
    void playlistIDChanged();
    void notificationsChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    void makeView();
    void updateView();
    void dismantleView();
    void load();

    YouTubeContent content_;
    YouTubeHostingView *view_ = nullptr;
    QPointer<PlayerNotifications> notifications_;
    // The coordinator's one field.
    std::optional<QString> loadedContentID_;
};
