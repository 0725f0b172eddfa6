/*
 * Tests the date parsers and formatters. parseISO8601 and parseHTTPDate turn text into a Date
 * holding Unix seconds, or return an empty optional. formatISO8601 and formatHTTPDate write a Date
 * back as text, or return nothing when it cannot be written. The round-trip loops feed each
 * formatter's output to its own parser, so those cases pass only when both directions agree.
 */
#include <cmath>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "core/DateFormats.h"

namespace {

using quill::Date;

// 1994-11-15 08:12:31 UTC
constexpr double nov1994 = 784887151.0;

TEST(ISO8601, ReadsUtcAndOffsetForms) {
    struct Case {
        const char* text;
        double unixSeconds;
    };
    // All three 1994 forms name the same instant: 10:12:31+02:00 minus two hours and 03:12:31-0500
    // plus five hours both give 08:12:31 UTC. Offsets are accepted with or without the colon.
    // Times before 1970 come out negative.
    const Case cases[] = {
        {"2020-07-20T11:00:00Z", 1595242800.0}, {"1970-01-01T00:00:00Z", 0.0},
        {"1994-11-15T08:12:31Z", nov1994},      {"1994-11-15T10:12:31+02:00", nov1994},
        {"1994-11-15T03:12:31-0500", nov1994},  {"2024-02-29T23:59:59Z", 1709251199.0},
        {"1969-12-31T23:59:59Z", -1.0},
    };
    for (const Case& c : cases) {
        auto d = quill::parseISO8601(c.text);
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(d->unixSeconds, c.unixSeconds) << c.text;
    }
}

TEST(ISO8601, RefusesAnythingElse) {
    // Besides format changes, these cases refuse impossible calendar dates such as February 29 in
    // 2021, hour 24, second 60, a 24-hour offset, an offset without minutes, an unpadded month and
    // a control byte inside the day.
    for (std::string text : std::initializer_list<std::string>{
             "",
             "2020-07-20",
             "2020-07-20T11:00:00",
             "2020-07-20 11:00:00Z",
             "2020-07-20T11:00:00.5Z",  // fractional seconds are not part of the form
             " 2020-07-20T11:00:00Z",
             "2020-07-20T11:00:00Z ",
             "2020-07-20T11:00:00Zx",
             "2020-13-01T00:00:00Z",
             "2020-00-01T00:00:00Z",
             "2021-02-29T00:00:00Z",
             "2020-04-31T00:00:00Z",
             "2020-07-20T24:00:00Z",
             "2020-07-20T11:60:00Z",
             "2020-07-20T11:00:60Z",
             "2020-07-20T11:00:00+24:00",
             "2020-07-20T11:00:00+01",
             "2020-7-20T11:00:00Z",
             "+2020-07-20T11:00:00Z",
             "2020-07-2\x01T11:00:00Z",
             std::string("2020-07-20T11:00:00Z\0", 21),
             "Tue, 15 Nov 1994 08:12:31 GMT"}) {
        // The case built with an explicit length of 21 keeps a trailing NUL byte, so the parser
        // has to reject bytes past the Z even when they are zero.
        EXPECT_FALSE(quill::parseISO8601(text).has_value()) << text;
    }
}

TEST(ISO8601, WritesWholeSecondsInUtcAndRoundTrips) {
    // Formatting rounds toward earlier times rather than toward zero: nov1994 + 0.9 still writes
    // :31, and -0.5 writes the last second of the day before 1970.
    EXPECT_EQ(quill::formatISO8601(Date{nov1994 + 0.9}), "1994-11-15T08:12:31Z");
    EXPECT_EQ(quill::formatISO8601(Date{-0.5}), "1969-12-31T23:59:59Z");
    for (double s : {0.0, nov1994, 951782400.0 /* 2000-02-29 */, -62167219200.0, 253402300799.0}) {
        auto text = quill::formatISO8601(Date{s});
        ASSERT_TRUE(text.has_value()) << s;
        EXPECT_EQ(quill::parseISO8601(*text), Date{s}) << *text;
    }
    // One second beyond either end of the round-tripped range gives no text, and so do huge
    // values, NaN and infinity.
    for (double s : {-62167219201.0, 253402300800.0, 1e300, std::nan(""), double(INFINITY)}) {
        EXPECT_FALSE(quill::formatISO8601(Date{s}).has_value()) << s;
    }
}

TEST(HTTPDate, ReadsIMFFixdate) {
    auto d = quill::parseHTTPDate("Tue, 15 Nov 1994 08:12:31 GMT");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->unixSeconds, nov1994);
    // A header from a real answer.
    EXPECT_EQ(quill::parseHTTPDate("Mon, 20 Jul 2020 12:14:53 GMT"),
              quill::parseISO8601("2020-07-20T12:14:53Z"));
    // UTC is accepted in place of GMT.
    EXPECT_EQ(quill::parseHTTPDate("Tue, 15 Nov 1994 08:12:31 UTC"), d);
    // The day name is not checked against the date.
    EXPECT_EQ(quill::parseHTTPDate("Sun, 15 Nov 1994 08:12:31 GMT"), d);
}

TEST(HTTPDate, RefusesOtherFormsAndDamage) {
    // Other zones, numeric offsets, lowercase names, one-digit days, two-digit years, tabs and
    // bytes trailing the zone are all refused.
    for (std::string text :
         {"", "1994-11-15T08:12:31Z", "Tuesday, 15-Nov-94 08:12:31 GMT",  // obsolete RFC 850
          "Tue Nov 15 08:12:31 1994",                                     // asctime
          "Tue, 15 Nov 1994 08:12:31", "Tue, 15 Nov 1994 08:12:31 PST",
          "Tue, 15 Nov 1994 08:12:31 +0000", "tue, 15 nov 1994 08:12:31 GMT",
          "Tue, 5 Nov 1994 08:12:31 GMT", "Tue, 15 Nov 94 08:12:31 GMT",
          "Tue, 31 Nov 1994 08:12:31 GMT", "Tue, 15 Nov 1994 25:12:31 GMT",
          "Tue, 15 Nov 1994 08:12:61 GMT", "Tue, 00 Nov 1994 08:12:31 GMT",
          " Tue, 15 Nov 1994 08:12:31 GMT", "Tue, 15 Nov 1994 08:12:31 GMT\r\nX: y",
          "Tue, 15 Nov 1994 08:12:31 GMT\t", "Tue, 15\tNov 1994 08:12:31 GMT",
          "Tue, 15 Nov 1994 08:12:31 GMTGMT"}) {
        EXPECT_FALSE(quill::parseHTTPDate(text).has_value()) << text;
    }
}

TEST(HTTPDate, WritesAndRoundTrips) {
    EXPECT_EQ(quill::formatHTTPDate(Date{nov1994}), "Tue, 15 Nov 1994 08:12:31 GMT");
    EXPECT_EQ(quill::formatHTTPDate(Date{0}), "Thu, 01 Jan 1970 00:00:00 GMT");
    // The formatter works out the day name from the date: one second before 1970 falls on the
    // Wednesday before.
    EXPECT_EQ(quill::formatHTTPDate(Date{-1}), "Wed, 31 Dec 1969 23:59:59 GMT");
    for (double s : {0.0, nov1994, 1709251199.0, -62167219200.0, 253402300799.0}) {
        auto text = quill::formatHTTPDate(Date{s});
        ASSERT_TRUE(text.has_value()) << s;
        EXPECT_EQ(quill::parseHTTPDate(*text), Date{s}) << *text;
    }
    EXPECT_FALSE(quill::formatHTTPDate(Date{std::nan("")}).has_value());
    EXPECT_FALSE(quill::formatHTTPDate(Date{253402300800.0}).has_value());
}

}  // namespace
