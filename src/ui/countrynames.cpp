#include "countrynames.h"

#include <QHash>

#include <algorithm>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace {

QString icuCountryName(const QString &code)
{
    // ICU reads the region from a plain ASCII identifier; anything else cannot be a region code.
    const bool isPlainCode = std::all_of(code.cbegin(), code.cend(),
                                         [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); });
    if (!isPlainCode || code.isEmpty())
        return code;
    const QByteArray region = code.toLatin1();
    const icu::Locale locale("", region.constData());
    if (locale.isBogus())
        return code;
    icu::UnicodeString name;
    locale.getDisplayCountry(icu::Locale("en", "US"), name);
    if (name.isBogus() || name.isEmpty())
        return code;
    // ICU answers with the code itself when it has no name: that is exactly the fallback.
    return QString(reinterpret_cast<const QChar *>(name.getBuffer()), name.length());
}

} // namespace

QString englishCountryName(const QString &code)
{
    static QHash<QString, QString> names;
    auto found = names.constFind(code);
    if (found == names.cend())
        found = names.insert(code, icuCountryName(code));
    return *found;
}
