/*
 * Writes a guide index out as bytes and rebuilds one from them. write() lays down the header, the
 * guide addresses, the string sizes, the string text, the channels, the programmes and the further
 * names; read() walks the same order with one moving offset and returns nothing at the first
 * mismatch. Records are copied as raw memory, so a file fits only a program with the same struct
 * layouts and byte order. The lookup tables are not stored but rebuilt at the end of reading.
 */
#include "guidecache.h"

#include <QCryptographicHash>

#include <cstring>

namespace {

constexpr char magic[8] = {'T', 'A', 'V', 'G', 'U', 'I', 'D', 'E'};
// Compared for equality when reading. A change to the header or to a stored record needs a new
// number, or old files would be read with the new layout.
constexpr quint32 version = 1;

// Copied to the file as it lies in memory. The fields are ordered so that each falls on its own
// alignment: 48 bytes with no padding between them.
struct Header {
    char magic[8];
    quint32 version;
    quint32 sourceBytes;
    qint64 readAtSeconds;
    quint32 stringCount;
    quint32 channelCount;
    quint64 stringBytes;
    quint32 programmeCount;
    quint32 otherNameCount;
};

// Two 32-bit fields give the record a fixed layout of 8 bytes to copy, which the index's own pairs
// need not have.
struct OtherName {
    qint32 channel;
    quint32 name;
};

// The order of the addresses counts: the same ones in another order make a different source, and
// so a different file name and a refused file.
QByteArray sourceOf(const QStringList &guideAddresses)
{
    return guideAddresses.join(u'\n').toUtf8();
}

template <typename T> void append(QByteArray &out, const T *items, size_t count)
{
    // An empty vector may hand over a null pointer, so nothing is done with it.
    if (count == 0) {
        return;
    }
    out.append(reinterpret_cast<const char *>(items),
               static_cast<qsizetype>(sizeof(T)) * static_cast<qsizetype>(count));
}

// Reads `count` items of T from `bytes` at `at`, moving `at` on; false when they run past the end.
template <typename T> bool take(QByteArrayView bytes, qsizetype &at, T *items, size_t count)
{
    // An item takes at least one byte, so a count above the number of bytes cannot fit. Turning it
    // away first keeps the multiplication below from overflowing.
    if (count > static_cast<size_t>(bytes.size()))
        return false;
    const qsizetype size = static_cast<qsizetype>(sizeof(T)) * static_cast<qsizetype>(count);
    if (bytes.size() - at < size) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    std::memcpy(static_cast<void *>(items), bytes.data() + at, static_cast<size_t>(size));
    at += size;
    return true;
}

} // namespace

// Reaches into the index's arrays to fill them from a file.
struct GuideCacheAccess {
    static std::optional<GuideIndex> read(QByteArrayView bytes, const QStringList &guideAddresses);
    static QByteArray write(const GuideIndex &index, const QStringList &guideAddresses);
};

QByteArray GuideCacheAccess::write(const GuideIndex &index, const QStringList &guideAddresses)
{
    const QByteArray source = sourceOf(guideAddresses);
    const GuideStrings &strings = index.strings_;
    Header header{};
    std::memcpy(header.magic, magic, sizeof magic);
    header.version = version;
    header.sourceBytes = static_cast<quint32>(source.size());
    header.readAtSeconds = index.readAtSeconds_;
    header.stringCount = strings.count();
    header.channelCount = static_cast<quint32>(index.channels_.size());
    header.programmeCount = static_cast<quint32>(index.programmes_.size());
    header.otherNameCount = static_cast<quint32>(index.otherDisplayNames_.size());
    // The sizes go ahead of the text, so the strings can be stored end to end without separators
    // and cut apart again when read.
    std::vector<quint32> sizes(strings.count());
    for (quint32 id = 0; id < strings.count(); ++id) {
        sizes[id] = static_cast<quint32>(strings.view(id).size());
        header.stringBytes += sizes[id];
    }
    QByteArray out;
    out.reserve(static_cast<qsizetype>(sizeof header + source.size() + sizes.size() * 4 + header.stringBytes +
                                       index.channels_.size() * sizeof(GuideChannel) +
                                       index.programmes_.size() * sizeof(GuideProgramme)));
    append(out, &header, 1);
    out.append(source);
    append(out, sizes.data(), sizes.size());
    for (quint32 id = 0; id < strings.count(); ++id) {
        out.append(strings.view(id));
    }
    append(out, index.channels_.data(), index.channels_.size());
    append(out, index.programmes_.data(), index.programmes_.size());
    for (const auto &[channel, name] : index.otherDisplayNames_) {
        const OtherName other{channel, name};
        append(out, &other, 1);
    }
    return out;
}

std::optional<GuideIndex> GuideCacheAccess::read(QByteArrayView bytes, const QStringList &guideAddresses)
{
    qsizetype at = 0;
    Header header{};
    if (!take(bytes, at, &header, 1) || std::memcmp(header.magic, magic, sizeof magic) != 0 ||
        header.version != version || header.stringCount == 0) {
        return std::nullopt;
    }
    const QByteArray source = sourceOf(guideAddresses);
    // The stored addresses are compared in full, so a file whose name happens to match but whose
    // guide differs is refused.
    if (header.sourceBytes != static_cast<quint32>(source.size()) || bytes.size() - at < source.size() ||
        bytes.sliced(at, source.size()) != source) {
        return std::nullopt;
    }
    at += source.size();
    // The vector is bounded by the file's length before the count is believed: a header claiming
    // 4,000,000,000 strings in a 400-byte file allocates 400 entries, and the next check refuses
    // it.
    std::vector<quint32> sizes(std::min<size_t>(header.stringCount, static_cast<size_t>(bytes.size())));
    if (sizes.size() != header.stringCount || !take(bytes, at, sizes.data(), sizes.size())) {
        return std::nullopt;
    }
    GuideIndex index;
    index.readAtSeconds_ = header.readAtSeconds;
    // Id 0 is the empty string, which the records use for "none"; the loop below therefore begins
    // at 1.
    if (sizes[0] != 0) {
        return std::nullopt;
    }
    for (quint32 id = 1; id < header.stringCount; ++id) {
        // Records refer to strings by id, so each string must get back the id it had. With "a"
        // stored as both 1 and 2, interning the second yields 1 and the file is refused.
        if (sizes[id] == 0 || bytes.size() - at < static_cast<qsizetype>(sizes[id]) ||
            index.strings_.intern(bytes.sliced(at, sizes[id])) != id) {
            return std::nullopt;
        }
        at += sizes[id];
    }
    index.strings_.squeeze();
    // Checked before the arrays are resized, so a false count cannot ask for huge memory; dividing
    // avoids overflow. With 100 bytes left, at most 12 items of 8 bytes fit. The offset is
    // captured here, where the channels begin, so for the later arrays this is an upper bound and
    // take() makes the exact check.
    const auto fits = [&bytes, at](quint64 count, size_t itemBytes) {
        return count <= static_cast<quint64>(bytes.size() - at) / itemBytes;
    };
    if (!fits(header.channelCount, sizeof(GuideChannel)) ||
        !fits(header.programmeCount, sizeof(GuideProgramme))) {
        return std::nullopt;
    }
    index.channels_.resize(header.channelCount);
    index.programmes_.resize(header.programmeCount);
    if (!take(bytes, at, index.channels_.data(), index.channels_.size()) ||
        !take(bytes, at, index.programmes_.data(), index.programmes_.size()) ||
        !fits(header.otherNameCount, sizeof(OtherName))) {
        return std::nullopt;
    }
    std::vector<OtherName> others(header.otherNameCount);
    // Bytes left over after the last record also refuse the file.
    if (!take(bytes, at, others.data(), others.size()) || at != bytes.size()) {
        return std::nullopt;
    }
    const quint32 strings = header.stringCount;
    // programmesOf() cuts a channel's run without checking its bounds, so they are checked here.
    // The sum is made in 64 bits because 4294967295 + 2 would wrap to 1 in 32.
    for (const GuideChannel &channel : index.channels_) {
        if (channel.id >= strings || channel.displayName >= strings ||
            quint64(channel.firstProgramme) + channel.programmeCount > header.programmeCount) {
            return std::nullopt;
        }
    }
    // The search in nowNextIn() needs programmes in order and without overlap. After one that
    // stops at 100, the same channel's next may start at 100 but not at 99.
    const GuideProgramme *previous = nullptr;
    for (const GuideProgramme &programme : index.programmes_) {
        if (programme.channel < 0 || static_cast<quint32>(programme.channel) >= header.channelCount ||
            programme.title >= strings || programme.description >= strings ||
            programme.stopSeconds <= programme.startSeconds ||
            (previous &&
             (previous->channel > programme.channel ||
              (previous->channel == programme.channel && programme.startSeconds < previous->stopSeconds)))) {
            return std::nullopt;
        }
        previous = &programme;
    }
    for (const OtherName &other : others) {
        if (other.channel < 0 || static_cast<quint32>(other.channel) >= header.channelCount ||
            other.name >= strings) {
            return std::nullopt;
        }
        index.otherDisplayNames_.emplace_back(other.channel, other.name);
    }
    // Comes last, as it reads the strings, channels and further names filled in above.
    index.buildLookup();
    return index;
}

namespace GuideCache {

QString relativePath(const QString &playlistAddress, const QStringList &guideAddresses)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(playlistAddress.toUtf8());
    // The separator keeps the playlist address apart from the guide addresses, so moving text from
    // one to the other changes the hash.
    hash.addData(QByteArrayView("\n\n"));
    hash.addData(sourceOf(guideAddresses));
    return QStringLiteral("guides/%1.guide").arg(QString::fromLatin1(hash.result().toHex().left(32)));
}

QByteArray serialize(const GuideIndex &index, const QStringList &guideAddresses)
{
    return GuideCacheAccess::write(index, guideAddresses);
}

std::optional<GuideIndex> deserialize(QByteArrayView bytes, const QStringList &guideAddresses)
{
    return GuideCacheAccess::read(bytes, guideAddresses);
}

} // namespace GuideCache
