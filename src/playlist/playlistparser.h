#pragma once

#include "channelcatalogue.h"
#include "playlistentry.h"
#include "playlisterror.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <variant>

// The decoding rule for playlist bytes, as read from a file or a download: UTF-16 when the bytes
// start with a UTF-16 byte-order mark (little or big endian, as some editors save), else UTF-8 when
// they are valid UTF-8 (a leading byte-order mark is dropped), otherwise ISO Latin-1. The text comes back
// as UTF-8, the form the parser reads fastest; valid UTF-8 input is returned without a copy.
// Gives nothing when neither decoding applies, which the loaders report as
// PlaylistError::invalidEncoding.
std::optional<QByteArray> decodedPlaylistText(const QByteArray &bytes);

// What the #EXTM3U line says about the whole list.
struct PlaylistHeader {
    // x-tvg-url, url-tvg and tvg-url values split at commas, trimmed, in order, each once; only web
    // addresses and local files, as written.
    QStringList guideAddresses;
    // A title="..." attribute, else the text after the line's last comma outside quotes
    // ("#EXTM3U,My List"); nothing when neither is there.
    std::optional<QString> title;

    friend bool operator==(const PlaylistHeader &, const PlaylistHeader &) = default;
};

struct ParsedPlaylist {
    PlaylistHeader header;
    ChannelCatalogue entries;

    friend bool operator==(const ParsedPlaylist &, const ParsedPlaylist &) = default;
};

// Turns M3U text into the ordered list of its playable addresses, one PlaylistEntry each.
//
// Pure logic: reads no file and no network, never fails (unusable lines are skipped, and so are
// lines longer than maximumAddressLength where an address is expected) and keeps the order of the
// text. Relative address lines are resolved against `relativeTo`, the address the
// text came from. Safe to call from any thread.
//
// Request headers an entry gets come from "#EXTVLCOPT:http-user-agent=", "http-referrer=" (or
// "http-referer="), "http-origin=", "#KODIPROP:inputstream.adaptive.stream_headers=" (or
// "common_headers=") and an address suffix "|User-Agent=...&Referer=..." (percent-encoded), which
// is cut off the address. Like #EXTINF, option lines apply to the next address. Only User-Agent,
// Referer, Origin and Cookie are taken; other options and values holding control characters are
// ignored, so a list never sets anything else about how a stream is opened.
class PlaylistParser {
public:
    // The most entries one text gives; reading stops there. The largest real lists hold about a
    // hundred thousand channels (12 MB); text that would make millions of entries (a line per byte pair)
    // would otherwise take gigabytes.
    static constexpr qsizetype maximumEntries = 500'000;

    static QList<PlaylistEntry> parse(QStringView text, const QUrl &relativeTo);

    // Same as parse() for text already in UTF-8. `utf8` must be valid UTF-8.
    static QList<PlaylistEntry> parseUtf8(QByteArrayView utf8, const QUrl &relativeTo);

    // The entries and what the list's header says. `utf8` must be valid UTF-8.
    static ParsedPlaylist parseDocumentUtf8(QByteArrayView utf8, const QUrl &relativeTo);

    // What a loader does with the bytes it read: decode, parse, and fail with `empty` when no entry
    // came out.
    static std::variant<ParsedPlaylist, PlaylistError> parseData(const QByteArray &bytes,
                                                                 const QUrl &relativeTo);

private:
    class Run;

    // The attribute values of one #EXTINF line, found in one pass over its quotes.
    class Attributes;

    // Region code from a tvg-country/country value: its first piece when that is two characters.
    static std::optional<QString> normalizedCountryCode(QByteArrayView value);
    // Region code from a tvg-id such as "bbcone.uk" or "cnn.us@HD".
    static std::optional<QString> inferredCountryCode(std::optional<QByteArrayView> tvgID);
};
