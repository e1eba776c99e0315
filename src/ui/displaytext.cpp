/*
 * Shortens text by UTF-16 units; the ellipsis comes on top of the maximum.
 */
#include "displaytext.h"

QString elidedForDisplay(QStringView text, qsizetype maximumLength)
{
    if (text.size() <= maximumLength)
        return text.toString();
    qsizetype cut = maximumLength;
    // Maximum 1 on one emoji leaves only "…".
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    return text.first(cut).toString() + QChar(0x2026);
}
