// Arbitrary text through the cleaning of names: the result shows only what it holds, cleaning it
// again changes nothing, and the byte-level shortcut never passes over text that needed cleaning.
// The input is read both as UTF-8 and as raw UTF-16 units (which may hold unpaired surrogates).

#include "nametext.h"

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

void checkCleaned(QStringView text)
{
    const QString cleaned = cleanedListText(text);
    check(cleaned.size() <= text.size());
    check(cleanedListText(cleaned) == cleaned);
    for (qsizetype i = 0; i < cleaned.size(); ++i) {
        const QChar c = cleaned[i];
        if (c.isHighSurrogate()) {
            check(i + 1 < cleaned.size() && cleaned[i + 1].isLowSurrogate());
            ++i;
            continue;
        }
        check(!c.isLowSurrogate());
        if (c.unicode() == 0x200C || c.unicode() == 0x200D) {
            // A joiner kept stands between two things it joins.
            check(i > 0 && i + 1 < cleaned.size());
            continue;
        }
        check(!isHiddenCharacter(c.unicode()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (bytes.isValidUtf8()) {
        const QString text = QString::fromUtf8(bytes);
        checkCleaned(text);
        if (!mayNeedCleaning(bytes))
            check(cleanedListText(text) == text);
    }
    const QStringView units(reinterpret_cast<const char16_t *>(data), static_cast<qsizetype>(size / 2));
    checkCleaned(units);
    return 0;
}
