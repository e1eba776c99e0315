#include "textsearch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The case-folded code point at `at`, advancing past it (a surrogate pair counts as one).
char32_t nextFolded(const char16_t *&at, const char16_t *end) noexcept
{
    const char16_t unit = *at++;
    if (QChar::isHighSurrogate(unit) && at < end && QChar::isLowSurrogate(*at))
        return QChar::toCaseFolded(QChar::surrogateToUcs4(unit, *at++));
    if (unit < 0x80)
        return unit >= 'A' && unit <= 'Z' ? unit + 32u : unit;
    return QChar::toCaseFolded(char32_t(unit));
}

// For every case-folded code unit, the code units that fold to it: built once, on first use.
class FoldingInverse {
public:
    FoldingInverse()
    {
        for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
            if (!QChar::isSurrogate(unit))
                ++counts[QChar::toCaseFolded(unit)];
        }
        qsizetype offset = 0;
        for (size_t folded = 0; folded < counts.size(); ++folded) {
            starts[folded] = static_cast<std::uint32_t>(offset);
            offset += counts[folded];
        }
        starts[counts.size()] = static_cast<std::uint32_t>(offset);
        units.resize(offset);
        std::array<std::uint32_t, 0x10000> filled{};
        for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
            if (QChar::isSurrogate(unit))
                continue;
            const char32_t folded = QChar::toCaseFolded(unit);
            units[starts[folded] + filled[folded]++] = static_cast<char16_t>(unit);
        }
    }

    // The units folding to `folded`, which must be a folded unit of the Basic Multilingual Plane.
    QStringView unitsFoldingTo(char32_t folded) const noexcept
    {
        return QStringView(units.data() + starts[folded], starts[folded + 1] - starts[folded]);
    }

private:
    std::array<std::uint16_t, 0x10000> counts{};
    std::array<std::uint32_t, 0x10001> starts{};
    std::vector<char16_t> units;
};

void fillCandidates(QVarLengthArray<char16_t, 4> &candidates, char32_t folded)
{
    if (folded > 0xFFFF)
        return;
    static const FoldingInverse inverse;
    const QStringView units = inverse.unitsFoldingTo(folded);
    if (units.isEmpty() || units.size() > candidates.capacity())
        return;
    for (const QChar unit : units)
        candidates.append(unit.unicode());
}

} // namespace

CaseInsensitiveMatcher::CaseInsensitiveMatcher(QStringView text)
{
    const auto *at = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *const end = at + text.size();
    while (at < end)
        foldedNeedle_.append(nextFolded(at, end));
    if (!foldedNeedle_.isEmpty())
        fillCandidates(firstUnits_, foldedNeedle_[0]);
    if (foldedNeedle_.size() > 1 && !firstUnits_.isEmpty())
        fillCandidates(secondUnits_, foldedNeedle_[1]);
}

bool CaseInsensitiveMatcher::matchesAt(const char16_t *at, const char16_t *end) const noexcept
{
    for (const char32_t expected : foldedNeedle_) {
        if (at >= end || nextFolded(at, end) != expected)
            return false;
    }
    return true;
}

bool CaseInsensitiveMatcher::isFoundIn(QStringView haystack) const noexcept
{
    if (foldedNeedle_.isEmpty())
        return true;
    const auto *const begin = reinterpret_cast<const char16_t *>(haystack.utf16());
    const char16_t *const end = begin + haystack.size();
    if (firstUnits_.isEmpty()) {
        for (const char16_t *at = begin; at < end; ++at) {
            if (matchesAt(at, end))
                return true;
        }
        return false;
    }
    const auto isCandidate = [](const QVarLengthArray<char16_t, 4> &units, char16_t unit) {
        return std::find(units.cbegin(), units.cend(), unit) != units.cend();
    };
    const bool checkSecond = !secondUnits_.isEmpty();
#if defined(__SSE2__)
    // Eight positions at a time: a candidate holds one of the first units, followed by one of the
    // second units when the needle has a second code point. Each unit set is padded to four by
    // repeating its first unit.
    if (haystack.size() >= 9) {
        const auto broadcast = [](const QVarLengthArray<char16_t, 4> &units, qsizetype i) {
            return _mm_set1_epi16(static_cast<short>(units.isEmpty() ? 0 : units[i < units.size() ? i : 0]));
        };
        const __m128i f0 = broadcast(firstUnits_, 0), f1 = broadcast(firstUnits_, 1),
                      f2 = broadcast(firstUnits_, 2), f3 = broadcast(firstUnits_, 3);
        const __m128i s0 = broadcast(secondUnits_, 0), s1 = broadcast(secondUnits_, 1),
                      s2 = broadcast(secondUnits_, 2), s3 = broadcast(secondUnits_, 3);
        const auto anyOf = [](__m128i block, __m128i a, __m128i b, __m128i c, __m128i d) {
            return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(block, a), _mm_cmpeq_epi16(block, b)),
                                _mm_or_si128(_mm_cmpeq_epi16(block, c), _mm_cmpeq_epi16(block, d)));
        };
        // Positions up to `last` can be loaded together with the unit after them.
        const char16_t *const last = end - 9;
        const char16_t *at = begin;
        unsigned skip = 0; // mask bits of positions the previous block already checked
        while (true) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
            __m128i hits = anyOf(block, f0, f1, f2, f3);
            if (checkSecond) {
                const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 1));
                hits = _mm_and_si128(hits, anyOf(next, s0, s1, s2, s3));
            }
            // Two mask bits per code unit.
            for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)) & ~skip; mask != 0;) {
                const int bit = std::countr_zero(mask);
                if (matchesAt(at + bit / 2, end))
                    return true;
                mask &= ~(3u << bit);
            }
            if (at == last)
                break;
            // The last block overlaps the one before it instead of reading past the end.
            const char16_t *const following = at + 8 <= last ? at + 8 : last;
            skip = following == at + 8 ? 0 : (1u << (2 * (at + 8 - following))) - 1;
            at = following;
        }
        // The final position has no unit after it.
        return !checkSecond && isCandidate(firstUnits_, end[-1]) && matchesAt(end - 1, end);
    }
#endif
    for (const char16_t *at = begin; at < end; ++at) {
        if (isCandidate(firstUnits_, *at) &&
            (!checkSecond || (at + 1 < end && isCandidate(secondUnits_, at[1]))) && matchesAt(at, end))
            return true;
    }
    return false;
}
