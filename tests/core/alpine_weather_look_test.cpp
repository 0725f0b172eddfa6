/*
 * Tests AlpineWeatherLook and AlpineLight. AlpineWeatherLook turns a WeatherState and a month into
 * scene parameters such as cloud cover and darkness, rain, snow, fog, wind, snow line, wetness and
 * lightning; it also picks a look from a weather option and blends one look toward another.
 * AlpineLight gives sun, moon, ambient light and exposure from a SkyState and a look, using a
 * transmittance that depends on height and solar elevation. Expected values are written as plain
 * numbers, so any change to a threshold or constant in those formulas shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/AlpineLight.h"
#include "core/AlpineWeatherLook.h"
#include "core/SceneInfo.h"

namespace quill {
namespace {

// Each field is checked on its own with EXPECT_FLOAT_EQ (within 4 ULPs), so a failure names the
// field that differs instead of a single unequal look.
void expectLook(const AlpineWeatherLook& actual, const AlpineWeatherLook& expected) {
    EXPECT_FLOAT_EQ(actual.cloudCover, expected.cloudCover);
    EXPECT_FLOAT_EQ(actual.cloudDarkness, expected.cloudDarkness);
    EXPECT_FLOAT_EQ(actual.rain, expected.rain);
    EXPECT_FLOAT_EQ(actual.snow, expected.snow);
    EXPECT_FLOAT_EQ(actual.fog, expected.fog);
    EXPECT_FLOAT_EQ(actual.wind, expected.wind);
    EXPECT_FLOAT_EQ(actual.windFrom, expected.windFrom);
    EXPECT_FLOAT_EQ(actual.snowLine, expected.snowLine);
    EXPECT_FLOAT_EQ(actual.wetness, expected.wetness);
    EXPECT_FLOAT_EQ(actual.lightning, expected.lightning);
}

// Checks the x, y and z channels separately, each within the given absolute tolerance.
void expectColor(float3 actual, float3 expected, float tolerance) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
}

// windFrom is always 200, which is why every expected look in EachConditionHasItsLook carries a
// windFrom of 200.
WeatherState weather(WeatherCondition condition, float precipitation, float cloudCover, float fog,
                     float windSpeed, float temperature) {
    WeatherState w;
    w.condition = condition;
    w.precipitation = precipitation;
    w.cloudCover = cloudCover;
    w.fog = fog;
    w.windSpeed = windSpeed;
    w.windFrom = 200;
    w.temperature = temperature;
    return w;
}

// The seasonal snow line is lowest in January and February (about 725.6 m), highest in July and
// August (about 2174.4 m), and April lies between them.
TEST(AlpineWeatherLook, SnowLineFollowsTheSeasons) {
    using L = AlpineWeatherLook;
    EXPECT_NEAR(L::seasonalSnowLine(1), 725.6f, 0.1f);
    EXPECT_FLOAT_EQ(L::seasonalSnowLine(2), L::seasonalSnowLine(1));
    EXPECT_NEAR(L::seasonalSnowLine(7), 2174.4f, 0.1f);
    EXPECT_FLOAT_EQ(L::seasonalSnowLine(8), L::seasonalSnowLine(7));
    EXPECT_NEAR(L::seasonalSnowLine(4), 1255.9f, 0.1f);
    // Months out of range count as the nearest month.
    EXPECT_EQ(L::seasonalSnowLine(0), L::seasonalSnowLine(1));
    EXPECT_EQ(L::seasonalSnowLine(-3), L::seasonalSnowLine(1));
    EXPECT_EQ(L::seasonalSnowLine(13), L::seasonalSnowLine(12));
}

TEST(AlpineWeatherLook, EachConditionHasItsLook) {
    // One weather, read as each condition in July (seasonal snow line about 2174 m).
    const float july = AlpineWeatherLook::seasonalSnowLine(7);
    // This is 0.55 + 0.21 = 0.76; the 0.6 matches the precipitation every case passes, so storm
    // darkness grows with precipitation.
    const float stormDark = 0.55f + 0.35f * 0.6f;
    struct Case {
        WeatherCondition condition;
        AlpineWeatherLook look;
    };
    // Wind speed 6 reads as 0.5 in every case. Clear, partly cloudy, cloudy and fog keep the July
    // seasonal snow line. Rain and thunder lower it to 1500 and set wetness to 1, and snow at 5 °C
    // lowers it to 500. Clear ignores the given cover of 0.5 and uses 0.12.
    const Case cases[] = {
        {WeatherCondition::clear, {0.12f, 0.2f, 0, 0, 0.1f, 0.5f, 200, july, 0, 0}},
        {WeatherCondition::partlyCloudy, {0.5f, 0.2f, 0, 0, 0.1f, 0.5f, 200, july, 0, 0}},
        {WeatherCondition::cloudy, {0.85f, 0.45f, 0, 0, 0.1f, 0.5f, 200, july, 0, 0}},
        {WeatherCondition::fog, {0.6f, 0.35f, 0, 0, 0.8f, 0.5f, 200, july, 0, 0}},
        {WeatherCondition::rain, {1, stormDark, 0.6f, 0, 0.25f, 0.5f, 200, 1500, 1, 0}},
        {WeatherCondition::snow, {1, 0.4f, 0, 0.6f, 0.2f, 0.5f, 200, 500, 0, 0}},
        {WeatherCondition::thunder, {1, stormDark, 0.6f, 0, 0.25f, 0.5f, 200, 1500, 1, 1}},
    };
    for (const Case& c : cases) {
        // Each failure is tagged with the condition's raw value, so it shows which row of the
        // table failed.
        SCOPED_TRACE(rawValue(c.condition));
        expectLook(AlpineWeatherLook::from(weather(c.condition, 0.6f, 0.5f, 0.1f, 6, 5), 7),
                   c.look);
    }
}

TEST(AlpineWeatherLook, LimitsOfTheWeatherReadings) {
    using C = WeatherCondition;
    struct Case {
        const char* name;
        WeatherState weather;
        int month;
        // A pointer to a member lets each case check a different field of the resulting look.
        float AlpineWeatherLook::*field;
        float expected;
    };
    const float january = AlpineWeatherLook::seasonalSnowLine(1);
    // Partly cloudy keeps cover between 0.25 and 0.6 (0.1 becomes 0.25, 0.9 becomes 0.6). Snow at
    // 1 °C brings the line down to the lake at 0 m. Rain at 5 °C keeps the seasonal line, and rain
    // below freezing lowers it to 900. A precipitation of 0.05 still shows as 0.2 of snow or rain.
    // Wind of 30 m/s reads as 1.
    const Case cases[] = {
        {"clear with half the sky clouded", weather(C::clear, 0, 0.5f, 0, 0, 10), 7,
         &AlpineWeatherLook::cloudCover, 0.12f},
        {"partly cloudy at 0.1", weather(C::partlyCloudy, 0, 0.1f, 0, 0, 10), 7,
         &AlpineWeatherLook::cloudCover, 0.25f},
        {"partly cloudy at 0.9", weather(C::partlyCloudy, 0, 0.9f, 0, 0, 10), 7,
         &AlpineWeatherLook::cloudCover, 0.6f},
        {"cloudy fog stays as given", weather(C::cloudy, 0, 1, 0.4f, 0, 10), 7,
         &AlpineWeatherLook::fog, 0.4f},
        {"snow at 1 C reaches the lake", weather(C::snow, 0.3f, 1, 0, 0, 1), 7,
         &AlpineWeatherLook::snowLine, 0},
        {"snow at 3 C in July", weather(C::snow, 0.3f, 1, 0, 0, 3), 7, &AlpineWeatherLook::snowLine,
         500},
        {"light snow falls visibly", weather(C::snow, 0.05f, 1, 0, 0, -2), 1,
         &AlpineWeatherLook::snow, 0.2f},
        {"rain at 5 C in January", weather(C::rain, 0.3f, 1, 0, 0, 5), 1,
         &AlpineWeatherLook::snowLine, january},
        {"rain below freezing", weather(C::rain, 0.3f, 1, 0, 0, -4), 7,
         &AlpineWeatherLook::snowLine, 900},
        {"drizzle falls visibly", weather(C::rain, 0.05f, 1, 0, 0, 9), 7, &AlpineWeatherLook::rain,
         0.2f},
        {"wind of 30 m/s", weather(C::clear, 0, 0, 0, 30, 10), 7, &AlpineWeatherLook::wind, 1},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(AlpineWeatherLook::from(c.weather, c.month).*c.field, c.expected) << c.name;
    }
}

// The rules shown here: a condition name gives the fixed look, "live" uses the given weather, and
// with no weather it uses WeatherState::pleasant().
TEST(AlpineWeatherLook, OptionsChooseFixedOrLiveWeather) {
    const WeatherState rainy = weather(WeatherCondition::rain, 0.8f, 1, 0.3f, 9, 6);
    auto fixed = [](WeatherCondition c) {
        return AlpineWeatherLook::from(WeatherState::fixed(c), 5);
    };
    const AlpineWeatherLook live = AlpineWeatherLook::from(rainy, 5);
    const AlpineWeatherLook fair = AlpineWeatherLook::from(WeatherState::pleasant(), 5);

    EXPECT_EQ(AlpineWeatherLook::forOption("fog", rainy, 5), fixed(WeatherCondition::fog));
    EXPECT_EQ(AlpineWeatherLook::forOption("live", rainy, 5), live);
    EXPECT_EQ(AlpineWeatherLook::forOption("live", std::nullopt, 5), fair);
    EXPECT_FLOAT_EQ(fair.cloudCover, 0.3f);  // partly cloudy
    // A value that names no condition acts as "live".
    EXPECT_EQ(AlpineWeatherLook::forOption("sunny", rainy, 5), live);
    EXPECT_EQ(AlpineWeatherLook::forOption("", std::nullopt, 5), fair);

    // Every catalogue choice of the lake but "live" names a condition, so the option reaches it.
    const auto option = SceneInfo::alpineLake().option("weather");
    ASSERT_TRUE(option.has_value());
    for (const SceneOption::Choice& choice : option->choices) {
        if (choice.value == "live") continue;
        // Every catalogue value except "live" must parse as a condition, or that choice would
        // silently act as live weather.
        const auto condition = weatherConditionFromRaw(choice.value);
        ASSERT_TRUE(condition.has_value()) << choice.value;
        EXPECT_EQ(AlpineWeatherLook::forOption(choice.value, rainy, 5), fixed(*condition))
            << choice.value;
    }
}

// moved blends each field linearly, and clamps the amount to the range 0 to 1. windFrom takes the
// shorter arc and keeps the turn count of the start value. For example, 640 is 280 modulo 360, and
// 10 lies +90 away, so the result is 640 + 90t: at t = 0.5 that gives 685. Likewise -700 is 20
// modulo 360, and 10 lies -10 away, which gives -710.
TEST(AlpineWeatherLook, MovesTowardATargetTheShortWayRound) {
    AlpineWeatherLook from;
    from.cloudCover = 0.2f;
    from.snowLine = 2000;
    AlpineWeatherLook to = from;
    to.cloudCover = 1;
    to.rain = 0.6f;
    to.snowLine = 900;

    struct Case {
        float fromWind, toWind, amount, expected;
    };
    const Case cases[] = {
        {350, 10, 0.5f, 360},  // across north, not back through south
        {10, 350, 0.5f, 0},
        {350, 10, 0.75f, 365},  // not wrapped back into 0...360
        {0, 180, 0.5f, 90},     // exactly half a turn keeps its sign
        {180, 0, 0.5f, 90},
        {640, 10, 0.25f, 662.5f},  // a wind that veered for turns still takes the short way: +90 t
        {640, 10, 0.5f, 685},
        {640, 10, 1, 730},  // the target, modulo 360
        {-700, 10, 1, -710},
        {100, 200, 3, 200},  // amounts clamp to 0...1
        {100, 200, -2, 100},
    };
    for (const Case& c : cases) {
        from.windFrom = c.fromWind;
        to.windFrom = c.toWind;
        EXPECT_FLOAT_EQ(from.moved(to, c.amount).windFrom, c.expected)
            << c.fromWind << " toward " << c.toWind << " by " << c.amount;
    }

    from.windFrom = 30;
    to.windFrom = 50;
    const AlpineWeatherLook half = from.moved(to, 0.5f);
    EXPECT_FLOAT_EQ(half.cloudCover, 0.6f);
    EXPECT_FLOAT_EQ(half.rain, 0.3f);
    EXPECT_FLOAT_EQ(half.snowLine, 1450);
    EXPECT_EQ(from.moved(to, 0), from);
    EXPECT_EQ(from.moved(to, -1), from);
    // A NaN amount leaves the start look exactly as it was, the same as an amount of 0.
    EXPECT_EQ(from.moved(to, std::numeric_limits<float>::quiet_NaN()), from);
    // Amounts of 1 and above reach the target within float tolerance, so they are compared field
    // by field rather than exactly.
    expectLook(from.moved(to, 1), to);
    expectLook(from.moved(to, 7), to);
}

TEST(AlpineLight, TransmittanceThroughTheAtmosphere) {
    // Straight overhead at 1250 m, blue is dimmed most: about (0.952, 0.903, 0.790). At the
    // horizon, red keeps 0.286 and blue only 0.0025.
    expectColor(AlpineLight::transmittance(1250, 90), {0.952f, 0.903f, 0.790f}, 0.002f);
    const float3 horizon = AlpineLight::transmittance(1250, 0);
    expectColor(horizon, {0.286f, 0.075f, 0.0025f}, 0.003f);
    // The horizon's blue is close to the 0.003 tolerance, so this separately checks that it stays
    // above zero.
    EXPECT_GT(horizon.z, 0.002f);

    // From 1250 m the horizon dips about 1.13 degrees; below it no sunlight arrives.
    EXPECT_EQ(AlpineLight::transmittance(1250, -1.14f), float3());
    EXPECT_EQ(AlpineLight::transmittance(1250, -30), float3());
    EXPECT_GT(AlpineLight::transmittance(1250, -1.1f).x, 0);
    // Light fades steadily as the sun sinks toward the dip, rather than cutting off before it.
    EXPECT_LT(AlpineLight::transmittance(1250, -1.1f).x, AlpineLight::transmittance(1250, -0.5f).x);
    // At sea level the horizon is level; heights below it count as sea level.
    EXPECT_EQ(AlpineLight::transmittance(0, -0.01f), float3());
    EXPECT_EQ(AlpineLight::transmittance(-300, 20), AlpineLight::transmittance(0, 20));
    // Higher ground passes more blue light, because less air lies above it.
    EXPECT_LT(AlpineLight::transmittance(0, 20).z, AlpineLight::transmittance(1250, 20).z);
}

TEST(AlpineLight, DayNightMoonAndCloud) {
    SkyState sky;
    AlpineWeatherLook clearLook;
    clearLook.cloudDarkness = 0.2f;

    // A moonless clear night.
    sky.sunElevation = -30;
    sky.moonElevation = -10;
    sky.moonIllumination = 0.7f;
    AlpineLight light = AlpineLight::compute(sky, clearLook);
    EXPECT_EQ(light.sun, float3());
    EXPECT_EQ(light.moon, float3());
    EXPECT_EQ(light.sunVisible, 0);
    // With no sun or moon, ambient light is the night base (0.005, 0.007, 0.014) and exposure is
    // at its night value of 3.4.
    expectColor(light.ambient, {0.005f, 0.007f, 0.014f}, 1e-7f);
    EXPECT_FLOAT_EQ(light.exposure, 3.4f);

    // A full moon 2 degrees up, half the sky clouded: half risen, 0.6 through the cloud.
    sky.moonElevation = 2;
    sky.moonIllumination = 1;
    AlpineWeatherLook halfCloud = clearLook;
    halfCloud.cloudCover = 0.5f;
    light = AlpineLight::compute(sky, halfCloud);
    expectColor(light.moon, float3(0.0288f, 0.036f, 0.0504f) * 0.3f, 1e-7f);
    // The moon adds a quarter of its light to the night ambient, and its exposure of 3.525 is
    // above the moonless value.
    expectColor(light.ambient, float3(0.005f, 0.007f, 0.014f) + 0.25f * light.moon, 1e-7f);
    EXPECT_FLOAT_EQ(light.exposure, 3.525f);

    // The sun 2 degrees down: none of it shows, the night has not begun.
    sky.sunElevation = -2;
    light = AlpineLight::compute(sky, clearLook);
    EXPECT_EQ(light.sunVisible, 0);
    EXPECT_EQ(light.sun, float3());
    // During twilight, exposure lies strictly between 1 and the night value of 3.4.
    EXPECT_GT(light.exposure, 1);
    EXPECT_LT(light.exposure, 3.4f);
    // Half the disc at 0.25 degrees.
    sky.sunElevation = 0.25f;
    EXPECT_FLOAT_EQ(AlpineLight::compute(sky, clearLook).sunVisible, 0.5f);

    // High sun: clouds up to 0.55 leave it alone; a dark overcast takes 79 % of it away and
    // greys the sky.
    sky.sunElevation = 60;
    // compute takes no height, yet the expected sun is 3.4 times the transmittance at 1250 m, so
    // compute works at that height.
    const float3 clearSun = 3.4f * AlpineLight::transmittance(1250, 60);
    AlpineWeatherLook someCloud = clearLook;
    someCloud.cloudCover = 0.55f;
    expectColor(AlpineLight::compute(sky, someCloud).sun, clearSun, 1e-6f);
    AlpineWeatherLook overcast;
    overcast.cloudCover = 1;
    overcast.cloudDarkness = 0.9f;
    light = AlpineLight::compute(sky, overcast);
    // 1 - 0.82 × 0.96 = 0.2128 of the clear sun remains, the 79 % loss named above. Ambient turns
    // to a grey of (0.17, 0.18, 0.19) × 0.505, and exposure drops to 1.25.
    expectColor(light.sun, clearSun * (1 - 0.82f * 0.96f), 1e-5f);
    expectColor(light.ambient, float3(0.17f, 0.18f, 0.19f) * 0.505f, 1e-6f);
    EXPECT_FLOAT_EQ(light.exposure, 1.25f);
}

}  // namespace
}  // namespace quill
