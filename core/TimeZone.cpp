/*
 * Implements TimeZone over the date library's database. A TimeZone either points at a database
 * zone or, when zone_ is null, carries a fixed offset, and each query branches on that. Queries
 * first clamp instants into secondsLimit and floor them to whole seconds. They then look up the
 * database period holding that second and do calendar arithmetic on local seconds, split into days
 * by floor division. daylightSavingTimeOffset walks neighbouring periods to find the standard
 * offset. instantOfLocal maps local seconds back to instants for startOfDay and date.
 */
#include "core/TimeZone.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>

#include <date/date.h>
#include <date/tz.h>

namespace quill {

namespace {

// Instants are kept within ±9 × 10^11 seconds (about ±28,500 years) of 1970: inside what the
// calendar arithmetic can hold (years up to ±32,767), and inside the database's first and last
// periods.
constexpr std::int64_t secondsLimit = 900'000'000'000;
constexpr std::int64_t secondsPerDay = 86'400;

// Rounds toward negative infinity, where C++ division truncates: floorDiv(−1, 86400) is −1, not 0.
// This keeps times before 1970 on the right day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// NaN becomes 0, and ±infinity is clamped to ±secondsLimit like any other out-of-range value.
double clampedSeconds(double s) {
    if (std::isnan(s)) return 0.0;
    return std::clamp(s, -static_cast<double>(secondsLimit), static_cast<double>(secondsLimit));
}

std::int64_t wholeSecond(Date d) {
    return static_cast<std::int64_t>(std::floor(clampedSeconds(d.unixSeconds)));
}

date::sys_seconds sysSeconds(std::int64_t s) { return date::sys_seconds{std::chrono::seconds{s}}; }

date::sys_days daysFromCivil(std::int64_t year, std::int64_t month) {
    // year/month/1 with the month rolled into 1...12 and the year kept in the calendar's range.
    std::int64_t y = year + floorDiv(month - 1, 12);
    // Moves the month into 1...12 and carries the overflow into the year. Month 13 gives month 1
    // of the next year; month 0 gives month 12 of the previous year.
    int m = static_cast<int>(month - 1 - floorDiv(month - 1, 12) * 12) + 1;
    y = std::clamp<std::int64_t>(y, -28'000, 28'000);
    return date::sys_days{date::year{static_cast<int>(y)} / date::month{static_cast<unsigned>(m)} /
                          1};
}

}  // namespace

// A database period in Unix seconds: begin is inclusive, and end is the first second of the next
// period. The offset is in seconds, daylight saving included.
struct TimeZone::Period {
    std::int64_t begin;
    std::int64_t end;
    int offset;
    bool saving;  // the database marks the period as daylight saving
};

Expected<TimeZone, std::string> TimeZone::named(std::string_view identifier) {
    try {
        const date::time_zone* z = date::locate_zone(identifier);
        // locate_zone throws for an unknown name, which the catch below turns into the error
        // sentence. The null check sends a null result down the same path.
        if (z == nullptr) throw std::runtime_error("not found");
        (void)z->get_info(sysSeconds(0));  // reads the zone's file now, so later calls cannot fail
        TimeZone tz;
        tz.zone_ = z;
        tz.identifier_ = std::string(z->name());
        return tz;
    } catch (const std::exception&) {
        return Unexpected<std::string>("The time zone \"" + std::string(identifier) +
                                       "\" is not in the system's time-zone database.");
    }
}

TimeZone TimeZone::current() {
    // An empty TZ is skipped. A leading ':' and the zoneinfo directory prefix are removed, so
    // ":/usr/share/zoneinfo/Europe/Oslo" is looked up as "Europe/Oslo".
    if (const char* env = std::getenv("TZ"); env != nullptr && *env != '\0') {
        std::string_view name(env);
        if (name.front() == ':') name.remove_prefix(1);
        constexpr std::string_view root = "/usr/share/zoneinfo/";
        if (name.substr(0, root.size()) == root) name.remove_prefix(root.size());
        if (auto tz = named(name)) return *tz;
    }
    try {
        if (const date::time_zone* z = date::current_zone()) {
            if (auto tz = named(z->name())) return *tz;
        }
    } catch (const std::exception&) {}
    return utc();
}

TimeZone TimeZone::fixed(int secondsFromGMT) {
    TimeZone tz;
    // Offsets beyond ±18 hours are clamped. An offset of 0 keeps the default identifier "GMT".
    // 20,700 seconds prints as "GMT+0545"; seconds below a whole minute are not shown.
    tz.fixedOffset_ = std::clamp(secondsFromGMT, -18 * 3600, 18 * 3600);
    if (tz.fixedOffset_ != 0) {
        int a = std::abs(tz.fixedOffset_);
        char text[16];
        std::snprintf(text, sizeof text, "GMT%c%02d%02d", tz.fixedOffset_ < 0 ? '-' : '+', a / 3600,
                      a / 60 % 60);
        tz.identifier_ = text;
    }
    return tz;
}

TimeZone::Period TimeZone::periodAt(std::int64_t unixSecond) const {
    date::sys_info info = zone_->get_info(sysSeconds(unixSecond));
    return Period{info.begin.time_since_epoch().count(), info.end.time_since_epoch().count(),
                  static_cast<int>(info.offset.count()), info.save.count() != 0};
}

int TimeZone::secondsFromGMT(Date d) const {
    if (zone_ == nullptr) return fixedOffset_;
    return periodAt(wholeSecond(d)).offset;
}

// Fixed zones have no saving. Database zones compare the current period with its neighbours,
// looking back and forward at most four periods.
double TimeZone::daylightSavingTimeOffset(Date d) const {
    if (zone_ == nullptr) return 0.0;
    const Period current = periodAt(wholeSecond(d));
    auto before = [this](const Period& p) -> std::optional<Period> {
        if (p.begin <= -secondsLimit) return std::nullopt;
        return periodAt(p.begin - 1);
    };
    auto after = [this](const Period& p) -> std::optional<Period> {
        if (p.end >= secondsLimit) return std::nullopt;
        return periodAt(p.end);
    };

    if (current.saving) {
        // The standard offset is that of the nearest period outside saving time, earlier ones
        // first (a run of saving periods, like double summer time, is looked through).
        std::optional<int> standard;
        // Step 0 walks backward and step 1 walks forward. Once an earlier period has supplied
        // standard, the inner loop's condition skips the forward walk.
        for (auto step : {0, 1}) {
            Period p = current;
            for (int i = 0; i < 4 && !standard; ++i) {
                auto q = step == 0 ? before(p) : after(p);
                if (!q) break;
                p = *q;
                if (!p.saving) standard = p.offset;
            }
        }
        if (!standard) return 0.0;
        // For an offset of 7200 after a standard period of 3600, the result is 3600. std::max
        // keeps a saving period that runs behind its standard period from giving a negative
        // result.
        return std::max(0, current.offset - *standard);
    }
    // A period the database does not mark can still be the summer of a zone whose entry marks
    // winter as the saving period: then the neighbouring marked period runs behind it.
    for (const auto& q : {before(current), after(current)}) {
        // An unmarked period of 3600 next to a marked period of 0 counts as saving by 3600.
        if (q && q->saving && q->offset < current.offset) return current.offset - q->offset;
    }
    return 0.0;
}

CalendarComponents TimeZone::components(Date d) const {
    const double seconds = clampedSeconds(d.unixSeconds);
    const double whole = std::floor(seconds);
    const std::int64_t unixSecond = static_cast<std::int64_t>(whole);
    // The offset is looked up at the floored second, so the fraction cannot move an instant across
    // a transition.
    const std::int64_t local = unixSecond + secondsFromGMT(Date{whole});
    const std::int64_t dayNumber = floorDiv(local, secondsPerDay);
    // Always 0...86,399. Unix second −1 in UTC gives day −1 and second 86,399, which is 23:59:59
    // on the last day of 1969.
    const std::int64_t secondOfDay = local - dayNumber * secondsPerDay;

    const date::sys_days day{date::days{static_cast<int>(dayNumber)}};
    const date::year_month_day ymd{day};
    const date::sys_days newYear{ymd.year() / date::January / 1};

    CalendarComponents c;
    c.year = static_cast<int>(ymd.year());
    c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    c.hour = static_cast<int>(secondOfDay / 3600);
    c.minute = static_cast<int>(secondOfDay / 60 % 60);
    c.second = static_cast<int>(secondOfDay % 60);
    // Rounding a fraction just below 1 can give 1e9, so the result is capped to keep the field
    // below a full second.
    c.nanosecond = std::min(999'999'999, static_cast<int>(std::round((seconds - whole) * 1e9)));
    // c_encoding counts Sunday as 0, so adding 1 gives the field's 1 = Sunday.
    c.weekday = static_cast<int>(date::weekday{day}.c_encoding()) + 1;
    c.dayOfYear = static_cast<int>((day - newYear).count()) + 1;
    return c;
}

std::int64_t TimeZone::instantOfLocal(std::int64_t local, bool gapToTransition) const {
    if (zone_ == nullptr) return local - fixedOffset_;
    const date::local_info info = zone_->get_info(date::local_seconds{std::chrono::seconds{local}});
    if (info.result == date::local_info::nonexistent && gapToTransition) {
        return info.second.begin.time_since_epoch().count();
    }
    // Unique and repeated times take the first period (the earlier instant); skipped times are
    // read with the offset before the change, which lands as far past it as they were inside.
    return local - info.first.offset.count();
}

Date TimeZone::startOfDay(Date d) const {
    const std::int64_t unixSecond = wholeSecond(d);
    const std::int64_t local = unixSecond + secondsFromGMT(Date{static_cast<double>(unixSecond)});
    // Floors the local second to local midnight, which may be a time that the clocks skip. Passing
    // true then returns the transition instant instead.
    const std::int64_t midnight = floorDiv(local, secondsPerDay) * secondsPerDay;
    return Date{static_cast<double>(instantOfLocal(midnight, true))};
}

Date TimeZone::date(int year, int month, int day, int hour, int minute, double second) const {
    if (!std::isfinite(second)) second = 0.0;
    second = std::clamp(second, -1e9, 1e9);
    const double wholeSeconds = std::floor(second);
    const std::int64_t days =
        daysFromCivil(year, month).time_since_epoch().count() + static_cast<std::int64_t>(day) - 1;
    std::int64_t local = days * secondsPerDay + static_cast<std::int64_t>(hour) * 3600 +
                         static_cast<std::int64_t>(minute) * 60 +
                         static_cast<std::int64_t>(wholeSeconds);
    local = std::clamp(local, -secondsLimit, secondsLimit);
    // Only the whole seconds go through the zone lookup; the fraction is added back afterward, so
    // 12.75 seconds keeps its 0.75.
    return Date{static_cast<double>(instantOfLocal(local, false)) + (second - wholeSeconds)};
}

std::int64_t TimeZone::wholeDaysBetween(Date from, Date to) const {
    const double a = clampedSeconds(from.unixSeconds);
    const double b = clampedSeconds(to.unixSeconds);
    const double localFrom = a + secondsFromGMT(Date{a});
    const double localTo = b + secondsFromGMT(Date{b});
    // trunc rounds toward zero, so −1.9 days counts as −1. The difference is taken between local
    // readings, so a day with a clock change still counts as one day.
    return static_cast<std::int64_t>(std::trunc((localTo - localFrom) / secondsPerDay));
}

}  // namespace quill
