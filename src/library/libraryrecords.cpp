/*
 * Converts the library's records to and from JSON. Each fromJson() keeps the whole object in
 * `extra`, and toJson() starts from that copy and overwrites the keys it knows, so keys unknown to
 * this code survive a load and save. List items do the same with their own `extra`, and items that
 * cannot be used are set aside and written back as they were. Values that are missing or of the
 * wrong type fall back to defaults instead of failing the load.
 */
#include "libraryrecords.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

using namespace Qt::StringLiterals;

// A missing key or a value that is not a string, a number included, gives an empty string.
QString text(const QJsonObject &object, QLatin1StringView key)
{
    return object.value(key).toString();
}

// A missing or unreadable time gives an invalid QDateTime, which timeText() writes back as an
// empty string.
QDateTime time(const QJsonObject &object, QLatin1StringView key)
{
    return QDateTime::fromString(object.value(key).toString(), Qt::ISODateWithMs);
}

// Times are stored in UTC, so 14:30 at +02:00 is written as 12:30 with a trailing Z and means the
// same moment in another time zone.
QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

// Reads the array under `key` item by item: `read` gives the item, or nothing when the item cannot
// be used, in which case it is kept as written.
template <typename Item, typename Read>
void readItems(const QJsonObject &root, QLatin1StringView key, QList<Item> &items, QJsonArray &unread,
               Read read)
{
    for (const QJsonValue value : root.value(key).toArray()) {
        if (std::optional<Item> item = value.isObject() ? read(value.toObject()) : std::nullopt)
            items.append(std::move(*item));
        else
            unread.append(value);
    }
}

// Used items come first and the unread ones follow, so a list read as A, bad, B is written as A,
// B, bad.
template <typename Item, typename Write>
QJsonArray writeItems(const QList<Item> &items, const QJsonArray &unread, Write write)
{
    QJsonArray array;
    for (const Item &item : items)
        array.append(write(item));
    for (const QJsonValue value : unread)
        array.append(value);
    return array;
}

// One table serves both directions. The names are stored in saved files: if one is respelled,
// items saved under the old name are no longer recognised and land among the unread ones. A new
// RecentKind needs its line here.
const auto kindNames = std::to_array<std::pair<RecentKind, QLatin1StringView>>({
    {RecentKind::file, "file"_L1},
    {RecentKind::stream, "stream"_L1},
    {RecentKind::liveStream, "live-stream"_L1},
    {RecentKind::channel, "channel"_L1},
    {RecentKind::videoService, "video-service"_L1},
});

// An unknown name gives nothing rather than a default kind, which lets the caller keep the item
// unread.
std::optional<RecentKind> kindNamed(const QString &name)
{
    for (const auto &[kind, kindName] : kindNames) {
        if (name == kindName)
            return kind;
    }
    return std::nullopt;
}

// A kind without a line in the table gets an empty name, which kindNamed() would not recognise on
// the next load.
QLatin1StringView nameOf(RecentKind kind)
{
    for (const auto &[each, name] : kindNames) {
        if (each == kind)
            return name;
    }
    return {};
}

} // namespace

SettingsRecord SettingsRecord::fromJson(const QJsonObject &root)
{
    SettingsRecord record;
    record.extra = root;
    // A missing volume means full volume. The finite check comes before the clamp because NaN
    // passes through std::clamp unchanged; 1.7 becomes 1.0 and -0.2 becomes 0.
    const double volume = root.value("volume"_L1).toDouble(1.0);
    record.volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
    record.isMuted = root.value("muted"_L1).toBool();
    record.isSidebarShown = root.value("sidebarShown"_L1).toBool();
    const QJsonObject window = root.value("window"_L1).toObject();
    const QRect geometry(window.value("x"_L1).toInt(), window.value("y"_L1).toInt(),
                         window.value("width"_L1).toInt(), window.value("height"_L1).toInt());
    // Missing numbers read as 0, so a missing or incomplete size leaves the geometry unset. The
    // position is not checked: negative coordinates are kept.
    if (geometry.width() > 0 && geometry.height() > 0)
        record.windowGeometry = geometry;
    record.fileChooserFolder = text(root, "fileChooserFolder"_L1);
    return record;
}

QJsonObject SettingsRecord::toJson() const
{
    QJsonObject root = extra;
    root.insert("volume"_L1, volume);
    root.insert("muted"_L1, isMuted);
    root.insert("sidebarShown"_L1, isSidebarShown);
    // Without a geometry the "window" key is left as `extra` has it.
    if (windowGeometry) {
        root.insert("window"_L1, QJsonObject{{"x"_L1, windowGeometry->x()},
                                             {"y"_L1, windowGeometry->y()},
                                             {"width"_L1, windowGeometry->width()},
                                             {"height"_L1, windowGeometry->height()}});
    }
    root.insert("fileChooserFolder"_L1, fileChooserFolder);
    return root;
}

SavedPlaylistsRecord SavedPlaylistsRecord::fromJson(const QJsonObject &root)
{
    SavedPlaylistsRecord record;
    record.extra = root;
    record.shownAddress = text(root, "shown"_L1);
    readItems(root, "playlists"_L1, record.playlists, record.unreadItems,
              [](const QJsonObject &object) -> std::optional<SavedPlaylist> {
                  // The values follow the order of the struct's fields; the first is the item's
                  // whole object, kept as its `extra`. A negative channel count is raised to 0.
                  SavedPlaylist playlist{object,
                                         text(object, "name"_L1),
                                         text(object, "address"_L1),
                                         std::max(0, object.value("channels"_L1).toInt()),
                                         time(object, "lastLoaded"_L1),
                                         text(object, "guideAddress"_L1),
                                         object.value("localFile"_L1).toBool()};
                  // A playlist without an address cannot be used, so it goes to the unread items
                  // with its other values intact.
                  if (playlist.address.isEmpty())
                      return std::nullopt;
                  return playlist;
              });
    return record;
}

QJsonObject SavedPlaylistsRecord::toJson() const
{
    QJsonObject root = extra;
    root.insert("shown"_L1, shownAddress);
    root.insert("playlists"_L1, writeItems(playlists, unreadItems, [](const SavedPlaylist &playlist) {
                    // Starting from `extra` keeps keys of this item that the code does not know;
                    // the inserts then replace the known ones.
                    QJsonObject object = playlist.extra;
                    object.insert("name"_L1, playlist.name);
                    object.insert("address"_L1, playlist.address);
                    object.insert("channels"_L1, playlist.channelCount);
                    object.insert("lastLoaded"_L1, timeText(playlist.lastLoaded));
                    object.insert("guideAddress"_L1, playlist.guideAddress);
                    object.insert("localFile"_L1, playlist.isLocalFile);
                    return object;
                }));
    return root;
}

FavouritesRecord FavouritesRecord::fromJson(const QJsonObject &root)
{
    FavouritesRecord record;
    record.extra = root;
    // The reader captures the record because it fills `keys` while the list is being read, so the
    // set ends up with exactly the keys of the accepted items.
    readItems(root, "favourites"_L1, record.favourites, record.unreadItems,
              [&record](const QJsonObject &object) -> std::optional<Favourite> {
                  Favourite favourite{object, text(object, "key"_L1), text(object, "name"_L1)};
                  // Of two items with the same key the first is used and the second is kept
                  // unread, so keys in the list are unique.
                  if (favourite.key.isEmpty() || record.keys.contains(favourite.key))
                      return std::nullopt;
                  record.keys.insert(favourite.key);
                  return favourite;
              });
    return record;
}

QJsonObject FavouritesRecord::toJson() const
{
    QJsonObject root = extra;
    // The key set is not written, since fromJson() rebuilds it from the list.
    root.insert("favourites"_L1, writeItems(favourites, unreadItems, [](const Favourite &favourite) {
                    QJsonObject object = favourite.extra;
                    object.insert("key"_L1, favourite.key);
                    object.insert("name"_L1, favourite.name);
                    return object;
                }));
    return root;
}

RecentRecord RecentRecord::fromJson(const QJsonObject &root)
{
    RecentRecord record;
    record.extra = root;
    readItems(root, "items"_L1, record.items, record.unreadItems,
              [](const QJsonObject &object) -> std::optional<RecentItem> {
                  const std::optional<RecentKind> kind = kindNamed(text(object, "kind"_L1));
                  // The file kind here only fills the field when the name is unknown; the check
                  // below then drops the item, so it is never shown as a file.
                  RecentItem item{object,
                                  kind.value_or(RecentKind::file),
                                  text(object, "address"_L1),
                                  text(object, "title"_L1),
                                  text(object, "playlist"_L1),
                                  time(object, "played"_L1)};
                  if (!kind || item.address.isEmpty())
                      return std::nullopt;
                  return item;
              });
    return record;
}

QJsonObject RecentRecord::toJson() const
{
    QJsonObject root = extra;
    root.insert("items"_L1, writeItems(items, unreadItems, [](const RecentItem &item) {
                    QJsonObject object = item.extra;
                    object.insert("kind"_L1, nameOf(item.kind));
                    object.insert("address"_L1, item.address);
                    object.insert("title"_L1, item.title);
                    object.insert("playlist"_L1, item.playlistAddress);
                    // An item with no valid time gets an empty string here, which reads back as an
                    // invalid time.
                    object.insert("played"_L1, timeText(item.played));
                    return object;
                }));
    return root;
}

ResumeRecord ResumeRecord::fromJson(const QJsonObject &root)
{
    ResumeRecord record;
    record.extra = root;
    readItems(root, "positions"_L1, record.positions, record.unreadItems,
              [](const QJsonObject &object) -> std::optional<ResumePosition> {
                  // A missing or non-numeric position becomes -1 and is refused by the check
                  // below, while a stored 0 is accepted. Defaulting to 0 would make the two look
                  // alike.
                  ResumePosition position{object, text(object, "address"_L1),
                                          object.value("seconds"_L1).toDouble(-1),
                                          time(object, "updated"_L1)};
                  if (position.address.isEmpty() || !std::isfinite(position.seconds) || position.seconds < 0)
                      return std::nullopt;
                  return position;
              });
    return record;
}

QJsonObject ResumeRecord::toJson() const
{
    QJsonObject root = extra;
    root.insert("positions"_L1, writeItems(positions, unreadItems, [](const ResumePosition &position) {
                    // The stored object is the base here too, with seconds written as a double so
                    // that fractions of a second are kept.
                    QJsonObject object = position.extra;
                    object.insert("address"_L1, position.address);
                    object.insert("seconds"_L1, position.seconds);
                    object.insert("updated"_L1, timeText(position.updated));
                    return object;
                }));
    return root;
}
