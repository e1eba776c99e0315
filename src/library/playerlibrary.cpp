/*
 * Restores the last run's state into the player model, then turns the model's signals into stored
 * state. A changed list goes through handlePlaylistChanged() to the saved playlists and the cache,
 * a started source through handleSourceStarted() to the recent items, and ticks through
 * handleProgress() to the resume positions. Opening a saved item runs the other way, from its
 * stored address back to the model. The position methods share playingAddress_, which is empty
 * while nothing is tracked, and keepPosition() has to run before that address changes. attach()
 * comes first, because the handlers work through model_.
 */
#include "playerlibrary.h"

#include "playermodel.h"
#include "sourcerouter.h"

#include <QFileInfo>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// "12:34", or "1:02:03" from an hour on.
QString positionText(double seconds)
{
    // Fractions are dropped, so 754.9 gives 754: no hours, 12 minutes and 34 seconds. For 3723 the
    // hours are 1 and the minutes 62 % 60 = 2, padded to two digits because an hour stands before
    // them.
    const auto total = static_cast<qint64>(std::floor(seconds));
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 % 60;
    const QString rest =
        u"%1:%2"_s.arg(minutes, hours > 0 ? 2 : 1, 10, QChar(u'0')).arg(total % 60, 2, 10, QChar(u'0'));
    return hours > 0 ? u"%1:%2"_s.arg(hours).arg(rest) : rest;
}

// The name a newly saved list gets: the list's own title, else its address's last path segment.
QString defaultPlaylistName(const QUrl &address, const QString &listTitle)
{
    if (!listTitle.trimmed().isEmpty())
        return listTitle.trimmed();
    // Without stripping the trailing slash, a path ending in "lists/news/" would have an empty
    // file name; with it the name is "news".
    const QString segment = address.isLocalFile() ? QFileInfo(address.toLocalFile()).fileName()
                                                  : address.adjusted(QUrl::StripTrailingSlash).fileName();
    return segment.isEmpty() ? address.toDisplayString() : segment;
}

// The entries of a kept list that a list of its origin may name, so a cache file edited by hand
// cannot make the player open what a loaded list could not.
ParsedPlaylist playableEntries(ParsedPlaylist playlist, bool isLocalFile)
{
    // The saved entry's flag picks the origin, so a list saved from the network is filtered by the
    // rules for remote lists even though its copy now lies on disk.
    const PlaylistOrigin origin = isLocalFile ? PlaylistOrigin::local : PlaylistOrigin::remote;
    playlist.entries.removeAddressesIf(
        [origin](const QString &url) { return !SourceRouter::isPlayableEntryAddress(url, origin); });
    return playlist;
}

} // namespace

PlayerLibrary::PlayerLibrary(QObject *parent)
    : QObject(parent)
{
}

PlayerLibrary::~PlayerLibrary()
{
    // The last position has to reach resumePositions_ before writeNow(), which is what puts it on
    // disk.
    keepPosition();
    writeNow();
}

std::optional<QUrl> PlayerLibrary::RememberingChooser::chooseFile(const FileChooserRequest &request)
{
    // A folder named by the request wins. The remembered one fills in only while it still exists
    // as a folder.
    FileChooserRequest inFolder = request;
    if (inFolder.initialFolder.isEmpty() && QFileInfo(settings_.fileChooserFolder()).isDir())
        inFolder.initialFolder = settings_.fileChooserFolder();
    std::optional<QUrl> chosen = FileChooser::dialog().chooseFile(inFolder);
    // A cancelled dialog or an address that is not a local file leaves the remembered folder as it
    // was.
    if (chosen && chosen->isLocalFile())
        settings_.setFileChooserFolder(QFileInfo(chosen->toLocalFile()).path());
    return chosen;
}

std::optional<QUrl> PlayerLibrary::RememberingChooser::chooseSaveFile(const FileSaveRequest &request)
{
    return FileChooser::dialog().chooseSaveFile(request);
}

void PlayerLibrary::attach(PlayerModel &model)
{
    // Volume and mute are restored before keepVolume is connected. It stores both values together,
    // so a volume change arriving earlier would overwrite the saved mute with the model's initial
    // one.
    model_ = &model;
    if (model.volume() != settings_.volume())
        model.setVolume(settings_.volume());
    if (model.isMuted() != settings_.isMuted())
        model.toggleMute();
    const auto keepVolume = [this] {
        settings_.setVolume(model_->volume(), model_->isMuted());
    };
    connect(&model, &PlayerModel::volumeChanged, this, keepVolume);
    connect(&model, &PlayerModel::isMutedChanged, this, keepVolume);
    connect(&model, &PlayerModel::playlistChanged, this, &PlayerLibrary::handlePlaylistChanged);
    connect(&model, &PlayerModel::sourceStarted, this, &PlayerLibrary::handleSourceStarted);
    // Every tick of the player (after the model's own handling of it), and the model's stop.
    connect(model.player(), &PlayerEngine::periodicTick, this, &PlayerLibrary::handleProgress);
    connect(&model, &PlayerModel::currentTimeChanged, this, &PlayerLibrary::handleProgress);
    connect(&model, &PlayerModel::durationChanged, this, &PlayerLibrary::handleProgress);
    connect(&recentlyUsed_, &RecentlyUsedFiles::failed, this, [this](const QString &reason) {
        // The exchange runs first, so the first failure counts as reported even when there is no
        // model left to show it.
        if (std::exchange(isRecentlyUsedFailureReported_, true) || !model_)
            return;
        model_->showToast(u"Could not add the file to the desktop's recent files: %1"_s.arg(reason));
    });
    for (StateFile *file : {&settings_.file(), &savedPlaylists_.file(), &favourites_.file(),
                            &recentItems_.file(), &resumePositions_.file()})
        watchWrites(*file);
    // The handlers are connected by now, so the list restored next passes through
    // handlePlaylistChanged() like any other.
    reportProblems();
    restoreShownPlaylist();
}

void PlayerLibrary::watchWrites(StateFile &file)
{
    connect(&file, &StateFile::writeFailed, this, [this, &file](const QString &reason) {
        const QString name = QFileInfo(file.path()).fileName();
        // Without a model the name is not recorded, so a later failure of the same file can still
        // be shown.
        if (reportedWriteFailures_.contains(name) || !model_)
            return;
        reportedWriteFailures_.insert(name);
        model_->showToast(u"Could not save %1: %2"_s.arg(name, reason));
    });
}

void PlayerLibrary::reportProblems()
{
    QStringList problems;
    for (StateFile *file : {&settings_.file(), &savedPlaylists_.file(), &favourites_.file(),
                            &recentItems_.file(), &resumePositions_.file()}) {
        // A null string means the file had no problem. The problems of all five files are joined
        // into one toast.
        if (!file->problem().isNull())
            problems << file->problem();
    }
    if (!problems.isEmpty() && model_)
        model_->showToast(problems.join(u"; "_s) + u"; starting with defaults."_s);
}

bool PlayerLibrary::canRefreshPlaylist() const
{
    return model_ && !model_->playlist().isEmpty() && !model_->isPlaylistFromLocalFile() &&
           SourceRouter::isWebAddress(QUrl(model_->playlistAddress()));
}

void PlayerLibrary::restoreShownPlaylist()
{
    const QString address = savedPlaylists_.shownAddress();
    const SavedPlaylist *saved = savedPlaylists_.find(address);
    if (!saved)
        return;
    // Copied out of the record now, since showing the list below updates savedPlaylists_, where
    // the pointer leads.
    const bool isLocalFile = saved->isLocalFile;
    const QString name = saved->name;
    const PlaylistCache::LoadResult cached = cache_.load(address);
    if (const auto *list = std::get_if<PlaylistCache::Cached>(&cached)) {
        showSavedList(address);
        // The age is compared in whole seconds: a copy written 25 hours ago is 90000 s old, above
        // the 86400 s limit, and is refreshed. Imported files are not refreshed, whatever their
        // age.
        if (!isLocalFile && list->written.secsTo(QDateTime::currentDateTimeUtc()) >
                                std::chrono::seconds(cacheFreshness).count())
            refresh(QUrl(address), name);
        return;
    }
    // A copy that is merely absent gives no message; a damaged or unreadable one does. Both then
    // load from the list's own source.
    if (const auto *problem = std::get_if<QString>(&cached))
        model_->showToast(u"Could not show the saved copy of %1: %2"_s.arg(name, *problem));
    openSavedPlaylist(address);
}

bool PlayerLibrary::showSavedList(const QString &address)
{
    const SavedPlaylist *saved = savedPlaylists_.find(address);
    if (!saved || !model_)
        return false;
    PlaylistCache::LoadResult cached = cache_.load(address);
    auto *list = std::get_if<PlaylistCache::Cached>(&cached);
    if (!list)
        return false;
    // Filtering can empty the list. That counts as having no copy, so the caller can fall back to
    // loading.
    ParsedPlaylist playlist = playableEntries(std::move(list->playlist), saved->isLocalFile);
    if (playlist.entries.isEmpty())
        return false;
    // A load still under way could otherwise finish later and replace the copy shown here.
    model_->playlistLoader().cancel();
    // The flag must cover the whole call: playlistChanged is handled during presentPlaylist(), and
    // handlePlaylistChanged() then returns before it saves or stores anything.
    isShowingSavedCopy_ = true;
    model_->presentPlaylist(QUrl(address), std::move(playlist), saved->name, saved->isLocalFile);
    isShowingSavedCopy_ = false;
    return true;
}

void PlayerLibrary::openSavedPlaylist(const QString &address)
{
    const SavedPlaylist *saved = savedPlaylists_.find(address);
    if (!saved || !model_)
        return;
    const QUrl url(address);
    if (saved->isLocalFile) {
        if (!url.isLocalFile())
            return;
        // The file itself is read first, so edits to it show up. The cached copy steps in when the
        // import fails, and the toast appears when neither works.
        const QString name = saved->name;
        PlaylistLoadOutcome outcome = model_->playlistLoader().importFile(url);
        if (auto *playlist = std::get_if<ParsedPlaylist>(&outcome))
            model_->presentPlaylist(url, std::move(*playlist), name, true);
        else if (!showSavedList(address))
            model_->showToast(u"Could not import playlist: "_s + std::get<PlaylistFailure>(outcome).reason);
        return;
    }
    // Through the same door as a typed address: only a web address opens.
    model_->startOpenRemote(address, saved->name);
}

void PlayerLibrary::removeSavedPlaylist(const QString &address)
{
    savedPlaylists_.remove(address);
    // The cached body goes as well, or it would stay on disk with no saved playlist leading to it.
    cache_.remove(address);
}

void PlayerLibrary::refreshPlaylist()
{
    if (canRefreshPlaylist())
        refresh(QUrl(model_->playlistAddress()), model_->title());
}

// Address and title are taken by value because the coroutine goes on using them after its caller
// has returned.
QCoro::Task<> PlayerLibrary::refresh(QUrl address, QString title)
{
    // Either object can be destroyed while the download is awaited, so both are held as guarded
    // pointers and checked before any member is touched again.
    const QPointer<PlayerLibrary> self(this);
    if (!model_ || !SourceRouter::isWebAddress(address))
        co_return;
    const QPointer<PlayerModel> model = model_;
    isRefreshing_ = true;
    emit isRefreshingChanged();
    const std::optional<PlaylistLoadOutcome> outcome = co_await model->playlistLoader().download(address);
    if (!self || !model)
        co_return;
    isRefreshing_ = false;
    emit isRefreshingChanged();
    // Nothing when the user opened something else meanwhile.
    if (!outcome)
        co_return;
    if (const auto *playlist = std::get_if<ParsedPlaylist>(&*outcome)) {
        // Looked up after the download, so the name is the one the library holds now and not the
        // one passed in at the start.
        if (const SavedPlaylist *saved = savedPlaylists_.find(address.toString(QUrl::FullyEncoded)))
            title = saved->name;
        // The saved-copy flag is off here, so handlePlaylistChanged() treats this as a new load:
        // it updates the saved entry and rewrites the cached body.
        model->presentPlaylist(address, *playlist, title, false);
    } else {
        model->showToast(u"Could not refresh the playlist: "_s + std::get<PlaylistFailure>(*outcome).reason);
    }
}

void PlayerLibrary::handlePlaylistChanged()
{
    emit canRefreshPlaylistChanged();
    const ChannelCatalogue &entries = model_->playlist();
    const QString key = model_->playlistAddress();
    if (entries.isEmpty() || key.isEmpty()) {
        // An empty list in the middle of a load does not clear the shown address, so quitting at
        // that moment still leaves a list to restore.
        if (!model_->isLoading())
            savedPlaylists_.setShownAddress(QString());
        return;
    }
    // Set before the check below, because a list shown from its saved copy is also the one to
    // restore next time.
    savedPlaylists_.setShownAddress(key);
    if (isShowingSavedCopy_)
        return;
    // remember() returns the addresses that fell out of the library, and their cached bodies are
    // deleted with them.
    const QStringList dropped =
        savedPlaylists_.remember(key, defaultPlaylistName(QUrl(key), model_->playlistTitle()),
                                 static_cast<int>(entries.size()), model_->isPlaylistFromLocalFile());
    for (const QString &address : dropped)
        cache_.remove(address);
    cache_.store(key, ParsedPlaylist{model_->playlistHeader(), entries}, this,
                 [this, key](const QString &reason) {
                     // Cache failures share the set with the state files but are keyed by list
                     // address, so each list can report once.
                     if (reportedWriteFailures_.contains(key) || !model_)
                         return;
                     reportedWriteFailures_.insert(key);
                     model_->showToast(u"Could not keep a copy of the playlist: %1"_s.arg(reason));
                 });
}

void PlayerLibrary::handleSourceStarted(const QUrl &address)
{
    // Stores where the previous source was left. This has to happen while playingAddress_ and the
    // last figures still describe it.
    keepPosition();
    playingAddress_.clear();
    pendingResumeSeconds_.reset();
    RecentItem item;
    item.address = address.toString(QUrl::FullyEncoded);
    item.title = model_->title();
    // The order decides the kind: video service content first, then local files, and only then is
    // the address looked up in the shown list.
    if (model_->hasYouTubeContent()) {
        item.kind = RecentKind::videoService;
    } else if (address.isLocalFile()) {
        item.kind = RecentKind::file;
        recentlyUsed_.addFile(address.toLocalFile());
    } else {
        const bool isChannel =
            !model_->playlistAddress().isEmpty() && model_->playlist().indexOfAddress(item.address) >= 0;
        if (isChannel) {
            item.kind = RecentKind::channel;
            item.playlistAddress = model_->playlistAddress();
        } else {
            item.kind = model_->isLiveStream() ? RecentKind::liveStream : RecentKind::stream;
        }
    }
    recentItems_.add(item);

    // playingAddress_ stays empty here, which makes handleProgress() and keepPosition() do nothing
    // for this source.
    if (item.kind == RecentKind::videoService)
        return;
    playingAddress_ = item.address;
    isPlayingLive_ = model_->isLiveStream();
    lastSeconds_ = 0;
    // A duration of zero blocks keepPosition() until a tick brings real figures, so a source that
    // never gets going cannot overwrite its stored position with 0.
    lastDurationSeconds_ = 0;
    writtenSeconds_ = 0;
    if (!isPlayingLive_)
        pendingResumeSeconds_ = resumePositions_.position(playingAddress_);
}

void PlayerLibrary::handleProgress()
{
    if (playingAddress_.isEmpty() || !model_)
        return;
    if (!model_->player()->hasCurrentItem()) {
        // Stopped, failed or replaced: what it last showed is where it was left.
        keepPosition();
        playingAddress_.clear();
        pendingResumeSeconds_.reset();
        return;
    }
    // The player's own figures: the model's may still be those of the item before.
    const double duration = model_->player()->itemDuration().count();
    // Until the length is known nothing is recorded, and a pending resume position waits for a
    // later tick.
    if (!std::isfinite(duration) || duration <= 0)
        return;
    if (pendingResumeSeconds_) {
        // Taken out as it is read, so resuming is tried once per source, even when the position
        // turns out not to be resumable.
        const double seconds = *std::exchange(pendingResumeSeconds_, std::nullopt);
        if (ResumePositions::resumablePosition(seconds, duration, isPlayingLive_)) {
            model_->player()->seekToSeconds(seconds);
            // Both values start from the target, so after resuming at 600 s the next write comes
            // at 605 s. Returning here avoids recording a clock that may not have followed the
            // seek yet.
            lastSeconds_ = writtenSeconds_ = seconds;
            lastDurationSeconds_ = duration;
            model_->showToast(u"Resumed at "_s + positionText(seconds));
            return;
        }
    }
    const double seconds = model_->player()->currentTime().count();
    if (!std::isfinite(seconds))
        return;
    lastSeconds_ = seconds;
    lastDurationSeconds_ = duration;
    // The distance counts in both directions: with 600 s written, playing on to 605 s or jumping
    // back to 595 s writes again, while 603 s does not.
    if (std::abs(lastSeconds_ - writtenSeconds_) >= positionWriteSeconds)
        keepPosition();
}

void PlayerLibrary::keepPosition()
{
    // Without an address or a known length there is nothing that could be resumed.
    if (playingAddress_.isEmpty() || lastDurationSeconds_ <= 0)
        return;
    resumePositions_.update(playingAddress_, lastSeconds_, lastDurationSeconds_, isPlayingLive_);
    writtenSeconds_ = lastSeconds_;
}

void PlayerLibrary::openRecent(int row)
{
    if (!model_ || row < 0 || row >= recentItems_.count())
        return;
    // Copied, because playing it leads to recentItems_.add(), which changes the list it came from.
    const RecentItem item = recentItems_.items().at(row);
    const QUrl address(item.address);
    switch (item.kind) {
    case RecentKind::file:
        if (address.isLocalFile())
            model_->play(address, item.title, false);
        break;
    case RecentKind::stream:
    case RecentKind::liveStream:
    case RecentKind::videoService:
        // Routed as a typed address: only web addresses play, a list address loads as a list.
        if (SourceRouter::isWebAddress(address))
            model_->startOpenRemote(item.address, item.title);
        break;
    case RecentKind::channel:
        openChannel(item);
        break;
    }
}

QCoro::Task<> PlayerLibrary::openChannel(RecentItem item)
{
    const QPointer<PlayerLibrary> self(this);
    const QPointer<PlayerModel> model = model_;
    // When another list is shown, the channel's own list comes first: from its saved copy if
    // possible, else from its file or the network. A list no longer in the library ends the
    // attempt.
    if (model->playlistAddress() != item.playlistAddress) {
        const SavedPlaylist *saved = savedPlaylists_.find(item.playlistAddress);
        if (!saved)
            co_return;
        if (!showSavedList(item.playlistAddress)) {
            if (saved->isLocalFile) {
                openSavedPlaylist(item.playlistAddress);
            } else if (SourceRouter::isWebAddress(QUrl(item.playlistAddress))) {
                // Awaited so that the search below runs on the loaded list and not on the one
                // shown before.
                co_await model->openRemote(item.playlistAddress, saved->name);
                if (!self || !model)
                    co_return;
            }
        }
    }
    // A channel plays only as an entry of its list, as a click on its row would play it.
    for (const PlaylistEntry &entry : model->playlist()) {
        // The address must match exactly, and the first match plays. The name comes from the list
        // as it is now, not from the recent item.
        if (entry.url == item.address) {
            model->play(QUrl(entry.url), entry.name, true);
            co_return;
        }
    }
    model->showToast(u"%1 is no longer in its playlist."_s.arg(item.title));
}

void PlayerLibrary::writeNow()
{
    for (StateFile *file : {&settings_.file(), &savedPlaylists_.file(), &favourites_.file(),
                            &recentItems_.file(), &resumePositions_.file()})
        file->writeNow();
    // Cached bodies and the desktop's list are written separately from the state files, so each is
    // waited for as well.
    cache_.waitForWrites();
    recentlyUsed_.waitForWrites();
}
