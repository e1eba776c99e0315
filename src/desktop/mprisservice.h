#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

class MprisPlayerAdaptor;
class MprisRootAdaptor;
class PlayerModel;

// The player as the desktop's media controls see it (media keys, the media widget of the panel,
// playerctl): MPRIS 2, the org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player interfaces at
// /org/mpris/MediaPlayer2 under the bus name org.mpris.MediaPlayer2.tavrin.
//
// Everything it reports comes from the one PlayerModel, and every command goes to the model's
// transport (togglePlayback, stop, skip, setVolume), so the bus, the window and the web player never
// disagree. Each change of an exported property is announced with PropertiesChanged on the next
// turn of the event loop (several changes in one turn become one signal); the position is never
// announced that way but with Seeked, whenever it jumps.
//
// Thread: main thread only. The model is not owned and must outlive the service. Without a bus, or
// when the name is held by another process, nothing is registered and nothing is reported: the
// player runs as it would without a desktop.
class MprisService final : public QObject {
    Q_OBJECT

public:
    static const QString serviceName;
    static const QString objectPath;
    // The track identity while nothing is loaded.
    static const QString noTrackPath;
    // A position that moves this much more (or less) than the time that passed is a jump.
    static constexpr double positionJumpSeconds = 1.0;

    MprisService(PlayerModel *model, QDBusConnection connection, QObject *parent = nullptr);
    // Gives the name up and removes the object from the bus.
    ~MprisService() override;

    bool isRegistered() const { return registered_; }
    QDBusConnection connection() const { return connection_; }

    // --- What the adaptors export ---
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qint64 positionMicroseconds() const;
    double volume() const;
    void setVolume(double volume);
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    // True while a channel list is loaded: Next and Previous change channels.
    bool canGoNext() const;
    bool canGoPrevious() const;

    void next();
    void previous();
    void playPause();
    void play();
    void pause();
    void stop();
    void seek(qint64 offsetMicroseconds);
    void setPosition(const QDBusObjectPath &trackId, qint64 positionMicroseconds);
    // False (and nothing happens) for an address the player does not open.
    bool openUri(const QString &uri);
    void raise();
    void quit();

signals:
    // The media controls ask the window to open a file or address (with the window's own rule for
    // things opened from outside), to come to the front, or the application to quit.
    void openRequested(const QUrl &url);
    void raiseRequested();
    void quitRequested();

private:
    // The Player properties that change while the player runs (Position aside).
    QVariantMap announcedProperties() const;
    void scheduleAnnouncement();
    void announce();
    void followPlayback();
    void followPosition();
    QString currentSourceKey() const;

    PlayerModel *model_;
    QDBusConnection connection_;
    MprisRootAdaptor *root_ = nullptr;
    MprisPlayerAdaptor *player_ = nullptr;
    bool registered_ = false;

    QTimer announcement_;
    // The Player properties as last announced (or as first read by the bus).
    QVariantMap announced_;

    // Identity of the current track: a new number for each new source.
    QString sourceKey_;
    quint64 trackNumber_ = 0;

    // Where the position was and what playback did since, to tell a jump from playing on.
    double lastPositionSeconds_ = 0;
    bool wasPlaying_ = false;
    QElapsedTimer sinceLastPosition_;
    // A seek asked over the bus: its landing is reported whatever its distance.
    bool seekRequested_ = false;
};
