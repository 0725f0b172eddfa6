/*
 * Tests the weather model: condition names and titles, how service symbol codes map to a condition
 * and an intensity (temperature decides sleet), the fixed states, summary text, and the JSON form.
 * The symbol tests read two fixture files through testData, so those files must sit under the
 * directory in QUILL_TESTDATA, or under tests/data relative to where the tests run. Intensities
 * and states are compared with exact float equality, so the expected values must match the
 * literals the code produces, not merely lie near them.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Json.h"
#include "core/Weather.h"

namespace {

using quill::WeatherCondition;
using quill::WeatherState;
namespace WeatherSymbols = quill::WeatherSymbols;
using C = WeatherCondition;

// The whole file is read in binary mode. A file that cannot be opened yields no text rather than
// an error, so a wrong data path shows up later as a failed count in the legend test.
std::string testData(const std::string& name) {
    const char* root = std::getenv("QUILL_TESTDATA");
    std::ifstream in(std::string(root ? root : "tests/data") + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WeatherCondition, NamesTitlesAndPrecipitation) {
    struct Row {
        C condition;
        const char* raw;
        const char* title;
        bool precipitation;
    };
    const Row rows[] = {
        {C::clear, "clear", "Clear", false},
        {C::partlyCloudy, "partlyCloudy", "Partly cloudy", false},
        {C::cloudy, "cloudy", "Cloudy", false},
        {C::fog, "fog", "Fog", false},
        {C::rain, "rain", "Rain", true},
        {C::snow, "snow", "Snow", true},
        {C::thunder, "thunder", "Thunderstorm", true},
    };
    // Row i is checked against allWeatherConditions[i], so adding a condition or reordering that
    // list fails here until this table follows.
    ASSERT_EQ(std::size(rows), quill::allWeatherConditions.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(quill::allWeatherConditions[i], r.condition);
        EXPECT_EQ(quill::rawValue(r.condition), r.raw);
        EXPECT_EQ(quill::title(r.condition), r.title);
        EXPECT_EQ(quill::isPrecipitation(r.condition), r.precipitation) << r.raw;
        EXPECT_EQ(quill::weatherConditionFromRaw(r.raw), r.condition);
    }
    // Parsing from the raw name is exact: the title spelling "thunderstorm", another letter case
    // and a trailing space are all refused.
    for (const char* unknown : {"", "Rain", "thunderstorm", "partlycloudy", "rain "}) {
        EXPECT_FALSE(quill::weatherConditionFromRaw(unknown).has_value()) << unknown;
    }
}

// Only one trailing _day, _night or _polartwilight is removed, and it must be lower case. So
// "x_day_night" keeps "_day", "fog_Day" is left whole, and "_day" becomes empty.
TEST(WeatherSymbols, BaseRemovesOneVariantSuffix) {
    EXPECT_EQ(WeatherSymbols::base("clearsky_day"), "clearsky");
    EXPECT_EQ(WeatherSymbols::base("fair_night"), "fair");
    EXPECT_EQ(WeatherSymbols::base("rainshowers_polartwilight"), "rainshowers");
    EXPECT_EQ(WeatherSymbols::base("x_day_night"), "x_day");
    EXPECT_EQ(WeatherSymbols::base("cloudy"), "cloudy");
    EXPECT_EQ(WeatherSymbols::base("_day"), "");
    EXPECT_EQ(WeatherSymbols::base("fog_Day"), "fog_Day");
}

// Intensity reads 0.3 for light, 0.6 for plain and 0.9 for heavy, with thunder raised to at least
// 0.7. Codes that join snow and thunder read as snow. Sleet turns to snow at 0.5 degrees and
// below, and to rain at 0.6. Unknown codes, including other letter cases, become partly cloudy
// with no intensity.
TEST(WeatherSymbols, ConditionAndIntensityOfCodes) {
    struct Case {
        const char* code;
        float temperature;
        C condition;
        float intensity;
    };
    const Case cases[] = {
        {"lightrainshowers_day", 10, C::rain, 0.3f},
        {"rain", 10, C::rain, 0.6f},
        {"heavysnow", 10, C::snow, 0.9f},
        {"snowshowers_night", 10, C::snow, 0.6f},
        {"rainandthunder_night", 10, C::thunder, 0.7f},
        {"lightrainandthunder", 10, C::thunder, 0.7f},
        {"heavyrainandthunder", 10, C::thunder, 0.9f},
        {"sleetshowersandthunder_day", -5, C::thunder, 0.7f},  // thunder wins over sleet
        {"lightsnowandthunder", 10, C::snow, 0.3f},
        {"heavysnowshowersandthunder_day", 10, C::snow, 0.9f},
        {"sleet", 0.5f, C::snow, 0.6f},
        {"sleet", 0.6f, C::rain, 0.6f},
        {"lightsleetshowers_day", -10, C::snow, 0.3f},
        {"heavysleet", 20, C::rain, 0.9f},
        {"partlycloudy_polartwilight", 10, C::partlyCloudy, 0},
        {"fair_day", 10, C::partlyCloudy, 0},
        {"clearsky_night", 10, C::clear, 0},
        {"cloudy", 10, C::cloudy, 0},
        {"fog_day", 10, C::fog, 0},  // the suffix goes before the whole-name match
        {"Fog", 10, C::partlyCloudy, 0},
        {"RAIN", 10, C::partlyCloudy, 0},
        {"cloudyish", 10, C::partlyCloudy, 0},
        {"", 10, C::partlyCloudy, 0},
        {"drizzle", 10, C::partlyCloudy, 0},
    };
    for (const Case& c : cases) {
        auto r = WeatherSymbols::condition(c.code, c.temperature);
        EXPECT_EQ(r.condition, c.condition) << c.code << " at " << c.temperature;
        EXPECT_EQ(r.intensity, c.intensity) << c.code << " at " << c.temperature;
    }
}

// Every symbol code the service can send, read against the meaning MET Norway's legend gives it
// in English (which also catches the legend's misspelled "lightssleet..." and "lightssnow...").
TEST(WeatherSymbols, EveryRealCodeMeansWhatItsLegendSays) {
    std::map<std::string, std::string> english;
    std::istringstream legend(testData("metno/weathericons-legend.csv"));
    std::string line;
    std::getline(legend, line);  // header
    while (std::getline(legend, line)) {
        auto comma = line.find(',');
        std::string id = line.substr(0, comma);
        while (!id.empty() && id.back() == ' ') id.pop_back();
        // If the line has no second comma, find returns npos, and substr clamps the oversized
        // length to the end of the line.
        english[id] = line.substr(comma + 1, line.find(',', comma + 1) - comma - 1);
    }
    // The legend must list 41 base symbols; an empty or missing file fails here.
    ASSERT_EQ(english.size(), 41u);

    std::istringstream codes(testData("metno/symbol-codes.txt"));
    std::string code;
    int count = 0;
    while (std::getline(codes, code)) {
        if (code.empty()) continue;
        ++count;
        // Every real code, with its variant suffix removed by base, must name a legend row. A new
        // suffix that base does not strip fails here.
        auto it = english.find(std::string(WeatherSymbols::base(code)));
        ASSERT_NE(it, english.end()) << code;
        const std::string& words = it->second;
        auto has = [&](const char* w) { return words.find(w) != std::string::npos; };
        float level = has("Light") ? 0.3f : has("Heavy") ? 0.9f : 0.6f;
        // One temperature on each side of the 0.5 degree sleet threshold, so both readings of
        // sleet are exercised for every sleet code.
        for (float temperature : {-1.0f, 5.0f}) {
            auto r = WeatherSymbols::condition(code, temperature);
            SCOPED_TRACE(code + " (" + words + ") at " + std::to_string(temperature));
            // The fragments "now", "leet" and "ain" match a word whether or not it is capitalised.
            // A legend entry with both thunder and snow takes the snow branch, matching how the
            // condition mapping reads such codes.
            if (has("thunder") && !has("now")) {
                EXPECT_EQ(r.condition, C::thunder);
                EXPECT_EQ(r.intensity, std::max(level, 0.7f));
            } else if (has("now") || has("leet") || has("ain")) {
                // Worked example: a sleet code at -1 degrees is snow and at 5 degrees is rain,
                // while a snow code is snow at both.
                C expected = has("now") || (has("leet") && temperature <= 0.5f) ? C::snow : C::rain;
                EXPECT_EQ(r.condition, expected);
                EXPECT_EQ(r.intensity, level);
            } else {
                // Codes without precipitation map only by the exact legend wording; every other
                // wording falls to partly cloudy.
                C expected = words == "Clear sky" ? C::clear
                             : words == "Cloudy"  ? C::cloudy
                             : words == "Fog"     ? C::fog
                                                  : C::partlyCloudy;
                EXPECT_EQ(r.condition, expected);
                EXPECT_EQ(r.intensity, 0.0f);
            }
        }
    }
    // Counts only non-empty lines, so blank lines in the codes file do not change the 83 expected.
    EXPECT_EQ(count, 83);
}

TEST(WeatherState, PleasantAndFixedStates) {
    const WeatherState& p = WeatherState::pleasant();
    EXPECT_EQ(p, (WeatherState{C::partlyCloudy, 0, 0.3f, 0, 2.5f, 250, 14, "fair_day", {0}}));
    // pleasant() must hand back the same object on every call, not a fresh copy.
    EXPECT_EQ(&p, &WeatherState::pleasant());
    EXPECT_EQ(WeatherState::fixed(C::partlyCloudy), p);

    // condition, precipitation, cloudCover, fog, windSpeed, temperature, symbol; the rest stays
    const WeatherState expected[] = {
        {C::clear, 0, 0.05f, 0, 2.5f, 250, 14, "clearsky_day", {0}},
        {C::partlyCloudy, 0, 0.3f, 0, 2.5f, 250, 14, "fair_day", {0}},
        {C::cloudy, 0, 0.92f, 0, 4, 250, 14, "cloudy", {0}},
        {C::fog, 0, 0.7f, 0.85f, 0.8f, 250, 14, "fog", {0}},
        {C::rain, 0.6f, 1, 0, 5, 250, 9, "rain", {0}},
        {C::snow, 0.55f, 1, 0, 2, 250, -3, "snow", {0}},
        {C::thunder, 0.95f, 1, 0, 8, 250, 18, "heavyrainandthunder", {0}},
    };
    for (const WeatherState& e : expected) {
        EXPECT_EQ(WeatherState::fixed(e.condition), e) << quill::rawValue(e.condition);
    }
}

TEST(WeatherState, Summary) {
    // Starts from pleasant() and changes only these three fields, so symbol, wind and time stay at
    // the pleasant values.
    auto state = [](C c, float precipitation, float temperature) {
        WeatherState s = WeatherState::pleasant();
        s.condition = c;
        s.precipitation = precipitation;
        s.temperature = temperature;
        return s;
    };
    struct Case {
        WeatherState state;
        const char* text;
    };
    const Case cases[] = {
        {state(C::rain, 0.3f, 9.4f), "Light rain, 9 \u00B0C"},
        {WeatherState::pleasant(), "Partly cloudy, 14 \u00B0C"},
        {state(C::snow, 0.9f, -2.5f), "Heavy snow, -3 \u00B0C"},
        {WeatherState::fixed(C::thunder), "Thunderstorm, 18 \u00B0C"},
        {state(C::thunder, 0.1f, 18), "Thunderstorm, 18 \u00B0C"},  // never "Light"
        {state(C::rain, 0.4f, 2.5f), "Rain, 3 \u00B0C"},
        {state(C::rain, 0.8f, 0), "Rain, 0 \u00B0C"},
        {state(C::snow, 0.39f, -1), "Light snow, -1 \u00B0C"},
        {state(C::snow, 0.81f, 1), "Heavy snow, 1 \u00B0C"},
        {state(C::fog, 0.9f, 5), "Fog, 5 \u00B0C"},
        {state(C::clear, 0, 20.5f), "Clear, 21 \u00B0C"},
        // A temperature that rounds to zero from below is written "0", never "-0".
        {state(C::cloudy, 0, -0.4f), "Cloudy, 0 \u00B0C"},
        {state(C::cloudy, 0, -0.0f), "Cloudy, 0 \u00B0C"},
        {state(C::cloudy, 0, -0.5f), "Cloudy, -1 \u00B0C"},
        // Far beyond any integer type: still written whole, never converted.
        {state(C::cloudy, 0, 1e30f), "Cloudy, 1000000015047466219876688855040 \u00B0C"},
        {state(C::cloudy, 0, NAN), "Cloudy"},
        {state(C::cloudy, 0, -INFINITY), "Cloudy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.state.summary(), c.text);
    }
}

TEST(WeatherState, JsonRoundTripAndRefusals) {
    WeatherState s{
        C::snow, 0.55f, 1, 0.1f, 2, 333.3f, -3.3f, "lightsnow_night", quill::Date{1595242800.0}};
    auto json = s.toJson();
    EXPECT_EQ(json["condition"], "snow");
    // The JSON time is the Unix seconds shifted by a fixed offset, so the stored number differs
    // from Date::unixSeconds.
    EXPECT_EQ(json["time"].get<double>(), 1595242800.0 - 978307200.0);
    auto text = json.dump();
    auto back = WeatherState::fromJson(*quill::parseJson(text));
    ASSERT_TRUE(back.has_value()) << back.error();
    // The round trip through text must restore every field exactly, including the float fields and
    // the symbol.
    EXPECT_EQ(*back, s);

    auto without = [&](const char* key) {
        auto j = json;
        j.erase(key);
        return j;
    };
    auto with = [&](const char* key, nlohmann::json value) {
        auto j = json;
        j[key] = value;
        return j;
    };
    // Each entry is refused: a missing required key, a condition in another case or given as a
    // number, a temperature that is text or null, a non-numeric symbol, a time written as text, or
    // an array at the top. 1e39 exceeds the float range, so narrowing windFrom makes it infinite.
    const nlohmann::json bad[] = {
        without("condition"),        without("time"),
        without("symbol"),           without("fog"),
        with("condition", "Snow"),   with("condition", 3),
        with("temperature", "cold"), with("temperature", nullptr),
        with("windFrom", 1e39),  // not finite once narrowed
        with("symbol", 5),           with("time", "2020-07-20T11:00:00Z"),
        nlohmann::json::array(),
    };
    for (const auto& j : bad) {
        EXPECT_FALSE(WeatherState::fromJson(j).has_value()) << j.dump();
    }
}

}  // namespace
