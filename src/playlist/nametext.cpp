#include "nametext.h"

#include <QChar>

#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char32_t zeroWidthNonJoiner = 0x200C;
constexpr char32_t zeroWidthJoiner = 0x200D;
constexpr char32_t emojiPresentation = 0xFE0F;

// Pictographs that a joiner combines into one emoji ("👩‍🚒", "🏳️‍🌈"), including the
// skin-tone modifiers, which stand between a person and the joiner.
bool isEmoji(char32_t c) noexcept
{
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2300 && c <= 0x23FF) ||
           (c >= 0x2B00 && c <= 0x2BFF) || (c >= 0x2190 && c <= 0x21FF) || (c >= 0x25A0 && c <= 0x25FF) ||
           c == 0x00A9 || c == 0x00AE || c == 0x203C || c == 0x2049 || c == 0x2122 || c == 0x2139 ||
           c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299;
}

// Scripts whose letters join or form conjuncts, where a joiner or non-joiner decides the shape of
// a word and so shows.
bool isShapingScript(QChar::Script script) noexcept
{
    switch (script) {
    case QChar::Script_Arabic:
    case QChar::Script_Syriac:
    case QChar::Script_Nko:
    case QChar::Script_Mongolian:
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Tibetan:
    case QChar::Script_Myanmar:
    case QChar::Script_Khmer:
        return true;
    default:
        return false;
    }
}

bool isLetterOrMark(char32_t c) noexcept
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

struct CodePoint {
    char32_t value;
    qsizetype units; // UTF-16 units it takes in the source
};

CodePoint codePointAt(QStringView text, qsizetype at) noexcept
{
    const char16_t unit = text[at].unicode();
    if (QChar::isHighSurrogate(unit) && at + 1 < text.size() && QChar::isLowSurrogate(text[at + 1].unicode()))
        return {QChar::surrogateToUcs4(unit, text[at + 1].unicode()), 2};
    if (QChar::isSurrogate(unit))
        return {QChar::ReplacementCharacter, 1};
    return {unit, 1};
}

// The last code point written to `out`, passing over marks of no script of their own (vowel signs
// written after a letter) when `skipInheritedMarks`, and over the emoji presentation selector.
char32_t lastWritten(const QString &out, bool skipInheritedMarks) noexcept
{
    qsizetype at = out.size();
    while (at > 0) {
        qsizetype begin = at - 1;
        if (begin > 0 && out[begin].isLowSurrogate() && out[begin - 1].isHighSurrogate())
            --begin;
        const char32_t c = codePointAt(out, begin).value;
        const bool passOver =
            c == emojiPresentation ||
            (skipInheritedMarks && QChar::script(c) == QChar::Script_Inherited && isLetterOrMark(c));
        if (!passOver)
            return c;
        at = begin;
    }
    return 0;
}

// Whether a joiner or non-joiner between what was written and `next` shapes the text.
bool joinerShows(char32_t joiner, const QString &written, char32_t next) noexcept
{
    if (joiner == zeroWidthJoiner && isEmoji(next) && isEmoji(lastWritten(written, false)))
        return true;
    const char32_t before = lastWritten(written, true);
    if (!isLetterOrMark(before) || !isLetterOrMark(next))
        return false;
    const QChar::Script script = QChar::script(before);
    return isShapingScript(script) && QChar::script(next) == script;
}

// Bytes that start (or are) the UTF-8 form of a character cleanedListText() may drop.
constexpr std::array<bool, 256> suspectBytes = [] {
    std::array<bool, 256> table{};
    for (int b = 0; b < 0x20; ++b)
        table[b] = true;
    for (const int b : {0x7F, 0xC2, 0xD8, 0xE1, 0xE2, 0xEF})
        table[b] = true;
    return table;
}();

} // namespace

bool isHiddenCharacter(char32_t c) noexcept
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x00AD || c == 0x061C || c == 0x180E ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
           c == 0xFEFF;
}

bool mayNeedCleaning(QByteArrayView utf8) noexcept
{
    const auto *at = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *const end = at + utf8.size();
#if defined(__SSE2__)
    // Sixteen bytes at a time past printable ASCII, which most names are made of: a signed compare
    // finds the controls and every byte from 0x80 up at once.
    for (; end - at >= 16; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i other =
            _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(other)); mask != 0) {
            at += std::countr_zero(mask);
            break;
        }
    }
#endif
    for (; at < end; ++at) {
        if (!suspectBytes[*at])
            continue;
        const unsigned char b = *at;
        if (b < 0x80)
            return true;
        const unsigned char next = at + 1 < end ? at[1] : 0;
        const unsigned char third = at + 2 < end ? at[2] : 0;
        switch (b) {
        case 0xC2: // U+0080-U+009F, U+00AD
            if (next <= 0x9F || next == 0xAD)
                return true;
            break;
        case 0xD8: // U+061C
            if (next == 0x9C)
                return true;
            break;
        case 0xE1: // U+180E
            if (next == 0xA0 && third == 0x8E)
                return true;
            break;
        case 0xE2: // U+2000-U+207F
            if (next == 0x80 || next == 0x81)
                return true;
            break;
        case 0xEF: // U+FEFF
            if (next == 0xBB && third == 0xBF)
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

QString cleanedListText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        const CodePoint c = codePointAt(text, at);
        at += c.units;
        if (c.value == '\t') {
            out.append(u' ');
            continue;
        }
        if (c.value == zeroWidthJoiner || c.value == zeroWidthNonJoiner) {
            if (at < text.size() && joinerShows(c.value, out, codePointAt(text, at).value))
                out.append(QChar(c.value));
            continue;
        }
        if (isHiddenCharacter(c.value))
            continue;
        if (QChar::requiresSurrogates(c.value))
            out.append(QChar(QChar::highSurrogate(c.value))).append(QChar(QChar::lowSurrogate(c.value)));
        else
            out.append(QChar(c.value));
    }
    return out;
}
