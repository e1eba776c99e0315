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

// A list's text set in other text ("Play NAME", "Country  ·  GROUP"): elided as above and wrapped
// in a first-strong isolate (U+2068 ... U+2069), so a right-to-left name keeps its own order
// without reordering what stands around it.
QString isolatedForDisplay(QStringView text, qsizetype maximumLength = displayTextMaximumLength);
