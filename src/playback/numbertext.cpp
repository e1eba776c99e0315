#include "numbertext.h"

#include <charconv>
#include <cmath>

std::string shortestDecimalText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

QString scriptNumberText(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    std::string text = shortestDecimalText(value);
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
