/*
 * Packs short texts one after another into shared blocks of UTF-16 units. Each conversion asks
 * room() for space, writes its units straight there and passes the range to finish(), which ends
 * it with a NUL, moves next_ past it and wraps it in a QString sharing the block. Empty texts, and
 * those room() refuses as too long, become ordinary QStrings instead.
 */
#include "textblock.h"

#include <algorithm>
#include <cstring>

namespace {

char16_t *widened(char16_t *out, QByteArrayView latin1) noexcept
{
    // A loop the compiler vectorises.
    const auto *in = reinterpret_cast<const unsigned char *>(latin1.data());
    for (qsizetype i = 0; i < latin1.size(); ++i)
        out[i] = in[i];
    return out + latin1.size();
}

bool isAscii(QByteArrayView text) noexcept
{
    // Whole words at a time, in a loop the compiler vectorises.
    unsigned char bits = 0;
    for (const char c : text)
        bits |= static_cast<unsigned char>(c);
    // One byte of 0x80 or more leaves the top bit set in the OR, so a single compare settles the
    // whole text.
    return bits < 0x80;
}

} // namespace

TextBlockWriter::~TextBlockWriter()
{
    if (block_ && !block_->deref())
        QTypedArrayData<char16_t>::deallocate(block_);
}

char16_t *TextBlockWriter::room(qsizetype units)
{
    if (units > longestSharedText)
        return nullptr;
    // The extra unit is for the NUL: a text of 10 units needs 11 free. Before the first block both
    // pointers are null, so the difference is 0 and a block is allocated.
    if (end_ - next_ < units + 1) {
        // Drops only the writer's own reference; texts still in the old block keep it alive.
        if (block_ && !block_->deref())
            QTypedArrayData<char16_t>::deallocate(block_);
        auto [header, data] = QTypedArrayData<char16_t>::allocate(blockUnits);
        Q_CHECK_PTR(header);
        block_ = header;
        next_ = data;
        end_ = data + blockUnits;
    }
    return next_;
}

QString TextBlockWriter::finish(char16_t *begin, char16_t *end)
{
    *end = u'\0';
    next_ = end + 1;
    // One reference for the new QString, which takes the pointer without counting itself and drops
    // one when it goes.
    block_->ref();
    return QString(QString::DataPointer(block_, begin, end - begin));
}

QString TextBlockWriter::fromUtf8(QByteArrayView utf8)
{
    // UTF-8 never takes fewer bytes than UTF-16 takes units.
    char16_t *out = utf8.isEmpty() ? nullptr : room(utf8.size());
    if (!out)
        return utf8_.decode(utf8);
    // Most names and identifiers are ASCII, which widening alone turns into UTF-16.
    if (isAscii(utf8))
        return finish(out, widened(out, utf8));
    // The decoder returns the end of what it wrote: "é" reserves 2 units but uses 1, and the next
    // text starts right after its NUL.
    return finish(out,
                  reinterpret_cast<char16_t *>(utf8_.appendToBuffer(reinterpret_cast<QChar *>(out), utf8)));
}

QString TextBlockWriter::fromLatin1(QByteArrayView latin1)
{
    char16_t *out = latin1.isEmpty() ? nullptr : room(latin1.size());
    if (!out)
        return QString::fromLatin1(latin1);
    return finish(out, widened(out, latin1));
}

QString TextBlockWriter::fromLatin1(QByteArrayView prefix, QByteArrayView rest)
{
    const qsizetype size = prefix.size() + rest.size();
    char16_t *out = size == 0 ? nullptr : room(size);
    if (!out)
        return QString::fromLatin1(prefix) + QString::fromLatin1(rest);
    return finish(out, widened(widened(out, prefix), rest));
}

QString TextBlockWriter::copy(QStringView text)
{
    char16_t *out = text.isEmpty() ? nullptr : room(text.size());
    if (!out)
        return text.toString();
    std::copy(text.utf16(), text.utf16() + text.size(), out);
    return finish(out, out + text.size());
}
