// The koi pond: seasons, the pond's step rules (time, ripples, rain, food), the scene's food
// under display 0's pointer, the pond's fit to every screen shape, the extra data layout, pads
// and leaves across the clock's hour, advance, and the fish after 600 steps from seed 21 as a
// regression figure.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "scenes/shader/KoiPondModel.h"
#include "scenes/shader/tests/ShaderTesting.h"
#include "tests/support/GeometryChecks.h"

namespace quill {
namespace {

using test::pointing;
using test::view;

constexpr float pondHalfWidth = 16.0f / 9.0f;

TEST(KoiSeason, FollowsTheDateAndTheHemisphere) {
    struct Case {
        int day;
        double latitude;
        KoiSeason season;
    };
    const Case cases[] = {
        {1, 51, KoiSeason::winter},    {59, 51, KoiSeason::winter},   {60, 51, KoiSeason::spring},
        {151, 51, KoiSeason::spring},  {152, 51, KoiSeason::summer},  {243, 51, KoiSeason::summer},
        {244, 51, KoiSeason::autumn},  {334, 51, KoiSeason::autumn},  {335, 51, KoiSeason::winter},
        {366, 0, KoiSeason::winter},   {100, -33, KoiSeason::autumn}, {200, -33, KoiSeason::winter},
        {300, -33, KoiSeason::spring}, {10, -33, KoiSeason::summer},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KoiSeasons::from(c.day, c.latitude), c.season)
            << "day " << c.day << " at " << c.latitude;
        EXPECT_EQ(KoiSeasons::resolve("date", c.day, c.latitude), c.season);
        EXPECT_EQ(KoiSeasons::resolve("monsoon", c.day, c.latitude), c.season);
        EXPECT_EQ(KoiSeasons::resolve("summer", c.day, c.latitude), KoiSeason::summer);
    }
    EXPECT_EQ(KoiSeasons::resolve("spring", 200, -33), KoiSeason::spring);
    EXPECT_EQ(KoiSeasons::resolve("autumn", 1, 51), KoiSeason::autumn);
    EXPECT_EQ(KoiSeasons::resolve("winter", 200, 51), KoiSeason::winter);
}

TEST(KoiPond, StartsWithNineStraightFishFrom72Draws) {
    const KoiPond pond(pondHalfWidth, 21);
    SeededRandom expected(21);
    for (int i = 0; i < 72; ++i) expected.next();
    EXPECT_EQ(pond.random(), expected);
    ASSERT_EQ(pond.fish().size(), 9u);
    EXPECT_TRUE(pond.ripples().empty());
    const int patterns[] = {0, 1, 2, 3, 0, 4, 1, 5, 2};
    for (std::size_t i = 0; i < 9; ++i) {
        const Koi& koi = pond.fish()[i];
        SCOPED_TRACE(testing::Message() << "fish " << i);
        EXPECT_EQ(koi.pattern, patterns[i]);
        EXPECT_EQ(koi.wag, 0);
        EXPECT_GE(koi.length, 0.34f);
        EXPECT_LT(koi.length, i == 0 ? 0.575f : 0.5f);
        EXPECT_TRUE(pond.inside(koi.head(), 0.0f));
        for (int k = 1; k < Koi::spinePoints; ++k) {
            const float2 back = koi.spine[k - 1] - koi.spine[k];
            EXPECT_NEAR(length(back), koi.length / 7, 1e-6f);
            EXPECT_NEAR(
                dot(back / length(back), float2(std::cos(koi.heading), std::sin(koi.heading))), 1,
                1e-5f);
        }
    }
}

TEST(KoiPond, StepsWithoutTimeChangeNothingAndLongStepsAreCut) {
    for (const float dt : {0.0f, -0.5f, std::nanf("")}) {
        KoiPond pond(pondHalfWidth, 21);
        pond.addRipple({0.1f, 0.2f}, 0.5f);
        const KoiPond before = pond;
        pond.step(dt, float2(0, 0), 1, 0);
        EXPECT_EQ(pond.fish(), before.fish()) << dt;
        EXPECT_EQ(pond.ripples(), before.ripples());
        EXPECT_EQ(pond.time(), 0);
        EXPECT_EQ(pond.random(), before.random());
        EXPECT_EQ(pond.rainCarry(), 0);
    }
    KoiPond cut(pondHalfWidth, 21), tenth(pondHalfWidth, 21);
    cut.step(0.5f, float2(0.3f, 0.1f), 1, 0);
    tenth.step(0.1f, float2(0.3f, 0.1f), 1, 0);
    EXPECT_EQ(cut.fish(), tenth.fish());
    EXPECT_EQ(cut.ripples(), tenth.ripples());
    EXPECT_EQ(cut.time(), tenth.time());
}

TEST(KoiPond, RipplesAreCappedAtFourteenAndFadeAfterSixSeconds) {
    KoiPond pond(pondHalfWidth, 21);
    for (int i = 0; i < 15; ++i) pond.addRipple({0.01f * static_cast<float>(i), 0}, 0.5f);
    ASSERT_EQ(pond.ripples().size(), 14u);
    EXPECT_EQ(pond.ripples().front().position.x, 0.01f);  // the first one went

    // A ring of its own strength at time 0, then steps of 1/16 s (exact): at 6 s it stays, past
    // 6 s it goes. Winter-calm fish leave few wakes.
    KoiPond aging(pondHalfWidth, 21);
    aging.addRipple({0.5f, 0.5f}, 0.123f);
    const auto present = [&aging] {
        for (const Ripple& r : aging.ripples())
            if (r.strength == 0.123f) return true;
        return false;
    };
    for (int i = 0; i < 96; ++i) aging.step(0.0625f, std::nullopt, 0, 1);
    EXPECT_EQ(aging.time(), 6.0);
    EXPECT_TRUE(present());
    aging.step(0.0625f, std::nullopt, 0, 1);
    EXPECT_FALSE(present());
}

TEST(KoiPond, RainCarriesFractionsOfDrops) {
    KoiPond pond(pondHalfWidth, 21);
    pond.step(0.1f, std::nullopt, 1, 0);
    EXPECT_FLOAT_EQ(pond.rainCarry(), 0.9f);
    const std::size_t before = pond.ripples().size();
    pond.step(0.1f, std::nullopt, 1, 0);
    EXPECT_NEAR(pond.rainCarry(), 0.8f, 1e-6f);
    EXPECT_GE(pond.ripples().size(), before + 1);
    const float carry = pond.rainCarry();
    pond.step(0.1f, std::nullopt, 0, 0);
    EXPECT_EQ(pond.rainCarry(), carry);
}

// Food within 0.05 of a fish's head turns it no more than no food does, but still draws it up
// toward depth 0.02 and on toward speed 0.13; food further off turns it toward the food.
TEST(KoiPond, FoodDrawsFishUpAndTurnsThemOnlyFromAfar) {
    const KoiPond start(pondHalfWidth, 21);
    const Koi& first = start.fish()[0];
    const float2 left(-std::sin(first.heading), std::cos(first.heading));

    KoiPond hungry = start, near = start, far = start;
    hungry.step(0.1f, std::nullopt, 0, 0);
    near.step(0.1f, first.head() + 0.04f * left, 0, 0);
    far.step(0.1f, first.head() + 0.3f * left, 0, 0);

    const Koi& fed = near.fish()[0];
    EXPECT_EQ(fed.heading, hungry.fish()[0].heading);
    EXPECT_EQ(fed.depth, first.depth + std::fmin(0.8f * 0.1f, 1.0f) * (0.02f - first.depth));
    EXPECT_EQ(fed.speed, first.speed + std::fmin(0.8f * 0.1f, 1.0f) * (0.13f - first.speed));
    EXPECT_GT(far.fish()[0].heading, hungry.fish()[0].heading);
}

// The scene: food follows display 0's pointer; the surface rings once under it, again only
// after it moved more than 0.12, and at once after a still frame.
TEST(KoiPondModel, FoodRingsUnderTheMainDisplaysPointer) {
    KoiPondModel model;
    ShaderSceneState state;
    state.dt = 1.0f / 30;
    const auto frame = [&] {
        state.clock += state.dt;
        model.prepareFrame(state);
    };
    const auto rings = [&](float2 at) {
        int n = 0;
        for (const Ripple& r : model.pond().ripples())
            if (r.strength == 0.5f && r.position == at) ++n;
        return n;
    };

    // On a 2:1 view the pond is shown at 1 / 1.45 of its size: the pointer at view point (0.4,
    // -0.3) lies over pond point (0.4, -0.3) x 1.45.
    const float shown = KoiPondFit::shown.y;
    model.parameters(state, pointing(0, {0.2f, -0.3f}, 200, 100));
    ASSERT_TRUE(model.food());
    EXPECT_NEAR(model.food()->x, 0.4f * shown, 1e-5f);
    EXPECT_NEAR(model.food()->y, -0.3f * shown, 1e-5f);
    const float2 first = *model.food();
    frame();
    EXPECT_EQ(rings(first), 1);

    model.parameters(state,
                     pointing(0, {0.22f, -0.3f}, 200, 100));  // 0.04 x 1.45 further: no new ring
    frame();
    EXPECT_EQ(rings(*model.food()), 0);
    model.parameters(
        state, pointing(0, {0.26f, -0.3f}, 200, 100));  // 0.12 x 1.45 = 0.174 from the last ring
    frame();
    const float2 moved = *model.food();
    EXPECT_EQ(rings(moved), 1);

    state.dt = 0;  // a still frame forgets the last ring
    frame();
    state.dt = 1.0f / 30;
    frame();
    EXPECT_EQ(rings(moved), 2);

    // A pointer over the bank puts the food at the edge of the open water, not on the shore.
    model.parameters(state, pointing(0, {-1.0f, 1.0f}, 200, 100));
    EXPECT_LT(KoiPondFit::waterDistance(*model.food()), -0.25f);
    EXPECT_LT(model.food()->x, -1.0f);
    EXPECT_GT(model.food()->y, 0.5f);

    // Other displays never set the food; display 0 without a live pointer clears it.
    model.parameters(state, view(1));
    EXPECT_TRUE(model.food());
    model.parameters(state, view(0));
    EXPECT_FALSE(model.food());
}

// Food is dropped once display 0 has not drawn for 2.5 s of scene clock, not earlier: a main
// display drawn every third tick keeps it steady.
TEST(KoiPondModel, FoodOutlivesDisplayZeroByTwoAndAHalfSeconds) {
    KoiPondModel model;
    ShaderSceneState state;
    state.dt = 0.5f;  // exact steps
    model.parameters(state, pointing(0, {0.1f, 0.1f}));
    for (int tick = 1; tick <= 4; ++tick) {  // 2.0 s with only display 1 drawing
        state.clock += state.dt;
        model.prepareFrame(state);
        model.parameters(state, view(1));
        EXPECT_TRUE(model.food()) << state.clock << " s";
    }
    state.clock += state.dt;  // 2.5 s
    model.prepareFrame(state);
    EXPECT_FALSE(model.food());

    KoiPondModel slow;
    ShaderSceneState paced;
    paced.dt = 1.0f / 30;
    for (int tick = 0; tick < 300; ++tick) {
        paced.clock += paced.dt;
        slow.prepareFrame(paced);
        if (tick % 3 == 0) slow.parameters(paced, pointing(0, {0.1f, 0.1f}));
        ASSERT_TRUE(slow.food()) << "tick " << tick;
        slow.parameters(paced, view(2));
    }
}

TEST(KoiPondModel, RainLevelFollowsTheOptionAndTheWeather) {
    WeatherState shower = WeatherState::fixed(WeatherCondition::rain);
    shower.precipitation = 0.5f;
    WeatherState storm = shower;
    storm.condition = WeatherCondition::thunder;
    const WeatherState grey = WeatherState::fixed(WeatherCondition::cloudy);
    struct Case {
        const char* option;
        std::optional<WeatherState> weather;
        float level;
    };
    const Case cases[] = {{"weather", shower, 0.65f}, {"", storm, 0.65f},
                          {"weather", grey, 0},       {"weather", std::nullopt, 0},
                          {"never", shower, 0},       {"sometimes", shower, 0}};
    for (const Case& c : cases) {
        ShaderSceneState state =
            c.option[0] ? test::stateWith(test::options({{"rain", c.option}})) : ShaderSceneState();
        state.weather = c.weather;
        EXPECT_FLOAT_EQ(KoiPondModel::rainLevel(state), c.level) << c.option;
        state.reduceMotion = true;  // the parameter is sent without the reduce-motion factor
        EXPECT_FLOAT_EQ(KoiPondModel().parameters(state, view(3))[0].y, c.level);
    }
    ShaderSceneState state;
    state.sky.dayOfYear = 200;
    const std::vector<float4> p = KoiPondModel().parameters(state, view(3));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0], float4(1, 0, 1, 0));  // summer, dry, odd display, pond time 0
}

// Header, counts and layout of the extra data by season; the tail wave leaves the pond's own
// spine and the first two points alone.
TEST(KoiPondModel, ExtraDataBySeason) {
    struct Case {
        const char* season;
        float pads, leaves;
    };
    for (const Case& c : {Case{"spring", 14, 0}, Case{"summer", 14, 0}, Case{"autumn", 14, 7},
                          Case{"winter", 7, 0}}) {
        SCOPED_TRACE(c.season);
        KoiPondModel model;
        ShaderSceneState state = test::stateWith(test::options({{"season", c.season}}), 1234.5);
        state.dt = 0.1f;
        for (int i = 0; i < 20; ++i) model.prepareFrame(state);
        const KoiPond pond = model.pond();
        const std::vector<float4>& data = model.extraData(state, view(0));
        const float ripples = static_cast<float>(pond.ripples().size());
        EXPECT_EQ(data[0], float4(9, ripples, c.pads, c.leaves));
        EXPECT_EQ(data.size(),
                  1 + 45 + pond.ripples().size() + static_cast<std::size_t>(c.pads + 2 * c.leaves));
        for (const float4& v : data) ASSERT_TRUE(test::finite(v));

        const Koi& koi = pond.fish()[0];
        EXPECT_EQ(data[1], float4(koi.length, 0, koi.wag, koi.depth));
        EXPECT_EQ(data[2], float4(koi.spine[0].x, koi.spine[0].y, koi.spine[1].x, koi.spine[1].y));
        EXPECT_NE(data[5].xy(), koi.spine[6]);
        EXPECT_EQ(model.pond().fish()[0], koi);
        if (!pond.ripples().empty()) {
            const Ripple& r = pond.ripples().front();
            EXPECT_EQ(data[46],
                      float4(r.position, static_cast<float>(pond.time() - r.born), r.strength));
        }
    }
}

// The fit turns the pond a quarter on portrait views, undoes itself, and is tight: the shown
// part of the pond touches the view's edges on one axis and stays within them on the other.
TEST(KoiPondFit, ShowsThePondWholeOnEveryShape) {
    for (const float aspect : {4.0f / 3, 16.0f / 9, 16.0f / 10, 21.0f / 9, 9.0f / 16, 1.0f}) {
        SCOPED_TRACE(aspect);
        const KoiPondFit fit = KoiPondFit::of(aspect);
        EXPECT_EQ(fit.turned, aspect < 1);
        const float2 corner = fit.toView(KoiPondFit::shown);
        const float reach = std::max(std::fabs(corner.x) / aspect, std::fabs(corner.y));
        EXPECT_NEAR(reach, 1.0f, 1e-5f);
        for (const float2 p : {float2(0.3f, -0.7f), float2(-1.5f, 0.9f)}) {
            const float2 back = fit.toPond(fit.toView(p));
            EXPECT_NEAR(back.x, p.x, 1e-5f);
            EXPECT_NEAR(back.y, p.y, 1e-5f);
        }
    }
    EXPECT_GT(KoiPondFit::of(9.0f / 16).toView({1, 0}).y,
              0);  // the pond's length runs up a portrait view
}

// Ten simulated minutes on each screen shape, the pointer idle for the first half and then
// sweeping the whole view, corners and bank included: every fish's head is on screen in every
// frame, and no part of any fish comes within a body's half-width of the shore.
TEST(KoiPondFit, FishStayInSightAndInTheWater) {
    for (const auto& [width, height] : {std::pair{1440, 1080}, std::pair{1920, 1080},
                                        std::pair{2520, 1080}, std::pair{1080, 1920}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        KoiPondModel model;
        ShaderSceneState state;
        state.dt = static_cast<float>(KoiPondModel::advanceStep);
        const KoiPondFit fit =
            KoiPondFit::of(static_cast<float>(width) / static_cast<float>(height));
        const float aspect = static_cast<float>(width) / static_cast<float>(height);
        long frames = 0, onScreen = 0;
        float nearestShore = -1;
        for (int step = 0; step < 9000; ++step) {
            state.clock += state.dt;
            const float s = static_cast<float>(step) * 0.01f;
            model.parameters(state, step < 4500
                                        ? view(0, width, height)
                                        : pointing(0, {std::sin(s * 0.71f), std::cos(s * 0.53f)},
                                                   width, height));
            model.prepareFrame(state);
            for (const Koi& koi : model.pond().fish()) {
                const float2 head = fit.toView(koi.head());
                ++frames;
                if (std::fabs(head.x) <= aspect && std::fabs(head.y) <= 1) ++onScreen;
                for (const float2 p : koi.spine)
                    nearestShore = std::max(nearestShore, KoiPondFit::waterDistance(p));
            }
        }
        EXPECT_EQ(onScreen, frames);
        EXPECT_LT(nearestShore, -0.05f);
    }
}

// Every pad floats clear of the shore in every season, whatever the clock.
TEST(KoiPondModel, PadsFloatClearOfTheShore) {
    for (const char* season : {"spring", "winter"}) {
        KoiPondModel model;
        for (double clock = 0; clock < 7200; clock += 37) {
            const ShaderSceneState state =
                test::stateWith(test::options({{"season", season}}), clock);
            const std::vector<float4>& data = model.extraData(state, view(0));
            const std::size_t first = 1 + 45 + model.pond().ripples().size();
            for (std::size_t i = first; i < first + static_cast<std::size_t>(data[0].z); ++i)
                ASSERT_LT(KoiPondFit::waterDistance(data[i].xy()) + data[i].z, -0.03f)
                    << season << " pad " << i - first << " at " << clock << " s";
        }
    }
}

// The pads bob and the leaves drift on across the clock's hour as between any two frames: a
// thirtieth of a second either side of the hour (the first, the fifth, the hundredth) moves
// nothing by more than a hair, and turns nothing by more than a hair (angles compared round the
// circle). A leaf may only wrap round where the bank hides it.
TEST(KoiPondModel, PadsAndLeavesGlideOnAcrossTheHour) {
    KoiPondModel model;
    for (const double hour : {3600.0, 18000.0, 360000.0}) {
        const auto at = [&](double clock) {
            return model.extraData(test::stateWith(test::options({{"season", "autumn"}}), clock),
                                   view(0));
        };
        const std::vector<float4> before = at(hour - 1.0 / 30), after = at(hour + 1.0 / 30);
        ASSERT_EQ(before.size(), after.size());
        ASSERT_EQ(after[0].w, 7);
        for (std::size_t i = 46; i < after.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "vector " << i << " at " << hour << " s");
            const bool hidden = std::fabs(before[i].x) > 1.9f && std::fabs(after[i].x) > 1.9f;
            if (!hidden) {
                EXPECT_LT(length(after[i].xy() - before[i].xy()), 0.002f);
            }
            EXPECT_LT(
                std::fabs(std::remainder(after[i].z - before[i].z, 2 * std::numbers::pi_v<float>)),
                0.002f);
        }
    }
}

TEST(KoiPondModel, AdvanceRunsWholeFifteenthsOfASecond) {
    for (const auto& [seconds, steps] :
         {std::pair{12.0, 180}, std::pair{0.05, 0}, std::pair{1.0, 15}}) {
        KoiPondModel model;
        ShaderSceneState state;
        state.clock = 40;
        test::Frame frame;
        frame.options = test::options({{"season", "winter"}});
        model.advance(state, frame, seconds);
        EXPECT_NEAR(model.pond().time(), steps * static_cast<double>(1.0f / 15.0f), 1e-9)
            << seconds;
        EXPECT_NEAR(state.clock, 40 + steps / 15.0, 1e-9);
        EXPECT_EQ(state.option("season", "date"), steps ? "winter" : "date");
    }
}

// Regression figure: the fish after 600 steps of 1/30 s from seed 21, in rain 0.5, with food
// at (0.5, 0.2) for the last 300 steps. Any change to the draw order or the arithmetic shows.
TEST(KoiPond, FishAfter600StepsFromSeed21) {
    KoiPond pond(pondHalfWidth, 21);
    for (int i = 0; i < 600; ++i)
        pond.step(1.0f / 30, i < 300 ? std::nullopt : std::optional(float2(0.5f, 0.2f)), 0.5f, 0);
    test::Fingerprint print;
    for (const Koi& koi : pond.fish()) {
        for (const float2 p : koi.spine) print.add(p.x), print.add(p.y);
        print.add(koi.heading), print.add(koi.speed), print.add(koi.wag), print.add(koi.depth),
            print.add(koi.wander);
    }
    for (const Ripple& r : pond.ripples())
        print.add(r.position.x), print.add(r.position.y), print.add(r.strength);
    print.add(pond.random().state);

    EXPECT_EQ(pond.ripples().size(), 14u);
    EXPECT_EQ(print.value(), 0xe451e88c822c0d9cull) << std::hex << print.value();
    const Koi& first = pond.fish()[0];
    EXPECT_NEAR(first.head().x, 0.132415f, 1e-6f);
    EXPECT_NEAR(first.head().y, 0.388862f, 1e-6f);
    EXPECT_NEAR(first.depth, 0.0201378f, 1e-6f);
}

}  // namespace
}  // namespace quill
