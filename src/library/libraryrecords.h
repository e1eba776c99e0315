#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QSet>
#include <QString>

#include <optional>

// What each state file holds, as plain values with their JSON form.
//
// Every record keeps the JSON object it was read from (`extra`) and writes its known fields over it,
// so fields written by another version of the player survive a round trip. List items that cannot
// be understood at all (no usable key) are kept as they were read (`unreadItems`) and written back.
// All members are implicitly shared: copying a record for a background write costs a few counters.

// settings.json, in the settings folder.
struct SettingsRecord {
    QJsonObject extra;
    double volume = 1.0; // 0 … 1
    bool isMuted = false;
    bool isSidebarShown = false;
    std::optional<QRect> windowGeometry; // the window's frame-less geometry, in screen coordinates
    QString fileChooserFolder;

    static SettingsRecord fromJson(const QJsonObject &root);
    QJsonObject toJson() const;
};

// One playlist of the library: remote ones by their address, imported ones by their file's address.
struct SavedPlaylist {
    QJsonObject extra;
    QString name;
    QString address;
    int channelCount = 0;
    QDateTime lastLoaded;
    QString guideAddress;
    bool isLocalFile = false;
};

// playlists.json, in the library folder: newest first.
struct SavedPlaylistsRecord {
    QJsonObject extra;
    QList<SavedPlaylist> playlists;
    QJsonArray unreadItems;
    // The list shown when the player last quit; empty for none.
    QString shownAddress;

    static SavedPlaylistsRecord fromJson(const QJsonObject &root);
    QJsonObject toJson() const;
};

struct Favourite {
    QJsonObject extra;
    QString key; // the channel's tvg-id, else its stream address
    QString name;
};

// favourites.json, in the library folder, in the order they were starred.
struct FavouritesRecord {
    QJsonObject extra;
    QList<Favourite> favourites;
    QSet<QString> keys;
    QJsonArray unreadItems;

    static FavouritesRecord fromJson(const QJsonObject &root);
    QJsonObject toJson() const;
};

enum class RecentKind { file, stream, liveStream, channel, videoService };

struct RecentItem {
    QJsonObject extra;
    RecentKind kind = RecentKind::file;
    QString address;
    QString title;
    // For a channel: the address of the list it came from.
    QString playlistAddress;
    QDateTime played;
};

// recent.json, in the library folder: newest first.
struct RecentRecord {
    QJsonObject extra;
    QList<RecentItem> items;
    QJsonArray unreadItems;

    static RecentRecord fromJson(const QJsonObject &root);
    QJsonObject toJson() const;
};

struct ResumePosition {
    QJsonObject extra;
    QString address;
    double seconds = 0;
    QDateTime updated;
};

// resume.json, in the library folder: newest first.
struct ResumeRecord {
    QJsonObject extra;
    QList<ResumePosition> positions;
    QJsonArray unreadItems;

    static ResumeRecord fromJson(const QJsonObject &root);
    QJsonObject toJson() const;
};
