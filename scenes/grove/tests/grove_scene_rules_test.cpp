/*
 * Checks the grove scenes' per-scene values and rule functions with table-driven cases. Each case
 * builds a GroveFrameState through frame, or a real sky through skyAt, then calls one static rule
 * and compares the result with written expectations. Rules that read options get the option key
 * only when a case carries a value, so an absent key and a set but unrecognised value are checked
 * as separate cases. The golden-sky test depends on call order, because one GoldenSky object keeps
 * its result between adjust calls.
 */
#include "scenes/grove/GroveSceneRules.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>

#include "scenes/grove/CelestialFrame.h"

namespace quill {
namespace {

using Options = std::map<std::string, std::string, std::less<>>;

// Sets the four fields these tests vary and leaves the rest of GroveFrameState
// default-constructed. Because the map is taken by value and moved into SceneOptionValues, callers
// can pass a temporary or a braced list such as {{"sky", "real"}}.
GroveFrameState frame(Options options, SkyState sky = {}, double clock = 0,
                      bool reduceMotion = false) {
    GroveFrameState state;
    state.options = SceneOptionValues(std::move(options));
    state.sky = sky;
    state.clock = clock;
    state.reduceMotion = reduceMotion;
    return state;
}

// An unknown zone name records a non-fatal failure that names it, then falls back to UTC. The test
// keeps running rather than reading an empty optional.
TimeZone zone(std::string_view name) {
    auto z = TimeZone::named(name);
    EXPECT_TRUE(z.has_value()) << name;
    return z.value_or(TimeZone::utc());
}

// A real sky at `hour` local time of 21 June 2025 in `zone` at `place`.
SkyState skyAt(float hour, const TimeZone& z, const Place& place) {
    return SkyClock::state(hour, z.date(2025, 6, 21), place, z);
}

// Each scene's record against the table of class-level values, a row per value:
// base, Autumn, Cherry, Desert, Snow.
TEST(GroveSceneValues, EachSceneClassHasItsValues) {
    // The columns match every expected array below: index 0 is a default-constructed record, which
    // is how the base values are read, and the four scene records follow.
    const std::array<GroveSceneValues, 5> records = {
        GroveSceneValues{}, AutumnStreamRules::values, CherryGardenRules::values,
        DesertNightRules::values, SnowRailwayRules::values};
    // T is deduced only from the member pointer, because a braced list cannot deduce the
    // std::array argument, so one helper checks fields of any type. The message names the field
    // and the column, so a failure points at one scene.
    auto row = [&]<class T>(const char* name, T GroveSceneValues::*field,
                            std::array<T, 5> expected) {
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(records[i].*field, expected[i]) << name << ", column " << i;
    };
    using Curve = NightExposure::Curve;
    using Source = std::optional<std::string_view>;
    using Builder = GroveWorld (*)();
    using Mover = Mesh (*)();

    row("variant", &GroveSceneValues::variant, {0.0f, 1, 0, 3, 2});
    row("viewAzimuth", &GroveSceneValues::viewAzimuth, {180.0f, 215, 200, 180, 225});
    row("fieldOfView", &GroveSceneValues::fieldOfView,
        {0.8028514f, 0.8377581f, 0.7679449f, 1.0122909f, 0.6981316f});
    // The first element is spelled as a float3 so that brace elision does not read the following
    // inner braces as the std::array's own; the later elements can then stay as bare braced lists.
    row("eyePosition", &GroveSceneValues::eyePosition,
        {float3(0, 1.9f, 7.5f),
         {0.3f, 1.75f, 8.2f},
         {0, 1.75f, 7.6f},
         {0, 15.2f, 12},
         {0, 6.2f, 27}});
    // The desert entry is written as that scene's eye position plus an offset; the record must
    // hold the summed value.
    row("targetPosition", &GroveSceneValues::targetPosition,
        {float3(0, 2.2f, -6),
         {0.6f, 2.3f, -6},
         {0.1f, 2.35f, -6},
         float3(0, 15.2f, 12) + float3(0.5f, 2.2f, -12),
         {0, 7.6f, -10}});
    row("makeWorld", &GroveSceneValues::makeWorld,
        {Builder(emptyGroveWorld), AutumnWoods::world, CherryGarden::world, DesertDunes::world,
         SnowRailway::world});
    row("displayYawStep", &GroveSceneValues::displayYawStep, {0.5f, 0.5f, 0.5f, 0.52f, 0.42f});
    row("shadowHalfExtent", &GroveSceneValues::shadowHalfExtent, {17.0f, 19, 17, 150, 46});
    row("shadowCentre", &GroveSceneValues::shadowCentre,
        {float3(0, 2, -4), {0, 2, -6}, {0, 2, -4}, {0, 5, -110}, {0, 6, -10}});
    row("fogDensity", &GroveSceneValues::fogDensity, {0.01f, 0.0115f, 0.008f, 0.0016f, 0.0035f});
    row("farDistance", &GroveSceneValues::farDistance, {160.0f, 160, 160, 1400, 420});
    row("exposureCurve", &GroveSceneValues::exposureCurve,
        {Curve::cherryGarden(), Curve::autumnStream(), Curve::cherryGarden(), Curve::desertNight(),
         Curve::snowRailway()});
    row("nightAmbient", &GroveSceneValues::nightAmbient, {1.0f, 3.2f, 1, 1, 1});
    row("waterSpan", &GroveSceneValues::waterSpan,
        {float2(-44, 9.5f), {-44, 9.5f}, {-44, 9.5f}, {-44, 9.5f}, {-175, 30}});
    // Only the snow railway supplies a mover mesh; every other scene leaves the pointer null.
    row("moverMesh", &GroveSceneValues::moverMesh,
        {Mover(nullptr), nullptr, nullptr, nullptr, SnowRailway::trainMesh});
    // The desert is the only scene without water, although its waterSpan still holds the base
    // values.
    row("hasWater", &GroveSceneValues::hasWater, {true, true, true, false, true});
    // Only the desert adds extra shader source and its own sky and solid fragment names; every
    // other column uses the grove fragments.
    row("extraShaderSource", &GroveSceneValues::extraShaderSource,
        {Source(), Source(), Source(), Source("DesertNight"), Source()});
    row("skyFragmentName", &GroveSceneValues::skyFragmentName,
        {std::string_view("groveSkyFragment"), "groveSkyFragment", "groveSkyFragment", "desertSky",
         "groveSkyFragment"});
    row("solidFragmentName", &GroveSceneValues::solidFragmentName,
        {std::string_view("groveSolidFragment"), "groveSolidFragment", "groveSolidFragment",
         "desertSolid", "groveSolidFragment"});
    row("moonlight", &GroveSceneValues::moonlight, {0.06f, 0.11f, 0.06f, 0.06f, 0.06f});
}

TEST(GroveSceneRules, FallingCountsOfEachScene) {
    // A case names the scene's count function, the option key it reads and the value to set. A
    // std::nullopt value leaves the key out, so the default branch is taken.
    struct Case {
        int (*count)(const GroveFrameState&);
        const char* key;
        std::optional<std::string> value;
        int expected;
    };
    // Unrecognised values such as "heaps", "" and "drifts" give the same count as an absent key.
    // The desert gives zero for every value tried, including "often".
    const Case cases[] = {
        {AutumnStreamRules::fallingCount, "leaves", std::nullopt, 138},
        {AutumnStreamRules::fallingCount, "leaves", "many", 230},
        {AutumnStreamRules::fallingCount, "leaves", "few", 69},
        {AutumnStreamRules::fallingCount, "leaves", "some", 138},
        {AutumnStreamRules::fallingCount, "leaves", "heaps", 138},
        {CherryGardenRules::fallingCount, "petals", std::nullopt, 200},
        {CherryGardenRules::fallingCount, "petals", "many", 420},
        {CherryGardenRules::fallingCount, "petals", "few", 70},
        {CherryGardenRules::fallingCount, "petals", "", 200},
        {DesertNightRules::fallingCount, "meteors", std::nullopt, 0},
        {DesertNightRules::fallingCount, "meteors", "often", 0},
        {SnowRailwayRules::fallingCount, "snow", std::nullopt, 800},
        {SnowRailwayRules::fallingCount, "snow", "heavy", 2200},
        {SnowRailwayRules::fallingCount, "snow", "none", 0},
        {SnowRailwayRules::fallingCount, "snow", "light", 800},
        {SnowRailwayRules::fallingCount, "snow", "drifts", 800},
    };
    for (const Case& c : cases) {
        Options options;
        // Setting the key only when a value exists keeps a missing key apart from an empty string;
        // the cherry case with "" tests the empty string explicitly.
        if (c.value) options[c.key] = *c.value;
        EXPECT_EQ(c.count(frame(options)), c.expected)
            << c.key << " = " << c.value.value_or("(none)");
    }
}

TEST(GroveSceneRules, CherryAndSnowSkiesFollowTheLightOption) {
    const TimeZone z = zone("Europe/Zurich");
    const SkyState sky = skyAt(13, z, Place("", 46.5, 8.1));
    struct Case {
        SkyState (*adjust)(const SkyState&, const SceneOptionValues&);
        std::optional<std::string> light;
        SkyState expected;
    };
    // Each scene reacts only to its own light values: the cherry garden to morning and night, the
    // snow railway to night and dusk. Each returns the frame sky unchanged when there is no option
    // or when it gets the other scene's value.
    const Case cases[] = {
        {CherryGardenRules::adjustSky, std::nullopt, sky},
        {CherryGardenRules::adjustSky, "morning", CherryGarden::sky(sky, "morning")},
        {CherryGardenRules::adjustSky, "night", CherryGarden::sky(sky, "night")},
        {CherryGardenRules::adjustSky, "dusk", sky},
        {SnowRailwayRules::adjustSky, std::nullopt, sky},
        {SnowRailwayRules::adjustSky, "night", SnowRailway::sky(sky, "night")},
        {SnowRailwayRules::adjustSky, "dusk", SnowRailway::sky(sky, "dusk")},
        {SnowRailwayRules::adjustSky, "morning", sky},
    };
    for (const Case& c : cases) {
        Options options;
        if (c.light) options["light"] = *c.light;
        EXPECT_EQ(c.adjust(sky, SceneOptionValues(options)), c.expected)
            << c.light.value_or("(none)");
    }
    // Without these checks, scene sky helpers that returned their input unchanged would make the
    // pass-through cases above prove nothing.
    EXPECT_NE(SnowRailway::sky(sky, "night"), sky);
    EXPECT_NE(CherryGarden::sky(sky, "morning"), sky);
}

TEST(AutumnStreamRules, GoldenSkyIsMadeOncePerFrameSkyDate) {
    const TimeZone tokyo = zone("Asia/Tokyo");
    int asked = 0;
    // The callback supplies the zone and counts its own calls, so asked shows how many times a
    // golden sky was computed.
    AutumnStreamRules::GoldenSky golden([&] {
        ++asked;
        return tokyo;
    });
    const SceneOptionValues goldenLight(Options{{"light", "golden"}});
    const Place place("Tokyo", 35.689487, 139.691706);
    const SkyState morning = skyAt(9, tokyo, place);

    const SkyState first = golden.adjust(morning, goldenLight);
    EXPECT_EQ(asked, 1);
    // The golden sky is the frame's date evaluated again at 15.5 local hours, at the frame sky's
    // own latitude and longitude, with an empty place name.
    EXPECT_EQ(first, SkyClock::state(15.5f, morning.date,
                                     Place("", morning.latitude, morning.longitude), tokyo));
    // 15.5 * 3600 = 55800 seconds after the start of the local day, which is half past three in
    // the afternoon in that zone.
    EXPECT_EQ(first.date, tokyo.startOfDay(morning.date).addingTimeInterval(15.5 * 3600));
    EXPECT_FLOAT_EQ(first.hour, 15.5f);
    EXPECT_NE(first.sunElevation, morning.sunElevation);

    // The same frame sky date (whatever else the frame sky says) keeps the golden sky.
    SkyState sameDate = morning;
    // Only the date decides whether the result is reused: a different sun elevation with the same
    // date still returns the kept sky and does not call the provider.
    sameDate.sunElevation = -40;
    EXPECT_EQ(golden.adjust(sameDate, goldenLight), first);
    EXPECT_EQ(asked, 1);

    // Back to the clock: the frame's own sky at once, and the golden sky is still kept.
    EXPECT_EQ(golden.adjust(morning, SceneOptionValues(Options{{"light", "clock"}})), morning);
    EXPECT_EQ(golden.adjust(morning, SceneOptionValues()), morning);
    EXPECT_EQ(golden.adjust(morning, goldenLight), first);
    EXPECT_EQ(asked, 1);

    // A new frame sky date makes a new golden sky, on the day of that date.
    const SkyState nextDay = SkyClock::state(morning.date.addingTimeInterval(86400), place, tokyo);
    const SkyState second = golden.adjust(nextDay, goldenLight);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(second.date, first.date.addingTimeInterval(86400));
}

TEST(DesertNightRules, BestSkyIsTheSameNightAtAnyHour) {
    const TimeZone z = zone("Africa/Casablanca");
    const Place place("", 31.6, -8);
    // Four hours spread over the day show that the best sky ignores where the real sun is.
    for (const float hour : {0.0f, 6.0f, 12.0f, 18.0f}) {
        const SkyState real = skyAt(hour, z, place);
        // An absent key and "best" both select the override.
        for (const std::optional<std::string>& sky :
             {std::optional<std::string>(), std::optional<std::string>("best")}) {
            Options options;
            if (sky) options["sky"] = *sky;
            const SkyState best = DesertNightRules::adjustSky(real, SceneOptionValues(options));
            // The override replaces only the sun elevation and the four moon fields; every other
            // field, including date and hour, keeps the real value.
            SkyState expected = real;
            expected.sunElevation = -30;
            expected.moonElevation = 13;
            expected.moonAzimuth = 74;
            expected.moonPhase = 0.2f;
            expected.moonIllumination = 0.6f;
            EXPECT_EQ(best, expected) << hour;
            // Under the best sky, moonlight is fixed at 0.14 whatever the hour.
            EXPECT_EQ(DesertNightRules::moonlight(frame(options, best)), 0.14f) << hour;
        }
        // Any other value shows the real sky.
        for (const char* other : {"real", "", "galaxy"})
            EXPECT_EQ(DesertNightRules::adjustSky(real, SceneOptionValues(Options{{"sky", other}})),
                      real)
                << other;
    }
    // The real sky by day has no moonlight; at night it has.
    const SkyState noon = skyAt(13.5f, z, place), midnight = skyAt(0, z, place);
    // These assertions guard the premise: if the chosen noon were not high or the midnight not
    // dark, the moonlight checks below would test the wrong case.
    ASSERT_GT(noon.sunElevation, 60);
    ASSERT_LT(midnight.sunElevation, -11);
    // With the real sky, moonlight is 0 while the sun is up and 0.025 in darkness, well below the
    // best sky's 0.14.
    EXPECT_EQ(DesertNightRules::moonlight(frame({{"sky", "real"}}, noon)), 0);
    EXPECT_EQ(DesertNightRules::moonlight(frame({{"sky", "real"}}, midnight)), 0.025f);
}

TEST(DesertNightRules, ExtraUniformsCarryTheCelestialAxesMeteorsAndTheRealFlag) {
    const TimeZone z = zone("Asia/Riyadh");
    const SkyState sky = skyAt(21, z, Place("", 24.7, 46.7));

    // Which frame the axes come from, and the real flag: 1 only for a set value other than "best".
    const CelestialFrame::BestView best = CelestialFrame::bestView(sky.latitude, 250);
    const auto bestAxes = CelestialFrame::axes(best.sidereal, best.latitude, best.facing);
    const auto realAxes = CelestialFrame::axes(
        CelestialFrame::siderealDegrees(sky.date, sky.longitude), sky.latitude, 180);
    struct SkyCase {
        std::optional<std::string> value;
        std::array<float3, 3> axes;
        float real;
    };
    // An absent key and "best" give the best axes with flag 0; any other set value, including the
    // empty string, gives the real axes with flag 1.
    for (const SkyCase& c :
         {SkyCase{std::nullopt, bestAxes, 0}, SkyCase{"best", bestAxes, 0},
          SkyCase{"real", realAxes, 1}, SkyCase{"", realAxes, 1}, SkyCase{"milky", realAxes, 1}}) {
        Options options;
        if (c.value) options["sky"] = *c.value;
        const GroveExtraUniforms u = DesertNightRules::extraUniforms(frame(options, sky, 250));
        SCOPED_TRACE(c.value.value_or("(none)"));
        // Each of the three float4 values carries one axis in xyz. The w lanes hold, in order, the
        // meteor interval, 0 and the real flag.
        EXPECT_EQ(u[0].xyz(), c.axes[0]);
        EXPECT_EQ(u[1], float4(c.axes[1], 0));
        EXPECT_EQ(u[2], float4(c.axes[2], c.real));
    }
    EXPECT_NE(bestAxes, realAxes);

    // The meteor interval, none under reduce motion.
    struct MeteorCase {
        std::optional<std::string> value;
        float seconds;
    };
    // Unknown values such as "showers" fall back to the default 11 seconds, "often" gives 4 and
    // "off" gives 0.
    for (const MeteorCase& c :
         {MeteorCase{std::nullopt, 11}, MeteorCase{"sometimes", 11}, MeteorCase{"often", 4},
          MeteorCase{"off", 0}, MeteorCase{"showers", 11}}) {
        Options options;
        if (c.value) options["meteors"] = *c.value;
        EXPECT_EQ(DesertNightRules::extraUniforms(frame(options, sky, 250)).at(0).w, c.seconds)
            << c.value.value_or("");
        // With reduceMotion set, every option gives an interval of 0, the same as "off".
        EXPECT_EQ(DesertNightRules::extraUniforms(frame(options, sky, 250, true)).at(0).w, 0)
            << c.value.value_or("");
    }
}

TEST(SnowRailwayRules, TrainMoverAndLamps) {
    struct Case {
        std::optional<std::string> train;
        double clock;
        bool reduceMotion;
        std::optional<float> x;  // the train's x, none without a train
        float direction;
    };
    // Without a train option, clock 3 has a train at x = -70 heading +1, while clock 2 has none.
    // With "often", the train moves from 70 at clock 37 to 44.5 at clock 40, which is 25.5 units
    // in 3 seconds, heading -1.
    const Case cases[] = {
        {std::nullopt, 3, false, -70.0f, 1},  // "sometimes" by default
        {std::nullopt, 2, false, std::nullopt, 0},
        {"often", 37, false, 70.0f, -1},
        {"often", 40, false, 44.5f, -1},
        {"off", 3, false, std::nullopt, 0},
        {"parade", 78, false, 70.0f, -1},
        // Reduce motion: never a train or its lamps, whatever the option.
        {std::nullopt, 3, true, std::nullopt, 0},
        {"often", 37, true, std::nullopt, 0},
        {"sometimes", 3, true, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        Options options;
        if (c.train) options["train"] = *c.train;
        // The sky is left default; only the options, the clock and reduceMotion vary here.
        const GroveFrameState state = frame(options, {}, c.clock, c.reduceMotion);
        SCOPED_TRACE(c.train.value_or("(none)") + " at " + std::to_string(c.clock) +
                     (c.reduceMotion ? ", reduced" : ""));
        const auto offset = SnowRailwayRules::moverOffset(state);
        const auto lamps = SnowRailwayRules::lampList(state);
        // With no train there must be neither an offset nor lamps; the two are checked together so
        // they cannot disagree.
        if (!c.x) {
            EXPECT_FALSE(offset);
            EXPECT_TRUE(lamps.empty());
            continue;
        }
        // Only x moves; the train always sits at y 9.32 and z -10.
        EXPECT_EQ(offset, float3(*c.x, 9.32f, -10));
        // One lamp sits 8 units behind along the direction of travel and one 12 ahead. For x = 70
        // heading -1 that puts them at x 78 and 58, both at height 11.2 with w 5.5, each with its
        // own colour.
        const std::vector<GroveLamp> expected = {
            {float4(*c.x - 8 * c.direction, 11.2f, -10, 5.5f), float3(1, 0.66f, 0.32f)},
            {float4(*c.x + 12 * c.direction, 11.2f, -10, 5.5f), float3(1, 0.74f, 0.44f)},
        };
        EXPECT_EQ(lamps, expected);
    }
}

}  // namespace
}  // namespace quill
