#include "textsearch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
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
    const auto bytesOf = [](const QVarLengthArray<char16_t, 4> &units,
                            QVarLengthArray<unsigned char, 4> &bytes) {
        for (const char16_t unit : units) {
            if (unit < 0x100)
                bytes.append(static_cast<unsigned char>(unit));
        }
    };
    bytesOf(firstUnits_, firstBytes_);
    bytesOf(secondUnits_, secondBytes_);
}

bool CaseInsensitiveMatcher::matchesAt(const unsigned char *at, const unsigned char *end) const noexcept
{
    for (const char32_t expected : foldedNeedle_) {
        if (at >= end)
            return false;
        const unsigned char c = *at++;
        const char32_t folded =
            c < 0x80 ? (c >= 'A' && c <= 'Z' ? c + 32u : c) : QChar::toCaseFolded(char32_t(c));
        if (folded != expected)
            return false;
    }
    return true;
}

bool CaseInsensitiveMatcher::isFoundIn(QAnyStringView haystack) const noexcept
{
    return haystack.visit([this](auto view) {
        if constexpr (std::is_same_v<decltype(view), QUtf8StringView>)
            return isFoundIn(QString::fromUtf8(view));
        else
            return isFoundIn(view);
    });
}

namespace {

// Whether `matchesAt` holds at a candidate position of [begin, end): one holding one of `first`,
// followed by one of `second` when `second` is not empty. Both sets hold one to four units.
template <typename Unit, typename Matches>
bool anyCandidateMatches(const Unit *begin, const Unit *end, const QVarLengthArray<Unit, 4> &first,
                         const QVarLengthArray<Unit, 4> &second, Matches matchesAt) noexcept
{
    const auto isCandidate = [](const QVarLengthArray<Unit, 4> &units, Unit unit) {
        return std::find(units.cbegin(), units.cend(), unit) != units.cend();
    };
    const bool checkSecond = !second.isEmpty();
#if defined(__SSE2__)
    // Sixteen bytes at a time: sixteen Latin-1 positions or eight UTF-16 ones. Each unit set is
    // padded to four by repeating its first unit.
    constexpr qsizetype lanes = 16 / sizeof(Unit);
    if (end - begin >= lanes + 1) {
        const auto broadcast = [](const QVarLengthArray<Unit, 4> &units, qsizetype i) {
            const Unit unit = units.isEmpty() ? Unit(0) : units[i < units.size() ? i : 0];
            if constexpr (sizeof(Unit) == 1)
                return _mm_set1_epi8(static_cast<char>(unit));
            else
                return _mm_set1_epi16(static_cast<short>(unit));
        };
        const auto equal = [](__m128i a, __m128i b) {
            if constexpr (sizeof(Unit) == 1)
                return _mm_cmpeq_epi8(a, b);
            else
                return _mm_cmpeq_epi16(a, b);
        };
        const __m128i f0 = broadcast(first, 0), f1 = broadcast(first, 1), f2 = broadcast(first, 2),
                      f3 = broadcast(first, 3);
        const __m128i s0 = broadcast(second, 0), s1 = broadcast(second, 1), s2 = broadcast(second, 2),
                      s3 = broadcast(second, 3);
        const auto anyOf = [&](__m128i block, __m128i a, __m128i b, __m128i c, __m128i d) {
            return _mm_or_si128(_mm_or_si128(equal(block, a), equal(block, b)),
                                _mm_or_si128(equal(block, c), equal(block, d)));
        };
        // Positions up to `last` can be loaded together with the unit after them.
        const Unit *const last = end - (lanes + 1);
        const Unit *at = begin;
        unsigned skip = 0; // mask bits of positions the previous block already checked
        constexpr unsigned positionBits = (1u << sizeof(Unit)) - 1;
        while (true) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
            __m128i hits = anyOf(block, f0, f1, f2, f3);
            if (checkSecond) {
                const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 1));
                hits = _mm_and_si128(hits, anyOf(next, s0, s1, s2, s3));
            }
            // sizeof(Unit) mask bits per position.
            for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)) & ~skip; mask != 0;) {
                const int bit = std::countr_zero(mask);
                if (matchesAt(at + bit / static_cast<int>(sizeof(Unit))))
                    return true;
                mask &= ~(positionBits << bit);
            }
            if (at == last)
                break;
            // The last block overlaps the one before it instead of reading past the end.
            const Unit *const following = at + lanes <= last ? at + lanes : last;
            skip = following == at + lanes ? 0 : (1u << (sizeof(Unit) * (at + lanes - following))) - 1;
            at = following;
        }
        // The final position has no unit after it.
        return !checkSecond && isCandidate(first, end[-1]) && matchesAt(end - 1);
    }
#endif
    for (const Unit *at = begin; at < end; ++at) {
        if (isCandidate(first, *at) && (!checkSecond || (at + 1 < end && isCandidate(second, at[1]))) &&
            matchesAt(at))
            return true;
    }
    return false;
}

} // namespace

bool CaseInsensitiveMatcher::isFoundIn(QLatin1StringView haystack) const noexcept
{
    if (foldedNeedle_.isEmpty())
        return true;
    const auto *const begin = reinterpret_cast<const unsigned char *>(haystack.data());
    const unsigned char *const end = begin + haystack.size();
    const auto matches = [this, end](const unsigned char *at) {
        return matchesAt(at, end);
    };
    if (firstUnits_.isEmpty())
        return std::any_of(begin, end, [&](const unsigned char &at) { return matches(&at); });
    // Every character that can start a match is known, and none of them (or of those that can
    // follow it) is Latin-1.
    if (firstBytes_.isEmpty() || (!secondUnits_.isEmpty() && secondBytes_.isEmpty()))
        return false;
    return anyCandidateMatches(begin, end, firstBytes_, secondBytes_, matches);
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
    const auto matches = [this, end](const char16_t *at) {
        return matchesAt(at, end);
    };
    if (firstUnits_.isEmpty())
        return std::any_of(begin, end, [&](const char16_t &at) { return matches(&at); });
    return anyCandidateMatches(begin, end, firstUnits_, secondUnits_, matches);
}
