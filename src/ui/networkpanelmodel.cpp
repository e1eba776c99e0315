/*
 * Passes what is typed in the panel on to the player model and brings the player's state back to
 * the panel's properties. A changed address is stored, cleaned and stored again if needed, and
 * then arms a delayed open that the next change cancels. The write functions only store and
 * announce a text, while the set functions add the effects on the player. In the other direction,
 * player signals refill the channel rows, move the mark of the playing channel and refresh the
 * loading and error texts.
 */
#include "networkpanelmodel.h"

#include "channelzapper.h"
#include "playermodel.h"
#include "savedplaylists.h"
#include "sharednetwork.h"
#include "sourcerouter.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

// Turns an empty name into no name at all, so the import can tell the two apart.
std::optional<QString> nameOrNothing(const QString &name)
{
    return name.isEmpty() ? std::nullopt : std::optional(name);
}

// Carriage returns and line feeds removed anywhere, spaces and tabs at either end.
QString cleanedAddress(const QString &text)
{
    QString cleaned = text;
    cleaned.remove(u'\r').remove(u'\n');
    qsizetype begin = 0;
    qsizetype end = cleaned.size();
    const auto isBlank = [&](qsizetype i) {
        return cleaned[i] == u' ' || cleaned[i] == u'\t';
    };
    // Stops at the end, so a text of blanks alone yields an empty slice.
    while (begin < end && isBlank(begin))
        ++begin;
    while (end > begin && isBlank(end - 1))
        --end;
    return cleaned.sliced(begin, end - begin);
}

} // namespace

NetworkPanelModel::NetworkPanelModel(PlayerModel &player, TaskScheduler &scheduler, QObject *parent)
    : QObject(parent)
    , player_(player)
    , guide_(player, sharedNetworkAccessManager())
    , autoOpenTask_(scheduler)
{
    // The rows are declared after the guide and so destroyed before it; the pointer given here
    // stays valid for their lifetime.
    channels_.setGuide(&guide_);
    showPlaylist();
    connect(&player_, &PlayerModel::playlistChanged, this, [this] {
        // Read before the rows are replaced: the signal goes out only when the list turns from
        // empty to filled or back, not when 500 channels become 300.
        const bool had = channels_.totalCount() > 0;
        showPlaylist();
        if (had != hasChannels())
            emit hasChannelsChanged();
    });
    // A new title comes with every new source, just before the source is taken: the mark moves to
    // the channel now playing once the player model is done.
    connect(&player_, &PlayerModel::titleChanged, this, &NetworkPanelModel::markPlayingChannel,
            Qt::QueuedConnection);
    // A failure or a stop unloads the item (the source stays remembered for the play command):
    // the mark goes with it.
    connect(&player_, &PlayerModel::isPlayingChanged, this, &NetworkPanelModel::markPlayingChannel,
            Qt::QueuedConnection);
    connect(&player_, &PlayerModel::isLoadingChanged, this, &NetworkPanelModel::isLoadingChanged);
    // The progress text depends on the loading flag as well as on the byte count, so both signals
    // refresh it.
    connect(&player_, &PlayerModel::isLoadingChanged, this, &NetworkPanelModel::loadingProgressTextChanged);
    connect(&player_, &PlayerModel::playlistBytesReceivedChanged, this,
            &NetworkPanelModel::loadingProgressTextChanged);
    connect(&player_, &PlayerModel::errorMessageChanged, this, &NetworkPanelModel::errorMessageChanged);
    // Changing channels steps through the rows as they are shown; a chosen row plays through the
    // zapper too, so it knows the channel before.
    ChannelZapper *zapper = player_.zapper();
    // The zapper gets a plain pointer to a member of this panel, which the destructor has to take
    // back.
    zapper->setVisibleChannels(&channels_);
    connect(&channels_, &ChannelListModel::entryActivated, zapper, &ChannelZapper::playChannel);
    connect(zapper, &ChannelZapper::channelStarted, this,
            [this](const PlaylistEntry &entry) { channels_.showPlayingEntry(entry); });
}

NetworkPanelModel::~NetworkPanelModel()
{
    // The destructor's body runs before the members are destroyed, so the rows still exist while
    // the zapper lets go of them.
    player_.zapper()->setVisibleChannels(nullptr);
}

void NetworkPanelModel::setSavedPlaylists(SavedPlaylists *playlists)
{
    // Without this, the previous lists would go on notifying the guide, and setting the same lists
    // twice would connect them twice.
    if (savedPlaylists_)
        disconnect(savedPlaylists_, nullptr, this, nullptr);
    savedPlaylists_ = playlists;
    if (playlists) {
        // Reads the guarded pointer at each call, so lists destroyed meanwhile give an empty
        // address instead of a dangling access.
        guide_.setSavedGuideAddress([this](const QString &playlistAddress) {
            return savedPlaylists_ ? savedPlaylists_->guideAddress(playlistAddress) : QString();
        });
        connect(playlists, &SavedPlaylists::playlistsChanged, this,
                [this] { guide_.savedGuideAddressChanged(); });
    } else {
        guide_.setSavedGuideAddress({});
    }
    // Needed in both branches, since the answers to the guide's lookup may differ from now on.
    guide_.savedGuideAddressChanged();
}

void NetworkPanelModel::openProgrammeGuide(int selectedRow)
{
    // The channel playing, else the row selected, else the first row shown.
    int entry = channels_.playingEntry();
    // A negative entry means none, so each fallback is tried only when the one before gave
    // nothing.
    if (entry < 0)
        entry = channels_.entryOfRow(selectedRow);
    if (entry < 0)
        entry = channels_.entryOfRow(0);
    guide_.openPanel(entry);
}

void NetworkPanelModel::showPlaylist()
{
    // Only a playlist from a local file gets the policy that includes local logo files; a
    // downloaded one is limited to the web.
    channels_.setPlaylist(player_.playlist(), player_.isPlaylistFromLocalFile() ? LogoPolicy::webAndLocalFiles
                                                                                : LogoPolicy::webOnly);
    markPlayingChannel();
}

void NetworkPanelModel::markPlayingChannel()
{
    const std::optional<LastPlayableSource> &source = player_.lastPlayableSource();
    // Null when no source is remembered or when it is of another kind than media; both lead to the
    // empty URL below.
    const auto *media = source ? std::get_if<LastPlayableSource::Media>(&source->source) : nullptr;
    channels_.setPlayingURL(media && player_.player()->hasCurrentItem() ? media->url : QUrl());
}

void NetworkPanelModel::setAddress(const QString &text)
{
    // Also ends the recursion through handleAddressChange, which calls back with the cleaned text.
    if (text == address_)
        return;
    writeAddress(text);
    handleAddressChange(text);
}

void NetworkPanelModel::writeAddress(const QString &text)
{
    if (text == address_)
        return;
    address_ = text;
    emit addressChanged();
}

void NetworkPanelModel::handleAddressChange(const QString &text)
{
    const QString cleaned = cleanedAddress(text);
    if (cleaned != text) {
        // Writing the cleaned text is a change of its own, which goes on from here.
        setAddress(cleaned);
        // The inner call has already scheduled the open for the cleaned text; going on would do so
        // a second time.
        return;
    }
    if (cleaned.isEmpty())
        player_.discardLastRemoteSource();
    scheduleAutomaticOpen(cleaned);
}

void NetworkPanelModel::scheduleAutomaticOpen(const QString &text)
{
    // Comes before the check of the address, so that editing a complete address into an incomplete
    // one also withdraws the pending open.
    autoOpenTask_.cancel();
    const QString normalized = SourceRouter::normalizedRemoteAddress(text);
    if (SourceRouter::route(normalized).route == SourceRoute::rejected)
        return;
    autoOpenTask_.schedule(automaticOpenDelay, [this, normalized] {
        // The field may have changed without a new schedule reaching here: check it again.
        if (SourceRouter::normalizedRemoteAddress(address_) != normalized)
            return;
        // The name is read when the delay ends, so one typed during the wait is still used.
        player_.startOpenRemote(normalized, movieName_);
    });
}

void NetworkPanelModel::setMovieName(const QString &text)
{
    if (text == movieName_)
        return;
    writeMovieName(text);
    player_.updateStreamTitle(text);
}

void NetworkPanelModel::writeMovieName(const QString &text)
{
    if (text == movieName_)
        return;
    movieName_ = text;
    emit movieNameChanged();
}

void NetworkPanelModel::submitMovieName()
{
    // Sends the name even when it has not changed, which setMovieName would skip.
    player_.updateStreamTitle(movieName_);
}

void NetworkPanelModel::setShowMovieName(bool show)
{
    if (show == showMovieName_)
        return;
    showMovieName_ = show;
    emit showMovieNameChanged();
}

void NetworkPanelModel::setMovieNameToggleHovered(bool hovered)
{
    if (hovered == movieNameToggleHovered_)
        return;
    movieNameToggleHovered_ = hovered;
    emit movieNameToggleHoveredChanged();
}

void NetworkPanelModel::setStreamAddressFocused(bool focused)
{
    if (focused == isStreamAddressFocused_)
        return;
    isStreamAddressFocused_ = focused;
    emit isStreamAddressFocusedChanged();
}

QString NetworkPanelModel::movieNameToggleToolTip() const
{
    return showMovieName_ ? u"Hide movie or playlist name"_s : u"Add an optional movie or playlist name"_s;
}

bool NetworkPanelModel::isLoading() const
{
    return player_.isLoading();
}

QString NetworkPanelModel::openButtonText() const
{
    return isLoading() ? u"Loading"_s : u"Play"_s;
}

QString NetworkPanelModel::loadingProgressText() const
{
    const qint64 bytes = player_.playlistBytesReceived();
    if (!isLoading() || bytes <= 0)
        return {};
    // SI units count in thousands, so 3200000 bytes read "3.2 MB"; the C locale keeps the decimal
    // point whatever the system's language.
    const QString size = QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
    return u"Downloading playlist: %1 so far"_s.arg(size);
}

QString NetworkPanelModel::errorMessage() const
{
    return player_.errorMessage();
}

bool NetworkPanelModel::hasChannels() const
{
    return channels_.totalCount() > 0;
}

void NetworkPanelModel::openStream()
{
    // Otherwise the pending automatic open could start the same address again shortly after.
    autoOpenTask_.cancel();
    // Not kept: later actions never withdraw a manual open.
    player_.startOpenRemote(address_, movieName_);
}

void NetworkPanelModel::importLocalPlaylist()
{
    autoOpenTask_.cancel();
    channels_.resetFilters();
    player_.importLocalM3U(nameOrNothing(movieName_));
}

void NetworkPanelModel::clearNetworkStream()
{
    autoOpenTask_.cancel();
    setAddress(QString());
    // Only stores the name: setMovieName would also send an empty title to the player.
    writeMovieName(QString());
    channels_.resetFilters();
    player_.clearNetworkStream();
    setStreamAddressFocused(true);
}
