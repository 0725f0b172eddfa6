// The shader scenes' GPU-free base rules: the uniform record as the shaders read it, the pointer
// and padding rules, the extra data bound, the layer's size, redraws and pass kinds, advance.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scenes/shader/ShaderSceneRules.h"
#include "scenes/shader/tests/ShaderTesting.h"

namespace quill {
namespace {

float4 row(const ShaderSceneUniformsGPU& u, int i) {
    float rows[12][4];
    static_assert(sizeof rows == sizeof u);
    std::memcpy(rows, &u, sizeof rows);
    return {rows[i][0], rows[i][1], rows[i][2], rows[i][3]};
}

// The record is read by the shaders as twelve four-float rows; check each row where it lands.
TEST(ShaderUniforms, RowsFollowTheLayoutTheShadersRead) {
    ShaderSceneState state;
    state.clock = 90061.5;  // one day, one hour, one minute and 1.5 s
    state.dt = 0.05f;
    state.sky = test::sampleSky();
    WeatherState rain = WeatherState::fixed(WeatherCondition::rain);
    state.weather = rain;
    ShaderView v = test::view(3, 1280, 720, {0.25f, -0.5f});
    const std::vector<float4> parameters = {{1, 2, 3, 4}, {5, 6, 7, 8}};

    const ShaderSceneUniformsGPU u =
        makeUniforms(state, v, 640, 360, 180, ShaderPassKind::layerWithPrevious, parameters);
    EXPECT_EQ(row(u, 0), float4(640, 360, 1 / 640.0f, 1 / 360.0f));
    EXPECT_EQ(row(u, 1), float4(61.5f, 0.05f, 3661.5f, 3));
    EXPECT_EQ(row(u, 2), float4(17.25f, 1.0f, 20, 0.4f));
    EXPECT_EQ(row(u, 3), float4(SkyState::vector(270, 20, 180), 0.3f));
    EXPECT_EQ(row(u, 4), float4(SkyState::vector(90, 30, 180), 2));
    EXPECT_EQ(row(u, 5), float4(0.25f, -0.5f, 9, 9));
    EXPECT_EQ(row(u, 6),
              float4(172, 171 / 365.0f, static_cast<float>(59.9139), static_cast<float>(10.7522)));
    EXPECT_EQ(row(u, 7), float4(rain.cloudCover, rain.precipitation, rain.fog, rain.windSpeed));
    EXPECT_EQ(row(u, 8), parameters[0]);
    EXPECT_EQ(row(u, 9), parameters[1]);
    EXPECT_EQ(row(u, 10), float4());
    EXPECT_EQ(row(u, 11), float4());

    // Without weather the fair weather stands in.
    state.weather.reset();
    EXPECT_EQ(makeUniforms(state, v, 640, 360, 180, ShaderPassKind::main, {}).weatherValues,
              float4(0.3f, 0, 0, 2.5f));
}

TEST(ShaderUniforms, EdgeValues) {
    ShaderSceneState state;
    state.sky.dayOfYear = 1;
    state.sky.latitude = -33.5;
    state.sky.longitude = 151.25;
    state.sky.sunAzimuth = 265;  // at the facing azimuth, on the horizon
    state.sky.sunElevation = 0;
    const ShaderSceneUniformsGPU u =
        makeUniforms(state, test::view(0), 200, 0, 265, ShaderPassKind::main, {});
    EXPECT_EQ(u.dayAndPlace, float4(1, 0, -33.5f, 151.25f));
    EXPECT_EQ(u.viewSize, float4(200, 0, 1 / 200.0f, 1));
    EXPECT_EQ(u.sunDirection.xyz(), float3(0, 0, -1));
    EXPECT_EQ(u.moonDirection.w, 0);
}

TEST(ShaderUniforms, SceneParametersKeepTheFirstFour) {
    const std::vector<float4> six = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3},
                                     {4, 4, 4, 4}, {5, 5, 5, 5}, {6, 6, 6, 6}};
    for (std::size_t count : {0u, 1u, 4u, 6u}) {
        SCOPED_TRACE(testing::Message() << count << " parameters");
        const ShaderSceneUniformsGPU u = makeUniforms(
            {}, test::view(0), 8, 8, 180, ShaderPassKind::main, std::span(six).first(count));
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(u.sceneParameters[i], i < count ? six[i] : float4()) << "vector " << i;
    }
}

// Only a view that reacts to the pointer, with an active pointer that is there, passes it on;
// parallax passes in every case.
TEST(ShaderUniforms, PointerOnlyWhenLive) {
    struct Case {
        bool reacts, active, present;
        float2 expected;
    };
    const Case cases[] = {{true, true, true, {0.5f, -0.25f}},
                          {false, true, true, {9, 9}},
                          {true, false, true, {9, 9}},
                          {true, true, false, {9, 9}},
                          {false, false, false, {9, 9}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reacts << c.active << c.present);
        ShaderView v = test::view(0, 100, 100, {-0.75f, 0.125f});
        v.reactsToPointer = c.reacts;
        v.pointerActive = c.active;
        if (c.present) v.pointer = float2(0.5f, -0.25f);
        EXPECT_EQ(makeUniforms({}, v, 100, 100, 180, ShaderPassKind::main, {}).parallaxAndPointer,
                  float4(-0.75f, 0.125f, c.expected.x, c.expected.y));
    }
}

TEST(ShaderExtraData, OneZeroVectorWhenEmptyAndAtMost256) {
    const std::span<const float4> none = boundExtraData({});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0], float4());

    const std::vector<float4> many(300, float4(1, 2, 3, 4));
    const std::span<const float4> bound = boundExtraData(many);
    EXPECT_EQ(bound.size(), 256u);
    EXPECT_EQ(bound.data(), many.data());

    const std::vector<float4> few(88, float4(1));
    EXPECT_EQ(boundExtraData(few).size(), 88u);
}

TEST(ShaderLayer, SizeIsAFractionOfTheViewAtLeastEight) {
    struct Case {
        float scale;
        int width, height;
        int2 expected;
    };
    const Case cases[] = {{0.5f, 100, 50, {50, 25}},      {0.5f, 10, 10, {8, 8}},
                          {0.5f, 1920, 1080, {960, 540}}, {0.5f, 33, 17, {16, 8}},
                          {0.5f, 2000, 15, {1000, 8}},    {1.0f, 7, 9, {8, 9}}};
    for (const Case& c : cases)
        EXPECT_EQ(layerSize(c.scale, c.width, c.height), c.expected)
            << c.width << " x " << c.height;
}

// A sequence of frames (clock, step) and what the layer does in each: -1 keeps its drawing,
// otherwise the pass kind drawn (1 without, 2 with the previous drawing).
struct LayerFrame {
    double clock, dt;
    int kind;
};

void expectLayer(double interval, bool hasPrevious, std::initializer_list<LayerFrame> frames) {
    ShaderLayerClock layer;
    for (const LayerFrame& f : frames) {
        SCOPED_TRACE(testing::Message() << "clock " << f.clock << ", dt " << f.dt);
        const auto redraw = layer.next(f.clock, f.dt, interval, hasPrevious);
        ASSERT_EQ(redraw.has_value(), f.kind >= 0);
        if (redraw) {
            EXPECT_EQ(redraw->previousBound, f.kind == 2);
            EXPECT_EQ(layer.drawnAt(), f.clock);
        }
    }
}

TEST(ShaderLayer, IntervalZeroRedrawsEveryFrameThatMovesTheClock) {
    expectLayer(0, false,
                {{10.0, 0.0, 1}, {10.0, 0.0, -1}, {10.5, 0.5, 1}, {10.5, 0.0, -1}, {10.6, 0.1, 1}});
}

TEST(ShaderLayer, LongerIntervalsWaitNinetyFivePercent) {
    expectLayer(2, false,
                {{0.0, 0.1, 1},
                 {1.8, 0.1, -1},
                 {1.9, 0.1, 1},
                 {3.0, 0.1, -1},
                 // A clock that went back (a new scene clock) redraws at once.
                 {1.0, 0.1, 1}});
}

TEST(ShaderLayer, PreviousDrawingBoundOnlyOnAMovingClockWithinHalfASecond) {
    expectLayer(0, true,
                {{5.0, 0.1, 1},  // first redraw after (re)creation
                 {5.1, 0.1, 2},  // moving on, 0.1 s later
                 {5.5, 0.1, 2},
                 {6.0, 0.1, 1},    // 0.5 s after the last: too old
                 {6.0, 0.0, -1},   // still capture at the same clock
                 {6.2, 0.0, 1}});  // the clock moved but this frame stands still
    expectLayer(0, false, {{5.0, 0.1, 1}, {5.1, 0.1, 1}});  // no previous texture kept

    ShaderLayerClock layer;
    ASSERT_TRUE(layer.next(1.0, 0.1, 0, true));
    layer.reset();  // resized: textures made anew
    const auto redraw = layer.next(1.1, 0.1, 0, true);
    ASSERT_TRUE(redraw);
    EXPECT_FALSE(redraw->previousBound);
}

TEST(ShaderAdvance, StepsOfAboutATenthOfASecond) {
    EXPECT_EQ(advancePlan(12), (AdvancePlan{120, 0.1}));
    EXPECT_EQ(advancePlan(0.05), (AdvancePlan{1, 0.05}));
    EXPECT_EQ(advancePlan(0), (AdvancePlan{1, 0.0}));

    for (const double seconds : {12.0, 0.05}) {
        ShaderSceneState state;
        state.clock = 40;
        const AdvancePlan plan = advancePlan(seconds);
        test::Frame frame;
        frame.dt = plan.step;
        for (int i = 0; i < plan.count; ++i)
            state.update(frame, [](const SkyState& s) { return s; });
        EXPECT_NEAR(state.clock, 40 + seconds, 1e-9);
        EXPECT_EQ(state.dt, static_cast<float>(plan.step));
    }
}

// The sky hook sees the frame's clock and options already taken over; weather and flags follow.
TEST(ShaderSceneState, UpdateTakesTheFrameInOrder) {
    ShaderSceneState state;
    state.clock = 100;
    test::Frame frame;
    frame.dt = 0.25;
    frame.options = test::options({{"light", "golden"}});
    frame.sky.hour = 9;
    frame.weather = WeatherState::fixed(WeatherCondition::snow);
    frame.lowPower = true;
    frame.reduceMotion = true;

    state.update(frame, [&](const SkyState& sky) {
        EXPECT_EQ(state.clock, 100.25);
        EXPECT_EQ(state.option("light", "clock"), "golden");
        EXPECT_FALSE(state.weather.has_value());
        SkyState pinned = sky;
        pinned.hour = 23;
        return pinned;
    });
    EXPECT_EQ(state.dt, 0.25f);
    EXPECT_EQ(state.sky.hour, 23);
    EXPECT_EQ(state.weather, frame.weather);
    EXPECT_TRUE(state.lowPower && state.reduceMotion);
    EXPECT_EQ(state.option("speed", "drift"), "drift");
}

}  // namespace
}  // namespace quill
