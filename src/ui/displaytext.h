#pragma once

#include <QString>
#include <QStringView>

// Text from a playlist can be of any length. What the interface shows of it (a row, a menu item, a
// tooltip, the window title) is cut to this many characters, with an ellipsis; the whole stays in
// the data and is what plays.
inline constexpr qsizetype displayTextMaximumLength = 200;

// `text` cut after `maximumLength` characters with "…" added; unchanged when it is not longer.
// Never splits a surrogate pair.
QString elidedForDisplay(QStringView text, qsizetype maximumLength = displayTextMaximumLength);
