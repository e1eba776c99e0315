#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// One channel of a playlist: a playable address and what the #EXTINF line before it said about it.
//
// Addresses are kept as their absolute, percent-encoded text (QUrl(url) gives the address back);
// keeping the text avoids building a QUrl for each of a playlist's possibly hundreds of thousands
// of entries when most of them are never played.
struct PlaylistEntry {
    QUuid id;                           // fresh random identity, drawn at parse time
    QString name;                       // never empty
    QString url;                        // absolute address of the stream
    std::optional<QString> logoURL;     // taken as written in the playlist, not resolved
    std::optional<QString> groupTitle;  // category
    std::optional<QString> countryCode; // two upper-case characters

    friend bool operator==(const PlaylistEntry &, const PlaylistEntry &) = default;
};

// Its members move by memcpy, so lists of entries grow and shrink without copying them one by one.
Q_DECLARE_TYPEINFO(PlaylistEntry, Q_RELOCATABLE_TYPE);

size_t qHash(const PlaylistEntry &entry, size_t seed = 0) noexcept;
