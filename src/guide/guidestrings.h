#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <vector>

// The texts of a guide, each kept once however often it repeats (a title airs every day on many
// channels), as UTF-8 in large blocks, so a million programmes cost a few allocations and no
// per-text overhead. A text is named by a number; 0 is the empty text.
//
// Not thread-safe: built by one thread, then read by any number once it is no longer changed.
class GuideStrings {
public:
    GuideStrings();
    GuideStrings(GuideStrings &&) noexcept = default;
    GuideStrings &operator=(GuideStrings &&) noexcept = default;

    // The number of `utf8`, added when new.
    quint32 intern(QByteArrayView utf8);
    QByteArrayView view(quint32 id) const;
    QString text(quint32 id) const { return QString::fromUtf8(view(id)); }
    quint32 count() const { return static_cast<quint32>(refs_.size()); }
    // Drops what only adding needs (the table that finds a text again); intern() rebuilds it.
    void squeeze();

private:
    struct Ref {
        const char *data = nullptr;
        quint32 size = 0;
    };
    void grow();
    const char *store(QByteArrayView utf8);

    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t blockUsed_ = 0;
    size_t blockSize_ = 0;
    std::vector<Ref> refs_;
    // Open addressing, linear probing: id + 1 of the text in each slot, 0 when free.
    std::vector<quint32> slots_;
};
