#pragma once

#include "playlistparser.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <optional>
#include <variant>

// The bodies of loaded playlists kept in the cache folder (playlists/<hash>.m3u), so the list shown
// last comes back at start without the network.
//
// A cached body is an M3U list of the list as loaded (its header, its entries with their guide ids and
// request headers), ending in a line that counts the entries, so a
// file cut short (a crash, a full disk) is told apart from a whole one and never shown as if it
// were the list. Writes run on a thread of their own, one after the other, each atomic; reads run
// at once on the caller's thread. Main thread only.
class PlaylistCache {
public:
    struct Cached {
        ParsedPlaylist playlist;
        QDateTime written;
    };
    // Nothing cached, the cached list, or why the cached file could not be used (it is removed).
    using LoadResult = std::variant<std::monostate, Cached, QString>;

    PlaylistCache();
    ~PlaylistCache();
    PlaylistCache(const PlaylistCache &) = delete;
    PlaylistCache &operator=(const PlaylistCache &) = delete;

    // Where the list of `address` is cached; empty when the cache folder cannot be made.
    static QString pathFor(const QString &address);
    // The M3U text a list is cached as, and back.
    static QByteArray serialized(const ParsedPlaylist &playlist);
    static std::optional<ParsedPlaylist> deserialized(const QByteArray &body, const QString &address);

    // `failed` runs on `context`'s thread with the reason when the write fails, unless `context` is
    // gone by then.
    void store(const QString &address, const ParsedPlaylist &playlist, QObject *context,
               std::function<void(const QString &)> failed);
    LoadResult load(const QString &address) const;
    void remove(const QString &address);
    void waitForWrites();

private:
    QThreadPool writer_;
};
