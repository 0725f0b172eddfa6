#pragma once
// Time zones and the Gregorian calendar of a zone, over the system's time-zone database
// (/usr/share/zoneinfo). A TimeZone is a small value: copy it freely, use it from any thread.
//
// Instants are quill::Date (seconds since 1970 UTC). Instants outside roughly ±28,000 years
// and non-finite instants are clamped into that range, so every call gives a defined answer.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Date.h"
#include "core/Expected.h"

namespace date {
class time_zone;
}

namespace quill {

// The Gregorian calendar fields of an instant in a zone.
struct CalendarComponents {
    int year = 1970;
    int month = 1;       // 1...12
    int day = 1;         // 1...31
    int hour = 0;        // 0...23
    int minute = 0;      // 0...59
    int second = 0;      // 0...59
    int nanosecond = 0;  // 0...999,999,999
    int weekday = 5;     // 1 Sunday, 2 Monday, ... 7 Saturday
    int dayOfYear = 1;   // 1 for the first of January

    friend bool operator==(const CalendarComponents&, const CalendarComponents&) = default;
};

class TimeZone {
public:
    // UTC (identifier "GMT").
    TimeZone() = default;

    // A zone of the database by its identifier ("Europe/Oslo", "America/New_York", "UTC").
    // Fails with a short English sentence for a name the database does not hold, or when the
    // database cannot be read.
    static Expected<TimeZone, std::string> named(std::string_view identifier);

    // The machine's zone: the TZ environment variable when it names a zone of the database,
    // otherwise the system's configured zone (/etc/localtime); UTC when neither can be found.
    // Looks the setting up on every call, so a changed system zone is seen; keep the result
    // when you need it many times in a row.
    static TimeZone current();

    static TimeZone utc() { return TimeZone(); }

    // A zone that is always `secondsFromGMT` ahead of UTC, with no daylight saving. Offsets are
    // limited to ±18 hours. Its identifier reads "GMT", or "GMT+0100", "GMT-0530" and so on.
    static TimeZone fixed(int secondsFromGMT);

    const std::string& identifier() const { return identifier_; }

    // Offset from UTC in seconds at an instant, daylight saving included.
    int secondsFromGMT(Date date) const;
    // How far daylight saving moves the clock at an instant, in seconds (0 outside it). Zones
    // whose database entry marks winter as the saving period (negative saving, as in
    // Europe/Dublin) are read the conventional way: summer is the saving period, by the
    // difference between the two offsets.
    double daylightSavingTimeOffset(Date date) const;
    bool isDaylightSavingTime(Date date) const { return daylightSavingTimeOffset(date) != 0.0; }

    // Calendar fields of the instant's local time.
    CalendarComponents components(Date date) const;
    int dayOfYear(Date date) const { return components(date).dayOfYear; }

    // The first instant of the local day that holds `date`. On a day whose midnight is skipped
    // by a clock change, that is the moment of the change.
    Date startOfDay(Date date) const;

    // The instant of a local date and time. A time skipped by a clock change moves forward by the
    // length of the change (02:30 on a day when 02:00 jumps to 03:00 gives 03:30); a time that
    // happens twice gives the earlier. Months and days outside their range roll over, as in
    // "day 32 of January" being the first of February.
    Date date(int year, int month, int day, int hour = 0, int minute = 0, double second = 0) const;

    // Whole days from `from` to `to` by the local wall clock (negative when `to` is earlier),
    // counted toward zero: from 10:00 on one day to 09:59 two days later is one day.
    std::int64_t wholeDaysBetween(Date from, Date to) const;

    friend bool operator==(const TimeZone& a, const TimeZone& b) {
        return a.zone_ == b.zone_ && a.fixedOffset_ == b.fixedOffset_ &&
               a.identifier_ == b.identifier_;
    }

private:
    struct Period;
    Period periodAt(std::int64_t unixSecond) const;
    std::int64_t instantOfLocal(std::int64_t localSecond, bool gapToTransition) const;

    const date::time_zone* zone_ = nullptr;  // none: a fixed offset
    int fixedOffset_ = 0;
    std::string identifier_ = "GMT";
};

}  // namespace quill
