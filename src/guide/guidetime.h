#pragma once

#include <QtGlobal>

#include <optional>
#include <string_view>

// XMLTV's times: "YYYYMMDDhhmmss" (seconds, then minutes, then hours may be left off) followed by an
// optional offset from UTC written "+hhmm" or "-hhmm" after a space. Without an offset the time is
// UTC. Anything else (a zone's name such as "EST", an offset beyond ±14:00, a date that does not
// exist) is not a time.
//
// Returns seconds since 1970-01-01 00:00 UTC. Pure; any thread.
std::optional<qint64> parseXmltvTime(std::string_view text);
