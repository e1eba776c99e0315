/*
 * Turns ids and display names into keys that can be compared by plain equality.
 */
#include "guidematching.h"

#include <QChar>

QString guideIDKey(QStringView id)
{
    return id.trimmed().toString().toCaseFolded();
}

QString guideNameKey(QStringView name)
{
    // Splits "é" into "e" and its accent, which the loop then drops.
    const QString decomposed = name.trimmed().toString().normalized(QString::NormalizationForm_KD);
    QString key;
    key.reserve(decomposed.size());
    bool pendingSpace = false;
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_Enclosing ||
            c.category() == QChar::Mark_SpacingCombining) {
            continue;
        }
        if (c.isSpace()) {
            // Only noted here and written before the next letter, so "A   B" gives "a b".
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !key.isEmpty()) {
            key += u' ';
        }
        pendingSpace = false;
        key += c;
    }
    return key.toCaseFolded();
}
