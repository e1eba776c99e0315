#pragma once

#include <QString>

// The English (United States) name of a two-letter region code, from ICU's locale data; the code
// itself when ICU has no name for it. Main thread only (names are cached there).
QString englishCountryName(const QString &code);
