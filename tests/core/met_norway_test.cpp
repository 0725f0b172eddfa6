/*
 * Tests the METNorway client: the request address and user agent, turning a forecast document into
 * one WeatherState for a given moment, reading HTTP dates, storing CacheState as JSON, and the
 * FetchPolicy that decides when to ask again. The helpers build small documents: stepData places
 * instant details and optional period objects, document wraps the steps into
 * properties.timeseries, and parseOne parses a single step at that step's own time. Recorded
 * answers are read from QUILL_TESTDATA, or tests/data when it is unset. They are checked against
 * rules worked out again from the raw JSON, and a few moments are pinned to exact values.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/DateFormats.h"
#include "core/METNorway.h"

namespace {

namespace MET = quill::METNorway;
using nlohmann::json;
using quill::Date;
using quill::Place;
using quill::WeatherCondition;
using quill::WeatherState;
using C = WeatherCondition;

// A text that does not parse fails the current test but still yields a default Date, so the caller
// keeps running and reports its own failures too.
Date iso(const char* text) {
    auto d = quill::parseISO8601(text);
    EXPECT_TRUE(d.has_value()) << text;
    return d.value_or(Date{});
}

std::string testData(const std::string& name) {
    const char* root = std::getenv("QUILL_TESTDATA");
    // The file is read in binary so its bytes reach parse unchanged. A file that cannot be opened
    // gives an empty string, which later parsing refuses.
    std::ifstream in(std::string(root ? root : "tests/data") + "/metno/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A forecast document with one step per (time, data) pair.
std::string document(std::initializer_list<std::pair<const char*, json>> steps) {
    json series = json::array();
    for (const auto& [time, data] : steps) series.push_back({{"time", time}, {"data", data}});
    // parse needs exactly this nesting, a Feature object whose properties hold the timeseries
    // array, so every synthetic document is built here.
    return json{{"type", "Feature"}, {"properties", {{"timeseries", series}}}}.dump();
}

json stepData(json details, json extra = json::object()) {
    // Details go under data.instant.details; the extra members, such as next_1_hours, are merged
    // beside instant, and update replaces any key that is already there.
    json data = {{"instant", {{"details", details}}}};
    data.update(extra);
    return data;
}

// The weather of a one-step document, read at the step's time.
WeatherState parseOne(json data) {
    // Reading at the exact time of the only step selects that step, because a step that begins at
    // now counts as begun.
    auto r = MET::parse(document({{"2024-01-01T12:00:00Z", data}}), iso("2024-01-01T12:00:00Z"));
    EXPECT_TRUE(r.has_value());
    return r.value_or(WeatherState{});
}

json period(const char* symbol, std::optional<double> amount) {
    json p = {{"summary", {{"symbol_code", symbol}}}};
    // With no amount the details member is left out altogether, which is how parse is shown a
    // period without an amount.
    if (amount) p["details"] = {{"precipitation_amount", *amount}};
    return p;
}

// ---- request

TEST(METNorwayRequest, AddressAndUserAgent) {
    // coordinateText cuts coordinates to four decimals toward zero rather than rounding them:
    // 40.712776 becomes 40.7127 where rounding would give 40.7128. A second argument replaces the
    // host.
    EXPECT_EQ(MET::url(Place("Oslo", 59.9139, 10.7522)),
              "https://api.met.no/weatherapi/locationforecast/2.0/compact?lat=59.9139&lon=10.7522");
    EXPECT_EQ(MET::url(Place("Somewhere", 60, 11)),
              "https://api.met.no/weatherapi/locationforecast/2.0/compact?lat=60&lon=11");
    EXPECT_EQ(
        MET::url(Place("New York", 40.712776, -74.005974), "example.test"),
        "https://example.test/weatherapi/locationforecast/2.0/compact?lat=40.7127&lon=-74.0059");

    struct Case {
        double value;
        const char* text;
    };
    // Trailing zeros and a bare point are dropped, so 60.0 prints as 60, and 100.00009 cut to four
    // places is 100.
    const Case cases[] = {{59.9139, "59.9139"},     {10.75, "10.75"}, {60.0, "60"},
                          {-74.005974, "-74.0059"}, {0.5, "0.5"},     {-180, "-180"},
                          {100.00009, "100"},       {-0.00004, "0"},  // never "-0"
                          {1e-4, "0.0001"}};
    for (const Case& c : cases) EXPECT_EQ(MET::coordinateText(c.value), c.text) << c.value;

    // Name, version and contact combine into the form name/version (+contact).
    EXPECT_EQ(MET::userAgent("Quillmere", "1.2", "https://example.test/quillmere"),
              "Quillmere/1.2 (+https://example.test/quillmere)");
}

// ---- answers

TEST(METNorwayParse, ChoosesTheLatestStepThatHasBegun) {
    auto doc = document({{"2024-05-01T10:00:00Z", stepData({{"air_temperature", 10}})},
                         {"2024-05-01T11:00:00Z", stepData({{"air_temperature", 11}})},
                         {"2024-05-01T12:00:00Z", stepData({{"air_temperature", 12}})}});
    struct Case {
        const char* now;
        const char* step;
    };
    // Each moment reads the step it lands in: 11:30 reads the 11:00 step, and an exact match reads
    // that step. A moment before the first step falls back to the first step, and one after the
    // last keeps the last.
    const Case cases[] = {{"2024-05-01T11:30:00Z", "2024-05-01T11:00:00Z"},
                          {"2024-05-01T11:00:00Z", "2024-05-01T11:00:00Z"},
                          {"2024-05-01T09:00:00Z", "2024-05-01T10:00:00Z"},
                          {"2024-05-01T13:00:00Z", "2024-05-01T12:00:00Z"}};
    for (const Case& c : cases) {
        auto r = MET::parse(doc, iso(c.now));
        ASSERT_TRUE(r.has_value()) << c.now;
        EXPECT_EQ(r->time, iso(c.step)) << c.now;
    }
}

TEST(METNorwayParse, PrecipitationFromSymbolAndAmount) {
    struct Case {
        const char* key;
        const char* symbol;
        std::optional<double> amount;
        float temperature;
        C condition;
        float precipitation;
    };
    // Base intensities read off the rows without details: light 0.3, plain 0.6, heavy 0.9, rain
    // with thunder 0.7. With an amount the value is never below intensity times 0.6. So 2 mm in
    // one hour gives 0.5, while the same 2 mm over six hours drops to the floor 0.6 × 0.6 = 0.36.
    // Heavy amounts stop at 1, and sleet turns to snow at 0.5 °C but stays rain at 0.6 °C.
    const Case cases[] = {
        {"next_1_hours", "rain", 2.0, 10, C::rain, 0.5f},
        {"next_6_hours", "rain", 2.0, 10, C::rain, 0.6f * 0.6f},
        {"next_1_hours", "lightrain", 0.0, 10, C::rain, 0.3f * 0.6f},
        {"next_1_hours", "heavyrain", 10.0, 10, C::rain, 1.0f},
        {"next_1_hours", "lightsnow", 0.1, -4, C::snow, 0.3f * 0.6f},
        {"next_6_hours", "heavysnow", 30.0, -4, C::snow, 1.0f},
        {"next_1_hours", "lightrain", -3.0, 10, C::rain, 0.18f},  // a negative amount is lifted
        // Without details the intensity stands.
        {"next_1_hours", "lightrain", std::nullopt, 10, C::rain, 0.3f},
        {"next_1_hours", "rain", std::nullopt, 10, C::rain, 0.6f},
        {"next_6_hours", "heavysnow", std::nullopt, -4, C::snow, 0.9f},
        {"next_1_hours", "rainandthunder", std::nullopt, 10, C::thunder, 0.7f},
        // Nothing falls: the amount is ignored.
        {"next_1_hours", "cloudy", 5.0, 10, C::cloudy, 0},
        {"next_1_hours", "sleet", 1.0, 0.5f, C::snow, 0.36f},
        {"next_1_hours", "sleet", 1.0, 0.6f, C::rain, 0.36f},
    };
    for (const Case& c : cases) {
        auto s =
            parseOne(stepData({{"air_temperature", c.temperature}, {"cloud_area_fraction", 20}},
                              {{c.key, period(c.symbol, c.amount)}}));
        SCOPED_TRACE(std::string(c.key) + " " + c.symbol);
        EXPECT_EQ(s.condition, c.condition);
        EXPECT_FLOAT_EQ(s.precipitation, c.precipitation);
        EXPECT_EQ(s.symbol, c.symbol);
        // Details give 20 % cloud, that is 0.2; any condition with precipitation raises cover to
        // 0.85.
        EXPECT_FLOAT_EQ(s.cloudCover, quill::isPrecipitation(c.condition) ? 0.85f : 0.2f);
    }

    // The hourly period wins over the six-hour one.
    auto both = parseOne(stepData(json::object(), {{"next_1_hours", period("fair_night", 0.0)},
                                                   {"next_6_hours", period("heavyrain", 9.0)}}));
    // fair_night reads as partlyCloudy, and the heavy rain of the six-hour period is not used at
    // all.
    EXPECT_EQ(both.condition, C::partlyCloudy);
    EXPECT_EQ(both.symbol, "fair_night");
}

TEST(METNorwayParse, DefaultsFogAndClamping) {
    // Neither period, no details: every default.
    auto bare = parseOne(stepData(json::object()));
    // In field order: condition, precipitation, cloud cover 0.5, fog 0, wind speed 2, wind
    // direction 250, temperature 10, symbol and the step time.
    EXPECT_EQ(bare, (WeatherState{C::partlyCloudy, 0, 0.5f, 0, 2, 250, 10, "partlycloudy_day",
                                  iso("2024-01-01T12:00:00Z")}));
    // Null optionals are the same as missing ones; a summary-less period keeps the default symbol.
    auto nulls = parseOne(
        json{{"instant", {{"details", {{"air_temperature", nullptr}, {"wind_speed", nullptr}}}}},
             {"next_1_hours", {{"summary", nullptr}, {"details", nullptr}}},
             {"next_6_hours", nullptr}});
    // A null summary keeps the default symbol, yet the refusal test below shows that an empty
    // summary object makes the whole document invalid.
    EXPECT_EQ(nulls, bare);

    // The default temperature of 10 decides sleet.
    EXPECT_EQ(parseOne(stepData(json::object(), {{"next_1_hours", period("sleet", std::nullopt)}}))
                  .condition,
              C::rain);

    auto fog =
        parseOne(stepData({{"fog_area_fraction", 20}}, {{"next_1_hours", period("fog", 0.0)}}));
    EXPECT_EQ(fog.condition, C::fog);
    EXPECT_FLOAT_EQ(fog.fog, 0.8f);
    auto fogWithCloud =
        parseOne(stepData({{"fog_area_fraction", 20}}, {{"next_1_hours", period("cloudy", 0.0)}}));
    EXPECT_FLOAT_EQ(fogWithCloud.fog, 0.2f);

    auto wild = parseOne(stepData({{"cloud_area_fraction", 250},
                                   {"fog_area_fraction", -40},
                                   {"wind_speed", 12.5},
                                   {"wind_from_direction", 90},
                                   {"air_temperature", -12.25}}));
    // Percentages are divided by 100 and clamped to the range 0 to 1: 250 % gives 1 and -40 %
    // gives 0. Wind and temperature pass through unrounded.
    EXPECT_EQ(wild.cloudCover, 1.0f);
    EXPECT_EQ(wild.fog, 0.0f);
    EXPECT_EQ(wild.windSpeed, 12.5f);
    EXPECT_EQ(wild.windFrom, 90.0f);
    EXPECT_EQ(wild.temperature, -12.25f);
}

// Numbers too large for a 32-bit float count as absent: the defaults apply and the summary
// still shows a temperature.
TEST(METNorwayParse, NumbersBeyondFloatRangeAreAbsent) {
    // 3.5e38 lies just past the largest float, so even wind_speed falls back to its default of 2.
    auto s = parseOne(stepData({{"air_temperature", 1e39},
                                {"cloud_area_fraction", -1e39},
                                {"fog_area_fraction", 1e300},
                                {"wind_speed", 3.5e38},
                                {"wind_from_direction", -1e40}},
                               {{"next_1_hours", period("rain", 1e39)}}));
    EXPECT_EQ(s.temperature, 10.0f);
    EXPECT_EQ(s.cloudCover, 0.85f);  // 0.5, raised for rain
    EXPECT_EQ(s.fog, 0.0f);
    EXPECT_EQ(s.windSpeed, 2.0f);
    EXPECT_EQ(s.windFrom, 250.0f);
    EXPECT_EQ(s.precipitation, 0.6f);  // the amount is absent: the intensity stands
    // The summary is built from the default temperature, since the given one was dropped.
    EXPECT_EQ(s.summary(), "Rain, 10 \u00B0C");

    // The largest float still counts.
    auto edge = parseOne(stepData({{"air_temperature", -3.4028234663852886e38}}));
    // The most negative float is kept, and the summary writes it out in full digits rather than
    // with an exponent.
    EXPECT_EQ(edge.temperature, -3.4028234663852886e38f);
    EXPECT_TRUE(
        edge.summary().starts_with("Partly cloudy, -340282346638528859811704183484516925440"));
}

TEST(METNorwayParse, RefusesDocumentsOfAnotherShape) {
    const Date now = iso("2024-01-01T12:00:00Z");
    auto ok = stepData(json::object());
    // Refused here: text that is not JSON, a wrong top-level type, and missing or mistyped
    // properties. Also refused: times in any form other than the exact seconds-and-Z form, steps
    // without instant or details, and members of the wrong JSON type. A summary object without a
    // symbol_code is refused too, unlike a null summary.
    const std::string invalid[] = {
        "",
        "not json",
        "[]",
        "{}",
        R"({"properties": {}})",
        R"({"properties": {"timeseries": {}}})",
        R"({"properties": null})",
        document({{"2024-01-01 12:00:00", ok}}),
        document({{"2024-01-01T12:00:00.000Z", ok}}),
        document({{"2024-01-01T12:00:00Z", json::object()}}),
        document({{"2024-01-01T12:00:00Z", json{{"instant", json::object()}}}}),
        document({{"2024-01-01T12:00:00Z", json{{"instant", {{"details", nullptr}}}}}}),
        document({{"2024-01-01T12:00:00Z", stepData({{"air_temperature", "12"}})}}),
        document({{"2024-01-01T12:00:00Z", stepData({{"wind_speed", true}})}}),
        document({{"2024-01-01T12:00:00Z", stepData(json::object(), {{"next_1_hours", 5}})}}),
        document({{"2024-01-01T12:00:00Z",
                   stepData(json::object(), {{"next_1_hours", {{"summary", json::object()}}}})}}),
        document(
            {{"2024-01-01T12:00:00Z",
              stepData(json::object(), {{"next_6_hours", {{"summary", {{"symbol_code", 3}}}}}})}}),
        document({{"2024-01-01T12:00:00Z",
                   stepData(json::object(),
                            {{"next_1_hours", {{"details", {{"precipitation_amount", "2"}}}}}})}}),
        // A damaged step is refused even when it is not the one for now.
        document({{"2024-01-01T12:00:00Z", ok}, {"2024-01-01T13:00:00Z", stepData(json::array())}}),
        document({{"2024-01-01T12:00:00Z", ok}, {"2024-01-02T25:00:00Z", ok}}),
        // Nesting far beyond any answer.
        R"({"properties": {"timeseries": [], "x": )" + std::string(5000, '[') +
            std::string(5000, ']') + "}}",
        // Larger than any answer: refused unread.
        R"({"properties": {"timeseries": []}, "x": ")" + std::string(9u << 20, 'x') + "\"}",
    };
    for (const std::string& doc : invalid) {
        auto r = MET::parse(doc, now);
        // Only the first 200 characters are printed, which keeps the failure message short for the
        // nine-mebibyte document.
        ASSERT_FALSE(r.has_value()) << doc.substr(0, 200);
        EXPECT_EQ(r.error(), MET::ParseError::invalid) << doc.substr(0, 200);
    }

    // An empty timeseries is well formed, so it gets the separate empty error rather than invalid.
    auto empty = MET::parse(R"({"properties": {"timeseries": []}})", now);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error(), MET::ParseError::empty);
}

// ---- real answers

json answerFile(const std::string& name) {
    json file = json::parse(testData(name));
    // Recorded files saved with their headers keep the forecast under data; the other files are
    // the forecast itself.
    return file.contains("data") ? file["data"] : file;
}

// The weather the rules give for `now`, worked out from the raw document.
void expectStateFollowsTheRules(const json& body, Date now, const WeatherState& s) {
    const auto& series = body["properties"]["timeseries"];
    // The step index is worked out again here as the last step whose time is not after now,
    // keeping 0 when every step is later. For steps in time order this is the latest step that has
    // begun.
    std::size_t index = 0;
    for (std::size_t i = 0; i < series.size(); ++i) {
        if (iso(series[i]["time"].get<std::string>().c_str()) <= now) index = i;
    }
    const json& step = series[index];
    const json& details = step["data"]["instant"]["details"];
    SCOPED_TRACE(step["time"].get<std::string>());
    EXPECT_EQ(s.time, iso(step["time"].get<std::string>().c_str()));
    // Temperature and wind must equal the document's numbers read as float, with no rounding.
    EXPECT_EQ(s.temperature, details["air_temperature"].get<float>());
    EXPECT_EQ(s.windSpeed, details["wind_speed"].get<float>());
    EXPECT_EQ(s.windFrom, details["wind_from_direction"].get<float>());

    const json& data = step["data"];
    // The symbol comes from the hourly period when it is present, then from the six-hour one, then
    // from the default partlycloudy_day.
    std::string symbol =
        data.contains("next_1_hours")   ? data["next_1_hours"]["summary"]["symbol_code"]
        : data.contains("next_6_hours") ? data["next_6_hours"]["summary"]["symbol_code"]
                                        : json("partlycloudy_day");
    EXPECT_EQ(s.symbol, symbol);
    // The condition comes from the symbol at the parsed temperature, which settles sleet.
    auto reading = quill::WeatherSymbols::condition(symbol, s.temperature);
    EXPECT_EQ(s.condition, reading.condition);
    float cloud = static_cast<float>(details["cloud_area_fraction"].get<double>() / 100);
    if (quill::isPrecipitation(reading.condition)) {
        // The amount is not worked out again here, so only the range is checked: at least
        // max(0.15, intensity × 0.6) and at most 1.
        EXPECT_GE(s.precipitation, std::max(0.15f, reading.intensity * 0.6f));
        EXPECT_LE(s.precipitation, 1.0f);
        EXPECT_EQ(s.cloudCover, std::max(cloud, 0.85f));
    } else {
        EXPECT_EQ(s.precipitation, 0.0f);
        EXPECT_EQ(s.cloudCover, cloud);
    }
    // A missing fog fraction counts as 0. The fog-symbol rule is not applied here, so these
    // answers are expected at moments without fog symbols.
    float fog = details.contains("fog_area_fraction")
                    ? static_cast<float>(details["fog_area_fraction"].get<double>() / 100)
                    : 0.0f;
    EXPECT_EQ(s.fog, fog);
}

// The compact answers, and the body of a complete-format answer, whose many extra members are
// ignored.
TEST(METNorwayRealAnswers, EveryAnswerGivesTheWeatherForMomentsInItsRange) {
    // Three compact answers and one complete one; the complete format carries more members per
    // step, and parse must ignore them.
    for (const char* name :
         {"oslo-compact-2026-02-06.json", "newyork-compact-2020-07-20-with-headers.json",
          "beijing-compact-2020-07-20-with-headers.json",
          "london-complete-2020-07-20-with-headers.json"}) {
        SCOPED_TRACE(name);
        json body = answerFile(name);
        // Dumping the body drops any header wrapper, which parse would refuse as another shape.
        std::string bytes = body.dump();
        const auto& series = body["properties"]["timeseries"];
        Date first = iso(series.front()["time"].get<std::string>().c_str());
        Date last = iso(series.back()["time"].get<std::string>().c_str());
        // Before the first step, on it, inside the hourly part, inside the six-hourly part, on
        // and after the last step.
        for (Date now :
             {first.addingTimeInterval(-7200), first, first.addingTimeInterval(1800),
              first.addingTimeInterval(5 * 3600 + 59), first.addingTimeInterval(70 * 3600 + 600),
              first.addingTimeInterval(6 * 86400 + 4 * 3600), last,
              last.addingTimeInterval(86400)}) {
            auto s = MET::parse(bytes, now);
            // The moment is printed in Unix seconds, so a failure shows which case broke.
            ASSERT_TRUE(s.has_value()) << now.unixSeconds;
            expectStateFollowsTheRules(body, now, *s);
        }
    }
}

TEST(METNorwayRealAnswers, PinnedMoments) {
    // Oslo, first hour: snow, 0.5 mm in the hour.
    auto oslo = MET::parse(testData("oslo-compact-2026-02-06.json"), iso("2026-02-06T21:30:00Z"));
    ASSERT_TRUE(oslo.has_value());
    // 21:30 reads the 21:00 step. Half a millimetre of snow in the hour lands on the floor, 0.6 ×
    // 0.6 = 0.36, and cloud cover is full.
    EXPECT_EQ(*oslo, (WeatherState{C::snow, 0.6f * 0.6f, 1, 0, 6, 37, -5.8f, "snow",
                                   iso("2026-02-06T21:00:00Z")}));
    // A value of 0.36 is worded as light snow, and -5.8 °C is rounded to -6 for the summary.
    EXPECT_EQ(oslo->summary(), "Light snow, -6 \u00B0C");

    // New York, a six-hour step of rain showers with 3 mm.
    auto ny = MET::parse(answerFile("newyork-compact-2020-07-20-with-headers.json").dump(),
                         iso("2020-07-23T02:00:00Z"));
    ASSERT_TRUE(ny.has_value());
    // 02:00 falls inside a six-hour step that began at midnight, and the symbol reads as rain. The
    // 3 mm gives the floor 0.36, and the 0.906 cloud cover is already above 0.85, so it is kept.
    EXPECT_EQ(*ny, (WeatherState{C::rain, 0.6f * 0.6f, 0.906f, 0, 3.3f, 141.8f, 26.7f,
                                 "rainshowers_night", iso("2020-07-23T00:00:00Z")}));
    EXPECT_EQ(ny->summary(), "Light rain, 27 \u00B0C");
}

TEST(METNorwayRealAnswers, WrappersAreAnotherShapeAndTheirHeadersAreDates) {
    for (const char* name : {"newyork-compact-2020-07-20-with-headers.json",
                             "london-complete-2020-07-20-with-headers.json"}) {
        std::string file = testData(name);
        auto r = MET::parse(file, iso("2020-07-20T12:00:00Z"));
        // A file still wrapped with its headers has no properties at the top level, so parse
        // refuses it as invalid.
        ASSERT_FALSE(r.has_value()) << name;
        EXPECT_EQ(r.error(), MET::ParseError::invalid) << name;

        json headers = json::parse(file)["headers"];
        auto expires = MET::httpDate(headers["Expires"].get<std::string>());
        auto modified = MET::httpDate(headers["Last-Modified"].get<std::string>());
        ASSERT_TRUE(expires && modified) << name;
        EXPECT_GT(*expires, *modified);
        // Expires must come after Last-Modified and less than an hour later.
        EXPECT_LT(expires->timeIntervalSince(*modified), 3600);
    }
    EXPECT_EQ(MET::httpDate(std::string("Mon, 20 Jul 2020 12:14:53 GMT")),
              iso("2020-07-20T12:14:53Z"));
    EXPECT_EQ(MET::httpDate(std::string("Tue, 15 Nov 1994 08:12:31 GMT")),
              iso("1994-11-15T08:12:31Z"));
    // httpDate reads only the weekday, day, month, year, time and GMT form; ISO text and an absent
    // header both give nullopt.
    EXPECT_EQ(MET::httpDate(std::string("2020-07-20T12:14:53Z")), std::nullopt);
    EXPECT_EQ(MET::httpDate(std::nullopt), std::nullopt);
}

// ---- the cache state

MET::CacheState fullCache() {
    MET::CacheState c;
    c.place = Place("Oslo", 59.9139, 10.7522);
    c.lastAttempt = iso("2020-07-20T11:44:00Z");
    // The fractional second checks that the round trip keeps sub-second precision.
    c.lastSuccess = Date{1595245471.25};
    c.expires = iso("2020-07-20T12:14:53Z");
    c.lastModified = "Mon, 20 Jul 2020 11:44:31 GMT";
    return c;
}

TEST(METNorwayCacheState, JsonRoundTrip) {
    // An empty state writes an empty object, leaving out absent members rather than writing them
    // as null.
    EXPECT_EQ(MET::CacheState{}.toJson(), json::object());
    auto emptyBack = MET::CacheState::fromJson(json::object());
    ASSERT_TRUE(emptyBack.has_value());
    EXPECT_EQ(*emptyBack, MET::CacheState{});

    auto full = fullCache();
    json j = full.toJson();
    // Dates are stored as seconds from a reference moment: the Unix time 1595245440 less
    // 978307200.
    EXPECT_EQ(j["lastAttempt"].get<double>(), 1595245440.0 - 978307200.0);
    EXPECT_EQ(j["place"], (json{{"name", "Oslo"}, {"latitude", 59.9139}, {"longitude", 10.7522}}));
    auto back = MET::CacheState::fromJson(json::parse(j.dump()));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, full);

    // A record as another writer lays it out, with null for an absent member.
    auto written = MET::CacheState::fromJson(json::parse(R"({
        "lastModified": "Mon, 20 Jul 2020 11:44:31 GMT", "expires": 616940093,
        "place": {"longitude": 10.75229, "name": "Oslo", "latitude": 59.91391},
        "lastAttempt": 616939440, "lastSuccess": null})"));
    ASSERT_TRUE(written.has_value()) << written.error();
    // Coordinates read from a record keep their five decimals; only the request address cuts them
    // to four.
    EXPECT_EQ(written->place->latitude, 59.91391);  // stored coordinates are not cut again
    // 616940093 plus 978307200 is the Unix time of 12:14:53, which confirms the stored numbers are
    // reference seconds.
    EXPECT_EQ(written->expires, iso("2020-07-20T12:14:53Z"));
    EXPECT_FALSE(written->lastSuccess.has_value());
}

TEST(METNorwayCacheState, DamagedRecords) {
    // A record is refused when it is not an object, or when the place is not an object or lacks
    // longitude. Dates that are strings or booleans are refused too, and so is a numeric
    // lastModified.
    const char* refused[] = {
        "[]",
        R"({"place": "Oslo"})",
        R"({"place": {"name": "Oslo", "latitude": 1}})",
        R"({"lastAttempt": "2020-07-20T11:44:00Z"})",
        R"({"expires": true})",
        R"({"lastModified": 5})",
    };
    for (const char* text : refused) {
        EXPECT_FALSE(MET::CacheState::fromJson(json::parse(text)).has_value()) << text;
    }

    // A text that could end or add a request header is dropped, not sent back; so is one that
    // could not be written out again.
    for (const std::string& bad : std::initializer_list<std::string>{
             "Mon, 20 Jul 2020 11:44:31 GMT\r\nX-Injected: 1", std::string("a\0b", 3),
             "caf\xC3\xA9", "caf\xE9", "tab\there"}) {
        auto r = MET::CacheState::fromJson(json{{"lastModified", bad}});
        ASSERT_TRUE(r.has_value()) << bad;
        // The text is dropped while the rest of the record is still accepted.
        EXPECT_FALSE(r->lastModified.has_value()) << bad;
        MET::CacheState c;
        c.lastModified = bad;
        EXPECT_FALSE(c.toJson().contains("lastModified")) << bad;
        // nlohmann's dump throws on invalid UTF-8 by default, so toJson must leave out such a text
        // before it is dumped.
        EXPECT_NO_THROW((void)c.toJson().dump());
    }

    // Dates that are not finite numbers are absent.
    json inf = {{"lastAttempt", INFINITY},
                {"expires", NAN},
                {"lastSuccess", 12.0},
                {"place", {{"name", "X"}, {"latitude", NAN}, {"longitude", 0}}}};
    auto r = MET::CacheState::fromJson(inf);
    ASSERT_TRUE(r.has_value());
    // A non-finite coordinate drops the whole place while the record is still accepted.
    EXPECT_FALSE(r->lastAttempt || r->expires || r->place);
    // A finite number is read as reference seconds.
    EXPECT_EQ(r->lastSuccess, Date::fromReferenceSeconds(12));
}

// ---- fetch policy

TEST(METNorwayFetchPolicy, ShouldFetch) {
    const Place oslo("Oslo", 59.9139, 10.7522);
    const Date t0 = iso("2024-03-01T12:00:00Z");
    auto cache = [&](std::optional<Place> place, std::optional<double> expiresAfter) {
        MET::CacheState c;
        c.place = place;
        c.lastAttempt = t0;
        if (expiresAfter) c.expires = t0.addingTimeInterval(*expiresAfter);
        return c;
    };
    struct Case {
        const char* what;
        std::optional<Place> place;
        MET::CacheState cache;
        double elapsed;
        bool fetch;
    };
    // These cases show the rules at work. For the same place the next fetch is the later of an
    // hour after the last attempt and Expires. With Expires at 60 s, 1200 s is still too soon and
    // 3600 s is due, but with Expires at 4000 s, 3600 s waits. Another place, or no cached place,
    // waits 600 s and ignores Expires. Name and coordinates must both match to count as the same
    // place.
    const Case cases[] = {
        {"same place before the hour", oslo, cache(oslo, std::nullopt), 3599, false},
        {"same place at the hour", oslo, cache(oslo, std::nullopt), 3600, true},
        {"same place, expires ahead", oslo, cache(oslo, 3600 + 600), 3600, false},
        {"same place, expired", oslo, cache(oslo, 1800), 3600, true},
        {"same place, expires now", oslo, cache(oslo, 4000), 4000, true},
        {"same place, expired but too soon", oslo, cache(oslo, 60), 1200, false},
        {"another place 599 s after", Place("Bergen", 60.3913, 5.3221), cache(oslo, std::nullopt),
         599, false},
        {"another place 600 s after", Place("Bergen", 60.3913, 5.3221), cache(oslo, std::nullopt),
         600, true},
        {"same name moved", Place("Oslo", 59.9, 10.7522), cache(oslo, 9999), 600, true},
        {"same coordinates renamed", Place("Home", 59.9139, 10.7522), cache(oslo, 9999), 600, true},
        {"no cached place", oslo, cache(std::nullopt, 9999), 599, false},
        {"no cached place, 600 s", oslo, cache(std::nullopt, 9999), 600, true},
        {"attempt in the future", oslo, cache(oslo, 9999), -1, true},
        {"no place", std::nullopt, cache(oslo, std::nullopt), 99999, false},
        {"latitude 91", Place("X", 91, 0), MET::CacheState{}, 0, false},
        {"longitude -180.5", Place("X", 0, -180.5), MET::CacheState{}, 0, false},
        {"latitude not a number", Place("X", NAN, 0), MET::CacheState{}, 0, false},
        {"longitude infinite", Place("X", 0, INFINITY), MET::CacheState{}, 0, false},
        {"poles and date line", Place("X", -90, 180), MET::CacheState{}, 0, true},
        {"never attempted", oslo, MET::CacheState{}, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MET::FetchPolicy::shouldFetch(t0.addingTimeInterval(c.elapsed), c.place, c.cache),
                  c.fetch)
            << c.what;
    }
}

TEST(METNorwayFetchPolicy, NextFetch) {
    const Place oslo("Oslo", 59.9139, 10.7522);
    const Date t0 = iso("2024-03-01T12:00:00Z");
    MET::CacheState same;
    same.place = oslo;
    same.lastAttempt = t0;
    MET::CacheState other = same;
    other.place = Place("Bergen", 60.3913, 5.3221);
    MET::CacheState sameExpiring = same;
    sameExpiring.expires = t0.addingTimeInterval(7200);
    MET::CacheState otherExpiring = other;
    otherExpiring.expires = t0.addingTimeInterval(7200);

    struct Case {
        const char* what;
        MET::CacheState cache;
        double now;  // seconds after t0
        double due;  // seconds after t0
    };
    // Every due time checked here is never earlier than now. An overdue or never-attempted state
    // gives now itself, and another place is due 600 s after the attempt even when Expires is
    // later.
    const Case cases[] = {
        {"same place", same, 10, 3600},
        {"same place, later Expires", sameExpiring, 10, 7200},
        {"another place", other, 10, 600},
        {"another place ignores Expires", otherExpiring, 10, 600},
        {"overdue gives now", same, 5000, 5000},
        {"attempt in the future", same, -10000, 3600},
        {"never attempted", MET::CacheState{}, 42, 42},
    };
    for (const Case& c : cases) {
        Date now = t0.addingTimeInterval(c.now);
        auto next = MET::FetchPolicy::nextFetch(now, oslo, c.cache);
        ASSERT_TRUE(next.has_value()) << c.what;
        EXPECT_EQ(*next, t0.addingTimeInterval(c.due)) << c.what;
        EXPECT_GE(*next, now) << c.what;
    }
    // Without a place there is no next fetch at all.
    EXPECT_FALSE(MET::FetchPolicy::nextFetch(t0, std::nullopt, same).has_value());
}

}  // namespace
