#pragma once

#include "playlistentry.h"
#include "playlisterror.h"

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <QVarLengthArray>

#include <optional>
#include <variant>

// The decoding rule for playlist bytes, as read from a file or a download: UTF-8 when the bytes are
// valid UTF-8 (a leading byte-order mark is dropped), otherwise ISO Latin-1. The text comes back
// as UTF-8, the form the parser reads fastest; valid UTF-8 input is returned without a copy.
// Gives nothing when neither decoding applies, which the loaders report as
// PlaylistError::invalidEncoding.
std::optional<QByteArray> decodedPlaylistText(const QByteArray &bytes);

// Turns M3U text into the ordered list of its playable addresses, one PlaylistEntry each.
//
// Pure logic: reads no file and no network, never fails (unusable lines are skipped) and keeps the
// order of the text. Relative address lines are resolved against `relativeTo`, the address the
// text came from. Safe to call from any thread.
class PlaylistParser {
public:
    static QList<PlaylistEntry> parse(QStringView text, const QUrl &relativeTo);

    // Same as parse() for text already in UTF-8. `utf8` must be valid UTF-8.
    static QList<PlaylistEntry> parseUtf8(QByteArrayView utf8, const QUrl &relativeTo);

    // What a loader does with the bytes it read: decode, parse, and fail with `empty` when no entry
    // came out.
    static std::variant<QList<PlaylistEntry>, PlaylistError> parseData(const QByteArray &bytes,
                                                                       const QUrl &relativeTo);

private:
    class Run;

    // The `="` pairs of one line, with the quote that closes each, found once for all attribute
    // searches of the line.
    struct Quotes {
        explicit Quotes(QByteArrayView line);
        struct Opening {
            qsizetype at;        // of the opening quote
            qsizetype closingAt; // of the next quote, -1 when there is none
        };
        QVarLengthArray<Opening, 16> openings;
    };

    // Value of `name="..."` in an #EXTINF line (name matched in any letter case), trimmed;
    // nothing when absent, unterminated or empty.
    static std::optional<QByteArrayView> attribute(QByteArrayView name, QByteArrayView line,
                                                   const Quotes &quotes);
    // Region code from a tvg-country/country value: its first piece when that is two characters.
    static std::optional<QString> normalizedCountryCode(QByteArrayView value);
    // Region code from a tvg-id such as "bbcone.uk" or "cnn.us@HD".
    static std::optional<QString> inferredCountryCode(std::optional<QByteArrayView> tvgID);
};
