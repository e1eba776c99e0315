/*
 * Reads an XMLTV time by hand, without locale or time zone data. parseXmltvTime() trims the text,
 * takes the leading digits as date and clock, checks their ranges, then reads the offset and
 * combines both into seconds since 1970.
 */
#include "guidetime.h"

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(qint64 year, unsigned month, unsigned day)
{
    // The year is counted from March, so that a leap day falls at its end and does not shift the
    // months after it.
    year -= month <= 2 ? 1 : 0;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years have 146097 days. For 1970-01-01 the year becomes 1969, era 4 and year 369 of it;
    // day 306 of the year makes dayOfEra 135080, and 584388 + 135080 - 719468 is 0.
    return era * 146097 + static_cast<qint64>(dayOfEra) - 719468;
}

bool isLeapYear(qint64 year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned daysInMonth(qint64 year, unsigned month)
{
    // The month must already be 1 to 12, as it indexes the table.
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

unsigned digits(std::string_view text, size_t from, size_t count)
{
    unsigned value = 0;
    for (size_t i = from; i < from + count; ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

} // namespace

std::optional<qint64> parseXmltvTime(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    size_t digitCount = 0;
    while (digitCount < text.size() && isDigit(text[digitCount])) {
        ++digitCount;
    }
    // The date is required; hours, minutes and seconds come in pairs.
    if (digitCount < 8 || digitCount > 14 || digitCount % 2 != 0) {
        return std::nullopt;
    }
    const qint64 year = digits(text, 0, 4);
    const unsigned month = digits(text, 4, 2);
    const unsigned day = digits(text, 6, 2);
    const unsigned hour = digitCount >= 10 ? digits(text, 8, 2) : 0;
    const unsigned minute = digitCount >= 12 ? digits(text, 10, 2) : 0;
    const unsigned second = digitCount >= 14 ? digits(text, 12, 2) : 0;
    // The month is tested before daysInMonth() is called with it. A second of 60, a leap second,
    // is let through and counts as the first second of the next minute.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 60) {
        return std::nullopt;
    }
    qint64 offsetSeconds = 0;
    std::string_view rest = text.substr(digitCount);
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    if (!rest.empty()) {
        if (rest.size() != 5 || (rest[0] != '+' && rest[0] != '-') ||
            !(isDigit(rest[1]) && isDigit(rest[2]) && isDigit(rest[3]) && isDigit(rest[4]))) {
            return std::nullopt;
        }
        const unsigned offsetHours = digits(rest, 1, 2);
        const unsigned offsetMinutes = digits(rest, 3, 2);
        if (offsetMinutes > 59 || offsetHours * 60 + offsetMinutes > 14 * 60) {
            return std::nullopt;
        }
        // Made signed before the sign is applied, as a negative unsigned value would wrap.
        offsetSeconds =
            (rest[0] == '-' ? -1 : 1) * static_cast<qint64>(offsetHours * 3600 + offsetMinutes * 60);
    }
    const qint64 localSeconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    // A clock ahead of UTC shows a later time, so its offset is taken off: "19700101013000 +0100"
    // is 5400 - 3600 = 1800.
    return localSeconds - offsetSeconds;
}
