// The Rainy Window Café renderer on a Vulkan device under the validation layer: its shader
// library, both views, a pane per display, the layer gate, pointer wipes cut into the mist,
// lightning, the golden pictures, and how it stays sound when the device refuses something.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/SceneInfo.h"
#include "engine/MetalContext.h"
#include "engine/SceneClasses.h"
#include "engine/SceneContext.h"
#include "platform/resources/Resources.h"
#include "scenes/SceneList.h"
#include "scenes/rainywindow/RainyWindowScene.h"
#include "tests/gpukit/SceneGpuTest.h"

namespace quill::testing {
namespace {

using namespace gpu;
namespace fs = std::filesystem;

// The sample count the scene asks for; each context and drawFrame here uses it.
const int samples = RainyWindowScene::sampleCount();

// Returns the Made result rather than the scene, so the failure tests can inspect the error.
Made<std::unique_ptr<QuillScene>> makeRainScene(MetalContext& context) {
    SceneContext sceneContext(context, SceneInfo::rainyWindowCafe(), samples);
    return RainyWindowScene::make(sceneContext);
}

std::unique_ptr<RainyWindowScene> makeRain(MetalContext& context) {
    auto made = makeRainScene(context);
    EXPECT_TRUE(made) << (made ? "" : made.error().description());
    if (!made) return nullptr;
    // Ownership passes from the base-class pointer to a RainyWindowScene pointer, so the tests can
    // reach the scene's panes and state.
    return std::unique_ptr<RainyWindowScene>(static_cast<RainyWindowScene*>(made->release()));
}

WeatherState rainOf(WeatherCondition condition, float precipitation) {
    WeatherState w = WeatherState::fixed(condition);
    w.precipitation = precipitation;
    return w;
}

// One scene for the suite: its pipelines are the costly part.
class RainyWindowGpu : public SceneGpuTest {
protected:
    // When no device is available, rain_ stays null and SetUp asserts on it only for tests that
    // were not skipped.
    static void SetUpTestSuite() {
        SceneGpuTest::SetUpTestSuite();
        if (metal_) rain_ = makeRain(*metal_);
    }
    static void TearDownTestSuite() {
        // Releases the shared scene before the base suite teardown runs.
        rain_.reset();
        SceneGpuTest::TearDownTestSuite();
    }
    void SetUp() override {
        SceneGpuTest::SetUp();
        if (!IsSkipped()) {
            ASSERT_TRUE(rain_);
        }
    }

    // A still frame at `hour` with the scene's options and the weather.
    static SceneFrame frameWith(double hour,
                                std::map<std::string, std::string, std::less<>> options,
                                std::optional<WeatherState> weather = std::nullopt) {
        // Starts from the base frame at `hour` and replaces its options and weather.
        SceneFrame frame = frameAt(hour);
        frame.options = SceneOptionValues(std::move(options));
        frame.weather = std::move(weather);
        return frame;
    }

    // One tick: the scene moves on by `dt` and draws the views into fresh targets.
    std::vector<std::shared_ptr<Texture>> tick(SceneFrame& frame, double dt,
                                               const std::vector<SceneView>& views) {
        // The frame's time moves before the update, and commitAndWait blocks until the GPU
        // finishes, so the returned textures are ready to read.
        frame.dt = dt;
        frame.now += dt;
        rain_->update(frame);
        auto cb = commandBuffer();
        auto pictures = drawFrame(*rain_, samples, *cb, views, frame);
        commitAndWait(*cb);
        return pictures;
    }

    // The mist (alpha) of the view's rain layers, read back, row by row.
    std::vector<float> mistOf(ViewID view) {
        const auto* pane = rain_->pane(view);
        EXPECT_TRUE(pane && pane->background);
        if (!pane || !pane->background) return {};
        auto cb = commandBuffer();
        // The background layer is read as RGBA half floats: 8 bytes a pixel, hence the w × 8 row
        // stride and w × h × 4 halves.
        auto copy = copyOf(*cb, pane->background);
        commitAndWait(*cb);
        const int w = copy->width(), h = copy->height();
        std::vector<std::uint16_t> halves(static_cast<std::size_t>(w * h * 4));
        EXPECT_TRUE(
            copy->getBytes(halves.data(), static_cast<std::size_t>(w) * 8, {0, 0, 0, w, h, 1}, 0));
        std::vector<float> mist;
        // Alpha is every fourth half, starting at index 3.
        for (std::size_t i = 3; i < halves.size(); i += 4) mist.push_back(halfToFloat(halves[i]));
        return mist;
    }

    // Shared by every test in the suite. Tests that add panes forget them at the end, so pane
    // counts and the clock carry over between tests.
    static inline std::unique_ptr<RainyWindowScene> rain_;
};

TEST_F(RainyWindowGpu, TheLibraryHoldsEveryEntryPoint) {
    auto library = metal_->library({"Common", "RainyWindow"});
    ASSERT_TRUE(library) << library.error().description();
    const auto names = (*library)->functionNames();
    const std::set<std::string> have(names.begin(), names.end());
    // All ten vertex and fragment entry points must be present in the Common plus RainyWindow
    // library.
    for (const char* name :
         {"screenVertex", "streetFragment", "bokehVertex", "bokehFragment", "recoverFragment",
          "strokeVertex", "strokeFragment", "glassFragment", "dropVertex", "dropFragment"})
        EXPECT_TRUE(have.count(name)) << name;
}

TEST_F(RainyWindowGpu, BothViewsRenderAPictureThatRepeatsExactly) {
    for (const char* view : {"street", "cafe"}) {
        SCOPED_TRACE(view);
        const SceneFrame frame = frameWith(20.5, {{"view", view}});
        rain_->update(frame);
        // Each render builds a new pane. The second render must match byte for byte, so settling
        // is deterministic on the GPU as well.
        const BgraImage first = render(*rain_, samples, 160, 90, frame);
        ASSERT_EQ(first.width, 160);
        const ImageStats stats = statsOf(first);
        EXPECT_GT(stats.distinctColors, 400) << "lights, mist and drops, not a flat fill";
        EXPECT_EQ(stats.blackPixels, 0)
            << "no pixel left black (a NaN or an undrawn pixel shows as black)";
        EXPECT_EQ(render(*rain_, samples, 160, 90, frame).bytes, first.bytes)
            << "a new pane settles the same way";
    }
}

TEST_F(RainyWindowGpu, TwoDisplaysKeepTheirOwnPanes) {
    int ids[2] = {};
    const SceneView a = view(&ids[0], 128, 72, 0), b = view(&ids[1], 128, 72, 1);
    SceneFrame frame = frameAt(20.5);
    const std::size_t before = rain_->paneCount();
    std::vector<std::shared_ptr<Texture>> pictures;
    // Two ticks: the first only notes the clock on each new pane, and the second steps the glass
    // once.
    for (int n = 0; n < 2; ++n) pictures = tick(frame, 0.1, {a, b});
    ASSERT_EQ(rain_->paneCount(), before + 2);
    const auto* pa = rain_->pane(a.id);
    const auto* pb = rain_->pane(b.id);
    ASSERT_TRUE(pa && pb);
    // Displays 0 and 1 seed different glass, so both the drops and the pictures differ.
    EXPECT_NE(pa->rain.glass.drops, pb->rain.glass.drops) << "each display has its own rain";
    EXPECT_EQ(pa->rain.glass.stepCount(), 375u + 1)
        << "settled, then one step from the second pass";
    EXPECT_NE(pixels(pictures[0]), pixels(pictures[1]));
    rain_->forgetView(a.id);
    EXPECT_EQ(rain_->paneCount(), before + 1);
    EXPECT_FALSE(rain_->pane(a.id));
    rain_->forgetView(b.id);
}

TEST_F(RainyWindowGpu, LayersAreRedrawnThenHeldBetweenRedraws) {
    int id = 0;
    const SceneView v = view(&id, 96, 54, 0);
    SceneFrame frame = frameAt(20.5);
    // A tick of 0 still creates the pane and draws its layers once. The 96 × 54 view gives a 48 ×
    // 27 layer, whose mip chain is 48, 24, 12, 6, 3, 1: six levels.
    tick(frame, 0, {v});
    const auto* pane = rain_->pane(v.id);
    ASSERT_TRUE(pane);
    ASSERT_EQ(pane->layerRedraws, 1);
    EXPECT_EQ(pane->background->width(), 48);
    EXPECT_EQ(pane->background->mipmapLevelCount(), 6) << "a full mip chain for 48 x 27";

    const auto gated = tick(frame, 0.05, {v});
    EXPECT_EQ(pane->layerRedraws, 1) << "0.05 s after the last redraw the layers are kept";
    EXPECT_EQ(statsOf(pixels(gated[0]), 96, 54).blackPixels, 0)
        << "the glass is still drawn from the kept layers";

    // Together with the previous 0.05 this makes 0.1 s, past the 0.09 gate, so the layers are
    // redrawn a second time.
    tick(frame, 0.05, {v});
    EXPECT_EQ(pane->layerRedraws, 2) << "0.1 s after the last redraw";
    rain_->forgetView(v.id);
}

TEST_F(RainyWindowGpu, APointerWipeClearsTheMistAlongItsPath) {
    // Two panes on display 0 rain alike; only one of them follows the pointer.
    int ids[2] = {};
    SceneView wiped = view(&ids[0], 160, 90, 0);
    // Both panes are on display 0, so they share a seed and rain identically. Any difference in
    // mist comes from the wipe.
    const SceneView still = view(&ids[1], 160, 90, 0);
    wiped.reactsToPointer = wiped.pointerActive = true;
    SceneFrame frame = frameAt(20.5);
    // The pointer moves from x −0.5 to 0.5 at y 0, which on the glass is from a quarter to three
    // quarters of the width at height 0.5.
    wiped.pointer = float2(-0.5f, 0.0f);
    tick(frame, 0.1, {wiped, still});
    wiped.pointer = float2(0.5f, 0.0f);
    tick(frame, 0.1, {wiped, still});

    const auto mist = mistOf(wiped.id), control = mistOf(still.id);
    // The 160 × 90 view gives an 80 × 45 layer, so row 22 is the middle row.
    ASSERT_EQ(mist.size(), 80u * 45u);
    ASSERT_EQ(control.size(), mist.size());
    // The stroke runs across the middle row (glass y 0.5) from a quarter to three quarters of the
    // width.
    for (int x = 24; x < 56; ++x) {
        const std::size_t i = static_cast<std::size_t>(22 * 80 + x);
        EXPECT_LT(mist[i], control[i] * 0.4f + 0.01f) << "column " << x;
    }
    // Rows 5 and 40 lie well away from the path, so they must match the unwiped pane exactly.
    for (const int row : {5, 40})
        for (int x = 0; x < 80; ++x) {
            const std::size_t i = static_cast<std::size_t>(row * 80 + x);
            ASSERT_EQ(mist[i], control[i]) << "away from the path, row " << row << " column " << x;
        }
    rain_->forgetView(wiped.id);
    rain_->forgetView(still.id);
}

TEST_F(RainyWindowGpu, ThunderFlashesFromTheTwentiethSecond) {
    const SceneFrame storm =
        frameWith(20.5, {{"rain", "weather"}}, rainOf(WeatherCondition::thunder, 0.8f));
    // Brings the shared scene's clock to 20.01 s. The flash is still off after the jump and shows
    // on the next update.
    rain_->advance(storm, 20.01 - rain_->state().clock);
    ASSERT_EQ(rain_->state().lightning, 0.0f);
    const double calm = statsOf(render(*rain_, samples, 160, 90, storm)).meanLuma;

    rain_->update(storm);
    // The flash reads a full 1.0 on this update, with no fade taken off yet.
    ASSERT_EQ(rain_->state().lightning, 1.0f);
    const double flash = statsOf(render(*rain_, samples, 160, 90, storm)).meanLuma;
    // The flash must raise the mean luma of the picture by more than 15 %.
    EXPECT_GT(flash, calm * 1.15) << flash << " vs " << calm;

    SceneFrame after = storm;
    after.dt = 0.5;
    // A 0.5 s step fades 2.5 × 0.5 = 1.25, which takes the flash all the way down to 0.
    rain_->update(after);
    EXPECT_EQ(rain_->state().lightning, 0.0f) << "a flash fades at 2.5 per second";
}

TEST_F(RainyWindowGpu, AJumpAheadRainsOnEveryPaneOldAndNew) {
    SceneFrame frame = frameWith(20.5, {});
    int ids[2] = {};
    const SceneView running = view(&ids[0], 96, 54), later = view(&ids[1], 96, 54);
    // This tick makes the running pane, which only notes the clock.
    tick(frame, 0.05, {running});
    const double before = rain_->pane(running.id)->rain.glass.time();
    rain_->advance(frame, 4);
    tick(frame, 0, {running, later});
    // The running pane rains on through the 4 s jump, within two frames' tolerance. A pane made
    // after the jump settles first and then adds the jump.
    EXPECT_NEAR(rain_->pane(running.id)->rain.glass.time(), before + 4, 1.0 / 15);
    EXPECT_GE(rain_->pane(later.id)->rain.glass.time(), RainPane::settleSeconds + 4);
    rain_->forgetView(running.id);
    rain_->forgetView(later.id);
}

TEST_F(RainyWindowGpu, BothViewsRunOnAcrossTheHourlyWrap) {
    // The shaders' clock wraps every hour. Three pictures a tenth of a second apart, the last just
    // past the wrap, each on a fresh pane (the same settled glass, so only what lies behind it
    // moves): across the wrap a view changes no more than between the two pictures before.
    auto change = [](const BgraImage& a, const BgraImage& b) {
        // The mean absolute difference per byte between two pictures.
        double sum = 0;
        for (std::size_t i = 0; i < a.bytes.size(); ++i) sum += std::abs(a.bytes[i] - b.bytes[i]);
        return sum / static_cast<double>(a.bytes.size());
    };
    for (const char* view : {"street", "cafe"}) {
        SCOPED_TRACE(view);
        SceneFrame frame = frameWith(20.5, {{"view", view}});
        const double clock = rain_->state().clock;
        // Lands the clock 0.15 s before the next hour. For example, from 100 s, dt = 3600 − 0.15 −
        // 100 puts it at 3599.85, and two 0.1 steps reach 3600.05. The +1 moves a clock already
        // within a second of the hour on to the following hour, so dt stays positive.
        frame.dt = 3600 * std::ceil((clock + 1) / 3600) - 0.15 - clock;
        rain_->update(frame);
        frame.dt = 0.1;
        std::vector<BgraImage> pictures;
        for (int i = 0; i < 3; ++i) {
            if (i > 0) rain_->update(frame);
            pictures.push_back(render(*rain_, samples, 160, 90, frame));
        }
        ASSERT_LT(std::fmod(rain_->state().clock, 3600.0), 1) << "the last is past the wrap";
        const double normal = change(pictures[0], pictures[1]);
        const double across = change(pictures[1], pictures[2]);
        EXPECT_GT(normal, 0) << "the street and the café move";
        EXPECT_LT(across, 1.5 * normal + 0.005) << "a step of " << normal << " before the wrap";
        std::printf("%s: a step's change %.3f before the wrap, %.3f across it\n", view, normal,
                    across);
    }
}

TEST_F(RainyWindowGpu, ALibraryWithoutALayerFunctionFailsWithItsNames) {
    // Writes a copy of the shaders in which one fragment function is renamed, so that a pipeline
    // can't find it.
    const fs::path dir = fs::temp_directory_path() / "quill-rain-missing";
    std::ifstream in(resourcePath("shaders/RainyWindow.glsl"));
    std::stringstream text;
    text << in.rdbuf();
    struct Case {
        const char* fragment;
        const char* text;
    };
    // Every pipeline reports its two function names; the layer pipelines are the ones that once
    // passed on the device's own text.
    for (const Case c :
         {Case{"recoverFragment", "pipeline screenVertex/recoverFragment couldn't be made"},
          Case{"strokeFragment", "pipeline strokeVertex/strokeFragment couldn't be made"}}) {
        SCOPED_TRACE(c.fragment);
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The shared and common sources are copied unchanged, so only the renamed function is
        // missing.
        for (const char* kept : {"Shared.glsl", "Common.glsl"})
            fs::copy_file(resourcePath(std::string("shaders/") + kept), dir / kept);
        std::string source = text.str();
        const std::string name = c.fragment;
        // The loop always searches from the start. It ends because "lostFragment" does not contain
        // the replaced name.
        for (std::size_t at; (at = source.find(name)) != std::string::npos;)
            source.replace(at, name.size(), "lostFragment");
        std::ofstream(dir / "RainyWindow.glsl") << source;
        auto context = MetalContext::make(device_, dir);
        ASSERT_TRUE(context);
        auto made = makeRainScene(*context);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().kind(), SceneError::Kind::pipeline);
        // The full message names both functions of the pipeline.
        EXPECT_EQ(made.error().description(), c.text);
    }
    fs::remove_all(dir);
}

TEST_F(RainyWindowGpu, IsMadeByItsClassName) {
    // The scene classes must be registered before makeScene can find the café by its info.
    registerSceneClasses();
    auto made = quill::makeScene(SceneInfo::rainyWindowCafe(), *metal_);
    ASSERT_TRUE(made) << made.error().description();
    EXPECT_EQ(made->sampleCount, 1);
    EXPECT_NE(dynamic_cast<RainyWindowScene*>(made->scene.get()), nullptr);
}

// ---- Golden pictures ---------------------------------------------------------------------------
//
// At 480 x 270 on midsummer 2026 in UTC, against the pictures kept in
// scenes/rainywindow/tests/golden. Re-bless them after a deliberate change of the look with
// tests/gpukit/bless.sh scenes_rainy_window_scene_gpu, and look at them.

TEST_F(RainyWindowGpu, MatchesTheGoldenPictures) {
    // A scene of its own, so that the pictures do not depend on which other tests ran before.
    auto scene = makeRain(*metal_);
    ASSERT_TRUE(scene);
    struct Case {
        const char* file;
        SceneFrame frame;
    };
    // Each picture comes from one update and one render of its still frame.
    const Case cases[] = {
        {"street-2030.png", frameWith(20.5, {{"view", "street"}})},
        {"street-1200.png", frameWith(12, {{"view", "street"}})},
        {"cafe-2030.png", frameWith(20.5, {{"view", "cafe"}})},
        {"cafe-1200.png", frameWith(12, {{"view", "cafe"}})},
        {"weather-clear.png",
         frameWith(20.5, {{"rain", "weather"}}, WeatherState::fixed(WeatherCondition::clear))},
        {"weather-rain.png",
         frameWith(20.5, {{"rain", "weather"}}, rainOf(WeatherCondition::rain, 1))},
        {"heavy.png", frameWith(20.5, {{"rain", "heavy"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        scene->update(c.frame);
        EXPECT_TRUE(matchesGolden(render(*scene, samples, 480, 270, c.frame),
                                  goldenFolder("scenes/rainywindow/tests/golden") / c.file));
    }
}

// ---- Soundness when the device refuses something ----------------------------------------------

using RainyWindowRefusals = SceneGpuTest;

TEST_F(RainyWindowRefusals, WithoutItsLayersAViewIsStillCoveredAndItsStrokesAreDropped) {
    // The scene builds on the refusing device. Only the layer texture is refused, and only once
    // the scene exists, when a pane first asks for it.
    auto scene = makeRain(*refusingMetal_);
    ASSERT_TRUE(scene);
    // Refuses every resource labelled "rain layers" until reset() is called.
    refusing_->refuseResource = [](const std::string& label) { return label == "rain layers"; };
    int id = 0;
    const SceneView v = view(&id, 96, 54, 0);
    SceneFrame frame = frameAt(20.5);
    auto draw = [&] {
        scene->update(frame);
        auto cb = refusingMetal_->queue()->makeCommandBuffer();
        auto out = drawFrame(*scene, samples, *cb, {v}, frame);
        commitAndWait(*cb);
        return pixels(out[0]);
    };
    const auto bare = draw();
    const auto* pane = scene->pane(v.id);
    ASSERT_TRUE(pane);
    // The view has no layer to cut, so its strokes are dropped, and the glass alone still covers
    // every pixel.
    EXPECT_FALSE(pane->background);
    EXPECT_TRUE(pane->rain.glass.strokes().empty())
        << "no mist to cut: the settled strokes are dropped";
    EXPECT_EQ(statsOf(bare, 96, 54).blackPixels, 0)
        << "the glass covers the frame over its placeholder";

    // With refusals lifted, the next draw, 0.1 s later, makes the layers, and the picture changes.
    refusing_->reset();
    frame.dt = 0.1;
    const auto layered = draw();
    EXPECT_TRUE(pane->background);
    EXPECT_NE(layered, bare) << "with its layers the view shows the street";
}

TEST_F(RainyWindowRefusals, RefusalsBecomeSceneErrors) {
    // Each row sets one refusal and names the error kind it must produce and how its subject must
    // begin.
    struct Case {
        const char* what;
        std::function<void(RefusingDevice&)> set;
        SceneError::Kind kind;
        std::string subjectStart;
    };
    const Case cases[] = {
        {"a layer pipeline",
         [](RefusingDevice& d) {
             d.refusePipeline = [](const std::string& l) { return l == "recoverFragment"; };
         },
         SceneError::Kind::pipeline, "recoverFragment: "},
        {"a main-pass pipeline",
         [](RefusingDevice& d) {
             d.refusePipeline = [](const std::string& l) { return l == "dropFragment"; };
         },
         SceneError::Kind::pipeline, "dropFragment: "},
        {"the café's lights",
         [](RefusingDevice& d) {
             d.refuseResource = [](const std::string& l) { return l == "bokeh cafe"; };
         },
         SceneError::Kind::resource, "bokeh cafe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous row's refusal before setting this one.
        refusing_->reset();
        c.set(*refusing_);
        auto made = makeRainScene(*refusingMetal_);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().kind(), c.kind);
        // rfind from position 0 is a prefix test: it returns 0 only when the subject starts with
        // the expected text.
        EXPECT_EQ(made.error().subject().rfind(c.subjectStart, 0), 0u) << made.error().subject();
    }
}

}  // namespace
}  // namespace quill::testing
