/*
 * Reads and writes the two fixed date texts by hand, field by field. digits and literal advance
 * one shared cursor and leave it untouched when they fail; a parser stops at the first field that
 * does not match and refuses any text left over. unixSeconds turns calendar fields into seconds
 * and rejects impossible days through the date library; civil does the reverse for the writers.
 * Both writers refuse instants outside the four-digit years, so each field keeps its fixed width.
 */
#include "core/DateFormats.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <date/date.h>

namespace quill {

namespace {

constexpr std::array<std::string_view, 7> dayNames = {"Sun", "Mon", "Tue", "Wed",
                                                      "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> monthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The first instants of the years 0000 and 10000, the range that four-digit years can write.
constexpr double firstWritable = -62167219200.0;
constexpr double pastWritable = 253402300800.0;

// Reads exactly `count` ASCII digits at `pos`, advancing it.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t count) {
    // Checking pos against the size first keeps size - pos from wrapping around as an unsigned
    // value.
    if (pos > text.size() || text.size() - pos < count) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
}

bool literal(std::string_view text, std::size_t& pos, std::string_view expected) {
    if (text.substr(pos, expected.size()) != expected) return false;
    pos += expected.size();
    return true;
}

struct Civil {
    int year, month, day, hour, minute, second;
};

// Seconds since 1970 of a calendar date and time in UTC, none when a field is out of range.
std::optional<double> unixSeconds(const Civil& c) {
    // Fields come from digits, so none is negative and only upper bounds are checked; 24:00 and a
    // 60th second are refused.
    if (c.hour > 23 || c.minute > 59 || c.second > 59) return std::nullopt;
    date::year_month_day ymd{date::year{c.year}, date::month{static_cast<unsigned>(c.month)},
                             date::day{static_cast<unsigned>(c.day)}};
    // ok() refuses month 0 or 13, 31 April, and 29 February outside leap years.
    if (!ymd.ok()) return std::nullopt;
    auto days = date::sys_days{ymd}.time_since_epoch().count();
    // For example, 1970-01-02T01:00:00 gives 1 x 86400 + 3600 = 90000.
    return static_cast<double>(days) * 86400.0 + c.hour * 3600.0 + c.minute * 60.0 + c.second;
}

// The calendar fields of an instant in UTC, none outside the four-digit years.
std::optional<std::pair<Civil, unsigned>> civil(Date d) {
    // Rounding down makes -0.5 the second -1, which is 1969-12-31T23:59:59.
    double s = std::floor(d.unixSeconds);
    if (!(s >= firstWritable && s < pastWritable)) return std::nullopt;  // also refuses NaN
    auto total = static_cast<std::int64_t>(s);
    // Integer division truncates toward zero, so a negative total needs the correction below: -1
    // gives days 0 and rest -1, which becomes days -1 and rest 86399.
    std::int64_t days = total / 86400;
    std::int64_t rest = total % 86400;
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    date::sys_days day{date::days{days}};
    date::year_month_day ymd{day};
    // c_encoding counts 0 for Sunday, which matches the order of dayNames.
    unsigned weekday = date::weekday{day}.c_encoding();
    Civil c{static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(rest / 3600),
            static_cast<int>(rest / 60 % 60),
            static_cast<int>(rest % 60)};
    return std::pair{c, weekday};
}

template <std::size_t N>
std::optional<int> name(std::string_view text, std::size_t& pos,
                        const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
        // Each name is tried at the same pos, since a failed literal does not move the cursor.
        if (literal(text, pos, names[i])) return static_cast<int>(i);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Date> parseISO8601(std::string_view text) {
    std::size_t pos = 0;
    auto year = digits(text, pos, 4);
    if (!year || !literal(text, pos, "-")) return std::nullopt;
    auto month = digits(text, pos, 2);
    if (!month || !literal(text, pos, "-")) return std::nullopt;
    auto day = digits(text, pos, 2);
    if (!day || !literal(text, pos, "T")) return std::nullopt;
    auto hour = digits(text, pos, 2);
    if (!hour || !literal(text, pos, ":")) return std::nullopt;
    auto minute = digits(text, pos, 2);
    if (!minute || !literal(text, pos, ":")) return std::nullopt;
    auto second = digits(text, pos, 2);
    if (!second) return std::nullopt;

    int offsetSeconds = 0;
    if (literal(text, pos, "Z")) {
        // UTC
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        auto oh = digits(text, pos, 2);
        if (!oh) return std::nullopt;
        // The result is ignored, so the colon is optional and both "+02:00" and "+0200" are read.
        literal(text, pos, ":");
        auto om = digits(text, pos, 2);
        if (!om || *oh > 23 || *om > 59) return std::nullopt;
        offsetSeconds = sign * (*oh * 3600 + *om * 60);
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;
    auto local = unixSeconds(Civil{*year, *month, *day, *hour, *minute, *second});
    if (!local) return std::nullopt;
    // The offset is subtracted: "2020-07-20T13:00:00+02:00" is 13:00 local minus 7200 seconds,
    // 11:00 UTC.
    return Date{*local - offsetSeconds};
}

std::optional<std::string> formatISO8601(Date date) {
    auto fields = civil(date);
    if (!fields) return std::nullopt;
    const Civil& c = fields->first;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    return std::string(buffer);
}

std::optional<Date> parseHTTPDate(std::string_view text) {
    std::size_t pos = 0;
    if (!name(text, pos, dayNames) || !literal(text, pos, ", ")) return std::nullopt;
    auto day = digits(text, pos, 2);
    if (!day || !literal(text, pos, " ")) return std::nullopt;
    auto month = name(text, pos, monthNames);
    if (!month || !literal(text, pos, " ")) return std::nullopt;
    auto year = digits(text, pos, 4);
    if (!year || !literal(text, pos, " ")) return std::nullopt;
    auto hour = digits(text, pos, 2);
    if (!hour || !literal(text, pos, ":")) return std::nullopt;
    auto minute = digits(text, pos, 2);
    if (!minute || !literal(text, pos, ":")) return std::nullopt;
    auto second = digits(text, pos, 2);
    if (!second || !literal(text, pos, " ")) return std::nullopt;
    // The second literal only runs when "GMT" failed and left pos unmoved.
    if (!literal(text, pos, "GMT") && !literal(text, pos, "UTC")) return std::nullopt;
    if (pos != text.size()) return std::nullopt;
    // name returns the month's index from 0, so one is added.
    auto seconds = unixSeconds(Civil{*year, *month + 1, *day, *hour, *minute, *second});
    if (!seconds) return std::nullopt;
    return Date{*seconds};
}

std::optional<std::string> formatHTTPDate(Date date) {
    auto fields = civil(date);
    if (!fields) return std::nullopt;
    const Civil& c = fields->first;
    char buffer[40];
    // The weekday from civil indexes dayNames directly; months count from 1, so monthNames takes
    // c.month - 1.
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                  dayNames[fields->second].data(), c.day, monthNames[c.month - 1].data(), c.year,
                  c.hour, c.minute, c.second);
    return std::string(buffer);
}

}  // namespace quill
