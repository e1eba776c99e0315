#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

// Writes many short texts (the names and addresses of a playlist) into a few large blocks instead
// of one allocation each, and hands each out as an ordinary QString over its part of a block.
//
// Each QString holds a reference to its block, so a block lives as long as any text in it, and
// the texts behave like any other: copying shares, changing one copies it first (or, once it is
// the last of its block, grows in place over the space of texts already gone). Every text ends in
// a NUL of its own, as QString's data does. A text too long to share a block well gets its own
// allocation. A text kept long after the others of its block are gone (a remembered channel's
// name) keeps the whole block; QString::squeeze() gives it an allocation of its own size.
//
// Thread: one writer; the texts it made may go to any thread.
class TextBlockWriter {
public:
    TextBlockWriter() = default;
    TextBlockWriter(const TextBlockWriter &) = delete;
    TextBlockWriter &operator=(const TextBlockWriter &) = delete;
    ~TextBlockWriter();

    // `utf8` must be valid UTF-8; a leading U+FEFF is kept as a character.
    QString fromUtf8(QByteArrayView utf8);
    // Each byte one character (for ASCII, such as plain addresses).
    QString fromLatin1(QByteArrayView latin1);
    // `prefix` followed by `rest`, both taken byte for byte as by fromLatin1().
    QString fromLatin1(QByteArrayView prefix, QByteArrayView rest);
    QString copy(QStringView text);

    // UTF-16 units a block holds.
    static constexpr qsizetype blockUnits = 32 * 1024;
    // Longer texts are allocated on their own.
    static constexpr qsizetype longestSharedText = blockUnits / 8;

private:
    // Room for `units` more units and a NUL in the current block; nullptr when the text is to be
    // allocated on its own.
    char16_t *room(qsizetype units);
    // The text written from `begin` to `end` in the current block.
    QString finish(char16_t *begin, char16_t *end);

    QTypedArrayData<char16_t> *block_ = nullptr; // holds one reference while it is written to
    char16_t *next_ = nullptr;
    char16_t *end_ = nullptr;
    QStringDecoder utf8_{QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};
