/*
 * Cuts by UTF-16 units before adding the isolate marks, so the closing mark is never cut off.
 */
#include "displaytext.h"

QString elidedForDisplay(QStringView text, qsizetype maximumLength)
{
    if (text.size() <= maximumLength)
        return text.toString();
    qsizetype cut = maximumLength;
    // A limit of 3 inside "ab😀" keeps 2.
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    return text.first(cut).toString() + QChar(0x2026);
}

QString isolatedForDisplay(QStringView text, qsizetype maximumLength)
{
    return QChar(0x2068) + elidedForDisplay(text, maximumLength) + QChar(0x2069);
}
