#include "playermodel.h"

#include "eventmonitors.h"
#include "filechooser.h"
#include "numbertext.h"
#include "playlistparser.h"
#include "randomidentifier.h"
#include "sharednetwork.h"
#include "youtubeplayerregistry.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cmath>

namespace {

const QString noMediaTitle = QStringLiteral("No Media Selected");
const QString defaultStreamTitle = QStringLiteral("TavrinMediaPlayerPro");
const QString defaultPlaylistTitle = QStringLiteral("IPTV Playlist");
const QString invalidAddressMessage = QStringLiteral("Enter a valid HTTP or HTTPS address.");
const QString openPlaylistPrefix = QStringLiteral("Could not open playlist: ");
const QString importPlaylistPrefix = QStringLiteral("Could not import playlist: ");
const QString nothingToReplayMessage =
    QStringLiteral("No media or URL is available. Open a file or enter a stream URL.");

// The last path component (trailing slashes ignored), still percent-encoded.
QString encodedLastPathComponent(const QUrl &url)
{
    QString path = url.path(QUrl::FullyEncoded);
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Extension of the last path component in lower case; empty when it has none.
QString pathExtension(const QUrl &url)
{
    const QString name = QUrl::fromPercentEncoding(encodedLastPathComponent(url).toUtf8());
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) {
        return {};
    }
    return name.mid(dot + 1).toLower();
}

QString titleFromAddress(const QUrl &url)
{
    const QByteArray decoded = QByteArray::fromPercentEncoding(encodedLastPathComponent(url).toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString title = utf8.decode(decoded);
    if (utf8.hasError() || title.isEmpty()) {
        return url.toString(QUrl::FullyEncoded);
    }
    return title;
}

std::optional<QString> trimmed(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    return text->trimmed();
}

QString nonBlankOr(const std::optional<QString> &trimmedText, const QString &fallback)
{
    return trimmedText && !trimmedText->isEmpty() ? *trimmedText : fallback;
}

using PlaylistOutcome = std::variant<QList<PlaylistEntry>, PlaylistError>;

// Runs on a worker thread. A playlist from the network may name only network streams: its entries
// for local files or other protocols are dropped, so a download can never make the player open
// them.
PlaylistOutcome parseDownloadedPlaylist(const QByteArray &bytes, const QUrl &playlistURL)
{
    PlaylistOutcome outcome = PlaylistParser::parseData(bytes, playlistURL);
    if (auto *entries = std::get_if<QList<PlaylistEntry>>(&outcome)) {
        entries->removeIf(
            [](const PlaylistEntry &entry) { return !PlayerModel::isNetworkStreamAddress(entry.url); });
        if (entries->isEmpty()) {
            return PlaylistError::empty;
        }
    }
    return outcome;
}

QString downloadFailureText(QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        return QStringLiteral("The server returned HTTP status %1.").arg(status.toInt());
    }
    if (reply.error() == QNetworkReply::OperationCanceledError) {
        // Nothing but the transfer timeout cancels a current download.
        return QStringLiteral("The request timed out.");
    }
    if (reply.error() != QNetworkReply::NoError) {
        return reply.errorString();
    }
    return {};
}

} // namespace

const QStringList &PlayerModel::supportedExtensions()
{
    static const QStringList extensions{
        QStringLiteral("mp4"),  QStringLiteral("mov"),  QStringLiteral("mkv"),  QStringLiteral("avi"),
        QStringLiteral("webm"), QStringLiteral("m4v"),  QStringLiteral("mpeg"), QStringLiteral("mpg"),
        QStringLiteral("ts"),   QStringLiteral("m2ts"), QStringLiteral("3gp"),  QStringLiteral("3g2"),
        QStringLiteral("mp3"),  QStringLiteral("m4a"),  QStringLiteral("aac"),  QStringLiteral("wav"),
        QStringLiteral("aiff"), QStringLiteral("caf"),
    };
    return extensions;
}

PlayerModel::PlayerModel(std::unique_ptr<PlayerEngine> player, PlayerModelServices services, QObject *parent)
    : QObject(parent)
    , player_(std::move(player))
    , scheduler_(services.scheduler ? services.scheduler : &TaskScheduler::mainThread())
    , fileChooser_(services.fileChooser ? services.fileChooser : &FileChooser::dialog())
    , network_(services.network ? services.network : &sharedNetworkAccessManager())
    , playlistTimeout_(services.playlistTimeout)
    , title_(noMediaTitle)
    , bufferingIndicatorTask_(*scheduler_)
    , toastTask_(*scheduler_)
    , remoteRequestID_(randomIdentifier())
{
    player_->setAutomaticallyWaitsToMinimizeStalling(true);
    timeObserver_ = connect(player_.get(), &PlayerEngine::periodicTick, this, &PlayerModel::handleTick);
    timeControlObserver_ = connect(player_.get(), &PlayerEngine::timeControlStatusChanged, this,
                                   &PlayerModel::postBufferingRefresh);
    postBufferingRefresh();
}

PlayerModel::~PlayerModel()
{
    bufferingIndicatorTask_.cancel();
    toastTask_.cancel();
    disconnect(timeObserver_);
    keyboardMonitor_.reset();
    mouseMonitor_.reset();
    disconnect(timeControlObserver_);
    endBufferingObservation();
    // A download still running is stale from now on; aborting it resumes its coroutine at once,
    // which then finds its request outdated and touches nothing.
    remoteRequestID_ = QUuid();
    if (QNetworkReply *reply = activePlaylistReply_) {
        activePlaylistReply_ = nullptr;
        reply->abort();
    }
}

QString PlayerModel::youtubeVideoID() const
{
    return youtubeContent_ ? youtubeContent_->videoID.value_or(QString()) : QString();
}

QString PlayerModel::youtubePlaylistID() const
{
    return youtubeContent_ ? youtubeContent_->playlistID.value_or(QString()) : QString();
}

// --- Following the player ---

void PlayerModel::handleTick(double currentTimeSeconds)
{
    if (youtubeContent_) {
        return;
    }
    setCurrentTime(std::isfinite(currentTimeSeconds) ? currentTimeSeconds : 0);
    const double itemDuration = player_->itemDurationSeconds();
    setDuration(player_->hasCurrentItem() && std::isfinite(itemDuration) ? itemDuration : 0);
    setIsPlaying(player_->rate() > 0);
    const QSize size = player_->itemPresentationSize();
    if (player_->hasCurrentItem() && size.width() > 0 && size.height() > 0) {
        const double ratio = static_cast<double>(size.width()) / static_cast<double>(size.height());
        if (std::abs(videoAspectRatio_ - ratio) > aspectRatioThreshold) {
            setVideoAspectRatio(ratio);
        }
    }
}

void PlayerModel::postBufferingRefresh()
{
    QMetaObject::invokeMethod(this, &PlayerModel::refreshBufferingState, Qt::QueuedConnection);
}

bool PlayerModel::isStalled() const
{
    return player_->timeControlStatus() == PlayerEngine::TimeControlStatus::waitingToPlayAtSpecifiedRate;
}

void PlayerModel::refreshBufferingState()
{
    if (isLiveStream_ && player_->hasCurrentItem() && isStalled()) {
        showBufferingIndicatorAfterDelay();
    } else {
        hideBufferingIndicator();
    }
}

void PlayerModel::showBufferingIndicatorAfterDelay()
{
    if (isBuffering_ || bufferingIndicatorTask_.isPending()) {
        return;
    }
    bufferingIndicatorTask_.schedule(bufferingIndicatorDelay, [this] {
        if (isLiveStream_ && isStalled()) {
            setIsBuffering(true);
        }
    });
}

void PlayerModel::hideBufferingIndicator()
{
    bufferingIndicatorTask_.cancel();
    setIsBuffering(false);
}

void PlayerModel::observeBuffering()
{
    endBufferingObservation();
    bufferEmptyObserver_ = connect(player_.get(), &PlayerEngine::playbackBufferEmptyChanged, this,
                                   &PlayerModel::postBufferingRefresh);
    likelyToKeepUpObserver_ = connect(player_.get(), &PlayerEngine::playbackLikelyToKeepUpChanged, this,
                                      &PlayerModel::postBufferingRefresh);
    // Both observations report their initial value.
    postBufferingRefresh();
    postBufferingRefresh();
}

void PlayerModel::endBufferingObservation()
{
    disconnect(bufferEmptyObserver_);
    disconnect(likelyToKeepUpObserver_);
    bufferEmptyObserver_ = {};
    likelyToKeepUpObserver_ = {};
}

void PlayerModel::showToast(const QString &message)
{
    toastTask_.cancel();
    setToastMessage(message);
    toastTask_.schedule(toastDuration, [this] { setToastMessage(QString()); });
}

// --- Opening sources ---

void PlayerModel::play(const QUrl &url, const std::optional<QString> &displayName, bool isLiveStream)
{
    setYoutubeContent(std::nullopt);
    setErrorMessage(QString());
    const QString title = displayName ? *displayName : titleFromAddress(url);
    setTitle(title);
    lastPlayableSource_ = LastPlayableSource{LastPlayableSource::Media{url, title, isLiveStream}};
    setIsLiveStream(isLiveStream);
    hideBufferingIndicator();
    setVideoAspectRatio(0);
    player_->replaceCurrentItem(url);
    observeBuffering();
    player_->play();
    setIsPlaying(true);
}

QString PlayerModel::normalizedRemoteAddress(const QString &text)
{
    QString address = text.trimmed();
    if (address.contains(QStringLiteral("](")) && address.endsWith(u')')) {
        const qsizetype start = address.indexOf(QStringLiteral("](")) + 2;
        address = address.mid(start, address.size() - 1 - start);
    }
    if (address.startsWith(u'<') && address.endsWith(u'>') && address.size() > 2) {
        address = address.mid(1, address.size() - 2);
    }
    return address.trimmed();
}

bool PlayerModel::isIPTVPlaylistURL(const QUrl &url)
{
    if (pathExtension(url) == u"m3u") {
        return true;
    }
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    return std::any_of(items.begin(), items.end(), [](const QPair<QString, QString> &item) {
        const QString written = (item.first + u'=' + item.second).toLower();
        return written.contains(u"type=m3u") || written.contains(u"format=m3u") ||
               written.contains(u"output=m3u");
    });
}

bool PlayerModel::isNetworkStreamAddress(QStringView absoluteAddress)
{
    static const QStringList schemes{
        QStringLiteral("http"),  QStringLiteral("https"),  QStringLiteral("rtmp"),  QStringLiteral("rtmps"),
        QStringLiteral("rtmpt"), QStringLiteral("rtmpts"), QStringLiteral("rtmpe"), QStringLiteral("rtmpte"),
        QStringLiteral("rtsp"),  QStringLiteral("rtsps"),  QStringLiteral("rtp"),   QStringLiteral("udp"),
        QStringLiteral("srt"),   QStringLiteral("mms"),    QStringLiteral("mmsh"),  QStringLiteral("mmst"),
    };
    const qsizetype colon = absoluteAddress.indexOf(u':');
    if (colon <= 0) {
        return false;
    }
    const QStringView scheme = absoluteAddress.first(colon);
    return std::any_of(schemes.begin(), schemes.end(), [scheme](const QString &known) {
        return scheme.compare(known, Qt::CaseInsensitive) == 0;
    });
}

void PlayerModel::renewRemoteRequest()
{
    remoteRequestID_ = randomIdentifier();
    // The running download can no longer change anything; stop spending the network on it.
    if (QNetworkReply *reply = activePlaylistReply_) {
        activePlaylistReply_ = nullptr;
        reply->abort();
    }
}

QCoro::Task<> PlayerModel::openRemote(QString addressText, std::optional<QString> displayName)
{
    renewRemoteRequest();
    const QUuid requestID = remoteRequestID_;
    const QUrl url(normalizedRemoteAddress(addressText));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https")) {
        setErrorMessage(invalidAddressMessage);
        // The download this request replaced is stale and can no longer end the loading state.
        setIsLoading(false);
        co_return;
    }
    setErrorMessage(QString());
    setPlaylist({});
    const std::optional<QString> trimmedName = trimmed(displayName);
    const QString name = nonBlankOr(trimmedName, defaultStreamTitle);

    if (std::optional<YouTubeContent> content = YouTubeContent::fromURL(url)) {
        setIsLoading(false);
        player_->pause();
        player_->unloadCurrentItem();
        setYoutubeContent(content);
        setTitle(name);
        lastPlayableSource_ = LastPlayableSource{LastPlayableSource::YouTube{*content, name}};
        setIsLiveStream(false);
        setIsBuffering(false);
        setCurrentTime(0);
        setDuration(0);
        setIsPlaying(true);
        co_return;
    }
    if (isIPTVPlaylistURL(url)) {
        setYoutubeContent(std::nullopt);
        co_await loadM3U(url, trimmedName, requestID);
        co_return;
    }
    setIsLoading(false);
    play(url, name, pathExtension(url) == u"m3u8");
}

void PlayerModel::startOpenRemote(const QString &addressText, const QString &displayName)
{
    // The task runs on by itself; its outcome lands in the model's properties.
    openRemote(addressText, displayName.isEmpty() ? std::nullopt : std::optional<QString>(displayName));
}

QCoro::Task<> PlayerModel::loadM3U(QUrl url, std::optional<QString> displayName, QUuid requestID)
{
    const QPointer<PlayerModel> self(this);
    auto isCurrent = [&self, requestID] {
        return self && self->remoteRequestID_ == requestID;
    };

    setIsLoading(true);
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(playlistTimeout_.count()));
    const QPointer<QNetworkReply> reply = network_->get(request);
    activePlaylistReply_ = reply;
    co_await reply.data();
    if (!reply) {
        co_return;
    }
    reply->deleteLater();
    if (!isCurrent()) {
        co_return;
    }
    activePlaylistReply_ = nullptr;

    QString failure = downloadFailureText(*reply);
    std::optional<QList<PlaylistEntry>> entries;
    if (failure.isEmpty()) {
        const QByteArray bytes = reply->readAll();
        const PlaylistOutcome outcome = co_await QtConcurrent::run(parseDownloadedPlaylist, bytes, url);
        if (!isCurrent()) {
            co_return;
        }
        if (const auto *error = std::get_if<PlaylistError>(&outcome)) {
            failure = description(*error);
        } else {
            entries = std::get<QList<PlaylistEntry>>(outcome);
        }
    }
    if (entries) {
        playlistIsLocal_ = false;
        setPlaylist(std::move(*entries));
        setTitle(nonBlankOr(displayName, defaultPlaylistTitle));
    } else {
        setErrorMessage(openPlaylistPrefix + failure);
    }
    setIsLoading(false);
}

void PlayerModel::importLocalM3U(const std::optional<QString> &displayName)
{
    const std::optional<QUrl> chosen = fileChooser_->chooseFile(FileChooserRequest{
        QStringLiteral("Import M3U Playlist"),
        QStringLiteral("Import"),
        {QStringLiteral("m3u")},
        QStringLiteral("M3U Playlists"),
    });
    if (!chosen) {
        return;
    }
    renewRemoteRequest();
    setErrorMessage(QString());
    setIsLoading(false);

    QFile file(chosen->toLocalFile());
    std::variant<QList<PlaylistEntry>, QString> outcome = QString();
    if (!chosen->isLocalFile()) {
        outcome = QStringLiteral("Only files on this computer can be imported.");
    } else if (!file.open(QIODevice::ReadOnly)) {
        outcome = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            outcome = file.errorString();
        } else {
            PlaylistOutcome parsed = PlaylistParser::parseData(bytes, *chosen);
            if (const auto *error = std::get_if<PlaylistError>(&parsed)) {
                outcome = description(*error);
            } else {
                outcome = std::move(std::get<QList<PlaylistEntry>>(parsed));
            }
        }
    }
    if (auto *entries = std::get_if<QList<PlaylistEntry>>(&outcome)) {
        playlistIsLocal_ = true;
        setPlaylist(std::move(*entries));
        setTitle(nonBlankOr(trimmed(displayName), QFileInfo(chosen->toLocalFile()).completeBaseName()));
    } else {
        setPlaylist({});
        setErrorMessage(importPlaylistPrefix + std::get<QString>(outcome));
    }
}

void PlayerModel::clearNetworkStream()
{
    renewRemoteRequest();
    setPlaylist({});
    setErrorMessage(QString());
    setIsLoading(false);
    discardLastRemoteSource();
    stop();
}

void PlayerModel::discardLastRemoteSource()
{
    if (!lastPlayableSource_) {
        return;
    }
    const auto *media = std::get_if<LastPlayableSource::Media>(&lastPlayableSource_->source);
    if (media && media->url.isLocalFile()) {
        return;
    }
    lastPlayableSource_.reset();
}

void PlayerModel::updateStreamTitle(const QString &text)
{
    if (!isLiveStream_) {
        return;
    }
    setTitle(nonBlankOr(text.trimmed(), defaultStreamTitle));
}

void PlayerModel::replayLastSourceOrShowToast()
{
    if (!lastPlayableSource_) {
        showToast(nothingToReplayMessage);
        return;
    }
    if (const auto *media = std::get_if<LastPlayableSource::Media>(&lastPlayableSource_->source)) {
        const LastPlayableSource::Media source = *media;
        play(source.url, source.title, source.isLiveStream);
        return;
    }
    const LastPlayableSource::YouTube source =
        std::get<LastPlayableSource::YouTube>(lastPlayableSource_->source);
    player_->pause();
    player_->unloadCurrentItem();
    setYoutubeContent(source.content);
    setTitle(source.title);
    setIsLiveStream(false);
    setIsBuffering(false);
    setCurrentTime(0);
    setDuration(0);
    setIsPlaying(true);
}

// --- Transport ---

void PlayerModel::openFile()
{
    const std::optional<QUrl> chosen = fileChooser_->chooseFile(FileChooserRequest{
        QStringLiteral("Choose Media to Play"),
        QString(),
        supportedExtensions(),
        QStringLiteral("Media Files"),
    });
    if (!chosen) {
        return;
    }
    play(*chosen, chosen->fileName(), false);
}

void PlayerModel::togglePlayback()
{
    if (youtubeContent_) {
        YouTubePlayerRegistry::shared().evaluate(QStringLiteral("tavrinToggle();"));
        setIsPlaying(!isPlaying_);
        return;
    }
    if (player_->hasCurrentItem()) {
        if (player_->rate() > 0) {
            player_->pause();
        } else {
            player_->play();
        }
        setIsPlaying(player_->rate() > 0);
        return;
    }
    replayLastSourceOrShowToast();
}

void PlayerModel::stop()
{
    player_->pause();
    player_->unloadCurrentItem();
    endBufferingObservation();
    setCurrentTime(0);
    setDuration(0);
    setVideoAspectRatio(0);
    setIsPlaying(false);
    setTitle(noMediaTitle);
    setYoutubeContent(std::nullopt);
    setIsLiveStream(false);
    hideBufferingIndicator();
}

void PlayerModel::skip(double seconds)
{
    if (youtubeContent_) {
        YouTubePlayerRegistry::shared().evaluate(
            QStringLiteral("tavrinSkip(%1);").arg(scriptNumberText(seconds)));
        return;
    }
    // The upper limit first: without a known duration (0) every skip lands on 0.
    const double target = std::max(std::min(currentTime_ + seconds, duration_), 0.0);
    player_->seek(MediaTime::fromSeconds(target));
}

void PlayerModel::toggleMute()
{
    setIsMuted(!isMuted_);
    if (youtubeContent_) {
        YouTubePlayerRegistry::shared().setMuted(isMuted_);
    } else {
        player_->setMuted(isMuted_);
    }
}

void PlayerModel::setVolume(double volume)
{
    setVolumeValue(volume);
    setIsMuted(volume == 0);
    if (youtubeContent_) {
        YouTubePlayerRegistry::shared().evaluate(
            QStringLiteral("tavrinSetVolume(%1);").arg(scriptNumberText(std::clamp(volume, 0.0, 1.0))));
    } else {
        player_->setVolume(static_cast<float>(volume));
        player_->setMuted(isMuted_);
    }
}

void PlayerModel::installKeyboardShortcuts()
{
    if (keyboardMonitor_) {
        return;
    }
    keyboardMonitor_ = std::make_unique<KeyboardShortcutMonitor>(this);
    mouseMonitor_ = std::make_unique<MouseMovedMonitor>();
}

// --- Published fields ---

namespace {

template <typename T> bool assign(T &field, T value)
{
    if (field == value) {
        return false;
    }
    field = std::move(value);
    return true;
}

} // namespace

void PlayerModel::setTitle(const QString &value)
{
    if (assign(title_, value)) {
        emit titleChanged();
    }
}

void PlayerModel::setErrorMessage(const QString &value)
{
    // A null text is "none"; keep it distinct from any message.
    if (errorMessage_.isNull() != value.isNull() || errorMessage_ != value) {
        errorMessage_ = value;
        emit errorMessageChanged();
    }
}

void PlayerModel::setIsLoading(bool value)
{
    if (assign(isLoading_, value)) {
        emit isLoadingChanged();
    }
}

void PlayerModel::setPlaylist(QList<PlaylistEntry> value)
{
    if (assign(playlist_, std::move(value))) {
        emit playlistChanged();
    }
}

void PlayerModel::setIsPlaying(bool value)
{
    if (assign(isPlaying_, value)) {
        emit isPlayingChanged();
    }
}

void PlayerModel::setCurrentTime(double value)
{
    if (assign(currentTime_, value)) {
        emit currentTimeChanged();
    }
}

void PlayerModel::setDuration(double value)
{
    if (assign(duration_, value)) {
        emit durationChanged();
    }
}

void PlayerModel::setVolumeValue(double value)
{
    if (assign(volume_, value)) {
        emit volumeChanged();
    }
}

void PlayerModel::setIsMuted(bool value)
{
    if (assign(isMuted_, value)) {
        emit isMutedChanged();
    }
}

void PlayerModel::setVideoAspectRatio(double value)
{
    if (assign(videoAspectRatio_, value)) {
        emit videoAspectRatioChanged();
    }
}

void PlayerModel::setIsLiveStream(bool value)
{
    if (assign(isLiveStream_, value)) {
        emit isLiveStreamChanged();
    }
}

void PlayerModel::setIsBuffering(bool value)
{
    if (assign(isBuffering_, value)) {
        emit isBufferingChanged();
    }
}

void PlayerModel::setYoutubeContent(const std::optional<YouTubeContent> &value)
{
    if (assign(youtubeContent_, value)) {
        emit youtubeContentChanged();
    }
}

void PlayerModel::setToastMessage(const QString &value)
{
    if (toastMessage_.isNull() != value.isNull() || toastMessage_ != value) {
        toastMessage_ = value;
        emit toastMessageChanged();
    }
}
