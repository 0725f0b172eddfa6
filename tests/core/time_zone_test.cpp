#include "core/TimeZone.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace quill {
namespace {

TimeZone zone(const char* name) {
    auto tz = TimeZone::named(name);
    EXPECT_TRUE(tz.has_value()) << name;
    return tz.value_or(TimeZone::utc());
}

// 2024-01-01T00:00:00Z as a Unix time, to keep the cases below readable.
constexpr double k2024 = 1704067200.0;
constexpr double secondsPerHour = 3600.0;
constexpr double secondsPerDay = 86400.0;

TEST(TimeZone, OffsetsAcrossDaylightSavingChanges) {
    struct Case {
        const char* zone;
        double unix;  // an instant just before or just after a change
        int offset;
        double saving;
    };
    const Case cases[] = {
        // Oslo: 2024-03-31 01:00Z forward, 2024-10-27 01:00Z back.
        {"Europe/Oslo", 1711846800.0 - 1, 3600, 0},
        {"Europe/Oslo", 1711846800.0, 7200, 3600},
        {"Europe/Oslo", 1729990800.0 - 1, 7200, 3600},
        {"Europe/Oslo", 1729990800.0, 3600, 0},
        // New York: 2024-03-10 07:00Z forward, 2024-11-03 06:00Z back.
        {"America/New_York", 1710054000.0 - 1, -18000, 0},
        {"America/New_York", 1710054000.0, -14400, 3600},
        {"America/New_York", 1730613600.0 - 1, -14400, 3600},
        {"America/New_York", 1730613600.0, -18000, 0},
        // Sydney, southern summer: 2024-04-06 16:00Z back, 2024-10-05 16:00Z forward.
        {"Australia/Sydney", 1712419200.0 - 1, 39600, 3600},
        {"Australia/Sydney", 1712419200.0, 36000, 0},
        {"Australia/Sydney", 1728144000.0 - 1, 36000, 0},
        {"Australia/Sydney", 1728144000.0, 39600, 3600},
        // Dublin's database entry marks winter as the saving period; summer is read as saving.
        {"Europe/Dublin", k2024 + 14 * secondsPerDay, 0, 0},
        {"Europe/Dublin", k2024 + 196 * secondsPerDay, 3600, 3600},
        // No daylight saving at all.
        {"Asia/Tokyo", k2024 + 196 * secondsPerDay, 32400, 0},
        {"Etc/GMT-1", k2024 + 196 * secondsPerDay, 3600, 0},
    };
    for (const Case& c : cases) {
        const TimeZone tz = zone(c.zone);
        SCOPED_TRACE(std::string(c.zone) + " at " + std::to_string(c.unix));
        EXPECT_EQ(tz.secondsFromGMT(Date{c.unix}), c.offset);
        EXPECT_EQ(tz.daylightSavingTimeOffset(Date{c.unix}), c.saving);
        EXPECT_EQ(tz.isDaylightSavingTime(Date{c.unix}), c.saving != 0);
    }
}

TEST(TimeZone, StartOfDayOnChangeDays) {
    struct Case {
        const char* zone;
        int year, month, day;
        double start;      // Unix time of the first instant of that local day
        double dayLength;  // seconds until the next day starts
    };
    const Case cases[] = {
        {"America/New_York", 2024, 3, 10, 1710046800.0, 23 * secondsPerHour},
        {"America/New_York", 2024, 11, 3, 1730606400.0, 25 * secondsPerHour},
        {"Europe/Oslo", 2024, 3, 31, 1711839600.0, 23 * secondsPerHour},
        {"Australia/Sydney", 2024, 10, 6, 1728136800.0, 23 * secondsPerHour},
        // Clocks jumped from 00:00 to 01:00: the day starts at the jump, 01:00 local.
        {"America/Sao_Paulo", 2018, 11, 4, 1541300400.0, 23 * secondsPerHour},
        {"Etc/UTC", 2024, 2, 29, k2024 + 59 * secondsPerDay, secondsPerDay},
    };
    for (const Case& c : cases) {
        const TimeZone tz = zone(c.zone);
        SCOPED_TRACE(c.zone);
        const Date noon = tz.date(c.year, c.month, c.day, 12);
        const Date start = tz.startOfDay(noon);
        EXPECT_EQ(start.unixSeconds, c.start);
        EXPECT_EQ(tz.startOfDay(start), start);
        EXPECT_EQ(tz.startOfDay(start.addingTimeInterval(-1)).unixSeconds < start.unixSeconds,
                  true);
        const Date next = tz.startOfDay(start.addingTimeInterval(c.dayLength + secondsPerHour));
        EXPECT_EQ(next.timeIntervalSince(start), c.dayLength);
        EXPECT_EQ(tz.components(start).day, c.day);
    }
}

TEST(TimeZone, ComponentsAndDayOfYear) {
    const TimeZone oslo = zone("Europe/Oslo");
    // 2024-02-29 12:34:56.25Z is 13:34:56 in Oslo, a Thursday.
    const CalendarComponents c = oslo.components(Date{k2024 + 59 * secondsPerDay + 45296.25});
    EXPECT_EQ(c, (CalendarComponents{2024, 2, 29, 13, 34, 56, 250'000'000, 5, 60}));

    // Half a second before the Unix epoch rounds down, not toward zero.
    const CalendarComponents before = TimeZone::utc().components(Date{-0.5});
    EXPECT_EQ(before, (CalendarComponents{1969, 12, 31, 23, 59, 59, 500'000'000, 4, 365}));

    struct DayCase {
        int year, month, day, dayOfYear;
    };
    const DayCase days[] = {
        {2024, 1, 1, 1},     {2024, 3, 1, 61},    {2024, 12, 31, 366}, {2023, 3, 1, 60},
        {2023, 12, 31, 365}, {2000, 12, 31, 366}, {2100, 3, 1, 60},    {1900, 12, 31, 365},
    };
    const TimeZone sydney = zone("Australia/Sydney");
    for (const DayCase& d : days) {
        SCOPED_TRACE(std::to_string(d.year) + "-" + std::to_string(d.month));
        for (int hour : {0, 23}) {
            const Date at = sydney.date(d.year, d.month, d.day, hour, 30);
            EXPECT_EQ(sydney.dayOfYear(at), d.dayOfYear);
            EXPECT_EQ(sydney.components(at).hour, hour);
        }
    }
    // The local day decides: 2024-12-31 20:00Z is already 2025-01-01 in Sydney.
    EXPECT_EQ(sydney.dayOfYear(Date{k2024 + 365 * secondsPerDay + 20 * secondsPerHour}), 1);
}

TEST(TimeZone, LocalTimesThroughClockChanges) {
    const TimeZone oslo = zone("Europe/Oslo");
    // 02:30 does not exist on 2024-03-31: it moves forward by the hour skipped.
    const Date skipped = oslo.date(2024, 3, 31, 2, 30);
    EXPECT_EQ(skipped.unixSeconds, 1711848600.0);
    EXPECT_EQ(oslo.components(skipped).hour, 3);
    // 02:30 happens twice on 2024-10-27: the earlier one (still summer time).
    EXPECT_EQ(oslo.date(2024, 10, 27, 2, 30).unixSeconds, 1729989000.0);
    // Fields outside their range roll over; fractions of a second are kept.
    EXPECT_EQ(oslo.date(2024, 13, 1), oslo.date(2025, 1, 1));
    EXPECT_EQ(oslo.date(2024, 1, 32), oslo.date(2024, 2, 1));
    EXPECT_EQ(oslo.date(2024, 0, 1), oslo.date(2023, 12, 1));
    EXPECT_EQ(oslo.date(2024, 6, 1, 0, 0, 1.75).timeIntervalSince(oslo.date(2024, 6, 1)), 1.75);

    const TimeZone ny = zone("America/New_York");
    const Date from = ny.date(2024, 3, 9, 10);
    EXPECT_EQ(ny.wholeDaysBetween(from, ny.date(2024, 3, 11, 10)), 2);  // only 47 hours apart
    EXPECT_EQ(ny.wholeDaysBetween(from, ny.date(2024, 3, 11, 9, 59)), 1);
    EXPECT_EQ(ny.wholeDaysBetween(from, ny.date(2024, 3, 7, 10)), -2);
    EXPECT_EQ(ny.wholeDaysBetween(ny.date(2001, 1, 1), ny.date(2024, 1, 1)), 8400);
}

TEST(TimeZone, FixedOffsets) {
    const TimeZone plusOne = TimeZone::fixed(3600);
    EXPECT_EQ(plusOne.identifier(), "GMT+0100");
    EXPECT_EQ(TimeZone::fixed(-19800).identifier(), "GMT-0530");
    EXPECT_EQ(TimeZone::utc().identifier(), "GMT");
    EXPECT_EQ(TimeZone::fixed(0), TimeZone::utc());
    EXPECT_EQ(TimeZone::fixed(100 * 3600).secondsFromGMT(Date{0}), 18 * 3600);
    EXPECT_EQ(plusOne.daylightSavingTimeOffset(Date{k2024 + 180 * secondsPerDay}), 0.0);
    EXPECT_EQ(plusOne.components(Date{k2024 - 1800}).year, 2024);
    EXPECT_EQ(plusOne.startOfDay(Date{k2024 + 1800}).unixSeconds, k2024 - secondsPerHour);
}

TEST(TimeZone, UnknownNamesFailClearly) {
    for (const char* name : {"Nowhere/Land", "", "../../etc/passwd", "/etc/localtime", "Europe/"}) {
        const auto tz = TimeZone::named(name);
        ASSERT_FALSE(tz.has_value()) << name;
        EXPECT_NE(tz.error().find(name), std::string::npos);
        EXPECT_NE(tz.error().find("not in the system's time-zone database"), std::string::npos);
    }
    EXPECT_EQ(zone("Europe/Oslo").identifier(), "Europe/Oslo");
}

TEST(TimeZone, CurrentZoneFollowsTZAndFallsBack) {
    const char* saved = std::getenv("TZ");
    const std::string previous = saved ? saved : "";

    setenv("TZ", ":Asia/Tokyo", 1);
    EXPECT_EQ(TimeZone::current().identifier(), "Asia/Tokyo");
    setenv("TZ", "/usr/share/zoneinfo/Europe/Oslo", 1);
    EXPECT_EQ(TimeZone::current().identifier(), "Europe/Oslo");
    // A TZ that names no zone of the database leaves the system's zone, which always works.
    setenv("TZ", "Not/AZone", 1);
    const TimeZone system = TimeZone::current();
    EXPECT_FALSE(system.identifier().empty());
    EXPECT_GE(system.components(Date{k2024}).year, 2023);

    if (saved) {
        setenv("TZ", previous.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
}

TEST(TimeZone, ExtremeInstantsAreDefined) {
    const TimeZone oslo = zone("Europe/Oslo");
    const double inf = std::numeric_limits<double>::infinity();
    for (double s : {std::nan(""), inf, -inf, 1e300, -1e300}) {
        const Date d{s};
        const CalendarComponents c = oslo.components(d);
        EXPECT_GE(c.month, 1);
        EXPECT_LE(c.month, 12);
        EXPECT_GE(c.dayOfYear, 1);
        (void)oslo.startOfDay(d);
        (void)oslo.daylightSavingTimeOffset(d);
        (void)oslo.wholeDaysBetween(d, Date{0});
    }
    EXPECT_EQ(oslo.components(Date{std::nan("")}).year, 1970);
    EXPECT_TRUE(std::isfinite(oslo.date(2024, 1, 1, 0, 0, std::nan("")).unixSeconds));
    EXPECT_TRUE(std::isfinite(oslo.date(2'000'000'000, 2'000'000'000, 2'000'000'000).unixSeconds));
}

}  // namespace
}  // namespace quill
