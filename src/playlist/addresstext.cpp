#include "addresstext.h"

#include <array>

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

// RFC 3986 unreserved, gen-delims without "[" and "]" (only valid around IPv6 hosts, which QUrl
// checks), and sub-delims. "%" is handled separately.
constexpr std::array<bool, 256> addressCharacters = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 'a'; c <= 'z'; ++c) {
        table[c] = true;
        table[c - 32] = true;
    }
    for (unsigned c = '0'; c <= '9'; ++c)
        table[c] = true;
    for (unsigned char c : std::string_view("-._~:/?#@!$&'()*+,;="))
        table[c] = true;
    return table;
}();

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

// Every byte an address character, every "%" followed by two hex digits.
bool hasOnlyAddressCharacters(QByteArrayView text, bool allowEscapes) noexcept
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char c = byte(text[i]);
        if (addressCharacters[c])
            continue;
        if (c == '%' && allowEscapes && i + 2 < size && isHexDigit(byte(text[i + 1])) &&
            isHexDigit(byte(text[i + 2]))) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

bool isPlainHost(QByteArrayView host) noexcept
{
    if (host.isEmpty())
        return true;
    if (host.front() == '.')
        return false;
    char previous = 0;
    for (char c : host) {
        if (!hostCharacters[byte(c)] || (c == '.' && previous == '.'))
            return false;
        previous = c;
    }
    return true;
}

bool isPlainPort(QByteArrayView port) noexcept
{
    if (port.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : port) {
        if (!isAsciiDigit(byte(c)))
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535;
}

bool isPlainAuthority(QByteArrayView authority) noexcept
{
    if (const qsizetype at = authority.lastIndexOf('@'); at >= 0)
        authority = authority.sliced(at + 1);
    QByteArrayView host = authority;
    if (const qsizetype colon = authority.indexOf(':'); colon >= 0) {
        host = authority.first(colon);
        if (!isPlainPort(authority.sliced(colon + 1)))
            return false;
    }
    return isPlainHost(host);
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

QByteArrayView trimmedText(QByteArrayView text) noexcept
{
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
    if (scheme == 0 || !hasOnlyAddressCharacters(text.sliced(scheme), true))
        return false;
    const QByteArrayView rest = text.sliced(scheme);
    if (!rest.startsWith("//"))
        return true;
    QByteArrayView authority = rest.sliced(2);
    for (qsizetype i = 0; i < authority.size(); ++i) {
        const char c = authority[i];
        if (c == '/' || c == '?' || c == '#') {
            authority = authority.first(i);
            break;
        }
    }
    return isPlainAuthority(authority);
}

bool isPlainRelativePath(QByteArrayView text) noexcept
{
    if (text.isEmpty() || text.front() == '/' || text.front() == '?' || text.front() == '#' ||
        !hasOnlyAddressCharacters(text, false))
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
