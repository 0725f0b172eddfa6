// The koi pond, library, harbour, cabin and beach on a Vulkan device under the validation layer:
// each made by its class name, its picture, how noon and midnight differ, the koi's food over
// several displays, the cabin without its aurora layer, and the golden pictures.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "core/Place.h"
#include "core/SceneInfo.h"
#include "core/TimeZone.h"
#include "engine/SceneClasses.h"
#include "scenes/SceneList.h"
#include "scenes/shader/KoiPondScene.h"
#include "tests/gpukit/SceneGpuTest.h"

namespace quill::testing {
namespace {

// Each scene with the class-level values it must carry: shader, facing, layer scale.
struct Entry {
    // The catalogue entry the scene is made from, held by reference to the object the SceneInfo
    // function returns.
    const SceneInfo& info;
    const char* shader;
    // Compared with exact equality against facingAzimuth(), so it must be the exact value the
    // class reports.
    float facing;
    // Empty for a scene that reports no layer settings; otherwise the scale its layer must carry.
    std::optional<float> layerScale;
};
// Each row is made and checked on its own in the first test, so a scene added here needs the
// shader name, azimuth and layer scale its class reports.
const Entry entries[] = {
    {SceneInfo::zenKoiPond(), "KoiPond", 180, std::nullopt},
    {SceneInfo::cozyLibrary(), "CozyLibrary", 180, std::nullopt},
    {SceneInfo::harborCity(), "HarborCity", 265, std::nullopt},
    {SceneInfo::northernLightsCabin(), "NorthernLights", 355, 0.5f},
    {SceneInfo::tropicalBeach(), "TropicalBeach", 270, std::nullopt},
};

// Registers the classes first so that makeScene can find the class by name. On failure it records
// a test failure with the error's description and returns null, and callers stop on that with
// ASSERT_TRUE.
std::unique_ptr<QuillScene> makeByClassName(const SceneInfo& info, MetalContext& metal) {
    registerSceneClasses();
    auto made = quill::makeScene(info, metal);
    EXPECT_TRUE(made) << info.className << ": " << (made ? "" : made.error().description());
    if (!made) return nullptr;
    // Every scene in this file is expected to render at one sample per pixel, so render and
    // drawFrame are called with 1.
    EXPECT_EQ(made->sampleCount, 1) << info.className;
    return std::move(made->scene);
}

// Turns a plain map into option values, for the golden table whose rows keep their options as
// maps.
SceneOptionValues optionsOf(std::map<std::string, std::string, std::less<>> values) {
    return SceneOptionValues(std::move(values));
}

// Holds no scene of its own, so each test makes fresh scenes and no test depends on another's
// state.
class ShaderScenesGpu : public SceneGpuTest {
protected:
    // Midsummer 2026 in Paris, on UTC clocks, at `hour`.
    static SceneFrame midsummer(double hour, SceneOptionValues options = {},
                                std::optional<WeatherState> weather = std::nullopt) {
        SceneFrame frame = frameAt(hour);
        // The sky comes from the hour, a fixed date and a fixed place, so the light at a given
        // hour is the same on every run.
        frame.sky = SkyClock::state(static_cast<float>(hour), Date{1782000000.0},
                                    Place("Paris", 48.8566, 2.3522), TimeZone::utc());
        frame.options = std::move(options);
        // Empty weather passes no weather to the scene; only the rain rows of the golden table set
        // it.
        frame.weather = weather;
        return frame;
    }

    // The scene moved on by `seconds` under the frame, then one still picture of it.
    static BgraImage picture(QuillScene& scene, const SceneFrame& frame, int width = 160,
                             int height = 90, double seconds = 6) {
        // Advancing first means the picture shows the state after `seconds` (6 by default, 12 for
        // the golden pictures), not the state at the scene's start.
        scene.advance(frame, seconds);
        return render(scene, 1, width, height, frame);
    }
};

TEST_F(ShaderScenesGpu, EachSceneIsMadeByClassNameAndRendersAStablePicture) {
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.info.className);
        auto scene = makeByClassName(entry.info, *metal_);
        ASSERT_TRUE(scene);
        const auto* shaderScene = dynamic_cast<const ShaderScene*>(scene.get());
        ASSERT_TRUE(shaderScene);
        EXPECT_EQ(shaderScene->shaderName(), entry.shader);
        EXPECT_EQ(shaderScene->facingAzimuth(), entry.facing);
        const auto layer = shaderScene->layerSettings();
        // Compares the scale when a layer exists and nullopt otherwise, so a scene that gains or
        // loses layer settings fails here.
        EXPECT_EQ(layer ? std::optional(layer->scale) : std::nullopt, entry.layerScale);
        if (layer) {
            EXPECT_EQ(layer->interval, 0.0);
        }
        EXPECT_FALSE(shaderScene->keepsPreviousLayer());
        const SceneFrame frame = midsummer(12);
        const BgraImage first = picture(*scene, frame);
        const ImageStats stats = statsOf(first);
        EXPECT_GT(stats.distinctColors, 300) << "a picture, not a flat fill";
        EXPECT_EQ(stats.blackPixels, 0) << "no NaN or undrawn pixel";
        // Rendered again with neither update nor advance, so the same state must give the same
        // bytes; any randomness between draws would fail here.
        EXPECT_EQ(render(*scene, 1, 160, 90, frame).bytes, first.bytes)
            << "the same state renders the same picture";
    }
}

TEST_F(ShaderScenesGpu, NoonIsBrighterThanMidnight) {
    for (const SceneInfo* info : {&SceneInfo::zenKoiPond(), &SceneInfo::harborCity()}) {
        SCOPED_TRACE(info->className);
        auto scene = makeByClassName(*info, *metal_);
        ASSERT_TRUE(scene);
        // Both pictures come from one scene, so midnight is drawn 6 s after noon's state; besides
        // that, only the hour of the frame differs.
        const double noon = statsOf(picture(*scene, midsummer(12))).meanLuma;
        const double midnight = statsOf(picture(*scene, midsummer(0.5))).meanLuma;
        // Means of 60 against 25 pass and 45 against 25 fail, and the midnight mean must stay
        // above 4.
        EXPECT_GT(noon, midnight * 2) << noon << " vs " << midnight;
        EXPECT_GT(midnight, 4.0) << "the night is dark, not black";
    }
}

TEST_F(ShaderScenesGpu, KoiFoodFollowsTheMainDisplayAndGoesWhenItStopsDrawing) {
    SceneContext context(*metal_, SceneInfo::zenKoiPond(), 1);
    // Made directly rather than by class name, so that the koi model can be reached.
    auto made = KoiPondScene::make(context);
    ASSERT_TRUE(made) << made.error().description();
    auto& koi = dynamic_cast<KoiPondScene&>(**made);
    int ids[2] = {};
    SceneView main = view(&ids[0], 96, 54, 0);
    // Only the main view reacts to the pointer; the side view keeps its defaults and places no
    // food.
    main.reactsToPointer = true;
    main.pointerActive = true;
    main.pointer = float2(0.4f, -0.25f);  // over open water, within the food's reach
    const SceneView side = view(&ids[1], 96, 54, 1);
    SceneFrame frame = midsummer(12);
    // Each tick moves the scene by 0.1 s, so the 24 side-only ticks below are 2.4 s and the two
    // after them bring it to 2.6 s.
    frame.dt = 0.1;
    auto tick = [&](std::vector<SceneView> views) {
        koi.update(frame);
        auto cb = commandBuffer();
        drawFrame(koi, 1, *cb, views, frame);
        commitAndWait(*cb);
    };

    tick({main, side});
    ASSERT_TRUE(koi.model().food());
    // The expected point: the pointer's x is scaled by the view's aspect, 0.4 × 96/54 ≈ 0.71, and
    // KoiPondFit for that aspect then maps the view point into the pond.
    const float2 under = KoiPondFit::of(96.0f / 54).toPond(float2(0.4f * 96 / 54, -0.25f));
    EXPECT_NEAR(koi.model().food()->x, under.x, 1e-5f) << "the pond's point under the pointer";
    EXPECT_NEAR(koi.model().food()->y, under.y, 1e-5f);
    for (int i = 0; i < 24; ++i) tick({side});
    EXPECT_TRUE(koi.model().food()) << "2.4 s without the main display: the fish still chase it";
    tick({side});
    tick({side});
    EXPECT_FALSE(koi.model().food()) << "2.5 s without the main display: the food is gone";
}

TEST_F(ShaderScenesGpu, TheCabinWithoutItsAuroraLayerStillDrawsItsPicture) {
    // Made on the refusing context before any refusal is set, so construction succeeds; the
    // refusal below then applies to the render that follows.
    auto scene = makeByClassName(SceneInfo::northernLightsCabin(), *refusingMetal_);
    ASSERT_TRUE(scene);
    refusing_->refuseResource = [](const std::string& label) {
        return label == "NorthernLights layer";
    };
    scene->advance(midsummer(23), 1);
    const BgraImage withoutLayer = render(*scene, 1, 160, 90, midsummer(23), refusingMetal_);
    EXPECT_GT(statsOf(withoutLayer).distinctColors, 200)
        << "the cabin, the snow and the sky are drawn";
    // With the refusal cleared, the same scene and frame are drawn again with no advance, so any
    // difference in the bytes comes from the layer.
    refusing_->reset();
    EXPECT_NE(render(*scene, 1, 160, 90, midsummer(23), refusingMetal_).bytes, withoutLayer.bytes)
        << "with its layer the aurora shows";
}

// ---- Golden pictures ---------------------------------------------------------------------------
//
// Each scene at 480 x 270 at the hours and choices it is known by, against the pictures kept in
// scenes/shader/tests/golden. Re-bless them after a deliberate change of a look with
// tests/gpukit/bless.sh shader_scenes_gpu, and look at them.

TEST_F(ShaderScenesGpu, MatchesTheGoldenPictures) {
    // Shared by the two rain rows, which differ only in the "rain" option.
    WeatherState rain = WeatherState::fixed(WeatherCondition::rain);
    struct Golden {
        const SceneInfo& info;
        const char* name;
        double hour;
        std::map<std::string, std::string, std::less<>> options;
        std::optional<WeatherState> weather = std::nullopt;
    };
    const Golden goldens[] = {
        {SceneInfo::zenKoiPond(), "koi-spring", 11, {{"season", "spring"}}},
        {SceneInfo::zenKoiPond(), "koi-summer", 11, {{"season", "summer"}}},
        {SceneInfo::zenKoiPond(), "koi-autumn", 11, {{"season", "autumn"}}},
        {SceneInfo::zenKoiPond(), "koi-winter", 11, {{"season", "winter"}}},
        {SceneInfo::zenKoiPond(), "koi-rain", 11, {}, rain},
        {SceneInfo::zenKoiPond(), "koi-rain-never", 11, {{"rain", "never"}}, rain},
        {SceneInfo::zenKoiPond(), "koi-22", 22, {}},
        {SceneInfo::harborCity(), "harbor-12", 12, {}},
        {SceneInfo::harborCity(), "harbor-19.5", 19.5, {}},
        {SceneInfo::harborCity(), "harbor-23", 23, {}},
        {SceneInfo::harborCity(), "harbor-clear", 12, {{"weather", "clear"}}},
        {SceneInfo::harborCity(), "harbor-rain", 12, {{"weather", "rain"}}},
        {SceneInfo::harborCity(), "harbor-snow", 12, {{"weather", "snow"}}},
        {SceneInfo::harborCity(), "harbor-fog", 19.5, {{"weather", "fog"}}},
        {SceneInfo::cozyLibrary(), "cozy-12", 12, {}},
        {SceneInfo::cozyLibrary(), "cozy-21", 21, {}},
        {SceneInfo::northernLightsCabin(), "northern-12", 12, {}},
        {SceneInfo::northernLightsCabin(), "northern-22", 22, {}},
        {SceneInfo::tropicalBeach(), "tropical-sunset", 12, {}},
        {SceneInfo::tropicalBeach(), "tropical-clock", 12, {{"sky", "clock"}}},
    };
    // The picture's name doubles as the golden file name, with ".png" added.
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.name);
        // A scene of its own, so that each picture depends on nothing drawn before it.
        auto scene = makeByClassName(g.info, *metal_);
        ASSERT_TRUE(scene);
        const BgraImage image =
            picture(*scene, midsummer(g.hour, optionsOf(g.options), g.weather), 480, 270, 12);
        // Uses matchesGolden's default tolerance; a new look is blessed with the script named
        // above.
        EXPECT_TRUE(matchesGolden(
            image, goldenFolder("scenes/shader/tests/golden") / (std::string(g.name) + ".png")));
    }
}

}  // namespace
}  // namespace quill::testing
