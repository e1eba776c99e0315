#include "playlistparser.h"

#include "addresstext.h"
#include "nametext.h"
#include "randomidentifier.h"

#include <QHash>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

constexpr QByteArrayView extinfPrefix = "#EXTINF:";
constexpr QByteArrayView headerPrefix = "#EXTM3U";
constexpr QByteArrayView vlcOptionPrefix = "#EXTVLCOPT:";
constexpr QByteArrayView kodiPropertyPrefix = "#KODIPROP:";

// Attribute names the parser reads, lower case; matching ignores letter case.
enum class Attribute { tvgName, tvgLogo, groupTitle, tvgCountry, country, tvgID, tvgChannelNumber };
constexpr std::array<QByteArrayView, 7> attributeNames = {
    "tvg-name", "tvg-logo", "group-title", "tvg-country", "country", "tvg-id", "tvg-chno"};

constexpr char asciiUpper(char c) noexcept
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Whether `text` holds `lowerName` (lower-case letters and "-") just before `end`, in any letter
// case. Setting bit 0x20 lower-cases ASCII letters and leaves "-" alone; the only other byte it
// turns into a name character is carriage return (into "-"), which never stands inside a line.
bool endsWithIgnoringCase(QByteArrayView text, qsizetype end, QByteArrayView lowerName) noexcept
{
    const qsizetype size = lowerName.size();
    if (end < size)
        return false;
    const char *at = text.data() + end - size;
    if (size < 8) {
        for (qsizetype i = 0; i < size; ++i) {
            if ((at[i] | 0x20) != lowerName[i])
                return false;
        }
        return true;
    }
    // Two eight-byte words, overlapping when the name is shorter than sixteen bytes.
    const auto word = [](const char *from) {
        std::uint64_t value = 0;
        std::memcpy(&value, from, sizeof value);
        return value | 0x2020202020202020u;
    };
    const auto nameWord = [](const char *from) {
        std::uint64_t value = 0;
        std::memcpy(&value, from, sizeof value);
        return value;
    };
    return size <= 16 && word(at) == nameWord(lowerName.data()) &&
           word(at + size - 8) == nameWord(lowerName.data() + size - 8);
}

bool equalsIgnoringCase(QByteArrayView text, QByteArrayView lowerName) noexcept
{
    return text.size() == lowerName.size() &&
           std::equal(text.begin(), text.end(), lowerName.begin(),
                      [](char c, char lower) { return (c >= 'A' && c <= 'Z' ? c + 32 : c) == lower; });
}

bool startsWithIgnoringCase(QByteArrayView text, QByteArrayView lowerPrefix) noexcept
{
    return text.size() >= lowerPrefix.size() &&
           equalsIgnoringCase(text.first(lowerPrefix.size()), lowerPrefix);
}

// The request headers a list may set for its stream, in the order an entry lists them; no other
// header is ever taken, so a list can never reach past these four.
enum class RequestHeader { userAgent, referer, origin, cookie };
constexpr std::array<QByteArrayView, 4> requestHeaderNames = {"User-Agent", "Referer", "Origin", "Cookie"};
// The value set for each header; a null value for a header not set.
using RequestHeaderValues = std::array<QByteArray, requestHeaderNames.size()>;

std::optional<RequestHeader> requestHeader(QByteArrayView name) noexcept
{
    name = trimmedText(name);
    if (equalsIgnoringCase(name, "user-agent"))
        return RequestHeader::userAgent;
    // Lists write the header's historical spelling and the dictionary's.
    if (equalsIgnoringCase(name, "referer") || equalsIgnoringCase(name, "referrer"))
        return RequestHeader::referer;
    if (equalsIgnoringCase(name, "origin"))
        return RequestHeader::origin;
    if (equalsIgnoringCase(name, "cookie"))
        return RequestHeader::cookie;
    return std::nullopt;
}

// A value that could end the header early or smuggle another one in (CR, LF, NUL and the other
// control characters HTTP does not allow in a field) is refused whole.
bool isRequestHeaderValue(QByteArrayView value) noexcept
{
    return !value.isEmpty() && std::none_of(value.begin(), value.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t') || b == 0x7F;
    });
}

// The trimmed, non-empty value of the attribute `name="..."` of a header line, names matched
// whole and in any letter case; every occurrence in order.
template <typename Visit> void forEachHeaderAttribute(QByteArrayView line, Visit visit)
{
    qsizetype at = 0;
    while ((at = line.indexOf("=\"", at)) >= 0) {
        qsizetype nameBegin = at;
        while (nameBegin > 0 && !QChar::isSpace(static_cast<unsigned char>(line[nameBegin - 1])))
            --nameBegin;
        const qsizetype valueBegin = at + 2;
        const qsizetype closing = line.indexOf('"', valueBegin);
        if (closing < 0)
            return;
        visit(line.sliced(nameBegin, at - nameBegin),
              trimmedText(line.sliced(valueBegin, closing - valueBegin)));
        at = closing + 1;
    }
}

// Where the last comma outside quoted attribute values stands; -1 when there is none.
qsizetype lastUnquotedComma(QByteArrayView line) noexcept
{
    qsizetype comma = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ',' && !quoted)
            comma = i;
    }
    return comma;
}

// Guide addresses the player can fetch: web addresses and local files, as written.
bool isGuideAddress(QByteArrayView text) noexcept
{
    const auto startsWith = [text](QByteArrayView lowerPrefix) {
        return text.size() > lowerPrefix.size() && startsWithIgnoringCase(text, lowerPrefix);
    };
    return startsWith("http://") || startsWith("https://") || startsWith("file:") || text.startsWith('/');
}

// The text of UTF-8 bytes, keeping a leading U+FEFF: inside a line it is a character like any
// other (QString::fromUtf8() would drop it as a byte-order mark).
QString textFromUtf8(QByteArrayView utf8)
{
    if (!utf8.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

// Text a list shows as it is read (names, groups): cleaned of what would act instead of showing,
// then trimmed again, since what was cleaned away may have stood between blanks and the edge.
// Nothing when no text is left.
std::optional<QString> shownTextFromUtf8(QByteArrayView utf8)
{
    if (!mayNeedCleaning(utf8)) {
        if (utf8.isEmpty())
            return std::nullopt;
        return textFromUtf8(utf8);
    }
    QString text = cleanedListText(textFromUtf8(utf8)).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(std::move(text));
}

// The same as a view: of `utf8` itself when it needs no cleaning, else of the cleaned text, which
// `storage` then holds.
std::optional<QAnyStringView> shownTextView(QByteArrayView utf8, QString &storage)
{
    if (!mayNeedCleaning(utf8))
        return utf8.isEmpty() ? std::nullopt : std::optional<QAnyStringView>(QUtf8StringView(utf8));
    storage = cleanedListText(textFromUtf8(utf8)).trimmed();
    return storage.isEmpty() ? std::nullopt : std::optional<QAnyStringView>(storage);
}

bool isAscii(QByteArrayView text) noexcept
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<QByteArrayView> nonEmpty(QByteArrayView text) noexcept
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// The first piece of `text` split wherever `isSeparator` holds, empty pieces dropped.
template <typename Separator> QByteArrayView firstPiece(QByteArrayView text, Separator isSeparator) noexcept
{
    qsizetype begin = 0;
    while (begin < text.size() && isSeparator(text[begin]))
        ++begin;
    qsizetype end = begin;
    while (end < text.size() && !isSeparator(text[end]))
        ++end;
    return text.sliced(begin, end - begin);
}

// The last piece of `text` split at `separator`, empty pieces dropped.
QByteArrayView lastPiece(QByteArrayView text, char separator) noexcept
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == separator)
        --end;
    qsizetype begin = end;
    while (begin > 0 && text[begin - 1] != separator)
        --begin;
    return text.sliced(begin, end - begin);
}

// `piece` in upper case when that is exactly two characters (user-perceived characters, so an
// accented letter written with a combining mark counts once).
std::optional<QString> twoCharacterCode(QByteArrayView piece)
{
    if (piece.size() == 2 && isAscii(piece)) {
        // Few distinct codes, each used by many entries: share one string per code. Codes of two
        // letters, nearly all of them, are found by index.
        const char upper[2] = {asciiUpper(piece[0]), asciiUpper(piece[1])};
        const auto isLetter = [](char c) {
            return c >= 'A' && c <= 'Z';
        };
        if (isLetter(upper[0]) && isLetter(upper[1])) {
            thread_local std::array<QString, 26 * 26> letterCodes;
            QString &code =
                letterCodes[static_cast<size_t>(upper[0] - 'A') * 26 + static_cast<size_t>(upper[1] - 'A')];
            if (code.isNull())
                code = QString::fromLatin1(upper, 2);
            return code;
        }
        thread_local QHash<quint16, QString> codes;
        const auto key = static_cast<quint16>(static_cast<unsigned char>(upper[0]) << 8 |
                                              static_cast<unsigned char>(upper[1]));
        auto found = codes.find(key);
        if (found == codes.end())
            found = codes.insert(key, QString::fromLatin1(upper, 2));
        return *found;
    }
    if (piece.size() < 2 || isAscii(piece))
        return std::nullopt;
    QString code = textFromUtf8(piece).toUpper();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, code);
    int count = 0;
    while (graphemes.toNextBoundary() > 0)
        ++count;
    return count == 2 ? std::optional(std::move(code)) : std::nullopt;
}

// The name an entry without a title gets: the decoded last path component of its address, else
// its host, else "Stream". A trailing slash does not make "/" the name.
QString fallbackName(const QUrl &url)
{
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    const QByteArray component = QByteArray::fromPercentEncoding(lastPiece(path, '/').toByteArray());
    if (!component.isEmpty() && QByteArrayView(component).isValidUtf8()) {
        if (std::optional<QString> name = shownTextFromUtf8(component))
            return *std::move(name);
    }
    if (QString host = url.host(); !host.isEmpty())
        return host;
    return QStringLiteral("Stream");
}

// The same for an address made only of plain address characters, mostly read off its text.
QString plainFallbackName(QByteArrayView address)
{
    if (const auto segment = plainLastPathSegment(address))
        return QString::fromLatin1(segment->data(), segment->size());
    return fallbackName(QUrl(QString::fromLatin1(address)));
}

} // namespace

class PlaylistParser::Attributes {
public:
    // Every occurrence of name="..." ends at an `="` pair, so the first pair that a name ends at is
    // its first occurrence, and the next quote closes its value. What precedes the name is not
    // looked at: "country" also matches inside "tvg-country". One pass that stores nothing per
    // quote, so a line of millions of quotes costs no memory.
    explicit Attributes(QByteArrayView line)
    {
        const char *const begin = line.data();
        const char *const end = begin + line.size();
        const char *opening = nullptr;
        for (const char *at = begin; decided != allDecided; ++at) {
            at = static_cast<const char *>(std::memchr(at, '"', static_cast<size_t>(end - at)));
            if (opening)
                decide(line, opening - begin, at ? at - begin : -1);
            if (!at)
                break;
            opening = at > begin && at[-1] == '=' ? at : nullptr;
        }
    }

    // Value of `name="..."` (name matched in any letter case), trimmed; nothing when absent,
    // unterminated or empty.
    std::optional<QByteArrayView> value(Attribute name) const { return values[static_cast<size_t>(name)]; }

private:
    static constexpr unsigned allDecided = (1u << attributeNames.size()) - 1;

    void decide(QByteArrayView line, qsizetype openingAt, qsizetype closingAt)
    {
        // Every name ends in one of these letters: most pairs of a line that is not an attribute
        // list are passed over with one comparison.
        if (openingAt < 2)
            return;
        const char last = static_cast<char>(line[openingAt - 2] | 0x20);
        if (last != 'e' && last != 'o' && last != 'y' && last != 'd')
            return;
        for (size_t i = 0; i < attributeNames.size(); ++i) {
            if ((decided & (1u << i)) != 0 || !endsWithIgnoringCase(line, openingAt - 1, attributeNames[i]))
                continue;
            decided |= 1u << i;
            if (closingAt >= 0)
                values[i] = nonEmpty(trimmedText(line.sliced(openingAt + 1, closingAt - openingAt - 1)));
        }
    }

    unsigned decided = 0;
    std::array<std::optional<QByteArrayView>, attributeNames.size()> values;
};

// One pass over a playlist's text, keeping the values the last #EXTINF line gave for the next address.
class PlaylistParser::Run {
public:
    explicit Run(const QUrl &relativeTo)
        : base(relativeTo)
    {
        // Resolving a plain relative path is appending it to this prefix: the base's scheme,
        // authority and directory.
        const QString resolved = relativeTo.resolved(QUrl(QStringLiteral("x"))).toString(QUrl::FullyEncoded);
        if (resolved.endsWith(u'x'))
            relativePrefix = resolved.chopped(1).toUtf8();
        relativePrefixIsPlain = isPlainAbsoluteAddress(relativePrefix);
    }

    void read(QByteArrayView text)
    {
        // Real lists spend 120 to 400 bytes on an entry: reserving for the densest sizes the list
        // once instead of regrowing a large one. Capacity never written to stays out of memory (a
        // large list is its own mapping), so the list is not shrunk afterwards: that would copy it.
        entries.reserve(std::min(text.size() / 120 + 1, maximumEntries), text.size());
        const char *at = text.data();
        const char *const end = at + text.size();
        while (at < end && entries.size() < maximumEntries && !full) {
            const LineBreak lineBreak = findLineBreak(at, end);
            readLine(QByteArrayView(at, lineBreak.at - at));
            at = lineBreak.at + lineBreak.length;
        }
    }

    PlaylistHeader header;
    ChannelCatalogue::Builder entries;

private:
    void readLine(QByteArrayView rawLine)
    {
        const QByteArrayView line = trimmedText(rawLine);
        if (line.isEmpty())
            return;
        if (line.front() != '#')
            readAddress(line);
        else if (line.startsWith(extinfPrefix))
            readDescription(line);
        else if (line.startsWith(vlcOptionPrefix))
            readVLCOption(line.sliced(vlcOptionPrefix.size()));
        else if (line.startsWith(kodiPropertyPrefix))
            readKodiProperty(line.sliced(kodiPropertyPrefix.size()));
        else if (line.startsWith(headerPrefix) &&
                 (line.size() == headerPrefix.size() || line[headerPrefix.size()] == ',' ||
                  QChar::isSpace(static_cast<unsigned char>(line[headerPrefix.size()]))))
            readHeader(line.sliced(headerPrefix.size()));
    }

    // The #EXTM3U line: guide addresses and the list's title. Lists joined into one keep every
    // header's guides; the first title wins.
    void readHeader(QByteArrayView line)
    {
        std::optional<QByteArrayView> title;
        forEachHeaderAttribute(line, [&](QByteArrayView name, QByteArrayView value) {
            if (equalsIgnoringCase(name, "x-tvg-url") || equalsIgnoringCase(name, "url-tvg") ||
                equalsIgnoringCase(name, "tvg-url"))
                addGuideAddresses(value);
            else if (!title && equalsIgnoringCase(name, "title"))
                title = nonEmpty(value);
        });
        if (header.title)
            return;
        if (!title) {
            if (const qsizetype comma = lastUnquotedComma(line); comma >= 0)
                title = nonEmpty(trimmedText(line.sliced(comma + 1)));
        }
        if (title)
            header.title = shownTextFromUtf8(*title);
    }

    void addGuideAddresses(QByteArrayView value)
    {
        qsizetype begin = 0;
        while (begin <= value.size() && header.guideAddresses.size() < maximumGuideAddresses) {
            qsizetype end = value.indexOf(',', begin);
            if (end < 0)
                end = value.size();
            const QByteArrayView piece = trimmedText(value.sliced(begin, end - begin));
            if (isGuideAddress(piece)) {
                QString address = textFromUtf8(piece);
                if (!header.guideAddresses.contains(address))
                    header.guideAddresses.append(std::move(address));
            }
            begin = end + 1;
        }
    }

    // "#EXTVLCOPT:name=value": the request options among the player options a list may write.
    void readVLCOption(QByteArrayView option)
    {
        const qsizetype equals = option.indexOf('=');
        if (equals < 0)
            return;
        const QByteArrayView name = trimmedText(option.first(equals));
        const QByteArrayView value = trimmedText(option.sliced(equals + 1));
        if (equalsIgnoringCase(name, "http-user-agent"))
            setRequestHeader(pendingHeaders, RequestHeader::userAgent, value);
        else if (equalsIgnoringCase(name, "http-referrer") || equalsIgnoringCase(name, "http-referer"))
            setRequestHeader(pendingHeaders, RequestHeader::referer, value);
        else if (equalsIgnoringCase(name, "http-origin"))
            setRequestHeader(pendingHeaders, RequestHeader::origin, value);
    }

    // "#KODIPROP:inputstream.adaptive.stream_headers=User-Agent=...&Referer=...".
    void readKodiProperty(QByteArrayView property)
    {
        const qsizetype equals = property.indexOf('=');
        if (equals < 0)
            return;
        const QByteArrayView name = trimmedText(property.first(equals));
        if (equalsIgnoringCase(name, "inputstream.adaptive.stream_headers") ||
            equalsIgnoringCase(name, "inputstream.adaptive.common_headers"))
            readRequestHeaders(property.sliced(equals + 1), pendingHeaders);
    }

    // "Name=value&Name=value" with percent-encoded names and values, as after an address's "|".
    void readRequestHeaders(QByteArrayView text, RequestHeaderValues &values)
    {
        qsizetype begin = 0;
        while (begin < text.size()) {
            qsizetype end = text.indexOf('&', begin);
            if (end < 0)
                end = text.size();
            const QByteArrayView piece = text.sliced(begin, end - begin);
            if (const qsizetype equals = piece.indexOf('='); equals > 0) {
                const QByteArray name = QByteArray::fromPercentEncoding(piece.first(equals).toByteArray());
                if (const auto which = requestHeader(name)) {
                    const QByteArray value =
                        QByteArray::fromPercentEncoding(piece.sliced(equals + 1).toByteArray());
                    setRequestHeader(values, *which, trimmedText(value));
                }
            }
            begin = end + 1;
        }
    }

    // A later value for the same header replaces the earlier one. Lists give most of their
    // entries the same few values: the last one read of each header is shared, not copied.
    void setRequestHeader(RequestHeaderValues &values, RequestHeader which, QByteArrayView value)
    {
        QByteArray &recent = recentHeaderValues[static_cast<size_t>(which)];
        if (recent != value) {
            if (!isRequestHeaderValue(value))
                return;
            recent = value.toByteArray();
        }
        values[static_cast<size_t>(which)] = recent;
    }

    // The entry's headers for `values`; the list of the entry before when it has the same ones.
    QList<PlaylistRequestHeader> requestHeaders(const RequestHeaderValues &values)
    {
        if (std::all_of(values.begin(), values.end(), [](const QByteArray &value) { return value.isNull(); }))
            return {};
        if (values != recentHeaderList.first) {
            QList<PlaylistRequestHeader> headers;
            for (size_t i = 0; i < values.size(); ++i) {
                if (!values[i].isNull())
                    headers.append(PlaylistRequestHeader{
                        QByteArray::fromRawData(requestHeaderNames[i].data(), requestHeaderNames[i].size()),
                        values[i]});
            }
            recentHeaderList = {values, std::move(headers)};
        }
        return recentHeaderList.second;
    }

    void readDescription(QByteArrayView line)
    {
        const Attributes attributes(line);
        const auto shown = [](std::optional<QByteArrayView> value, QString &storage) {
            return value ? shownTextView(*value, storage) : std::nullopt;
        };
        const auto text = [](std::optional<QByteArrayView> value) {
            return value ? std::optional<QAnyStringView>(QUtf8StringView(*value)) : std::nullopt;
        };
        std::optional<QByteArrayView> title;
        if (const void *comma = memrchr(line.data(), ',', static_cast<size_t>(line.size())))
            title = nonEmpty(trimmedText(line.sliced(static_cast<const char *>(comma) - line.data() + 1)));
        pending.tvgName = shown(attributes.value(Attribute::tvgName), tvgNameStorage);
        // A title of nothing but characters that do not show is no title either.
        pending.name = shown(title, nameStorage).value_or(pending.tvgName.value_or(QAnyStringView()));

        pending.tvgID = text(attributes.value(Attribute::tvgID));
        pending.channelNumber = text(attributes.value(Attribute::tvgChannelNumber));

        pending.logoURL.reset();
        if (const auto logo = attributes.value(Attribute::tvgLogo))
            pending.logoURL = logoAddress(*logo);

        const auto group = attributes.value(Attribute::groupTitle);
        pending.groupTitle = group ? sharedText(*group) : std::nullopt;

        auto country = attributes.value(Attribute::tvgCountry);
        if (!country)
            country = attributes.value(Attribute::country);
        pending.countryCode = country ? normalizedCountryCode(*country) : std::nullopt;
        if (!pending.countryCode)
            pending.countryCode = inferredCountryCode(attributes.value(Attribute::tvgID));
    }

    void readAddress(QByteArrayView line)
    {
        if (line.size() > maximumAddressLength)
            return;
        // "address|User-Agent=...&Referer=...": the options are the entry's, never part of its address.
        // A plain address holds no "|", so most addresses are never searched for one.
        std::optional<RequestHeaderValues> suffixHeaders;
        bool plain = isPlainAbsoluteAddress(line);
        if (const qsizetype bar = plain ? -1 : line.indexOf('|'); bar >= 0) {
            suffixHeaders = pendingHeaders;
            readRequestHeaders(line.sliced(bar + 1), *suffixHeaders);
            line = trimmedText(line.first(bar));
            if (line.isEmpty())
                return;
            plain = isPlainAbsoluteAddress(line);
        }
        // The address and the name as views: of the list's text where it is written out whole,
        // else of what these hold.
        QByteArray builtAddress;
        QString resolvedAddress;
        QString fallback;
        QAnyStringView address;
        const bool named = !pending.name.isEmpty();
        if (plain) {
            address = QLatin1StringView(line);
            if (!named)
                fallback = plainFallbackName(line);
        } else if (!relativePrefix.isEmpty() && isPlainRelativePath(line)) {
            builtAddress = relativePrefix;
            builtAddress.append(line);
            address = QLatin1StringView(builtAddress);
            if (!named)
                fallback = relativePrefixIsPlain ? plainFallbackName(builtAddress)
                                                 : fallbackName(QUrl(QString::fromLatin1(builtAddress)));
        } else {
            const QUrl reference(textFromUtf8(line), QUrl::TolerantMode);
            if (!reference.isValid())
                return;
            const QUrl resolved = base.resolved(reference);
            if (!resolved.isValid())
                return;
            resolvedAddress = resolved.toString(QUrl::FullyEncoded);
            address = resolvedAddress;
            if (!named)
                fallback = fallbackName(resolved);
        }

        pending.id = randomIdentifier();
        if (!named)
            pending.name = fallback;
        pending.url = address;
        pending.requestHeaders = requestHeaders(suffixHeaders ? *suffixHeaders : pendingHeaders);
        full = !entries.append(pending);
        pending = {};
        pendingHeaders = {};
    }

    // A logo written out whole is a view of the list's text. Another is read by QUrl; entries of
    // one channel family often show the same logo, so the one read last is kept for the next.
    std::optional<QAnyStringView> logoAddress(QByteArrayView text)
    {
        if (text.size() > maximumAddressLength)
            return std::nullopt;
        if (isPlainAbsoluteAddress(text) || isPlainRelativePath(text))
            return QLatin1StringView(text);
        if (!recentLogo || recentLogoText != text) {
            const QUrl url(textFromUtf8(text), QUrl::TolerantMode);
            recentLogo = url.isValid() ? std::optional(url.toString(QUrl::FullyEncoded)) : std::nullopt;
            recentLogoText = text;
        }
        return recentLogo ? std::optional<QAnyStringView>(*recentLogo) : std::nullopt;
    }

    // Categories and countries repeat across a playlist: entries share one copy of each text.
    // The keys are views into the text being read, which outlives the run.
    std::optional<QString> sharedText(QByteArrayView text)
    {
        if (const auto found = sharedTexts.constFind(text); found != sharedTexts.cend())
            return *found;
        std::optional<QString> value = shownTextFromUtf8(text);
        if (sharedTexts.size() < maximumSharedTexts)
            sharedTexts.insert(text, value);
        return value;
    }

    static constexpr qsizetype maximumSharedTexts = 4096;
    // Real headers name one to three guides; a header naming thousands is not one to follow.
    static constexpr qsizetype maximumGuideAddresses = 16;

    const QUrl &base;
    bool full = false; // the catalogue takes no more entries
    QByteArray relativePrefix;
    bool relativePrefixIsPlain = false;
    // Views of the text being read, or of these for text that is not written out as it is.
    QString nameStorage;
    QString tvgNameStorage;
    // What the last #EXTINF line said, for the next address.
    ChannelCatalogue::Builder::EntryTexts pending;
    RequestHeaderValues pendingHeaders;
    RequestHeaderValues recentHeaderValues;
    std::pair<RequestHeaderValues, QList<PlaylistRequestHeader>> recentHeaderList;
    QHash<QByteArrayView, std::optional<QString>> sharedTexts;
    QByteArrayView recentLogoText; // a view into the text being read
    std::optional<QString> recentLogo;
};

namespace {

// UTF-16 saved without a mark, told by its first characters: lists open with "#EXTM3U", "#EXTINF"
// or an address, all below U+0100, so one byte of each of the first units is NUL and the other is
// not. Little-endian puts the NUL second. Nothing for text that is not so.
std::optional<QStringDecoder::Encoding> unmarkedUtf16(QByteArrayView bytes) noexcept
{
    constexpr qsizetype unitsLooked = 8;
    const qsizetype looked = std::min(bytes.size(), unitsLooked * 2) & ~qsizetype(1);
    if (looked < 4)
        return std::nullopt;
    const auto side = [&](qsizetype nulAt) {
        for (qsizetype i = 0; i < looked; i += 2) {
            if (bytes[i + nulAt] != '\0' || bytes[i + 1 - nulAt] == '\0')
                return false;
        }
        return true;
    };
    if (side(1))
        return QStringDecoder::Utf16LE;
    if (side(0))
        return QStringDecoder::Utf16BE;
    return std::nullopt;
}

// UTF-16 text as UTF-8. A lone surrogate or a trailing odd byte becomes U+FFFD.
QByteArray utf8FromUtf16(QByteArrayView bytes, QStringDecoder::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return text.toUtf8();
}

} // namespace

std::optional<QByteArray> decodedPlaylistText(const QByteArray &bytes)
{
    constexpr QByteArrayView byteOrderMark = "\xEF\xBB\xBF";
    constexpr QByteArrayView littleEndianMark = "\xFF\xFE";
    constexpr QByteArrayView bigEndianMark = "\xFE\xFF";
    // Neither mark is valid UTF-8, so a UTF-8 list is never taken for UTF-16.
    if (bytes.startsWith(littleEndianMark))
        return utf8FromUtf16(QByteArrayView(bytes).sliced(2), QStringDecoder::Utf16LE);
    if (bytes.startsWith(bigEndianMark))
        return utf8FromUtf16(QByteArrayView(bytes).sliced(2), QStringDecoder::Utf16BE);
    if (const auto encoding = unmarkedUtf16(bytes))
        return utf8FromUtf16(bytes, *encoding);
    if (QByteArrayView(bytes).isValidUtf8())
        return bytes.startsWith(byteOrderMark) ? bytes.sliced(byteOrderMark.size()) : bytes;
    // ISO Latin-1 gives every byte a character, so this decoding always succeeds. Each byte from
    // 0x80 up is two bytes of UTF-8, written straight out without a UTF-16 copy in between.
    const auto high = static_cast<qsizetype>(std::count_if(
        bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    QByteArray utf8(bytes.size() + high, Qt::Uninitialized);
    char *out = utf8.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            *out++ = c;
        } else {
            *out++ = static_cast<char>(0xC0 | (b >> 6));
            *out++ = static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return utf8;
}

QList<PlaylistEntry> PlaylistParser::parse(QStringView text, const QUrl &relativeTo)
{
    return parseUtf8(text.toUtf8(), relativeTo);
}

QList<PlaylistEntry> PlaylistParser::parseUtf8(QByteArrayView utf8, const QUrl &relativeTo)
{
    return parseDocumentUtf8(utf8, relativeTo).entries.toList();
}

ParsedPlaylist PlaylistParser::parseDocumentUtf8(QByteArrayView utf8, const QUrl &relativeTo)
{
    Run run(relativeTo);
    run.read(utf8);
    return ParsedPlaylist{std::move(run.header), run.entries.finish()};
}

std::variant<ParsedPlaylist, PlaylistError> PlaylistParser::parseData(const QByteArray &bytes,
                                                                      const QUrl &relativeTo)
{
    const std::optional<QByteArray> text = decodedPlaylistText(bytes);
    if (!text)
        return PlaylistError::invalidEncoding;
    ParsedPlaylist parsed = parseDocumentUtf8(*text, relativeTo);
    if (parsed.entries.isEmpty())
        return PlaylistError::empty;
    return parsed;
}

std::optional<QString> PlaylistParser::normalizedCountryCode(QByteArrayView value)
{
    return twoCharacterCode(firstPiece(value, [](char c) { return c == ',' || c == ';' || c == ' '; }));
}

std::optional<QString> PlaylistParser::inferredCountryCode(std::optional<QByteArrayView> tvgID)
{
    if (!tvgID)
        return std::nullopt;
    // The part before "@" (a feed suffix such as "@HD"); the whole value when it has no part.
    QByteArrayView base = firstPiece(*tvgID, [](char c) { return c == '@'; });
    if (base.isEmpty())
        base = *tvgID;
    return twoCharacterCode(lastPiece(base, '.'));
}
