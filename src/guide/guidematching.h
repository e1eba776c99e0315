#pragma once

#include <QString>
#include <QStringView>

// How a playlist's channels find theirs in a guide.
//
// A channel's tvg-id names a guide channel's id, compared without letter case and surrounding
// blanks; failing that its tvg-name, or else its own name, names one of the guide channel's display
// names, compared without letter case and without accents ("Télé Sud" finds "TELE SUD").
//
// Pure; any thread.

// The form in which two ids that name the same channel are equal; empty for a blank id.
QString guideIDKey(QStringView id);

// The form in which two display names that name the same channel are equal: case folded, the marks
// of accented letters removed, inner runs of blanks made one space; empty for a blank name.
QString guideNameKey(QStringView name);
