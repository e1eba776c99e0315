#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One HTTP request header a list gives the stream of an entry, to be sent with that stream's
// requests only. The parser takes only User-Agent, Referer, Origin and Cookie.
struct PlaylistRequestHeader {
    QByteArray name;  // canonical spelling: "User-Agent", "Referer", "Origin", "Cookie"
    QByteArray value; // never holds CR, LF, NUL or another control character but tab

    friend bool operator==(const PlaylistRequestHeader &, const PlaylistRequestHeader &) = default;
};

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
    // What ties the channel to a programme guide. These and the headers start empty, so an entry
    // can still be written as its first six members.
    std::optional<QString> tvgID = {};         // tvg-id, trimmed, as written
    std::optional<QString> tvgName = {};       // tvg-name, trimmed
    std::optional<QString> channelNumber = {}; // tvg-chno, trimmed, as written ("12")
    // Headers the list asks for when the stream is requested, each name at most once, in the order
    // User-Agent, Referer, Origin, Cookie; empty for most entries. Entries given the same headers
    // share one list.
    QList<PlaylistRequestHeader> requestHeaders = {};

    friend bool operator==(const PlaylistEntry &, const PlaylistEntry &) = default;
};

// Its members move by memcpy, so lists of entries grow and shrink without copying them one by one.
Q_DECLARE_TYPEINFO(PlaylistEntry, Q_RELOCATABLE_TYPE);

size_t qHash(const PlaylistEntry &entry, size_t seed = 0) noexcept;
