#pragma once

#include <QByteArrayView>
#include <QVarLengthArray>

// Helpers over UTF-8 text for the playlist parser. All views must be valid UTF-8.

// Where the next line break at or after `at` starts, and its length in bytes: {end, 0} when there is
// none. Line breaks are line feed, vertical tab, form feed, carriage return, next line (U+0085),
// line separator (U+2028) and paragraph separator (U+2029).
struct LineBreak {
    const char *at = nullptr;
    qsizetype length = 0;
};
LineBreak findLineBreak(const char *at, const char *end) noexcept;

// Appends the offsets of every double quote of `text` to `positions`.
void findQuotes(QByteArrayView text, QVarLengthArray<qsizetype, 32> &positions);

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
