#pragma once

#include "guideindex.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

// How the guide's times and programmes read to the user: in the desktop's time zone and with its
// locale's 12- or 24-hour habit. Pure; any thread.
struct GuideTextStyle {
    QLocale locale = QLocale::system();
    QTimeZone zone = QTimeZone::systemTimeZone();
};

// "19:30" or "7:30 PM".
QString guideClockText(qint64 seconds, const GuideTextStyle &style);
// "19:30 – 20:15".
QString guideSpanText(const GuideProgramme &programme, const GuideTextStyle &style);
// "Today", "Tomorrow", else the weekday and date in the locale's words ("Saturday 2 January").
QString guideDayText(qint64 seconds, qint64 nowSeconds, const GuideTextStyle &style);
// The first lines of a description: at most `maximumLines` lines and about `maximumCharacters`
// characters, cut at a word with "…".
QString guideDescriptionLead(const QString &description, int maximumLines = 3, int maximumCharacters = 240);

// A channel row's tooltip with a guide: its name, the times and title of the programme on now with
// the first lines of its description, and the next programme.
QString guideRowToolTip(const QString &rowToolTip, const GuideIndex &index, NowNext nowNext,
                        const GuideTextStyle &style);

// How far the programme has run at `nowSeconds`, from 0 to 1.
double guideProgress(const GuideProgramme &programme, qint64 nowSeconds);
