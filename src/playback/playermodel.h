#pragma once

#include "channelzapper.h"
#include "delayedtask.h"
#include "playbacktransport.h"
#include "playerengine.h"
#include "playlistentry.h"
#include "playlistloader.h"
#include "streamreconnector.h"
#include "youtubecontent.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

class FileChooser;
class YouTubePlayerRegistry;

// What the play command can start again after a stop: a native source or video-service content.
struct LastPlayableSource {
    struct Media {
        QUrl url;
        QString title;
        bool isLiveStream = false;
        ItemRequestHeaders requestHeaders = {};
        friend bool operator==(const Media &, const Media &) = default;
    };
    struct YouTube {
        YouTubeContent content;
        QString title;
        friend bool operator==(const YouTube &, const YouTube &) = default;
    };
    std::variant<Media, YouTube> source;
    friend bool operator==(const LastPlayableSource &, const LastPlayableSource &) = default;
};

// Services a player model uses; each left null is the product's own (main-thread timers, the open
// dialog, the process-wide network access manager, the installed web player registry, shared()).
// Each given one must outlive the model.
struct PlayerModelServices {
    TaskScheduler *scheduler = nullptr;
    FileChooser *fileChooser = nullptr;
    QNetworkAccessManager *network = nullptr;
    YouTubePlayerRegistry *webPlayer = nullptr;
    PlaylistLoaderLimits playlistLimits = {};
};

// The one object that owns playback for the run: the player, what is shown about it, the opening of
// every kind of source and the transport commands. Addresses are classified by SourceRouter,
// playlists loaded by its PlaylistLoader, and commands go to the transport of the player that shows
// the current source (the native engine, or the embedded web player for video-service content).
//
// Thread: main thread only, for every call, property and signal. Change signals fire only when a
// value really changes. Failures never escape as exceptions: they become errorMessage (opening,
// import) or toastMessage text.
//
// Ownership: the model owns its player, the player observations, its playlist loader and its
// delayed tasks; none of them outlives it or acts after it is gone. Optional texts (errorMessage,
// toastMessage) are null QStrings when absent.
class PlayerModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell makes the one player model of the run")
    Q_PROPERTY(PlayerEngine *player READ player CONSTANT)
    Q_PROPERTY(ChannelZapper *zapper READ zapper CONSTANT)
    Q_PROPERTY(StreamReconnector *reconnector READ reconnector CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // What the current list's #EXTM3U line names, and where the list came from (empty for none).
    Q_PROPERTY(QStringList playlistGuideAddresses READ playlistGuideAddresses NOTIFY playlistChanged)
    Q_PROPERTY(QString playlistTitle READ playlistTitle NOTIFY playlistChanged)
    Q_PROPERTY(QString playlistAddress READ playlistAddress NOTIFY playlistChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY isMutedChanged)
    Q_PROPERTY(double videoAspectRatio READ videoAspectRatio NOTIFY videoAspectRatioChanged)
    Q_PROPERTY(bool isLiveStream READ isLiveStream NOTIFY isLiveStreamChanged)
    Q_PROPERTY(bool isBuffering READ isBuffering NOTIFY isBufferingChanged)
    Q_PROPERTY(std::optional<YouTubeContent> youtubeContent READ youtubeContent NOTIFY youtubeContentChanged)
    // The same field for views: whether content is set and its identifiers (empty when absent).
    Q_PROPERTY(bool hasYouTubeContent READ hasYouTubeContent NOTIFY hasYouTubeContentChanged)
    Q_PROPERTY(QString youtubeVideoID READ youtubeVideoID NOTIFY youtubeVideoIDChanged)
    Q_PROPERTY(QString youtubePlaylistID READ youtubePlaylistID NOTIFY youtubePlaylistIDChanged)
    Q_PROPERTY(QString toastMessage READ toastMessage NOTIFY toastMessageChanged)
    // Body bytes of the running playlist download received so far; 0 when none runs.
    Q_PROPERTY(qint64 playlistBytesReceived READ playlistBytesReceived NOTIFY playlistBytesReceivedChanged)

public:
    static constexpr std::chrono::nanoseconds bufferingIndicatorDelay{450'000'000};
    static constexpr std::chrono::nanoseconds toastDuration{2'800'000'000};
    // Above this change of width / height the picture counts as having a new shape.
    static constexpr double aspectRatioThreshold = 0.001;

    static const QStringList &supportedExtensions();

    // The one model of the run, taking the player over.
    explicit PlayerModel(std::unique_ptr<PlayerEngine> player, PlayerModelServices services = {},
                         QObject *parent = nullptr);
    ~PlayerModel() override;

    PlayerEngine *player() const { return player_.get(); }
    // Next, previous and last channel, and channels chosen by number.
    ChannelZapper *zapper() const { return zapper_.get(); }
    // Opens a live stream again when it breaks off.
    StreamReconnector *reconnector() const { return reconnector_.get(); }
    QString title() const { return title_; }
    QString errorMessage() const { return errorMessage_; }
    bool isLoading() const { return isLoading_; }
    const ChannelCatalogue &playlist() const { return playlist_; }
    const PlaylistHeader &playlistHeader() const { return playlistHeader_; }
    QStringList playlistGuideAddresses() const { return playlistHeader_.guideAddresses; }
    QString playlistTitle() const { return playlistHeader_.title.value_or(QString()); }
    // The downloaded list's address, or the imported file's file: address.
    QString playlistAddress() const { return playlistAddress_; }
    // Whether the channel list came from a file on this computer (an import), not from the network.
    bool isPlaylistFromLocalFile() const { return playlistIsLocal_; }
    bool isPlaying() const { return isPlaying_; }
    double currentTime() const { return currentTime_; }
    double duration() const { return duration_; }
    double volume() const { return volume_; }
    bool isMuted() const { return isMuted_; }
    double videoAspectRatio() const { return videoAspectRatio_; }
    bool isLiveStream() const { return isLiveStream_; }
    bool isBuffering() const { return isBuffering_; }
    const std::optional<YouTubeContent> &youtubeContent() const { return youtubeContent_; }
    bool hasYouTubeContent() const { return youtubeContent_.has_value(); }
    QString youtubeVideoID() const;
    QString youtubePlaylistID() const;
    QString toastMessage() const { return toastMessage_; }
    qint64 playlistBytesReceived() const { return playlistLoader_.bytesReceived(); }
    const std::optional<LastPlayableSource> &lastPlayableSource() const { return lastPlayableSource_; }
    PlaylistLoader &playlistLoader() { return playlistLoader_; }

    // --- Opening sources ---

    // Starts native playback of a file or network address. Without a display name the title is the
    // address's decoded last path component. When the engine finds the item unplayable, playback
    // stops waiting (not playing, no buffering indicator, the item unloaded) and the toast reads
    // "Could not play NAME: REASON." with the engine's own reason (NAME: the title it was opened
    // with, or for a stream without a name of its own its host and last path segment); the source
    // stays remembered, so the play command tries it again. A network stream that breaks off after
    // it played live is opened again by the reconnector. `requestHeaders` go with this source's
    // requests only.
    void play(const QUrl &url, const std::optional<QString> &displayName, bool isLiveStream,
              const ItemRequestHeaders &requestHeaders = {});

    // Opens a typed address: a video-service link goes to the web player, an M3U playlist address
    // is downloaded into the channel list, anything else plays as a direct stream ("m3u8" paths as
    // live). Only http and https are accepted: any other text sets errorMessage and leaves the channel
    // list, title and playback alone. Every call, accepted or not, makes a running download stale (it
    // is abandoned and changes nothing, not even isLoading), and ends the loading state unless it
    // starts a download of its own. Completes when routing, and a download, have ended.
    QCoro::Task<> openRemote(QString addressText, std::optional<QString> displayName);
    // Starts openRemote() without waiting for it; for views.
    Q_INVOKABLE void startOpenRemote(const QString &addressText, const QString &displayName);

    // Shows `entries` as the channel list of `address` (a list kept from an earlier run, or a list
    // loaded again in the background) without touching playback or the fields of a download.
    void presentPlaylist(const QUrl &address, ParsedPlaylist playlist, const QString &title,
                         bool isLocalFile);

    // Shows `message` as the toast for its usual time.
    void showToast(const QString &message);

    // Asks for a local M3U file and loads it into the channel list; native playback is untouched.
    void importLocalM3U(const std::optional<QString> &displayName);
    // Loads a local M3U file into the channel list, as a file handed over from outside (the command
    // line, the file manager) asks; native playback is untouched.
    void importPlaylistFile(const QUrl &file, const std::optional<QString> &displayName);
    Q_INVOKABLE void clearNetworkStream();
    Q_INVOKABLE void discardLastRemoteSource();
    Q_INVOKABLE void updateStreamTitle(const QString &text);

    // --- Transport ---

    Q_INVOKABLE void openFile();
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void skip(double seconds);
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void setVolume(double volume);

signals:
    void titleChanged();
    void errorMessageChanged();
    void isLoadingChanged();
    void playlistChanged();
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void volumeChanged();
    void isMutedChanged();
    void videoAspectRatioChanged();
    void isLiveStreamChanged();
    void isBufferingChanged();
    void youtubeContentChanged();
    void hasYouTubeContentChanged();
    void youtubeVideoIDChanged();
    void youtubePlaylistIDChanged();
    void toastMessageChanged();
    void playlistBytesReceivedChanged();
    // A source started playing: a file or stream (its address), or video-service content (the
    // address it was opened from).
    void sourceStarted(const QUrl &address);

private:
    void handleTick(MediaDuration currentTime);
    void handleItemFailure(const QString &reason);
    void showPlaybackFailure(const QString &reason);
    void startWebPlayer(const YouTubeContent &content, const QString &title);
    void postBufferingRefresh();
    void refreshBufferingState();
    void showBufferingIndicatorAfterDelay();
    void hideBufferingIndicator();
    void observeBuffering();
    void endBufferingObservation();
    QCoro::Task<> loadM3U(QUrl url, std::optional<QString> displayName);
    void replayLastSourceOrShowToast();
    bool isStalled() const;

    void setTitle(const QString &value);
    void setErrorMessage(const QString &value);
    void setIsLoading(bool value);
    // The list, its header and its address change together, with one playlistChanged.
    void setPlaylist(ParsedPlaylist value, const QUrl &address);
    void clearPlaylist();
    void setIsPlaying(bool value);
    void setCurrentTime(double value);
    void setDuration(double value);
    void setVolumeValue(double value);
    void setIsMuted(bool value);
    void setVideoAspectRatio(double value);
    void setIsLiveStream(bool value);
    void setIsBuffering(bool value);
    void setYoutubeContent(const std::optional<YouTubeContent> &value);
    void setToastMessage(const QString &value);

    std::unique_ptr<PlayerEngine> player_;
    TaskScheduler *scheduler_;
    FileChooser *fileChooser_;
    PlaylistLoader playlistLoader_;
    NativeTransport nativeTransport_;
    WebPlayerTransport webTransport_;
    // The transport of the player showing the current source.
    PlaybackTransport *transport_;

    QString title_;
    QString errorMessage_;
    bool isLoading_ = false;
    ChannelCatalogue playlist_;
    PlaylistHeader playlistHeader_;
    QString playlistAddress_;
    bool playlistIsLocal_ = false;
    bool isPlaying_ = false;
    double currentTime_ = 0;
    double duration_ = 0;
    double volume_ = 1.0;
    bool isMuted_ = false;
    double videoAspectRatio_ = 0;
    bool isLiveStream_ = false;
    bool isBuffering_ = false;
    std::optional<YouTubeContent> youtubeContent_;
    QString toastMessage_;

    // Connected while the native engine shows the source.
    QMetaObject::Connection timeObserver_;
    QMetaObject::Connection playbackStateObserver_;
    QMetaObject::Connection bufferEmptyObserver_;
    QMetaObject::Connection likelyToKeepUpObserver_;
    DelayedTask bufferingIndicatorTask_;
    DelayedTask toastTask_;
    std::optional<LastPlayableSource> lastPlayableSource_;
    std::unique_ptr<StreamReconnector> reconnector_;
    std::unique_ptr<ChannelZapper> zapper_;
};
