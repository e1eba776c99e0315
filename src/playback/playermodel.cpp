/*
 * Keeps the state the views show (title, time, playlist, errors, toast) in step with what plays,
 * and turns the user's requests into calls on the native engine or the embedded web player.
 * openRemote() routes an address to loadM3U(), startWebPlayer() or play(); engine signals come
 * back through handleTick(), handleItemFailure() and refreshBufferingState(). Published fields
 * change through setters that emit a signal when the value differs. setYoutubeContent() also picks
 * the transport that receives commands, so it has to run on each switch between the two players.
 * The source opened last is remembered, which lets the play command start it again after a stop or
 * a failure.
 */
#include "playermodel.h"

#include "addressredaction.h"
#include "channelzapper.h"
#include "filechooser.h"
#include "nametext.h"
#include "sharednetwork.h"
#include "sourcerouter.h"
#include "streamreconnector.h"
#include "youtubeplayerregistry.h"

#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace {

const QString noMediaTitle = QStringLiteral("No Media Selected");
// Doubles as the mark of a stream opened without a name: showPlaybackFailure() compares with it
// and then shows the address instead.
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
    // Split while still encoded, so a %2F inside a name is not taken for a separator.
    // "/a/b%20c.mp4/" gives "b%20c.mp4"; "/" alone is kept by the size test and gives an empty
    // text.
    QString path = url.path(QUrl::FullyEncoded);
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The decoded last path component, or the redacted address when that component is empty or not
// valid UTF-8.
QString titleFromAddress(const QUrl &url)
{
    const QByteArray decoded = QByteArray::fromPercentEncoding(encodedLastPathComponent(url).toUtf8());
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the result is assigned to a QString, so hasError() means something
    // only after this line.
    QString title = utf8.decode(decoded);
    if (utf8.hasError() || title.isEmpty()) {
        return redactedAddress(url);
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

// Tests for emptiness alone: a text of blanks counts as a name unless the caller trimmed it first.
QString nonBlankOr(const std::optional<QString> &trimmedText, const QString &fallback)
{
    return trimmedText && !trimmedText->isEmpty() ? *trimmedText : fallback;
}

} // namespace

// The filter of the file dialog in openFile(), built on the first call. play() does not check
// against it.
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

// Services left unset fall back to the shared ones. `player` must not be null, since the native
// transport and the reconnector bind to *player_. The transport starts as the native one, which
// matches having no web content and the tick connection made below.
PlayerModel::PlayerModel(std::unique_ptr<PlayerEngine> player, PlayerModelServices services, QObject *parent)
    : QObject(parent)
    , player_(std::move(player))
    , scheduler_(services.scheduler ? services.scheduler : &TaskScheduler::mainThread())
    , fileChooser_(services.fileChooser ? services.fileChooser : &FileChooser::dialog())
    , playlistLoader_(services.network ? *services.network : sharedNetworkAccessManager(),
                      services.playlistLimits)
    , nativeTransport_(*player_)
    , webTransport_(services.webPlayer ? *services.webPlayer : YouTubePlayerRegistry::shared())
    , transport_(&nativeTransport_)
    , title_(noMediaTitle)
    , bufferingIndicatorTask_(*scheduler_)
    , toastTask_(*scheduler_)
{
    // The handle is kept because setYoutubeContent() cuts and remakes this connection as the web
    // player comes and goes.
    timeObserver_ = connect(player_.get(), &PlayerEngine::periodicTick, this, &PlayerModel::handleTick);
    playbackStateObserver_ =
        connect(player_.get(), &PlayerEngine::playbackStateChanged, this, &PlayerModel::postBufferingRefresh);
    connect(player_.get(), &PlayerEngine::itemFailed, this, &PlayerModel::handleItemFailure);
    connect(&playlistLoader_, &PlaylistLoader::bytesReceivedChanged, this,
            &PlayerModel::playlistBytesReceivedChanged);
    reconnector_ = std::make_unique<StreamReconnector>(*player_, *scheduler_);
    // Goes straight to showPlaybackFailure(): handleItemFailure() could hand the reason back to
    // the reconnector as one more failed attempt.
    connect(reconnector_.get(), &StreamReconnector::gaveUp, this, &PlayerModel::showPlaybackFailure);
    zapper_ = std::make_unique<ChannelZapper>(*this, *scheduler_);
    postBufferingRefresh();
}

PlayerModel::~PlayerModel()
{
    // The scheduled callbacks capture `this`, so they must not outlive the model.
    bufferingIndicatorTask_.cancel();
    toastTask_.cancel();
    disconnect(timeObserver_);
    disconnect(playbackStateObserver_);
    endBufferingObservation();
    // A download still running is stale from now on: its coroutine ends without touching the model.
    playlistLoader_.cancel();
}

QString PlayerModel::youtubeVideoID() const
{
    // Null both without web content and for content that has no video ID, such as a bare playlist.
    return youtubeContent_ ? youtubeContent_->videoID.value_or(QString()) : QString();
}

QString PlayerModel::youtubePlaylistID() const
{
    return youtubeContent_ ? youtubeContent_->playlistID.value_or(QString()) : QString();
}

// --- Following the player ---

void PlayerModel::handleTick(MediaDuration currentTime)
{
    setCurrentTime(std::isfinite(currentTime.count()) ? currentTime.count() : 0);
    const double itemDuration = player_->itemDuration().count();
    // Unknown (NaN) and unbounded (infinite) lengths both become 0, the value that skip() of the
    // transports takes as "no known end".
    setDuration(player_->hasCurrentItem() && std::isfinite(itemDuration) ? itemDuration : 0);
    // A stream being opened again still plays, as far as the user is concerned.
    setIsPlaying(player_->rate() > 0 || reconnector_->isReconnecting());
    const QSize size = player_->itemPresentationSize();
    // The size is empty until known and for audio, so this also guards the division. The last
    // ratio then stays until play() or stop() resets it to 0.
    if (player_->hasCurrentItem() && size.width() > 0 && size.height() > 0) {
        const double ratio = static_cast<double>(size.width()) / static_cast<double>(size.height());
        // Small differences are dropped to spare the views a new layout. 1920x1080 gives about
        // 1.778, and so does 1280x720, so a stream switching between them changes nothing.
        if (std::abs(videoAspectRatio_ - ratio) > aspectRatioThreshold) {
            setVideoAspectRatio(ratio);
        }
    }
}

// During a reconnection a failure is one attempt among several and goes to the reconnector, which
// reports through gaveUp() when it stops trying. Otherwise the failure is shown at once.
void PlayerModel::handleItemFailure(const QString &reason)
{
    if (reconnector_->isReconnecting()) {
        reconnector_->attemptFailed(reason);
        return;
    }
    showPlaybackFailure(reason);
}

// Clears the failed item and tells the user, but leaves the title and the remembered source in
// place. The name has to be worked out before unload(), after which currentItemAddress() is empty.
void PlayerModel::showPlaybackFailure(const QString &reason)
{
    // Named as it was opened, whatever stream title was typed since; a stream without a name of its
    // own by its address.
    QString name = title_;
    if (lastPlayableSource_) {
        // The address comparison makes sure the remembered source is the item that failed, not
        // something else opened earlier.
        if (const auto *media = std::get_if<LastPlayableSource::Media>(&lastPlayableSource_->source);
            media && media->url == player_->currentItemAddress()) {
            name = media->title == defaultStreamTitle ? addressDisplayName(media->url) : media->title;
        }
    }
    // With a reconnection still under way, togglePlayback() would stop instead of replaying, and
    // the next tick would show playback as running again.
    reconnector_->cancel();
    // Without the failed item the play command starts the remembered source again.
    player_->pause();
    player_->unload();
    endBufferingObservation();
    hideBufferingIndicator();
    setCurrentTime(0);
    setDuration(0);
    setIsPlaying(false);
    showToast(QStringLiteral("Could not play %1: %2.").arg(name, reason));
}

// Queued, so the refresh runs after the code that caused the signal has finished and reads the
// settled state. Qt drops the call if the model is destroyed first.
void PlayerModel::postBufferingRefresh()
{
    QMetaObject::invokeMethod(this, &PlayerModel::refreshBufferingState, Qt::QueuedConnection);
}

bool PlayerModel::isStalled() const
{
    return player_->playbackState() == PlayerEngine::PlaybackState::stalled;
}

// Works from the present state, not from what a signal reported, so surplus or late calls do no
// harm. The indicator is meant for live streams; files do not show it.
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
    // Several signals can arrive during one stall; the delay begun by the first keeps running.
    if (isBuffering_ || bufferingIndicatorTask_.isPending()) {
        return;
    }
    bufferingIndicatorTask_.schedule(bufferingIndicatorDelay, [this] {
        // Checked again because the stall may have ended, or another source been opened, while the
        // delay ran.
        if (isLiveStream_ && isStalled()) {
            setIsBuffering(true);
        }
    });
}

void PlayerModel::hideBufferingIndicator()
{
    // Cancelled first, or a pending delay could turn the indicator back on after it was hidden.
    bufferingIndicatorTask_.cancel();
    setIsBuffering(false);
}

void PlayerModel::observeBuffering()
{
    // play() runs this for each source; without dropping the earlier connections, signals would be
    // handled once per source opened.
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
    // Disconnecting an empty or already cut handle does nothing, so this may be called repeatedly.
    disconnect(bufferEmptyObserver_);
    disconnect(likelyToKeepUpObserver_);
    bufferEmptyObserver_ = {};
    likelyToKeepUpObserver_ = {};
}

void PlayerModel::showToast(const QString &message)
{
    // The timer of the previous toast would otherwise clear the new message too early.
    toastTask_.cancel();
    setToastMessage(message);
    toastTask_.schedule(toastDuration, [this] { setToastMessage(QString()); });
}

// --- Opening sources ---

void PlayerModel::play(const QUrl &url, const std::optional<QString> &displayName, bool isLiveStream,
                       const ItemRequestHeaders &requestHeaders)
{
    // Comes first: it makes the native transport the active one and connects the ticks again if
    // the web player was showing.
    setYoutubeContent(std::nullopt);
    setErrorMessage(QString());
    const QString title = displayName ? *displayName : titleFromAddress(url);
    setTitle(title);
    // Holds all that replayLastSourceOrShowToast() needs to call play() again, request headers
    // included. The title is the one from before setTitle() cleans it.
    lastPlayableSource_ =
        LastPlayableSource{LastPlayableSource::Media{url, title, isLiveStream, requestHeaders}};
    setIsLiveStream(isLiveStream);
    hideBufferingIndicator();
    // 0 stands for "not known yet"; the ticks fill it in once the engine reports a picture size.
    setVideoAspectRatio(0);
    // A local file has no connection to restore; anything else is watched with the same address
    // and headers that load() gets.
    if (url.isLocalFile()) {
        reconnector_->cancel();
    } else {
        reconnector_->watch(url, requestHeaders);
    }
    player_->load(url, requestHeaders);
    observeBuffering();
    // load() carries the earlier paused state over, so after a pause or stop() the new item would
    // stay still without this.
    player_->play();
    // Shown at once instead of at the next tick.
    setIsPlaying(true);
    emit sourceStarted(url);
}

// The parameters are taken by value because the coroutine can be suspended during a download, when
// references to the caller's strings might no longer hold. A rejected address leaves the playlist
// and the running playback as they are; an accepted one clears the playlist before anything else
// is known.
QCoro::Task<> PlayerModel::openRemote(QString addressText, std::optional<QString> displayName)
{
    // Whatever the address, a running download can no longer change anything.
    playlistLoader_.cancel();
    const RoutedSource source = SourceRouter::route(addressText);
    if (source.route == SourceRoute::rejected) {
        setErrorMessage(invalidAddressMessage);
        // The download this request replaced is stale and can no longer end the loading state.
        setIsLoading(false);
        co_return;
    }
    setErrorMessage(QString());
    clearPlaylist();
    const std::optional<QString> trimmedName = trimmed(displayName);
    const QString name = nonBlankOr(trimmedName, defaultStreamTitle);

    switch (source.route) {
    case SourceRoute::videoServiceLink:
        setIsLoading(false);
        startWebPlayer(*source.content, name);
        // Recorded here and not in startWebPlayer(), which replay also calls with the source
        // already recorded.
        lastPlayableSource_ = LastPlayableSource{LastPlayableSource::YouTube{*source.content, name}};
        emit sourceStarted(source.url);
        break;
    case SourceRoute::playlist:
        // Opening a list closes the web player but starts nothing; an item in the native engine
        // plays on.
        setYoutubeContent(std::nullopt);
        // Passes the trimmed name, not `name`, as a list has its own default title. Nothing after
        // this may touch a member: the model can be gone when the download ends.
        co_await loadM3U(source.url, trimmedName);
        break;
    case SourceRoute::liveStream:
    case SourceRoute::directStream:
        setIsLoading(false);
        play(source.url, name, source.route == SourceRoute::liveStream);
        break;
    case SourceRoute::rejected:
        break;
    }
}

void PlayerModel::startOpenRemote(const QString &addressText, const QString &displayName)
{
    // The task runs on by itself; its outcome lands in the model's properties.
    openRemote(addressText, displayName.isEmpty() ? std::nullopt : std::optional<QString>(displayName));
}

QCoro::Task<> PlayerModel::loadM3U(QUrl url, std::optional<QString> displayName)
{
    // Taken before the suspension, since `this` may dangle afterwards and has to be checked
    // through the pointer.
    const QPointer<PlayerModel> self(this);
    setIsLoading(true);
    const std::optional<PlaylistLoadOutcome> outcome = co_await playlistLoader_.download(url);
    // Nothing when a later request, a clear or the model's end made this one stale.
    if (!self || !outcome) {
        // The loading flag is left alone: whatever made this download stale now decides about it.
        co_return;
    }
    if (const auto *playlist = std::get_if<ParsedPlaylist>(&*outcome)) {
        // Set before setPlaylist(), whose signal may lead listeners to read it.
        playlistIsLocal_ = false;
        setPlaylist(*playlist, url);
        setTitle(nonBlankOr(displayName, defaultPlaylistTitle));
    } else {
        setErrorMessage(openPlaylistPrefix + std::get<PlaylistFailure>(*outcome).reason);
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
        QString(),
    });
    if (chosen)
        importPlaylistFile(*chosen, displayName);
}

void PlayerModel::importPlaylistFile(const QUrl &file, const std::optional<QString> &displayName)
{
    setErrorMessage(QString());
    // A stale download returns without clearing this flag, so it is cleared here.
    setIsLoading(false);
    PlaylistLoadOutcome outcome = playlistLoader_.importFile(file);
    if (auto *playlist = std::get_if<ParsedPlaylist>(&outcome)) {
        playlistIsLocal_ = true;
        setPlaylist(std::move(*playlist), file);
        // Without a given name, "news.de.m3u" is titled "news.de": just the last suffix is
        // dropped.
        setTitle(nonBlankOr(trimmed(displayName), QFileInfo(file.toLocalFile()).completeBaseName()));
    } else {
        // The earlier list goes too, so the error does not stand beside entries of another file.
        clearPlaylist();
        setErrorMessage(importPlaylistPrefix + std::get<PlaylistFailure>(outcome).reason);
    }
}

void PlayerModel::presentPlaylist(const QUrl &address, ParsedPlaylist playlist, const QString &title,
                                  bool isLocalFile)
{
    playlistIsLocal_ = isLocalFile;
    setPlaylist(std::move(playlist), address);
    // While something plays, the title belongs to it and not to the list.
    if (!isPlaying_ && !youtubeContent_)
        setTitle(nonBlankOr(title, defaultPlaylistTitle));
}

// Stops playback of any kind, a local file included, but a local file stays remembered and can be
// started again with play.
void PlayerModel::clearNetworkStream()
{
    playlistLoader_.cancel();
    clearPlaylist();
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
    // Null for web content, which is therefore discarded together with remote streams.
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
    // Changes the shown title alone; the remembered source keeps the name it was opened with, for
    // replay and failure messages.
    setTitle(nonBlankOr(text.trimmed(), defaultStreamTitle));
}

void PlayerModel::replayLastSourceOrShowToast()
{
    if (!lastPlayableSource_) {
        showToast(nothingToReplayMessage);
        return;
    }
    if (const auto *media = std::get_if<LastPlayableSource::Media>(&lastPlayableSource_->source)) {
        // A copy, because play() takes references and overwrites lastPlayableSource_ while still
        // using them.
        const LastPlayableSource::Media source = *media;
        play(source.url, source.title, source.isLiveStream, source.requestHeaders);
        return;
    }
    // Copied as well: the setters in startWebPlayer() emit signals, and a handler may replace the
    // remembered source midway.
    const LastPlayableSource::YouTube source =
        std::get<LastPlayableSource::YouTube>(lastPlayableSource_->source);
    startWebPlayer(source.content, source.title);
}

// Empties the native engine before the web content is published, so the two do not sound together.
// The caller remembers the source.
void PlayerModel::startWebPlayer(const YouTubeContent &content, const QString &title)
{
    reconnector_->cancel();
    player_->pause();
    player_->unload();
    setYoutubeContent(content);
    setTitle(title);
    // Also keeps a delayed buffering indicator from appearing, as its callback checks this flag.
    setIsLiveStream(false);
    setIsBuffering(false);
    // setYoutubeContent() has cut the ticks, so leftover values of the native item would stay on
    // screen.
    setCurrentTime(0);
    setDuration(0);
    // Assumed: the page is not asked for its real state.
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
        QString(),
    });
    if (!chosen) {
        return;
    }
    play(*chosen, chosen->fileName(), false);
}

void PlayerModel::togglePlayback()
{
    // Pausing a stream that is being opened again ends the waiting, as Stop does; play starts it anew.
    if (reconnector_->isReconnecting()) {
        stop();
        return;
    }
    // An empty result means nothing is loaded, as after stop() or a failure; the remembered source
    // is then started again.
    if (const std::optional<bool> playing = transport_->togglePlayback(isPlaying_)) {
        setIsPlaying(*playing);
        return;
    }
    replayLastSourceOrShowToast();
}

// Resets the fields at once instead of waiting for ticks. The remembered source survives, so the
// next play command starts it again.
void PlayerModel::stop()
{
    reconnector_->cancel();
    player_->pause();
    player_->unload();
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
    // currentTime is not written here: it follows from the next tick.
    transport_->skip(seconds, currentTime_, duration_);
}

void PlayerModel::toggleMute()
{
    setIsMuted(!isMuted_);
    transport_->setMuted(isMuted_);
}

// Volume 0 mutes and any other value unmutes, even after an explicit mute: 0.4 on a muted player
// is heard. The value is not clamped here.
void PlayerModel::setVolume(double volume)
{
    setVolumeValue(volume);
    setIsMuted(volume == 0);
    transport_->setVolume(volume, isMuted_);
}

// --- Published fields ---

namespace {

// Stores `value` and tells whether it differed, which decides if a setter emits. A NaN differs
// from itself and would signal each time; handleTick() replaces non-finite values beforehand.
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
    // Titles also come from stream metadata and file names: what they show, never a control
    // character or a direction override, reaches the window title and the desktop.
    if (assign(title_, cleanedListText(value))) {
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

void PlayerModel::setPlaylist(ParsedPlaylist value, const QUrl &address)
{
    // Three separate results on purpose: joined directly with ||, the first change would skip the
    // remaining assignments. One signal covers all three fields.
    const bool entriesChanged = assign(playlist_, std::move(value.entries));
    const bool headerChanged = assign(playlistHeader_, std::move(value.header));
    const bool addressChanged = assign(playlistAddress_, address.toString(QUrl::FullyEncoded));
    if (entriesChanged || headerChanged || addressChanged) {
        emit playlistChanged();
    }
}

void PlayerModel::clearPlaylist()
{
    setPlaylist({}, QUrl());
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

// Writes the field alone; setVolume() is what reaches the player.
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
    // Read before the assignment, because these getters look at youtubeContent_ itself.
    const bool hadContent = hasYouTubeContent();
    const QString videoID = youtubeVideoID();
    const QString playlistID = youtubePlaylistID();
    // Equal content returns early, which also keeps a second tick connection from being made when
    // play() follows play().
    if (!assign(youtubeContent_, value)) {
        return;
    }
    // The native engine idles while the web player shows the content: its ticks describe nothing
    // on screen then.
    disconnect(timeObserver_);
    if (youtubeContent_) {
        transport_ = &webTransport_;
        timeObserver_ = {};
    } else {
        transport_ = &nativeTransport_;
        timeObserver_ = connect(player_.get(), &PlayerEngine::periodicTick, this, &PlayerModel::handleTick);
    }
    // Emitted after the transport is switched, so a command sent by a listener reaches the right
    // player. Going from one video to another emits this and the ID change, but not
    // hasYouTubeContentChanged().
    emit youtubeContentChanged();
    if (hadContent != hasYouTubeContent()) {
        emit hasYouTubeContentChanged();
    }
    if (videoID != youtubeVideoID()) {
        emit youtubeVideoIDChanged();
    }
    if (playlistID != youtubePlaylistID()) {
        emit youtubePlaylistIDChanged();
    }
}

void PlayerModel::setToastMessage(const QString &value)
{
    // The null test matters here too: showToast() ends a toast with a null text.
    if (toastMessage_.isNull() != value.isNull() || toastMessage_ != value) {
        toastMessage_ = value;
        emit toastMessageChanged();
    }
}
