// The hooks of the library, harbour, cabin and beach scenes: their skies, the harbour's weather
// look (snap or ease) and drifts, the cabin's aurora clock and cached night, and every scene's
// parameters. Also the class-level values of all nine shader scenes.

#include <gtest/gtest.h>

#include "core/NightExposure.h"
#include "scenes/shader/CloudFlight.h"
#include "scenes/shader/EarthOrbitModel.h"
#include "scenes/shader/KoiPondModel.h"
#include "scenes/shader/LookSceneModels.h"
#include "scenes/shader/NebulaPath.h"
#include "scenes/shader/NeonStreet.h"
#include "scenes/shader/tests/ShaderTesting.h"

namespace quill {
namespace {

using test::options;
using test::stateWith;
using test::view;

// A stand-in for the alpine weather look: a few values, linear moves, and a look per option.
struct FakeLook {
    // Keep the fields in this order: the braced lists in forOption, moved and the Parameters test
    // fill them by position, and Parameters reads them back as cloudCover, rain, snow and fog in
    // the second vector and cloudDarkness and wind in the third.
    float cloudCover = 0, cloudDarkness = 0, rain = 0, snow = 0, fog = 0, wind = 0;

    // This value is shared by every FakeLook in every test. Each forOption call, whether from the
    // model or from a test, overwrites it.
    static inline int lastMonth = 0;
    // "snow" returns a fixed snowy look with wind 0.25. Any other option returns one fixed look
    // whose rain follows the weather's precipitation, or 0 when there is no weather.
    static FakeLook forOption(std::string_view option, const std::optional<WeatherState>& weather,
                              int month) {
        lastMonth = month;
        if (option == "snow") return {0.9f, 0.5f, 0, 1, 0.2f, 0.25f};
        const float rain = weather ? weather->precipitation : 0.0f;
        return {0.3f, 0.2f, rain, 0, 0, 0.5f};
    }
    // This is a linear move toward the target: an amount of 0 keeps this look and 1 lands on the
    // target. For example, rain 0.9 moved toward 0 by 0.02 gives 0.882.
    FakeLook moved(const FakeLook& target, float amount) const {
        const auto to = [amount](float a, float b) { return a + (b - a) * amount; };
        return {to(cloudCover, target.cloudCover),
                to(cloudDarkness, target.cloudDarkness),
                to(rain, target.rain),
                to(snow, target.snow),
                to(fog, target.fog),
                to(wind, target.wind)};
    }
    // The defaulted comparison checks all six floats exactly, so a look that should snap must
    // match its target value for value.
    friend bool operator==(const FakeLook&, const FakeLook&) = default;
};

// Builds a fixed rain state and then sets only its precipitation, which is the one weather value
// FakeLook reads.
WeatherState raining(float precipitation) {
    WeatherState w = WeatherState::fixed(WeatherCondition::rain);
    w.precipitation = precipitation;
    return w;
}

TEST(ShaderSceneClasses, ValuesOfTheNineScenes) {
    struct Case {
        ShaderSceneClass actual;
        std::string_view name;
        float facing;
        float layerScale;  // 0 for no layer
        bool keepsPrevious;
    };
    // Each row gives the expected name, facing azimuth, layer scale and previous-layer flag of one
    // scene class.
    const Case cases[] = {
        {CozyLibraryModel::sceneClass, "CozyLibrary", 180, 0, false},
        {EarthOrbitModel::sceneClass, "EarthOrbit", 180, 0, false},
        {HarborCityModel<FakeLook>::sceneClass, "HarborCity", 265, 0, false},
        {KoiPondModel::sceneClass, "KoiPond", 180, 0, false},
        {NebulaModel::sceneClass, "Nebula", 180, 0.5f, false},
        {NeonCityModel::sceneClass, "NeonCity", 180, 0, false},
        {NorthernLightsModel::sceneClass, "NorthernLights", 355, 0.5f, false},
        {SeaOfCloudsModel::sceneClass, "SeaOfClouds", 180, 0.5f, true},
        {TropicalBeachModel::sceneClass, "TropicalBeach", 270, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual.shaderName, c.name);
        EXPECT_EQ(c.actual.facingAzimuth, c.facing);
        // A scale of 0 in the table means the scene has no layer, so this table cannot describe a
        // layer whose scale is 0.
        EXPECT_EQ(c.actual.layer.has_value(), c.layerScale > 0);
        if (c.actual.layer) {
            EXPECT_EQ(c.actual.layer->scale, c.layerScale);
            // Every layer checked here has interval 0.
            EXPECT_EQ(c.actual.layer->interval, 0);
        }
        EXPECT_EQ(c.actual.keepsPreviousLayer, c.keepsPrevious);
    }
}

TEST(CozyLibraryModel, EveningAndRain) {
    SkyState day;
    day.sunElevation = 35;
    // The "night" outside option forces the sun to -20, no matter the day sky's 35.
    EXPECT_EQ(
        CozyLibraryModel::adjustSky(stateWith(options({{"outside", "night"}})), day).sunElevation,
        -20);
    // Both "clock" and a state without options return the sky unchanged.
    EXPECT_EQ(CozyLibraryModel::adjustSky(stateWith(options({{"outside", "clock"}})), day), day);
    EXPECT_EQ(CozyLibraryModel::adjustSky(ShaderSceneState(), day), day);

    struct Case {
        const char* rain;
        bool reduceMotion;
        float sent;
    };
    // The rain level sent is 0 for "none", 0.4 for "light" and 0.8 for "steady". Reduced motion
    // halves it, giving 0.2 and 0.4.
    for (const Case& c :
         {Case{"none", false, 0}, Case{"steady", true, 0.4f}, Case{"light", false, 0.4f},
          Case{"light", true, 0.2f}, Case{"steady", false, 0.8f}}) {
        ShaderSceneState state = stateWith(options({{"rain", c.rain}}));
        state.reduceMotion = c.reduceMotion;
        const std::vector<float4> p =
            CozyLibraryModel::parameters(state, view(2, 100, 100, {0.5f, -0.5f}));
        ASSERT_EQ(p.size(), 1u);
        // The first two components are the view's pointer pair (0.5, -0.5), and the third is 0.25
        // in every case.
        EXPECT_EQ(p[0], float4(0.5f, -0.5f, 0.25f, c.sent)) << c.rain << c.reduceMotion;
    }
}

TEST(TropicalBeachModel, SunsetUnlessTheClockIsAsked) {
    const SkyState real = test::sampleSky();
    for (const char* sky : {"", "sunset", "sunrise"}) {
        // An empty string stands for "no options at all", so this checks both the default and the
        // named sunset and sunrise choices.
        const ShaderSceneState state =
            sky[0] ? stateWith(options({{"sky", sky}}), 300) : stateWith({}, 300);
        SkyState expected = real;
        // Only the sun's elevation and azimuth are replaced. The elevation comes from sunsetSun
        // for the state's 300, and the azimuth becomes 262. All other sky values stay as they are.
        expected.sunElevation = TropicalBeachLook::sunsetSun(300).elevation;
        expected.sunAzimuth = 262;
        EXPECT_EQ(TropicalBeachModel::adjustSky(state, real), expected) << sky;
    }
    EXPECT_EQ(TropicalBeachModel::adjustSky(stateWith(options({{"sky", "clock"}}), 300), real),
              real);

    // With rolling waves and pointer (1, -1), the single vector is (0.4, -0.1 + 1.55, -0.8, 1).
    EXPECT_EQ(TropicalBeachModel::parameters(stateWith(options({{"waves", "rolling"}})),
                                             view(1, 10, 10, {1, -1})),
              std::vector<float4>{float4(0.4f, -0.1f + 1.55f, -0.8f, 1)});
    // With no waves option, the fourth component is 0.
    EXPECT_EQ(TropicalBeachModel::parameters(stateWith({}), view(0))[0].w, 0);
}

// The look snaps on the first frame, on a still frame and on another "weather" choice, and eases
// (step / 45 of the way) while the live weather changes.
TEST(HarborCityModel, WeatherLookSnapsOrEases) {
    HarborCityModel<FakeLook> harbor(FakeLook{});
    ShaderSceneState state;
    state.weather = raining(0.9f);
    // The first frame has no earlier look, so the look snaps straight to the live option's look.
    harbor.prepareFrame(state, 0.1);
    EXPECT_EQ(harbor.look, FakeLook::forOption("live", state.weather, 6));
    EXPECT_EQ(FakeLook::lastMonth, 6);
    EXPECT_EQ(harbor.lastChoice, "live");

    state.weather = raining(0.0f);
    // A step of 0.9 s moves the look 0.9 / 45 = 0.02 of the way. Rain therefore goes from 0.9
    // toward 0 and ends at 0.882.
    harbor.prepareFrame(state, 0.9);
    EXPECT_FLOAT_EQ(harbor.look.rain, 0.9f - 0.9f * 0.02f);

    state.options = options({{"weather", "snow"}});
    // Choosing another weather option snaps to it, even though the step is a nonzero one.
    harbor.prepareFrame(state, 0.1);
    EXPECT_EQ(harbor.look, FakeLook::forOption("snow", state.weather, 6));

    state.options = options({});
    state.weather = raining(0.5f);
    harbor.prepareFrame(state, 0.1);  // back to live: snaps
    EXPECT_EQ(harbor.look.rain, 0.5f);
    state.weather = raining(1.0f);
    harbor.prepareFrame(state, 0);  // a still frame snaps too
    EXPECT_EQ(harbor.look.rain, 1.0f);
}

TEST(HarborCityModel, CloudsAndSnowDrift) {
    HarborCityModel<FakeLook> harbor(FakeLook{});
    ShaderSceneState state = stateWith(options({{"weather", "snow"}}));  // wind 0.25
    // A step of 2 s at wind 0.25 gives a cloud drift of 2 × 0.006 × 1.5 = 0.018 and a snow drift
    // of 2 × 0.6 = 1.2.
    harbor.prepareFrame(state, 2);
    EXPECT_DOUBLE_EQ(harbor.cloudDrift, 2 * 0.006 * 1.5);
    EXPECT_DOUBLE_EQ(harbor.snowDrift, 2 * 0.6);
    state.reduceMotion = true;
    // Under reduced motion the cloud drift still gains the full 0.018, for 0.036 in total. Snow
    // gains only 0.35 of its step, for 1.2 + 0.42 = 1.62.
    harbor.prepareFrame(state, 2);
    EXPECT_DOUBLE_EQ(harbor.cloudDrift, 2 * 2 * 0.006 * 1.5);
    EXPECT_DOUBLE_EQ(harbor.snowDrift, 2 * 0.6 + 2 * 0.6 * 0.35);
}

// The drifts reach the shader as 32-bit floats, reduced by their patterns' periods: after ten
// days each frame still moves them by its own step, as on the first day, not by whatever a float
// can still resolve of a large sum.
TEST(HarborCityModel, DriftsStepEvenlyAfterTenDays) {
    using Harbor = HarborCityModel<FakeLook>;
    const ShaderSceneState state = stateWith(options({{"weather", "snow"}}));  // wind 0.25
    const double cloudSpeed = 0.006 * 1.5, snowSpeed = 0.6;
    for (const int days : {1, 10}) {
        SCOPED_TRACE(days);
        Harbor harbor(FakeLook{});
        // The loop runs one-minute frames covering the whole number of days: 1440 frames per day,
        // or 864000 s over ten days.
        for (int i = 0; i < days * 24 * 60; ++i) harbor.prepareFrame(state, 60);

        // The fourth parameter vector carries the sent cloud drift in x and the sent snow drift in
        // y.
        float4 previous = harbor.parameters(state, view(0))[3];
        for (int frame = 0; frame < 600; ++frame) {
            harbor.prepareFrame(state, 1.0 / 60);
            const float4 sent = harbor.parameters(state, view(0))[3];
            struct Drift {
                float now, before;
                double period, speed;
            };
            for (const Drift& d : {Drift{sent.x, previous.x, Harbor::cloudPeriod, cloudSpeed},
                                   Drift{sent.y, previous.y, Harbor::snowPeriod, snowSpeed}}) {
                ASSERT_GE(d.now, 0);
                ASSERT_LT(d.now, d.period);
                // The period is added before taking fmod so that a wrap from near the period back
                // to near 0 still counts as a small positive step. For example, a value at period
                // - 0.001 that moves to 0.0005 gives a step of 0.0015.
                const double step = std::fmod(double(d.now) - d.before + d.period, d.period);
                // The tolerance is 2% of one frame's expected step at 60 fps: 0.00015 for clouds
                // and 0.01 for snow.
                ASSERT_NEAR(step, d.speed / 60, 0.02 * d.speed / 60) << "frame " << frame;
            }
            previous = sent;
        }
    }
}

TEST(HarborCityModel, Parameters) {
    // Each field gets a distinct value, so the parameters show which vector slot each one lands
    // in.
    HarborCityModel<FakeLook> harbor(FakeLook{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
    // The drifts are set whole periods past 12.5 and 1.25, so the expected p[3] values show that
    // they are sent reduced by their periods.
    harbor.cloudDrift =
        12.5 + 3 * HarborCityModel<FakeLook>::cloudPeriod;  // sent reduced by the periods
    harbor.snowDrift = 1.25 + HarborCityModel<FakeLook>::snowPeriod;
    ShaderSceneState state;
    state.sky.hour = 20;
    state.sky.sunElevation = -30;
    state.lowPower = true;
    const std::vector<float4> p = harbor.parameters(state, view(1, 100, 100, {0.25f, 0.75f}));
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].xyz(), float3(0.25f, 0.75f, 5.3f));
    // This check uses a tolerance rather than exact equality, with 0.6 being the look's wind
    // value.
    EXPECT_NEAR(p[0].w, 0.6f, 1e-6f);
    EXPECT_EQ(p[1], float4(0.1f, 0.3f, 0.4f, 0.5f));
    EXPECT_EQ(p[2], float4(0.2f, 0.6f, 1, 1));
    // The third component is the harbour night-exposure curve read at the state's sun elevation of
    // -30.
    EXPECT_EQ(p[3], float4(12.5f, 1.25f, NightExposure::Curve::harborCity().value(-30), 0));

    state.reduceMotion = true;
    state.lowPower = false;
    // Under reduced motion the third component of the third vector is 0.35, the same factor that
    // slows the snow drift.
    EXPECT_EQ(harbor.parameters(state, view(2))[2].z, 0.35f);
    EXPECT_EQ(harbor.parameters(state, view(2))[2].w, 0);
    EXPECT_EQ(harbor.parameters(state, view(2))[0].z, -5.3f);

    const SkyState real = test::sampleSky();
    // The "light" option passes the real sky through HarborCityLook::sky. Without options the real
    // sky comes back unchanged.
    EXPECT_EQ(HarborCityModel<FakeLook>::adjustSky(stateWith(options({{"light", "night"}})), real),
              HarborCityLook::sky(real, "night"));
    EXPECT_EQ(HarborCityModel<FakeLook>::adjustSky(stateWith({}), real), real);
}

TEST(NorthernLightsModel, AuroraClock) {
    struct Case {
        const char* aurora;
        bool reduceMotion;
        double perSecond;
    };
    // The rates per second are 1 for strong, 0.45 for gentle and 0.3 with no option. Reduced
    // motion scales gentle to 0.135, which is 0.3 of 0.45.
    for (const Case& c : {Case{"strong", false, 1}, Case{"gentle", false, 0.45},
                          Case{"gentle", true, 0.135}, Case{"", true, 0.3}}) {
        NorthernLightsModel cabin;
        ShaderSceneState state =
            c.aurora[0] ? stateWith(options({{"aurora", c.aurora}})) : stateWith({});
        state.reduceMotion = c.reduceMotion;
        // A single 2 s step from zero, so the clock should read twice the rate.
        cabin.prepareFrame(state, 2);
        EXPECT_NEAR(cabin.auroraClock, 2 * c.perSecond, 1e-6) << c.aurora << c.reduceMotion;
    }
    NorthernLightsModel cabin;
    cabin.auroraClock = 3601.5;
    ShaderSceneState state = stateWith(options({{"aurora", "gentle"}, {"snow", "heavy"}}));
    state.lowPower = true;
    const std::vector<float4> p = cabin.parameters(state, view(2, 100, 100, {1, -1}));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], float4(0.55f, 1, 0.75f, 1.5f));
    // The second component is 0.15 × pointer y + 2.8, with the pointer's y at -1.
    EXPECT_EQ(p[1], float4(0.6f, 0.15f * -1.0f + 2.8f, 0, 0.06f));
}

// With "sky" at "night" the cabin shows 23:30 of the sky's date at its place, made once per
// moment of the sky; with "clock" the real sky.
TEST(NorthernLightsModel, NightSkyIsCachedByTheSkysMoment) {
    const TimeZone zone = TimeZone::utc();
    const Place place("", 69.6492, 18.9553);
    const SkyState noon = SkyClock::state(12.0f, zone.date(2026, 1, 15, 12, 0), place, zone);
    const ShaderSceneState night = stateWith(options({{"sky", "night"}}));

    NorthernLightsModel cabin;
    // A state without a "sky" option passes the sky through and builds no cache.
    EXPECT_EQ(cabin.adjustSky(stateWith({}), noon, zone), noon);
    EXPECT_FALSE(cabin.cachedNight);

    const SkyState made = cabin.adjustSky(night, noon, zone);
    // The night sky is made for 23.5 hours on the sky's own date, at the same place and zone.
    EXPECT_EQ(made, SkyClock::state(23.5f, noon.date, place, zone));
    ASSERT_TRUE(cabin.cachedNight);
    EXPECT_EQ(cabin.cachedNight->first, noon.date);

    // The same moment takes the cached night as it stands.
    SkyState marked = made;
    marked.moonPhase = 0.123f;
    // Overwriting the cached sky with a marked moon phase shows that the next call returns the
    // cache rather than recomputing it.
    cabin.cachedNight->second = marked;
    EXPECT_EQ(cabin.adjustSky(night, noon, zone), marked);

    // A new moment makes it again.
    const SkyState later = SkyClock::state(12.5f, noon.date, place, zone);
    // A sky at 12.5 hours has a different date, so the cache key no longer matches and both the
    // cached sky and its key are replaced.
    EXPECT_EQ(cabin.adjustSky(night, later, zone), SkyClock::state(23.5f, later.date, place, zone));
    EXPECT_EQ(cabin.cachedNight->first, later.date);
}

// "Always night" is night everywhere and always. At Tromso in June the sun stands above the
// horizon at 23:30: the cabin's night keeps that sky's date and moon with the sun well below. In a
// mid-latitude winter the night at 23:30 is already deep and is kept as it is.
TEST(NorthernLightsModel, AlwaysNightIsNightUnderTheMidnightSunToo) {
    struct Case {
        const char* name;
        Place place;
        int month, day, zoneHours;
        bool sunUpAtNight;
    };
    for (const Case& c : {Case{"Tromso, midsummer", Place("", 69.6492, 18.9553), 6, 21, 2, true},
                          Case{"Paris, midwinter", Place("", 48.8566, 2.3522), 12, 15, 1, false}}) {
        SCOPED_TRACE(c.name);
        const TimeZone zone = TimeZone::fixed(c.zoneHours * 3600);
        const SkyState noon =
            SkyClock::state(12.0f, zone.date(2026, c.month, c.day, 12, 0), c.place, zone);
        const SkyState real = SkyClock::state(23.5f, noon.date, c.place, zone);
        // This is a precondition of each case: at Tromsø in June the real sun at 23:30 is above
        // 3°, and in Paris in December it is not.
        ASSERT_EQ(real.sunElevation > 3, c.sunUpAtNight);

        NorthernLightsModel cabin;
        const SkyState night = cabin.adjustSky(stateWith(options({{"sky", "night"}})), noon, zone);
        EXPECT_EQ(night.daylight(), 0);
        EXPECT_LE(night.sunElevation, NorthernLightsLook::nightSunCeiling);
        SkyState expected = real;
        // Only the elevation is capped at the night ceiling. The date, the moon and the sun's
        // azimuth stay as in the real 23:30 sky.
        if (c.sunUpAtNight) expected.sunElevation = NorthernLightsLook::nightSunCeiling;
        EXPECT_EQ(night, expected) << "the real night's date, moon and sun's bearing";
    }
}

}  // namespace
}  // namespace quill
