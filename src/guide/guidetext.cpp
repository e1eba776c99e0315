/*
 * Turns guide times and programmes into text for the views. Clock times and days go through the
 * style's zone and locale, and the tooltip is put together from the same helpers the other texts
 * use.
 */
#include "guidetext.h"

#include <QDateTime>

QString guideClockText(qint64 seconds, const GuideTextStyle &style)
{
    // The locale's short time, which some locales (C among them) write with seconds; a guide's
    // times are to the minute.
    QString format = style.locale.timeFormat(QLocale::ShortFormat);
    format.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    return style.locale.toString(QDateTime::fromSecsSinceEpoch(seconds, style.zone).time(), format);
}

QString guideSpanText(const GuideProgramme &programme, const GuideTextStyle &style)
{
    return QStringLiteral("%1 \u2013 %2")
        .arg(guideClockText(programme.startSeconds, style), guideClockText(programme.stopSeconds, style));
}

QString guideDayText(qint64 seconds, qint64 nowSeconds, const GuideTextStyle &style)
{
    const QDate day = QDateTime::fromSecsSinceEpoch(seconds, style.zone).date();
    const QDate today = QDateTime::fromSecsSinceEpoch(nowSeconds, style.zone).date();
    // Counts calendar days in the style's zone, not spans of 24 hours: at 23:50, a programme ten
    // minutes later is already "Tomorrow".
    const qint64 days = today.daysTo(day);
    if (days == 0) {
        return QStringLiteral("Today");
    }
    if (days == 1) {
        return QStringLiteral("Tomorrow");
    }
    if (days == -1) {
        return QStringLiteral("Yesterday");
    }
    return style.locale.toString(day, QStringLiteral("dddd d MMMM"));
}

QString guideDescriptionLead(const QString &description, int maximumLines, int maximumCharacters)
{
    QStringList lines = description.split(u'\n', Qt::SkipEmptyParts);
    for (QString &line : lines) {
        line = line.trimmed();
    }
    // Lines that held just spaces are empty after trimming; they go now so that they do not use up
    // the line limit.
    lines.removeAll(QString());
    const bool moreLines = lines.size() > maximumLines;
    QString lead = lines.mid(0, maximumLines).join(u'\n');
    if (lead.size() > maximumCharacters) {
        qsizetype cut = lead.lastIndexOf(u' ', maximumCharacters);
        // A cut that would lose more than half of the allowed text is not worth a whole word. With
        // a limit of 240, a last space at 100, or none (-1), cuts at 240 instead, inside the word.
        if (cut < maximumCharacters / 2) {
            cut = maximumCharacters;
        }
        return lead.left(cut).trimmed() + u'\u2026';
    }
    // Reached when the text fits the character limit; the ellipsis then tells of lines left out.
    return moreLines ? lead + u'\u2026' : lead;
}

QString guideRowToolTip(const QString &rowToolTip, const GuideIndex &index, NowNext nowNext,
                        const GuideTextStyle &style)
{
    QStringList lines{rowToolTip};
    if (nowNext.now) {
        const GuideProgramme &now = index.programmes()[*nowNext.now];
        lines << QStringLiteral("%1  %2").arg(guideSpanText(now, style), index.text(now.title));
        if (const QString lead = guideDescriptionLead(index.text(now.description)); !lead.isEmpty()) {
            lines << lead;
        }
    }
    if (nowNext.next) {
        const GuideProgramme &next = index.programmes()[*nowNext.next];
        lines << QStringLiteral("Next: %1  %2")
                     .arg(guideClockText(next.startSeconds, style), index.text(next.title));
    }
    return lines.join(u'\n');
}

double guideProgress(const GuideProgramme &programme, qint64 nowSeconds)
{
    const double length = static_cast<double>(programme.stopSeconds - programme.startSeconds);
    // 450 seconds into a programme of 1800 gives 0.25; before its start the result is 0, after its
    // stop 1.
    return std::clamp(static_cast<double>(nowSeconds - programme.startSeconds) / length, 0.0, 1.0);
}
