#pragma once

#include "channelcatalogue.h"
#include "libraryrecords.h"
#include "playlistentry.h"
#include "statefile.h"

#include <QObject>

// The starred channels (favourites.json in the library folder). A channel is known by its tvg-id
// when its list gives one, else by its stream address, so a star survives reloading the list, a
// reordered list and a restart. Main thread only.
class Favourites final : public QObject {
    Q_OBJECT

public:
    static constexpr int version = 1;

    explicit Favourites(QObject *parent = nullptr);

    // The key a channel is starred by.
    static QString keyOf(const PlaylistEntry &entry);
    static QString keyOf(const ChannelCatalogue &entries, qsizetype index);

    bool contains(const QString &key) const { return store_.data().keys.contains(key); }
    bool contains(const PlaylistEntry &entry) const { return contains(keyOf(entry)); }
    bool contains(const ChannelCatalogue &entries, qsizetype index) const
    {
        return contains(keyOf(entries, index));
    }
    const QList<Favourite> &favourites() const { return store_.data().favourites; }

    void setFavourite(const PlaylistEntry &entry, bool isFavourite);

    StateFile &file() { return store_.file(); }

signals:
    // Any change, a re-read of a file edited by hand included.
    void favouritesChanged();

private:
    JsonStore<FavouritesRecord> store_;
};
