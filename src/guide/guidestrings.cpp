/*
 * Interns texts: intern() looks a text up in a hash table of ids and, when it is new, has store()
 * copy its bytes into a block. The blocks never move or shrink while the object lives, so the
 * pointers in refs_ stay valid as more texts come in.
 */
#include "guidestrings.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t blockBytes = 1 << 20;

size_t hashOf(QByteArrayView utf8)
{
    return qHash(utf8, 0);
}

} // namespace

GuideStrings::GuideStrings()
{
    // Id 0 is taken here, so intern() can answer an empty text without a lookup and grow() starts
    // at 1.
    refs_.push_back(Ref{"", 0});
}

const char *GuideStrings::store(QByteArrayView utf8)
{
    const auto size = static_cast<size_t>(utf8.size());
    // A long text gets a block of its own, placed before the block being filled so that one stays
    // last.
    if (size > blockBytes / 16) {
        std::unique_ptr<char[]> own(new char[size]);
        std::memcpy(own.get(), utf8.data(), size);
        const char *at = own.get();
        blocks_.insert(blocks_.empty() ? blocks_.end() : blocks_.end() - 1, std::move(own));
        return at;
    }
    // Also true before the first block exists, as both counts are 0 then. The unused tail of the
    // old block is given up.
    if (blockSize_ - blockUsed_ < size) {
        blocks_.emplace_back(new char[blockBytes]);
        blockSize_ = blockBytes;
        blockUsed_ = 0;
    }
    char *at = blocks_.back().get() + blockUsed_;
    std::memcpy(at, utf8.data(), size);
    blockUsed_ += size;
    return at;
}

void GuideStrings::grow()
{
    // After squeeze() the table starts again from nothing, sized for every text already kept.
    size_t capacity = std::max<size_t>(4096, slots_.size() * 2);
    // Doubling keeps the capacity a power of two, which the mask needs. With 5000 texts kept after
    // squeeze(), 10002 slots are wanted, so 4096 grows to 16384.
    while (capacity < (refs_.size() + 1) * 2) {
        capacity *= 2;
    }
    slots_.assign(capacity, 0);
    const size_t mask = capacity - 1;
    for (quint32 id = 1; id < refs_.size(); ++id) {
        size_t slot = hashOf(view(id)) & mask;
        while (slots_[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        slots_[slot] = id + 1;
    }
}

quint32 GuideStrings::intern(QByteArrayView utf8)
{
    if (utf8.isEmpty()) {
        return 0;
    }
    // Kept at most half full, so a probe ends soon.
    if ((refs_.size() + 1) * 2 > slots_.size()) {
        grow();
    }
    const size_t mask = slots_.size() - 1;
    size_t slot = hashOf(utf8) & mask;
    while (const quint32 taken = slots_[slot]) {
        // Different texts can share a slot, so the bytes decide.
        if (view(taken - 1) == utf8) {
            return taken - 1;
        }
        slot = (slot + 1) & mask;
    }
    const auto id = static_cast<quint32>(refs_.size());
    refs_.push_back(Ref{store(utf8), static_cast<quint32>(utf8.size())});
    slots_[slot] = id + 1;
    return id;
}

QByteArrayView GuideStrings::view(quint32 id) const
{
    if (id >= refs_.size()) {
        return {};
    }
    const Ref &ref = refs_[id];
    return QByteArrayView(ref.data, ref.size);
}

void GuideStrings::squeeze()
{
    std::vector<quint32>().swap(slots_);
    refs_.shrink_to_fit();
}
