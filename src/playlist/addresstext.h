#pragma once

#include <QByteArrayView>
#include <QVarLengthArray>

#include <optional>

// Helpers over UTF-8 text for the playlist parser. All views must be valid UTF-8.

// Where the next line break at or after `at` starts, and its length in bytes: {end, 0} when there is
// none. Line breaks are line feed, vertical tab, form feed, carriage return, next line (U+0085),
// line separator (U+2028) and paragraph separator (U+2029).
struct LineBreak {
    const char *at = nullptr;
    qsizetype length = 0;
};
LineBreak findLineBreak(const char *at, const char *end) noexcept;

// The longest line the parser reads as an address (or a logo address). Real addresses, tokens
// included, stay far below it; anything longer is not an address.
constexpr qsizetype maximumAddressLength = 64 * 1024;

// The text without white space and line breaks at either end (Unicode Zs, tab, and the line-break
// characters above: the same set as QChar::isSpace()).
QByteArrayView trimmedText(QByteArrayView text) noexcept;

// True when `text` is an absolute address (scheme ":" ...) made only of characters that may stand in
// an address as they are, with a plain host and port. Such text needs no parsing to know it is a
// valid absolute address and is its own absolute form. False says nothing: QUrl has to decide.
bool isPlainAbsoluteAddress(QByteArrayView text) noexcept;

// True when `text` is a relative path (no scheme, no leading "/", no "." or ".." segment, no
// percent escape) made only of characters that may stand in an address as they are. Resolving
// such text against a base is appending it to the base's directory.
bool isPlainRelativePath(QByteArrayView text) noexcept;

// The last non-empty segment of the path of `address`, an address for which isPlainAbsoluteAddress()
// holds, when it can be read off the text as it is (an authority, no percent escape in the
// segment). Nothing when there is no such segment or QUrl has to decide.
std::optional<QByteArrayView> plainLastPathSegment(QByteArrayView address) noexcept;
