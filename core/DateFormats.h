#pragma once
// Date texts read from and written to the outside world:
// - ISO 8601 internet date-times as the weather service writes its forecast steps,
//   "2020-07-20T11:00:00Z" or with a numeric offset "2020-07-20T13:00:00+02:00";
// - HTTP dates in the IMF-fixdate form of Expires and Last-Modified headers,
//   "Tue, 15 Nov 1994 08:12:31 GMT".
// Parsing is strict: a text with anything else in it (control characters, fractional seconds,
// surrounding blanks, a field out of its range such as 31 April or 24:00) is not a date.

#include <optional>
#include <string>
#include <string_view>

#include "core/Date.h"

namespace quill {

// "YYYY-MM-DDTHH:MM:SS" followed by "Z", "+HH:MM" or "+HHMM" (or "-"); the offset is subtracted
// to give the instant in UTC.
std::optional<Date> parseISO8601(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ" in UTC, the instant rounded down to the whole second. None for an
// instant that is not finite or lies outside the years 0000 to 9999.
std::optional<std::string> formatISO8601(Date date);

// "Www, DD Mon YYYY HH:MM:SS GMT" (day and month names in English, case as written; "UTC" is
// accepted for "GMT"). The day name is not checked against the date.
std::optional<Date> parseHTTPDate(std::string_view text);

// The same form with "GMT", rounded down to the whole second; none outside the years 0000 to 9999.
std::optional<std::string> formatHTTPDate(Date date);

}  // namespace quill
