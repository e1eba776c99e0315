/*
 * Works out the key a channel is starred by and adds or removes stars in the stored record. The
 * record holds a key set for quick lookups and a list for order and names, and both change
 * together.
 */
#include "favourites.h"

using namespace Qt::StringLiterals;

Favourites::Favourites(QObject *parent)
    : QObject(parent)
    , store_(StateFolders::Kind::library, u"favourites.json"_s, version, [this] { emit favouritesChanged(); })
{
}

QString Favourites::keyOf(const PlaylistEntry &entry)
{
    return entry.tvgID && !entry.tvgID->isEmpty() ? *entry.tvgID : entry.url;
}

QString Favourites::keyOf(const ChannelCatalogue &entries, qsizetype index)
{
    const std::optional<QString> tvgID = entries.tvgID(index);
    return tvgID && !tvgID->isEmpty() ? *tvgID : entries.url(index);
}

void Favourites::setFavourite(const PlaylistEntry &entry, bool isFavourite)
{
    // An empty key cannot identify a channel, and a star already in the wanted state needs neither
    // a change nor a signal.
    const QString key = keyOf(entry);
    if (key.isEmpty() || contains(key) == isFavourite)
        return;
    if (isFavourite) {
        store_.change([key, name = entry.name](FavouritesRecord &record) {
            if (record.keys.contains(key))
                return;
            record.keys.insert(key);
            record.favourites.append(Favourite{{}, key, name});
        });
    } else {
        store_.change([key](FavouritesRecord &record) {
            // The list is searched only if the set held the key.
            if (record.keys.remove(key))
                record.favourites.removeIf([&](const Favourite &favourite) { return favourite.key == key; });
        });
    }
    emit favouritesChanged();
}
