/*
 * Keeps the saved playlists as model rows read directly from the store, with the address as the
 * key. Edits that affect rows go through change(), which resets the model around the store's
 * change and then emits playlistsChanged(). The editing methods first check against the current
 * list and return early when nothing would differ, so no reset or write follows. The last shown
 * address is stored in the same record but is not part of any row, so it bypasses that path.
 */
#include "savedplaylists.h"

#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Gives the position of the first playlist with this address, or -1.
qsizetype indexOf(const QList<SavedPlaylist> &playlists, const QString &address)
{
    const auto found = std::ranges::find(playlists, address, &SavedPlaylist::address);
    return found == playlists.end() ? -1 : found - playlists.begin();
}

} // namespace

SavedPlaylists::SavedPlaylists(QObject *parent)
    : StateListModel(parent)
    , store_(StateFolders::Kind::library, u"playlists.json"_s, version, [this] {
        // The same reset and signal as in change(), so listeners need not tell the two sources of
        // a change apart.
        resetAround([] {});
        emit playlistsChanged();
    })
{
}

int SavedPlaylists::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(playlists().size());
}

QVariant SavedPlaylists::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SavedPlaylist &playlist = playlists().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return playlist.name;
    case AddressRole:
        return playlist.address;
    case ChannelCountRole:
        return playlist.channelCount;
    case GuideAddressRole:
        return playlist.guideAddress;
    case MenuNameRole: {
        // A name of exactly 60 units is shown whole. A longer one keeps 59 and the ellipsis makes
        // 60; if the 59th is the first half of a pair, 58 are kept.
        if (playlist.name.size() <= menuNameLength)
            return playlist.name;
        // Never between the two halves of a surrogate pair.
        qsizetype cut = menuNameLength - 1;
        if (playlist.name.at(cut - 1).isHighSurrogate())
            --cut;
        return playlist.name.first(cut) + u'\u2026';
    }
    // Only a count of 1 takes the singular, so an empty list reads "0 channels". The number is
    // grouped as the user's locale does it.
    case DetailRole:
        return playlist.channelCount == 1 ? u"1 channel"_s
                                          : u"%1 channels"_s.arg(QLocale().toString(playlist.channelCount));
    default:
        return {};
    }
}

QHash<int, QByteArray> SavedPlaylists::roleNames() const
{
    return {{NameRole, "name"},
            {AddressRole, "address"},
            {ChannelCountRole, "channelCount"},
            {GuideAddressRole, "guideAddress"},
            {DetailRole, "detail"},
            {MenuNameRole, "menuName"}};
}

// The pointer leads into the stored list, so use it before the next change and do not keep it.
const SavedPlaylist *SavedPlaylists::find(const QString &address) const
{
    const qsizetype index = indexOf(playlists(), address);
    return index < 0 ? nullptr : &playlists().at(index);
}

void SavedPlaylists::change(std::function<void(SavedPlaylistsRecord &)> change)
{
    // The signal comes after the reset has ended, so its listeners already see the new rows.
    resetAround([&] { store_.change(std::move(change)); });
    emit playlistsChanged();
}

QStringList SavedPlaylists::remember(const QString &address, const QString &defaultName, int channelCount,
                                     bool isLocalFile, const QDateTime &loaded)
{
    if (address.isEmpty())
        return {};
    QStringList dropped;
    // Worked out before the change, while the entries to be dropped can still be read. With 100
    // saved, a new address starts this at 99 and reports the last one; a known address starts at
    // 100 and reports none, as it only moves.
    for (qsizetype i = maximumCount - (find(address) ? 0 : 1); i < playlists().size(); ++i) {
        if (playlists().at(i).address != address)
            dropped << playlists().at(i).address;
    }
    change([=](SavedPlaylistsRecord &record) {
        SavedPlaylist playlist;
        // Taking the whole entry out keeps its name and guide address; the fields set below are
        // the ones each load renews. A new entry without a default name is called by its address.
        if (const qsizetype index = indexOf(record.playlists, address); index >= 0)
            playlist = record.playlists.takeAt(index);
        else
            playlist.name = defaultName.isEmpty() ? address : defaultName;
        playlist.address = address;
        playlist.channelCount = channelCount;
        playlist.isLocalFile = isLocalFile;
        playlist.lastLoaded = loaded;
        record.playlists.prepend(std::move(playlist));
        // The list is kept newest first, so the ones loaded longest ago are at its end.
        while (record.playlists.size() > maximumCount)
            record.playlists.removeLast();
    });
    return dropped;
}

void SavedPlaylists::rename(const QString &address, const QString &name)
{
    const QString trimmed = name.trimmed();
    const SavedPlaylist *playlist = find(address);
    // `playlist` must be tested before its name is read, since find() gives null for an address
    // that is not saved.
    if (trimmed.isEmpty() || !playlist || playlist->name == trimmed)
        return;
    // find() gives a read-only entry, so the one to alter is looked up again in the record being
    // changed.
    change([=](SavedPlaylistsRecord &record) {
        if (const qsizetype index = indexOf(record.playlists, address); index >= 0)
            record.playlists[index].name = trimmed;
    });
}

void SavedPlaylists::remove(const QString &address)
{
    if (!find(address))
        return;
    change([=](SavedPlaylistsRecord &record) {
        if (const qsizetype index = indexOf(record.playlists, address); index >= 0)
            record.playlists.removeAt(index);
    });
}

QString SavedPlaylists::guideAddress(const QString &playlistAddress) const
{
    const SavedPlaylist *playlist = find(playlistAddress);
    return playlist ? playlist->guideAddress : QString();
}

void SavedPlaylists::setGuideAddress(const QString &playlistAddress, const QString &guideAddress)
{
    // Text of blanks alone trims to nothing and so clears the guide.
    const QString trimmed = guideAddress.trimmed();
    const SavedPlaylist *playlist = find(playlistAddress);
    if (!playlist || playlist->guideAddress == trimmed)
        return;
    change([=](SavedPlaylistsRecord &record) {
        if (const qsizetype index = indexOf(record.playlists, playlistAddress); index >= 0)
            record.playlists[index].guideAddress = trimmed;
    });
}

void SavedPlaylists::setShownAddress(const QString &address)
{
    if (store_.data().shownAddress == address)
        return;
    // Goes to the store directly: no row changes, so views need no reset and playlistsChanged() is
    // not emitted.
    store_.change([=](SavedPlaylistsRecord &record) { record.shownAddress = address; });
}
