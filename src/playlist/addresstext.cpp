#include "addresstext.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned char byte(char c) noexcept
{
    return static_cast<unsigned char>(c);
}

constexpr bool isAsciiAlpha(unsigned char c) noexcept
{
    return (c | 0x20u) >= 'a' && (c | 0x20u) <= 'z';
}
constexpr bool isAsciiDigit(unsigned char c) noexcept
{
    return c >= '0' && c <= '9';
}
constexpr bool isHexDigit(unsigned char c) noexcept
{
    return isAsciiDigit(c) || ((c | 0x20u) >= 'a' && (c | 0x20u) <= 'f');
}

#if !defined(__SSE2__)
constexpr std::array<bool, 256> hostCharacters = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 'a'; c <= 'z'; ++c) {
        table[c] = true;
        table[c - 32] = true;
    }
    for (unsigned c = '0'; c <= '9'; ++c)
        table[c] = true;
    table['-'] = table['.'] = table['_'] = true;
    return table;
}();
#endif

#if defined(__SSE2__)
// Bytes of `v` whose value lies in [low, low + count).
inline __m128i inRange(__m128i v, char low, char count) noexcept
{
    const __m128i limit = _mm_set1_epi8(static_cast<char>(count - 1));
    return _mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8(v, _mm_set1_epi8(low)), limit), limit);
}

// Sixteen bytes from `at`, reading no further than `end`; bytes past `end` are zero.
inline __m128i loadBlock(const char *at, const char *end) noexcept
{
    if (end - at >= 16)
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    alignas(16) char padded[16] = {};
    std::memcpy(padded, at, static_cast<size_t>(end - at));
    return _mm_load_si128(reinterpret_cast<const __m128i *>(padded));
}

// Bit i set for the bytes i < size of a block holding the last `size` bytes of a text.
inline unsigned validBits(qsizetype size) noexcept
{
    return size >= 16 ? 0xFFFFu : (1u << size) - 1;
}
#endif

#if !defined(__SSE2__)
// RFC 3986 unreserved, gen-delims and sub-delims: printable ASCII except "%<>[\]^`{|}. ("[" and
// "]" only stand around IPv6 hosts, which QUrl checks; "%" starts an escape.)
constexpr bool isAddressCharacter(unsigned char c) noexcept
{
    if (c < 0x21 || c > 0x7E)
        return false;
    return std::string_view("\"%<>[\\]^`{|}").find(static_cast<char>(c)) == std::string_view::npos;
}
#endif

// The first byte at or after `at` that is not an address character.
const char *findNonAddressCharacter(const char *at, const char *end) noexcept
{
#if defined(__SSE2__)
    for (; at < end; at += 16) {
        const __m128i v = loadBlock(at, end);
        // Signed compare: below "!" and every byte from 0x80 up.
        __m128i bad =
            _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x21)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, _mm_set1_epi8('%')));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, _mm_set1_epi8('<')));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, _mm_set1_epi8('`')));
        bad = _mm_or_si128(bad, inRange(v, '[', 4)); // [ \ ] ^
        bad = _mm_or_si128(bad, inRange(v, '{', 3)); // { | }
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(bad)) & validBits(end - at);
            mask != 0)
            return at + std::countr_zero(mask);
    }
    return end;
#else
    for (; at < end; ++at) {
        if (!isAddressCharacter(byte(*at)))
            return at;
    }
    return end;
#endif
}

// Every byte an address character, every "%" (when allowed) followed by two hex digits.
bool hasOnlyAddressCharacters(QByteArrayView text, bool allowEscapes) noexcept
{
    const char *at = text.data();
    const char *const end = at + text.size();
    while ((at = findNonAddressCharacter(at, end)) != end) {
        if (*at != '%' || !allowEscapes || end - at < 3 || !isHexDigit(byte(at[1])) ||
            !isHexDigit(byte(at[2])))
            return false;
        at += 3;
    }
    return true;
}

// Letters, digits, "-" and "_" in labels of 1 to 63 characters separated by dots (the last may be
// followed by a dot), no label starting or ending with "-": host names QUrl accepts without
// asking IDNA.
bool isPlainHost(QByteArrayView host) noexcept
{
    if (host.isEmpty())
        return true;
    if (host.front() == '.' || host.front() == '-' || host.back() == '-')
        return false;
    if (host.size() > 63) {
        qsizetype labelStart = 0;
        for (qsizetype i = 0; i <= host.size(); ++i) {
            if (i == host.size() || host[i] == '.') {
                if (i - labelStart > 63)
                    return false;
                labelStart = i + 1;
            }
        }
    }
    const char *at = host.data();
    const char *const end = at + host.size();
#if defined(__SSE2__)
    unsigned previousDot = 0;    // bit 0 set when the previous block ended with "."
    unsigned previousHyphen = 0; // bit 0 set when the previous block ended with "-"
    for (; at < end; at += 16) {
        const __m128i v = loadBlock(at, end);
        const __m128i dots = _mm_cmpeq_epi8(v, _mm_set1_epi8('.'));
        const __m128i hyphens = _mm_cmpeq_epi8(v, _mm_set1_epi8('-'));
        __m128i allowed = _mm_or_si128(inRange(v, 'a', 26), inRange(v, 'A', 26));
        allowed = _mm_or_si128(allowed, inRange(v, '0', 10));
        allowed = _mm_or_si128(allowed, _mm_or_si128(dots, hyphens));
        allowed = _mm_or_si128(allowed, _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
        const unsigned valid = validBits(end - at);
        const auto dotBits = static_cast<unsigned>(_mm_movemask_epi8(dots)) & valid;
        const auto hyphenBits = static_cast<unsigned>(_mm_movemask_epi8(hyphens)) & valid;
        const unsigned afterDot = (dotBits << 1) | previousDot;
        if ((static_cast<unsigned>(_mm_movemask_epi8(allowed)) & valid) != valid ||
            (dotBits & afterDot) != 0 ||          // empty label
            (hyphenBits & afterDot) != 0 ||       // label starting with "-"
            (hyphenBits & (dotBits >> 1)) != 0 || // label ending with "-"
            (previousHyphen & dotBits & 1u) != 0)
            return false;
        previousDot = (dotBits >> 15) & 1u;
        previousHyphen = (hyphenBits >> 15) & 1u;
    }
    return true;
#else
    char previous = '.';
    for (; at < end; ++at) {
        const char c = *at;
        if (!hostCharacters[byte(c)] || (c == '.' && (previous == '.' || previous == '-')) ||
            (c == '-' && previous == '.'))
            return false;
        previous = c;
    }
    return true;
#endif
}

bool isPlainPort(QByteArrayView port) noexcept
{
    if (port.size() > 5)
        return false;
    unsigned value = 0;
    for (const char c : port) {
        if (!isAsciiDigit(byte(c)))
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535;
}

// The authority is what follows "//" up to the path, query or fragment. User information ends at
// its one "@" (QUrl, like RFC 3986, allows no second one); the host and port after it must be a
// plain host name and a port up to 65535.
bool isPlainAuthority(QByteArrayView authority) noexcept
{
    qsizetype hostStart = 0;
    if (const qsizetype at = authority.indexOf('@'); at >= 0) {
        if (authority.indexOf('@', at + 1) >= 0)
            return false;
        hostStart = at + 1;
    }
    const QByteArrayView hostAndPort = authority.sliced(hostStart);
    const qsizetype colon = hostAndPort.indexOf(':');
    if (colon < 0)
        return isPlainHost(hostAndPort);
    return isPlainHost(hostAndPort.first(colon)) && isPlainPort(hostAndPort.sliced(colon + 1));
}

// Offset of the first "/", "?" or "#" of `text`, or its size.
qsizetype authorityLength(QByteArrayView text) noexcept
{
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *at = begin;
#if defined(__SSE2__)
    for (; end - at >= 16; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i stops = _mm_or_si128(
            _mm_cmpeq_epi8(v, _mm_set1_epi8('/')),
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('?')), _mm_cmpeq_epi8(v, _mm_set1_epi8('#'))));
        if (const int mask = _mm_movemask_epi8(stops); mask != 0)
            return at - begin + std::countr_zero(static_cast<unsigned>(mask));
    }
#endif
    for (; at < end; ++at) {
        if (*at == '/' || *at == '?' || *at == '#')
            break;
    }
    return at - begin;
}

// A fragment holds no second "#" (QUrl would escape it).
bool hasAtMostOneHash(QByteArrayView text) noexcept
{
    const qsizetype hash = text.indexOf('#');
    return hash < 0 || text.indexOf('#', hash + 1) < 0;
}

// Length of the scheme including its ":", or 0 when the text does not start with a scheme.
qsizetype schemeLength(QByteArrayView text) noexcept
{
    if (text.isEmpty() || !isAsciiAlpha(byte(text.front())))
        return 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const unsigned char c = byte(text[i]);
        if (c == ':')
            return i + 1;
        if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

// The multi-byte white-space characters, by their UTF-8 encoding.
bool isMultiByteSpace(unsigned char b0, unsigned char b1, unsigned char b2) noexcept
{
    switch (b0) {
    case 0xE1: // U+1680
        return b1 == 0x9A && b2 == 0x80;
    case 0xE2: // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F
        return (b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) ||
               (b1 == 0x81 && b2 == 0x9F);
    case 0xE3: // U+3000
        return b1 == 0x80 && b2 == 0x80;
    default:
        return false;
    }
}

constexpr bool isAsciiSpace(unsigned char c) noexcept
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

} // namespace

namespace {

qsizetype lineBreakLength(const char *at, const char *end) noexcept
{
    const unsigned char c = byte(*at);
    if (c >= 0x0A && c <= 0x0D)
        return 1;
    if (c == 0xC2)
        return end - at >= 2 && byte(at[1]) == 0x85 ? 2 : 0;
    if (c == 0xE2)
        return end - at >= 3 && byte(at[1]) == 0x80 && (byte(at[2]) == 0xA8 || byte(at[2]) == 0xA9) ? 3 : 0;
    return 0;
}

} // namespace

LineBreak findLineBreak(const char *at, const char *end) noexcept
{
#if defined(__SSE2__)
    // Sixteen bytes at a time, looking for 0x0A..0x0D and the lead bytes 0xC2 and 0xE2 of the
    // multi-byte breaks.
    for (; end - at >= 16; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i candidates = _mm_or_si128(
            inRange(v, 0x0A, 4), _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC2))),
                                              _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE2)))));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(candidates)); mask != 0; mask &= mask - 1) {
            const char *candidate = at + std::countr_zero(mask);
            if (const qsizetype length = lineBreakLength(candidate, end))
                return {candidate, length};
        }
    }
#endif
    for (; at < end; ++at) {
        if (const qsizetype length = lineBreakLength(at, end))
            return {at, length};
    }
    return {end, 0};
}

QByteArrayView trimmedText(QByteArrayView text) noexcept
{
    // Most text has nothing to trim: printable ASCII at both ends.
    if (text.isEmpty() || (byte(text.front()) - 0x21u < 0x5Eu && byte(text.back()) - 0x21u < 0x5Eu))
        return text;
    const char *begin = text.data();
    const char *end = begin + text.size();
    while (begin < end) {
        const unsigned char c = byte(*begin);
        if (isAsciiSpace(c)) {
            ++begin;
        } else if (c == 0xC2 && end - begin >= 2 && (byte(begin[1]) == 0x85 || byte(begin[1]) == 0xA0)) {
            begin += 2;
        } else if (end - begin >= 3 && isMultiByteSpace(c, byte(begin[1]), byte(begin[2]))) {
            begin += 3;
        } else {
            break;
        }
    }
    while (end > begin) {
        const unsigned char c = byte(end[-1]);
        if (isAsciiSpace(c)) {
            --end;
        } else if (end - begin >= 2 && byte(end[-2]) == 0xC2 && (c == 0x85 || c == 0xA0)) {
            end -= 2;
        } else if (end - begin >= 3 && isMultiByteSpace(byte(end[-3]), byte(end[-2]), c)) {
            end -= 3;
        } else {
            break;
        }
    }
    return QByteArrayView(begin, end - begin);
}

bool isPlainAbsoluteAddress(QByteArrayView text) noexcept
{
    const qsizetype scheme = schemeLength(text);
    if (scheme == 0 || !hasOnlyAddressCharacters(text.sliced(scheme), true) || !hasAtMostOneHash(text))
        return false;
    const QByteArrayView rest = text.sliced(scheme);
    if (!rest.startsWith("//"))
        return true;
    const QByteArrayView afterSlashes = rest.sliced(2);
    return isPlainAuthority(afterSlashes.first(authorityLength(afterSlashes)));
}

bool isPlainRelativePath(QByteArrayView text) noexcept
{
    if (text.isEmpty() || text.front() == '/' || text.front() == '?' || text.front() == '#' ||
        !hasOnlyAddressCharacters(text, false) || !hasAtMostOneHash(text))
        return false;
    qsizetype pathEnd = text.size();
    bool inFirstSegment = true;
    for (qsizetype i = 0; i < text.size() && pathEnd == text.size(); ++i) {
        const char c = text[i];
        if (c == ':' && inFirstSegment)
            return false; // a scheme, or a first segment QUrl would read as one
        if (c == '/')
            inFirstSegment = false;
        if (c == '?' || c == '#')
            pathEnd = i;
    }
    QByteArrayView path = text.first(pathEnd);
    while (!path.isEmpty()) {
        const qsizetype slash = path.indexOf('/');
        const QByteArrayView segment = slash < 0 ? path : path.first(slash);
        if (segment == "." || segment == "..")
            return false;
        if (slash < 0)
            break;
        path = path.sliced(slash + 1);
    }
    return true;
}

std::optional<QByteArrayView> plainLastPathSegment(QByteArrayView address) noexcept
{
    const qsizetype scheme = schemeLength(address);
    const QByteArrayView rest = address.sliced(scheme);
    if (!rest.startsWith("//"))
        return std::nullopt;
    const QByteArrayView afterSlashes = rest.sliced(2);
    QByteArrayView path = afterSlashes.sliced(authorityLength(afterSlashes));
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] == '?' || path[i] == '#') {
            path = path.first(i);
            break;
        }
    }
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == '/')
        --end;
    qsizetype begin = end;
    while (begin > 0 && path[begin - 1] != '/')
        --begin;
    const QByteArrayView segment = path.sliced(begin, end - begin);
    if (segment.isEmpty() || segment.contains('%'))
        return std::nullopt;
    return segment;
}
