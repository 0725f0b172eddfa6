// The Rainy Window Café's per-frame rules: the look, the scene-wide update with its lightning,
// each display's pane, and the records handed to the shaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "scenes/rainywindow/RainRecords.h"
#include "scenes/rainywindow/RainyWindowFrame.h"
#include "scenes/rainywindow/RainyWindowLook.h"

namespace quill {
namespace {

// Builds a fixed weather state for `condition` and then overrides its precipitation. The default
// of 0 gives rows that don't care about the amount no precipitation at all.
WeatherState weather(WeatherCondition condition, float precipitation = 0) {
    WeatherState w = WeatherState::fixed(condition);
    w.precipitation = precipitation;
    return w;
}

// Moves the map, with its transparent `std::less<>` ordering, into a SceneOptionValues so a table
// row can spell its options inline.
SceneOptionValues options(std::map<std::string, std::string, std::less<>> values) {
    return SceneOptionValues(std::move(values));
}

// "light", "steady" and "heavy" ignore the weather; anything else follows it. Lightning comes
// with "heavy" always and with "weather" in a thunderstorm only.
TEST(RainyWindowLook, RainAndLightningFollowTheChoiceOrTheWeather) {
    using C = WeatherCondition;
    // One row: the rain option, the weather (nullopt means none is known), and the intensity and
    // lightning the look must give for them.
    struct Case {
        const char* option;
        std::optional<WeatherState> weather;
        float intensity;
        bool lightning;
    };
    // The rain rows fit 0.5 + 0.5 × precipitation, capped at 1: 0.2 gives 0.6, 0.6 gives 0.8, and
    // 3 gives 1.0. With no weather, "weather" falls back to 0.42, the scene's default. "drizzle"
    // follows the weather for intensity but gets no lightning even in thunder.
    const Case cases[] = {
        {"light", weather(C::rain, 1), 0.25f, false},
        {"light", weather(C::thunder), 0.25f, false},
        {"steady", std::nullopt, 0.55f, false},
        {"steady", weather(C::thunder), 0.55f, false},
        {"heavy", std::nullopt, 0.95f, true},
        {"heavy", weather(C::clear), 0.95f, true},
        {"weather", std::nullopt, 0.42f, false},
        {"weather", weather(C::clear), 0.3f, false},
        {"weather", weather(C::partlyCloudy), 0.3f, false},
        {"weather", weather(C::snow, 0.8f), 0.3f, false},
        {"weather", weather(C::cloudy), 0.38f, false},
        {"weather", weather(C::fog), 0.38f, false},
        {"weather", weather(C::rain, 0.2f), 0.6f, false},
        {"weather", weather(C::rain, 1), 1.0f, false},
        {"weather", weather(C::thunder, 3), 1.0f, true},
        {"drizzle", weather(C::rain, 0.6f), 0.8f, false},
        {"drizzle", weather(C::thunder), 0.5f, false},
    };
    // Each row is streamed with its option, so a failure shows which choice broke, though several
    // rows share an option.
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(RainyWindowLook::intensity(c.option, c.weather), c.intensity) << c.option;
        EXPECT_EQ(RainyWindowLook::lightning(c.option, c.weather), c.lightning) << c.option;
    }
}

// Only the exact string "cafe" selects the café. Other case, an accent and the empty string all
// fall back to the street. name() maps both views back to their option strings.
TEST(RainyWindowLook, TheCafeViewOnlyWhenChosen) {
    EXPECT_EQ(RainyWindowLook::view("cafe"), RainView::cafe);
    for (const char* other : {"street", "", "Cafe", "café"})
        EXPECT_EQ(RainyWindowLook::view(other), RainView::street) << other;
    EXPECT_EQ(RainyWindowLook::name(RainView::cafe), "cafe");
    EXPECT_EQ(RainyWindowLook::name(RainView::street), "street");
}

TEST(RainyWindowState, AnUpdateMovesTheClockAndFollowsOptionsWeatherAndSun) {
    // A new state starts at the default intensity 0.42, and its first lightning is due at 20 s on
    // the scene clock.
    RainyWindowState scene;
    EXPECT_EQ(scene.intensity, 0.42f);
    EXPECT_EQ(scene.nextLightning, 20.0);

    SkyState sky;
    sky.sunElevation = -30;
    // Empty options, no weather and the sun 30° below the horizon: the clock and dt both take the
    // step, the view is the street, intensity keeps its default, and daylight is 0.
    scene.update(0.05, {}, std::nullopt, sky, false);
    EXPECT_EQ(scene.clock, 0.05);
    EXPECT_EQ(scene.dt, 0.05f);
    EXPECT_EQ(scene.view, RainView::street);
    EXPECT_EQ(scene.intensity, 0.42f);
    EXPECT_EQ(scene.daylight, 0.0f);

    struct Case {
        float sun, daylight;
    };
    // Daylight at the sampled elevations: 0 at -10°, halfway at -1°, and full from 8° up through
    // 40°.
    for (const Case c : {Case{-10, 0}, Case{-1, 0.5f}, Case{8, 1}, Case{40, 1}}) {
        sky.sunElevation = c.sun;
        // Rain at 0.4 under "weather" gives 0.5 + 0.5 × 0.4 = 0.7 on every pass, whatever the sun.
        scene.update(0.05, options({{"view", "cafe"}, {"rain", "weather"}}),
                     weather(WeatherCondition::rain, 0.4f), sky, false);
        EXPECT_FLOAT_EQ(scene.daylight, c.daylight) << c.sun;
        EXPECT_EQ(scene.view, RainView::cafe);
        EXPECT_FLOAT_EQ(scene.intensity, 0.7f);
    }

    // The jump of 12 s is added to the clock along with dt. Options without "view" return the view
    // to the street, so the earlier café choice does not stick.
    scene.advance(0.1, options({{"rain", "heavy"}}), std::nullopt, sky, false, 12);
    // Five updates of 0.05, then 0.1 and the 12 s jump, summed in doubles, so the comparison
    // allows rounding.
    EXPECT_NEAR(scene.clock, 0.05 * 5 + 0.1 + 12, 1e-12);
    EXPECT_EQ(scene.intensity, 0.95f);
    EXPECT_EQ(scene.view, RainView::street);
}

// Flash times of `seconds` of frames at 30 a second, checking the fade on the way.
std::vector<double> flashes(const SceneOptionValues& opts, const std::optional<WeatherState>& w,
                            bool reduceMotion, double seconds) {
    // Each call starts from a new state, so the first flash is always scheduled at 20 s and runs
    // are comparable.
    RainyWindowState scene;
    const SkyState sky;
    std::vector<double> at;
    const double step = 1.0 / 30.0;
    // The frame count is `seconds` × 30, truncated.
    for (int frame = 0; frame < static_cast<int>(seconds * 30); ++frame) {
        const float before = scene.lightning;
        scene.update(step, opts, w, sky, reduceMotion);
        // A rise in lightning marks a flash. Within the same update it is set to 1 and already
        // faded by 2.5 × dt, giving 1 − 2.5/30 ≈ 0.9167, and the next flash is scheduled 12 to 40
        // s ahead.
        if (scene.lightning > before) {
            at.push_back(scene.clock);
            EXPECT_FLOAT_EQ(scene.lightning, 1 - 2.5f * static_cast<float>(step));
            EXPECT_GE(scene.nextLightning - scene.clock, 12.0);
            EXPECT_LE(scene.nextLightning - scene.clock, 40.0);
        } else {
            // Between flashes the value fades linearly at 2.5 per second and stops at 0.
            EXPECT_FLOAT_EQ(scene.lightning,
                            std::fmax(0.0f, before - 2.5f * static_cast<float>(step)));
        }
    }
    return at;
}

TEST(RainyWindowState, LightningFirstFlashesAtTwentyThenEveryTwelveToFortySeconds) {
    const std::vector<double> heavy =
        flashes(options({{"rain", "heavy"}}), std::nullopt, false, 400);
    // A first flash at 20 s plus eight gaps of at most 40 s ends by 340 s, so 400 s must hold at
    // least nine flashes.
    ASSERT_GE(heavy.size(), 9u);
    EXPECT_GE(heavy[0], 20.0);
    // Frames are 1/30 s apart, so a flash due at 20 s can show up to one frame late. The same
    // one-frame slack widens the upper gap bound.
    EXPECT_LT(heavy[0], 20.0 + 1.0 / 30.0);
    for (std::size_t i = 1; i < heavy.size(); ++i) {
        EXPECT_GE(heavy[i] - heavy[i - 1], 12.0);
        EXPECT_LT(heavy[i] - heavy[i - 1], 40.0 + 1.0 / 30.0);
    }

    const WeatherState storm = weather(WeatherCondition::thunder, 0.7f);
    // A thunderstorm under the default options flashes as often as "heavy" over the same minute.
    EXPECT_EQ(flashes({}, storm, false, 60).size(),
              flashes(options({{"rain", "heavy"}}), std::nullopt, false, 60).size());
    // Reduce motion suppresses every flash, whether lightning comes from the weather or from
    // "heavy".
    EXPECT_TRUE(flashes({}, storm, true, 120).empty()) << "reduce motion";
    EXPECT_TRUE(flashes(options({{"rain", "heavy"}}), std::nullopt, true, 120).empty())
        << "reduce motion";
    // Rain without thunder, and "steady" even in a storm, never flash.
    EXPECT_TRUE(flashes({}, weather(WeatherCondition::rain, 1), false, 120).empty());
    EXPECT_TRUE(flashes(options({{"rain", "steady"}}), storm, false, 120).empty());
}

TEST(RainPane, EachDisplayGetsItsOwnSettledGlass) {
    const float aspect = RainPane::viewAspect(1920, 1080);
    const RainPane first(aspect, 0.42f, 0);
    const RainPane second(aspect, 0.42f, 1);
    // The rows fit a seed of (display + 1) × 7919, so each display settles different glass.
    EXPECT_EQ(RainPane::seed(0), 7919u);
    EXPECT_EQ(RainPane::seed(1), 2u * 7919u);
    EXPECT_EQ(RainPane::seed(4), 5u * 7919u);
    EXPECT_NE(first.glass.drops, second.glass.drops);
    // After construction the pane has been stepped 375 times and still holds the strokes it cut,
    // and it has not yet seen a clock or a pointer.
    EXPECT_EQ(first.glass.stepCount(), 375u);
    EXPECT_FALSE(first.glass.strokes().empty())
        << "the strokes of the last 12 s wait to be painted";
    EXPECT_TRUE(first.layersFresh);
    EXPECT_FALSE(first.lastClock || first.layersClock || first.lastPointer);
}

// The pane of the first display (seed 7919) at 16:9 in the default rain, as every run must
// settle it. The figures pin the whole simulation: any change to a draw, its order or the
// arithmetic moves them.
TEST(RainPane, TheSettledPaneIsTheSameOnEveryRun) {
    // Two panes built alike must agree down to their random generators' states, so the glass is
    // fully determined by its arguments.
    const RainPane pane(16.0f / 9.0f, 0.42f, 0);
    const RainPane again(16.0f / 9.0f, 0.42f, 0);
    EXPECT_EQ(pane.glass.drops, again.glass.drops);
    EXPECT_EQ(pane.glass.strokes(), again.glass.strokes());
    EXPECT_EQ(pane.glass.rng(), again.glass.rng());

    EXPECT_EQ(pane.glass.drops.size(), 460u);
    EXPECT_NEAR(pane.glass.totalArea(), 0.051818799468, 1e-11);
    EXPECT_EQ(pane.glass.strokes().size(), 7523u);
    // Of the 460 settled drops, 34 are moving (positive speed).
    EXPECT_EQ(std::count_if(pane.glass.drops.begin(), pane.glass.drops.end(),
                            [](const RainDrop& d) { return d.speed > 0; }),
              34);
}

TEST(RainPane, APaneIsKeptWhileTheAspectStaysWithinAHundredth) {
    const RainPane wide(16.0f / 9.0f, 0.42f, 0);
    // A 40 × 400 view gets glass of aspect 0.2 (checked below), and 0.05 still fits it, so aspects
    // under 0.2 are treated as 0.2.
    const RainPane narrow(RainPane::viewAspect(40, 400), 0.42f, 0);
    struct Case {
        const RainPane* pane;
        float aspect;
        bool fits;
    };
    const Case cases[] = {
        {&wide, 16.0f / 9.0f, true},
        {&wide, 16.0f / 9.0f + 0.009f, true},
        {&wide, 16.0f / 9.0f - 0.011f, false},
        {&wide, 4.0f / 3.0f, false},
        {&narrow, RainPane::viewAspect(40, 400), true},
        {&narrow, 0.05f, true},
        {&narrow, 0.205f, true},
        {&narrow, 0.211f, false},
    };
    // A pane fits while the aspect stays within 0.01 of its own: 16/9 + 0.009 fits, 16/9 − 0.011
    // does not.
    for (const Case& c : cases) EXPECT_EQ(c.pane->fits(c.aspect), c.fits) << c.aspect;
    EXPECT_EQ(narrow.glass.aspect(), 0.2f);
}

TEST(RainPane, TheGlassStepsFromTheSecondPassAtMostATenthAtOnce) {
    RainPane pane(1.5f, 0.42f, 0);
    const double settled = pane.glass.time();
    // The first stepTo only records the clock, but it still takes the new intensity.
    pane.stepTo(40.0, 0.9f);
    EXPECT_EQ(pane.glass.time(), settled) << "the first pass only notes the clock";
    EXPECT_EQ(pane.glass.intensity, 0.9f);
    pane.stepTo(40.05, 0.9f);
    EXPECT_NEAR(pane.glass.time() - settled, 0.05, 1e-6);
    pane.stepTo(40.05, 0.9f);
    EXPECT_NEAR(pane.glass.time() - settled, 0.05, 1e-6) << "no time passed";
    // A 360 s gap steps the glass by only 0.1 s, yet lastClock still moves to the new clock, so
    // the next frame steps normally.
    pane.stepTo(400.0, 0.9f);
    EXPECT_NEAR(pane.glass.time() - settled, 0.15, 1e-6) << "a long pause steps 0.1 s only";
    EXPECT_EQ(pane.lastClock, 400.0);
}

TEST(RainPane, AJumpAheadRainsOnTheGlassOfNewAndRunningPanes) {
    // A pane made after the scene jumped ahead 5 or 9 s has rained that much longer.
    const RainPane five(1.5f, 0.42f, 0, 5), nine(1.5f, 0.42f, 0, 9);
    // Against the 375 steps of a plain pane, 5 s adds 75 steps and 9 s adds 135, which is 15 steps
    // a second.
    EXPECT_EQ(five.glass.stepCount(), 450u);
    EXPECT_EQ(nine.glass.stepCount(), 510u);
    EXPECT_NE(five.glass.drops, nine.glass.drops);

    // A running pane rains on through the jump; its next pass steps only the frame's time.
    RainPane running(1.5f, 0.42f, 0);
    running.stepTo(40.0, 0.42f);
    // runOn(5) rains the running pane forward to the same glass as a pane made after the jump.
    running.runOn(5);
    EXPECT_EQ(running.glass.drops, five.glass.drops) << "the same glass as one made after it";
    // Only 0.05 is stepped here, not the capped 0.1, so the jump's 5 s are not counted again by
    // the next pass.
    running.stepTo(45.05, 0.42f);
    EXPECT_NEAR(running.glass.time() - five.glass.time(), 0.05, 1e-6);
}

TEST(RainPane, LayersAreRedrawnWhenNewOrOnceNineHundredthsHavePassed) {
    RainPane pane(1.5f, 0.42f, 0);
    struct Case {
        double clock;
        bool fresh;
        std::optional<LayerRedraw> redraw;
    };
    // Redraws are gated to 0.09 s. A fresh texture is redrawn at once and cleared. A pause caps
    // the recovery time at 0.2, and a clock that went back gives a negative elapsed value
    // (recoverAlpha turns it to 0).
    const Case cases[] = {
        {50.0, true, LayerRedraw{0, true}},         // a new texture: cleared, no recovery yet
        {50.05, false, std::nullopt},               // gated
        {50.0899, false, std::nullopt},             // gated
        {50.09, false, LayerRedraw{0.09f, false}},  // due
        {50.1, true, LayerRedraw{0.01f, true}},     // a remade texture is drawn at once
        {52.0, false, LayerRedraw{0.2f, false}},    // after a pause the mist recovers 0.2 s worth
        {51.0, false, LayerRedraw{-1.0f, false}},   // the clock went back: redraw
    };
    for (const Case& c : cases) {
        // Setting layersFresh stands for a remade texture. beginLayers always clears the flag,
        // even when it gates the redraw.
        if (c.fresh) pane.layersFresh = true;
        const std::optional<LayerRedraw> got = pane.beginLayers(c.clock);
        ASSERT_EQ(got.has_value(), c.redraw.has_value()) << c.clock;
        EXPECT_FALSE(pane.layersFresh);
        if (!got) continue;
        EXPECT_NEAR(got->elapsed, c.redraw->elapsed, 1e-5f) << c.clock;
        EXPECT_EQ(got->clear, c.redraw->clear) << c.clock;
        // layersClock moves only on a redraw, which is why it is checked only when one came back.
        EXPECT_EQ(pane.layersClock, c.clock);
    }
}

TEST(RainPane, ThePointerWipesTheMistAlongItsWayWhileActive) {
    RainPane pane(2.0f, 0.42f, 0);
    // Clears the settled strokes so that only strokes cut by the pointer are counted.
    pane.dropStrokes();

    // Pointer x and y run from −1 to 1, with y up. On glass 2 wide, x maps to (x + 1)/2 × 2 and y
    // to 0.5 − 0.5y, so (−1, 1) lands at (0, 0) and (1, −1) at (2, 1).
    pane.followPointer(true, true, float2(-1, 1));
    EXPECT_EQ(pane.lastPointer, float2(0, 0)) << "top left";
    EXPECT_TRUE(pane.glass.strokes().empty()) << "a first sample only marks the spot";
    pane.followPointer(true, true, float2(1, -1));
    EXPECT_EQ(pane.glass.strokes(), (std::vector<WipeStroke>{{{0, 0}, {2, 1}, 0.035f}}));
    // The spot moves 0.0005 in glass y, too little to cut a stroke, but it still becomes the new
    // last pointer position.
    pane.followPointer(true, true, float2(1, -0.999f));
    EXPECT_EQ(pane.glass.strokes().size(), 1u) << "a move of 0.0005 wipes nothing";
    EXPECT_EQ(pane.lastPointer, float2(2, 0.5f - 0.5f * -0.999f));

    // A resting pointer, reactions turned off, or a pointer outside the view each forget the last
    // spot and cut nothing.
    pane.followPointer(true, false, float2(0, 0));
    EXPECT_FALSE(pane.lastPointer) << "a resting pointer";
    pane.followPointer(true, true, float2(1, -1));
    pane.followPointer(false, true, float2(0, 0));
    EXPECT_FALSE(pane.lastPointer) << "reactions off";
    pane.followPointer(true, true, std::nullopt);
    EXPECT_FALSE(pane.lastPointer) << "pointer outside";
    EXPECT_EQ(pane.glass.strokes().size(), 1u);
}

// While no layer texture can be made the glass goes on raining, but the strokes it cuts have no
// mist to clear: they are dropped every frame instead of piling up.
TEST(RainPane, WithoutALayerTheGlassStepsAndItsStrokesAreDropped) {
    RainPane pane(16.0f / 9.0f, 1.0f, 0);
    ASSERT_FALSE(pane.glass.strokes().empty());
    // The capacity is recorded so the test can show that dropping strokes keeps the storage.
    const std::size_t capacity = pane.glass.strokes().capacity();
    for (int frame = 0; frame < 90; ++frame) {
        pane.stepTo(40.0 + frame / 30.0, 1.0f);
        pane.dropStrokes();
        ASSERT_TRUE(pane.glass.strokes().empty());
    }
    // The settled glass time is 25. The first pass only notes the clock, and the other 89 frames
    // step 1/30 each.
    EXPECT_NEAR(pane.glass.time(), 25.0 + 89 / 30.0, 1e-4);
    EXPECT_EQ(pane.glass.strokes().capacity(), capacity);
}

TEST(RainyWindowRules, LayerSizesOffsetsRecoveryAndInstances) {
    struct Size {
        int w, h;
        int2 layer;
    };
    // A layer is half the view, rounded down, with at least 8 per side: 17 → 8, 961 → 480, 0 → 8.
    for (const Size c : {Size{1920, 1080, {960, 540}}, Size{17, 400, {8, 200}},
                         Size{18, 17, {9, 8}}, Size{0, 0, {8, 8}}, Size{961, 541, {480, 270}}})
        EXPECT_EQ(rainLayerSize(c.w, c.h), c.layer) << c.w << "x" << c.h;

    struct Offset {
        int display;
        float offset;
    };
    // Display 0 gets no offset, odd displays get −0.95 and even displays above 0 get 0.95.
    for (const Offset c :
         {Offset{0, 0}, Offset{1, -0.95f}, Offset{2, 0.95f}, Offset{3, -0.95f}, Offset{4, 0.95f}})
        EXPECT_EQ(displayOffset(c.display), c.offset) << c.display;

    struct Recovery {
        float intensity, elapsed, alpha;
    };
    // The recovery alpha is (0.025 + 0.035 × intensity) × elapsed. For example, 1 and 0.2 give
    // 0.06 × 0.2 = 0.012. A negative elapsed gives 0, and 1000 over 1 s is capped at 1.
    for (const Recovery c :
         {Recovery{0.42f, 0.09f, (0.025f + 0.035f * 0.42f) * 0.09f}, Recovery{1, 0.2f, 0.012f},
          Recovery{0, 0, 0}, Recovery{0.5f, -1, 0}, Recovery{1000, 1, 1}})
        EXPECT_FLOAT_EQ(recoverAlpha(c.intensity, c.elapsed), c.alpha)
            << c.intensity << " " << c.elapsed;

    EXPECT_EQ(bokehInstances(93, RainView::street), 234u);
    EXPECT_EQ(bokehInstances(126, RainView::cafe), 252u);
    // With no lights, no instances are drawn.
    EXPECT_EQ(bokehInstances(0, RainView::cafe), 0u);
}

TEST(RainRecords, RecordsCarryTheirFieldsInShaderOrder) {
    const BokehLight light{{1, 2}, 3, {4, 5, 6}, BokehLight::Kind::neon, 0.5f, 0.7f};
    const BokehGPU b = BokehGPU::make(light);
    EXPECT_EQ(b.posSize, float4(1, 2, 3, 2));
    EXPECT_EQ(b.color, float4(4, 5, 6, 0.5f));
    EXPECT_EQ(b.extra, float4(0.7f, 0, 0, 0));

    // The drop's first, second and fourth constructor values go into shape, and the third goes
    // into info.x.
    const DropGPU d = DropGPU::make(RainDrop({0.1f, 0.2f}, 0.01f, 0.3f, 0.05f));
    EXPECT_EQ(d.shape, float4(0.1f, 0.2f, 0.01f, 0.05f));
    EXPECT_EQ(d.info, float4(0.3f, 0, 0, 0));

    const StrokeGPU s = StrokeGPU::make({{0.1f, 0.2f}, {0.3f, 0.4f}, 0.035f});
    EXPECT_EQ(s.ends, float4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(s.info, float4(0.035f, 0, 0, 0));

    // fillRecords refills a reused vector: going from ten records down to three shrinks the size
    // but keeps the capacity, so later frames reuse the storage.
    std::vector<DropGPU> records;
    fillRecords(std::vector<RainDrop>(10, RainDrop({0.5f, 0.5f}, 0.01f, 0.1f)), records);
    const std::size_t capacity = records.capacity();
    const std::vector<RainDrop> three = {RainDrop({0.1f, 0.1f}, 0.01f, 0.1f),
                                         RainDrop({0.2f, 0.2f}, 0.02f, 0.2f),
                                         RainDrop({0.3f, 0.3f}, 0.03f, 0.3f)};
    fillRecords(three, records);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records.capacity(), capacity);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(records[i].shape, DropGPU::make(three[i]).shape);
}

TEST(RainRecords, UniformsDescribeTheLayerTheViewTheLookAndTheMotion) {
    // The clock of 3700.5 shows up in the view record as 100.5, the clock wrapped at 3600. Display
    // 3 gives the −0.95 offset.
    RainyWindowState scene;
    scene.clock = 3700.5;
    scene.dt = 1.0f / 30.0f;
    scene.daylight = 0.25f;
    scene.view = RainView::cafe;
    scene.lightning = 0.6f;
    scene.intensity = 0.8f;
    // The seventh and eighth arguments are the layer size (960 × 540), which gives the reciprocals
    // in the layer record.
    const RainUniforms u = RainUniforms::make(scene, 1920, 1080, 3, {0.1f, -0.2f}, 960, 540, 10);
    EXPECT_EQ(u.layer, float4(960, 540, 1 / 960.0f, 1 / 540.0f));
    EXPECT_EQ(u.view, float4(1920.0f / 1080.0f, -0.95f, 100.5f, 1.0f / 30.0f));
    // The last look value is (1 − daylight) × 0.35 + 1.05: 0.75 × 0.35 + 1.05 here, and 1.05 in
    // full daylight below. The second value is 1 for the café and 0 for the street.
    EXPECT_EQ(u.look, float4(0.25f, 1, 0.6f, 0.75f * 0.35f + 1.05f));
    EXPECT_EQ(u.motion, float4(0.1f, -0.2f, 0.8f, 10));

    scene.view = RainView::street;
    scene.daylight = 1;
    // A view 0 pixels high gives an aspect of 300 (width over one pixel), and display 0 gives no
    // offset.
    const RainUniforms street = RainUniforms::make(scene, 300, 0, 0, {0, 0}, 8, 8, 4);
    EXPECT_EQ(street.view.x, 300.0f) << "a view without height counts as one pixel high";
    EXPECT_EQ(street.view.y, 0.0f);
    EXPECT_EQ(street.look.y, 0.0f);
    EXPECT_FLOAT_EQ(street.look.w, 1.05f);
}

}  // namespace
}  // namespace quill
