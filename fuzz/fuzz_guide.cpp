// Arbitrary bytes as a guide body, pushed in pieces whose sizes the input chooses, then the index
// through the cache file and back, and arbitrary bytes as a cache file: checking what the index
// promises (sorted, bounded, no overlaps, every reference inside its arrays).

#include "guidecache.h"
#include "guideparse.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, int line = __builtin_LINE())
{
    if (!condition) {
        std::fprintf(stderr, "broken invariant at %s:%d\n", __FILE__, line);
        std::abort();
    }
}

void checkIndex(const GuideIndex &index)
{
    const std::vector<GuideProgramme> &programmes = index.programmes();
    for (size_t i = 0; i < programmes.size(); ++i) {
        const GuideProgramme &p = programmes[i];
        check(p.stopSeconds > p.startSeconds);
        check(p.channel >= 0 && static_cast<size_t>(p.channel) < index.channels().size());
        check(p.title < index.strings().count() && p.description < index.strings().count());
        if (i > 0 && programmes[i - 1].channel == p.channel) {
            check(programmes[i - 1].stopSeconds <= p.startSeconds);
        }
    }
    for (size_t c = 0; c < index.channels().size(); ++c) {
        for (const GuideProgramme &p : index.programmesOf(static_cast<qint32>(c))) {
            check(p.channel == static_cast<qint32>(c));
            const NowNext found = index.nowNext(p.channel, p.startSeconds);
            check(found.now && programmes[*found.now].startSeconds == p.startSeconds);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const char *bytes = reinterpret_cast<const char *>(data) + 1;
    const auto length = static_cast<qsizetype>(size - 1);
    const qsizetype piece = 1 + data[0] % 64;
    const QStringList source{QStringLiteral("http://example.com/guide.xml")};

    // Around 2026-12-30 12:00 UTC, with a small cap so that inflating stops early.
    GuideParse parse(std::nullopt, 1798632000, 1 << 20);
    for (qsizetype at = 0; at < length; at += piece) {
        if (!parse.push(bytes + at, std::min(piece, length - at))) {
            break;
        }
    }
    const GuideReadResult result = parse.finish();
    check(result.status == GuideReadStatus::complete || !result.reason.isEmpty());
    const GuideIndex index = parse.takeIndex();
    checkIndex(index);

    const std::optional<GuideIndex> back =
        GuideCache::deserialize(GuideCache::serialize(index, source), source);
    check(back.has_value() && back->programmes().size() == index.programmes().size());

    if (const std::optional<GuideIndex> cached =
            GuideCache::deserialize(QByteArrayView(bytes, length), source)) {
        checkIndex(*cached);
    }
    return 0;
}
