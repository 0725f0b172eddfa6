// The Alpine Lake renderer on a Vulkan device under the validation layer: the baked ground against
// the analytic terrain, the forest on it, per-view reflections, what the pictures must show (sun,
// moon, day and night, weather, lightning), golden pictures, and the errors of a construction
// that cannot finish.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/SceneInfo.h"
#include "engine/MetalContext.h"
#include "engine/SceneContext.h"
#include "platform/gpu/null/NullDevice.h"
#include "platform/log/EventLog.h"
#include "platform/resources/Resources.h"
#include "scenes/alpine/AlpineLakeScene.h"
#include "scenes/alpine/AlpineTerrain.h"
#include "tests/gpukit/SceneGpuTest.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

const int samples = AlpineLakeScene::sampleCount();

Made<std::unique_ptr<AlpineLakeScene>> buildLake(MetalContext& context) {
    SceneContext sceneContext(context, SceneInfo::alpineLake(), samples);
    return AlpineLakeScene::build(sceneContext);
}

std::unique_ptr<AlpineLakeScene> makeLake(MetalContext& context) {
    auto made = buildLake(context);
    EXPECT_TRUE(made) << (made ? "" : made.error().description());
    return made ? std::move(*made) : nullptr;
}

double luma(const BgraImage& image, int x, int y) {
    const std::uint8_t* p =
        image.pixel(std::clamp(x, 0, image.width - 1), std::clamp(y, 0, image.height - 1));
    return 0.0722 * p[0] + 0.7152 * p[1] + 0.2126 * p[2];
}

double meanLuma(const BgraImage& image) { return statsOf(image).meanLuma; }

// The suites' base: frames at a midsummer hour with a weather and the "weather" option.
class LakeTest : public SceneGpuTest {
protected:
    // Live without weather unless a weather is given.
    static SceneFrame lakeFrame(double hour, std::optional<WeatherCondition> weather = std::nullopt,
                                std::string option = "live") {
        SceneFrame frame = frameAt(hour);
        if (weather) frame.weather = WeatherState::fixed(*weather);
        frame.options = SceneOptionValues({{"weather", option}});
        return frame;
    }
};

class AlpineLakeGpu : public LakeTest {
protected:
    static void SetUpTestSuite() {
        SceneGpuTest::SetUpTestSuite();
        if (metal_) lake_ = makeLake(*metal_);
    }
    static void TearDownTestSuite() {
        lake_.reset();
        SceneGpuTest::TearDownTestSuite();
    }
    void SetUp() override {
        SceneGpuTest::SetUp();
        if (!IsSkipped()) {
            ASSERT_TRUE(lake_);
        }
    }

    // The lake settled at a frame, as seen from a display, in a picture of width x height.
    BgraImage shot(const SceneFrame& frame, int width, int height, int display = 0,
                   double settle = 12) {
        lake_->advance(frame, settle);
        int id = 0;
        auto cb = commandBuffer();
        const auto out =
            drawFrame(*lake_, samples, *cb, {view(&id, width, height, display)}, frame);
        commitAndWait(*cb);
        lake_->forgetView(&id);
        return {width, height, pixels(out[0])};
    }

    // Where a direction from the eye of display `display` lands in a picture of width x height.
    std::optional<std::pair<int, int>> project(float3 direction, int width, int height,
                                               int display) {
        const AlpineUniforms u =
            lake_->state().uniforms(width, height, false, lake_->pose(display, {0, 0}), 1);
        const float3 eye(u.eyeTime.x, u.eyeTime.y, u.eyeTime.z);
        const float4 clip = u.viewProjection * float4(eye + direction * 1000.0f, 1);
        if (clip.w <= 0) return std::nullopt;
        const float x = (clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(width);
        const float y = (0.5f - clip.y / clip.w * 0.5f) * static_cast<float>(height);
        if (x < 8 || y < 8 || x > static_cast<float>(width - 8) ||
            y > static_cast<float>(height - 8))
            return std::nullopt;
        return std::pair{static_cast<int>(x), static_cast<int>(y)};
    }

    // The body's pixel is brighter than the sky 12 pixels around it.
    void expectBrighterThanAround(const BgraImage& image, std::pair<int, int> at,
                                  const char* what) {
        const double centre = luma(image, at.first, at.second);
        double around = 0;
        for (const auto& [dx, dy] : {std::pair{10, 0}, {-10, 0}, {0, -10}, {7, -7}, {-7, -7}})
            around = std::max(around, luma(image, at.first + dx, at.second + dy));
        EXPECT_GT(centre, around + 10) << what << " at " << at.first << "," << at.second;
    }

    static inline std::unique_ptr<AlpineLakeScene> lake_;
};

TEST_F(AlpineLakeGpu, TheLibraryHoldsEveryEntryPoint) {
    auto library = metal_->library({"Common", "AlpineLake"});
    ASSERT_TRUE(library) << library.error().description();
    const auto names = (*library)->functionNames();
    const std::set<std::string> have(names.begin(), names.end());
    for (const char* name :
         {"skyVertex", "skyFragment", "terrainVertex", "terrainFragment", "treeVertex",
          "treeFragment", "waterVertex", "waterFragment", "precipVertex", "precipFragment",
          "screenVertex", "panoramaFragment", "shadowFragment", "heightFragment"})
        EXPECT_TRUE(have.count(name)) << name;
}

TEST_F(AlpineLakeGpu, TheBakedGroundIsTheTerrain) {
    // Every third texel of the near map, every seventh of the far map: the GPU's height against
    // the CPU's. The shore's 0.6 m step is excepted where the two round it to different sides.
    const struct {
        const std::vector<float>* texels;
        AlpineTerrain::MapRegion region;
        int stride;
    } maps[] = {{&lake_->heights().near(), AlpineTerrain::nearMap, 3},
                {&lake_->heights().far(), AlpineTerrain::farMap, 7}};
    for (const auto& map : maps) {
        const int n = map.region.texels;
        ASSERT_EQ(map.texels->size(), static_cast<std::size_t>(n) * n);
        const float spacing = map.region.size / static_cast<float>(n);
        float worst = 0;
        int compared = 0;
        for (int j = 0; j < n; j += map.stride)
            for (int i = 0; i < n; i += map.stride) {
                const float x = map.region.origin.x + (static_cast<float>(i) + 0.5f) * spacing;
                const float z = map.region.origin.y + (static_cast<float>(j) + 0.5f) * spacing;
                if (std::fabs(AlpineTerrain::shoreDistance(x, z)) < 0.01f) continue;
                worst =
                    std::max(worst, std::fabs((*map.texels)[static_cast<std::size_t>(j) * n + i] -
                                              AlpineTerrain::height(x, z)));
                ++compared;
            }
        EXPECT_LT(worst, 0.05f) << "map of " << n << " texels";
        EXPECT_GT(compared, 80000);
        std::printf("largest height difference over %d texels of the %d map: %.4f m\n", compared, n,
                    worst);
    }
}

TEST_F(AlpineLakeGpu, EveryTreeStandsOnTheGround) {
    const auto& trees = lake_->trees();
    ASSERT_GT(trees.size(), 1000u);
    ASSERT_LE(trees.size(), 9000u);
    // On the ground the terrain shader draws (the baked maps, bilinear), and so within a few
    // metres of the analytic terrain: the far map's texels are 14.6 m apart.
    float worstDrawn = 0, worstTerrain = 0, previous = 0;
    double sum = 0;
    int beyondNear = 0;
    for (const AlpineTreeGPU& t : trees) {
        const float foot = t.position.y + 0.3f;
        worstDrawn =
            std::max(worstDrawn, std::fabs(foot - lake_->heights()(t.position.x, t.position.z)));
        const float offset = std::fabs(foot - AlpineTerrain::height(t.position.x, t.position.z));
        worstTerrain = std::max(worstTerrain, offset);
        sum += offset;
        if (!AlpineHeights::onNearMap(t.position.x, t.position.z)) ++beyondNear;
        const float key =
            t.position.x * t.position.x + t.position.y * t.position.y + t.position.z * t.position.z;
        EXPECT_GE(key, previous) << "nearest first";
        previous = key;
    }
    const double mean = sum / static_cast<double>(trees.size());
    EXPECT_GT(beyondNear, 100) << "the forest reaches beyond the near map";
    EXPECT_LT(worstDrawn, 0.01f);
    EXPECT_LT(worstTerrain, 8.0f);
    EXPECT_LT(mean, 0.5);
    std::printf(
        "%zu trees, %d beyond the near map; foot against the terrain: mean %.3f m, largest %.2f "
        "m\n",
        trees.size(), beyondNear, mean, worstTerrain);
}

TEST_F(AlpineLakeGpu, TwoViewsKeepTwoReflections) {
    int ids[2] = {};
    const SceneView a = view(&ids[0], 96, 54, 0), b = view(&ids[1], 3, 3, 1);
    SceneFrame frame = lakeFrame(12);
    lake_->update(frame);
    auto cb = commandBuffer();
    const auto out = drawFrame(*lake_, samples, *cb, {a, b}, frame);
    commitAndWait(*cb);
    ASSERT_EQ(lake_->reflectionCount(), 2u);
    EXPECT_EQ(lake_->reflection(a.id)->width(), 48);
    EXPECT_EQ(lake_->reflection(a.id)->height(), 27);
    EXPECT_EQ(lake_->reflection(b.id)->width(), 1);
    EXPECT_EQ(statsOf(pixels(out[0]), 96, 54).blackPixels, 0);
    lake_->forgetView(a.id);
    EXPECT_EQ(lake_->reflectionCount(), 1u);
    EXPECT_TRUE(lake_->reflection(b.id));
    lake_->forgetView(b.id);
}

// The shaders see the scene clock modulo an hour: the lake across that wrap changes no more than
// it does from one frame to the next.
TEST_F(AlpineLakeGpu, TheWaterRunsOnAcrossTheHourlyWrap) {
    SceneFrame frame = lakeFrame(12, std::nullopt, "clear");
    const double step = 0.05;
    const double wrap = std::ceil((lake_->state().clock + 20) / 3600) * 3600;
    lake_->advance(frame, wrap - 2.5 * step - lake_->state().clock);
    frame.dt = step;
    std::vector<BgraImage> shots;  // before, just before and just after the wrap
    for (int i = 0; i < 3; ++i)
        shots.push_back(shot(frame, 192, 108, 0, 0));  // each a frame's step on
    ASSERT_GT(lake_->state().clock, wrap);
    // The lake fills the lower 40 % of the picture.
    const double normal = meanDifference(shots[0], shots[1], 65, 108);
    const double across = meanDifference(shots[1], shots[2], 65, 108);
    std::printf("the lake changes by %.3f in a frame and %.3f across the wrap\n", normal, across);
    EXPECT_GT(normal, 0.0) << "the water moves";
    EXPECT_LT(across, 1.5 * normal + 0.05);
}

TEST_F(AlpineLakeGpu, ThePanoramaAndShadowsAreDrawnWhenDue) {
    SceneFrame frame = lakeFrame(12);
    lake_->advance(frame, 1);
    const int panoramas = lake_->panoramaPasses();
    auto cb = commandBuffer();
    lake_->encodeSharedPasses(*cb, frame);
    lake_->encodeSharedPasses(*cb, frame);
    commitAndWait(*cb);
    EXPECT_EQ(lake_->panoramaPasses(), panoramas + 1)
        << "once after an advance, not again in the same instant";
    EXPECT_TRUE(lake_->state().shadowValid);

    const int shadows = lake_->shadowPasses();
    frame = lakeFrame(0.5);  // the sun far below the horizon
    lake_->advance(frame, 1);
    auto night = commandBuffer();
    lake_->encodeSharedPasses(*night, frame);
    commitAndWait(*night);
    EXPECT_EQ(lake_->shadowPasses(), shadows);
    EXPECT_TRUE(lake_->state().shadowValid);
}

TEST_F(AlpineLakeGpu, RainAndSnowMoveOnSmoothlyAcrossTheHourlyWrap) {
    // The shaders' clock wraps every hour. Three frames 5 ms apart (so close that a drop moves
    // less than its length), the last just past the wrap: across it the picture may change no
    // more than between the two frames before. Only the part above the water is compared: the
    // drops against the slopes and the sky.
    auto change = [](const BgraImage& a, const BgraImage& b) {
        const std::size_t above = a.bytes.size() * 2 / 5;
        double sum = 0;
        for (std::size_t i = 0; i < above; ++i) sum += std::abs(a.bytes[i] - b.bytes[i]);
        return sum / static_cast<double>(above);
    };
    for (const char* weather : {"rain", "snow"}) {
        SCOPED_TRACE(weather);
        const SceneFrame still = lakeFrame(12, std::nullopt, weather);
        lake_->advance(still, 3599.9925 - lake_->state().clock);
        SceneFrame step = still;
        step.dt = 0.005;
        std::vector<BgraImage> frames;
        for (int i = 0; i < 3; ++i) {
            if (i > 0) lake_->update(step);
            frames.push_back(shot(still, 160, 90, 0, 0));
        }
        ASSERT_LT(lake_->state().uniforms(16, 9, false, lake_->pose(0, {0, 0}), 1).eyeTime.w, 1)
            << "the last frame is past the wrap";
        const double normal = change(frames[0], frames[1]), across = change(frames[1], frames[2]);
        EXPECT_GT(normal, 0) << "the drops move";
        EXPECT_LT(across, 1.5 * normal + 0.02) << "a step of " << normal << " before the wrap";
        std::printf("%s: a frame's change %.3f before the wrap, %.3f across it\n", weather, normal,
                    across);
    }
}

// On the null device, whose command buffers, like Vulkan's, give no encoder once committed.
using AlpineLakeSharedPasses = LakeTest;

TEST_F(AlpineLakeSharedPasses, APassCountsAsDrawnOnlyOnceItIsEncoded) {
    auto null = std::make_shared<gpu::NullDevice>();
    auto context = MetalContext::make(null, resourcePath("shaders"));
    ASSERT_TRUE(context);
    auto lake = makeLake(*context);
    ASSERT_TRUE(lake);
    SceneFrame frame = lakeFrame(12);
    lake->update(frame);
    {
        auto spent = context->queue()->makeCommandBuffer();
        spent->commit();
        spent->waitUntilCompleted();
        lake->encodeSharedPasses(*spent, frame);
    }
    EXPECT_EQ(lake->panoramaPasses(), 0);
    EXPECT_EQ(lake->shadowPasses(), 0);
    EXPECT_FALSE(lake->state().shadowValid) << "no map drawn, none to sample";

    // The next frame, 50 ms on under the same sun, draws both.
    frame.dt = 0.05;
    lake->update(frame);
    auto cb = context->queue()->makeCommandBuffer();
    lake->encodeSharedPasses(*cb, frame);
    commitAndWait(*cb);
    EXPECT_EQ(lake->panoramaPasses(), 1) << "the panorama does not wait a quarter second";
    EXPECT_EQ(lake->shadowPasses(), 1);
    EXPECT_TRUE(lake->state().shadowValid);
}

TEST_F(AlpineLakeGpu, DayNightWeatherAndLightningShow) {
    const BgraImage noon = shot(lakeFrame(12), 160, 90);
    const ImageStats stats = statsOf(noon);
    EXPECT_GT(stats.distinctColors, 500);
    EXPECT_EQ(stats.blackPixels, 0);
    EXPECT_EQ(shot(lakeFrame(12), 160, 90, 0, 0).bytes, noon.bytes)
        << "the same frame renders the same picture";

    const double night = meanLuma(shot(lakeFrame(23), 160, 90));
    EXPECT_GT(meanLuma(noon), night * 2) << meanLuma(noon) << " vs " << night;

    const BgraImage clear = shot(lakeFrame(12, std::nullopt, "clear"), 160, 90);
    for (const char* weather : {"cloudy", "rain", "snow", "fog", "thunder"}) {
        const BgraImage other = shot(lakeFrame(12, std::nullopt, weather), 160, 90);
        double difference = 0;
        for (std::size_t i = 0; i < other.bytes.size(); ++i)
            difference += std::abs(other.bytes[i] - clear.bytes[i]);
        EXPECT_GT(difference / static_cast<double>(other.bytes.size()), 4.0)
            << weather << " looks like clear weather";
    }

    // A strike lights the clouds and the land; a second later it has faded.
    SceneFrame storm = lakeFrame(12, std::nullopt, "thunder");
    storm.dt = 0.05;
    lake_->update(storm);
    while (lake_->state().flash < 0.8f) lake_->update(storm);
    const double lit = meanLuma(shot(storm, 160, 90, 0, 0));
    for (int i = 0; i < 20; ++i) lake_->update(storm);
    ASSERT_EQ(lake_->state().flash, 0);
    const double faded = meanLuma(shot(storm, 160, 90, 0, 0));
    EXPECT_GT(lit, faded + 3) << lit << " vs " << faded;
}

TEST_F(AlpineLakeGpu, TheSunAndTheMoonOutshineTheSkyAroundThem) {
    // The lake lies among mountains that stand 10 to 24 degrees high all round: on midsummer
    // day the sun shows to display 1 at 17:30 (21 degrees up, 14 above the ridge), and the
    // moon at 22:00 (20 degrees up, just above the ridge); both set behind the ridges later.
    const struct {
        double hour;
        int display;
        bool sun;
    } cases[] = {{17.5, 1, true}, {22, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hour);
        const SceneFrame frame = lakeFrame(c.hour, std::nullopt, "clear");
        const BgraImage picture = shot(frame, 480, 270, c.display);
        const SkyState& sky = frame.sky;
        const float3 body = c.sun ? AlpineLake::skyDirection(sky.sunAzimuth, sky.sunElevation)
                                  : AlpineLake::skyDirection(sky.moonAzimuth, sky.moonElevation);
        const auto at = project(body, 480, 270, c.display);
        ASSERT_TRUE(at) << (c.sun ? "the sun" : "the moon") << " is in view";
        expectBrighterThanAround(picture, *at, c.sun ? "the sun" : "the moon");
    }
}

// ---- Golden pictures ---------------------------------------------------------------------------
//
// Midsummer 2026 in UTC at 480 x 270, against the pictures kept in scenes/alpine/tests/golden.
// Re-bless them after a deliberate change of the look with
//   tests/gpukit/bless.sh scenes_alpine_lake_scene_gpu
// and look at them.

using AlpineLakeGolden = LakeTest;

TEST_F(AlpineLakeGolden, MatchesTheGoldenPictures) {
    // A lake of its own, so that the pictures do not depend on which other tests ran before.
    auto lake = makeLake(*metal_);
    ASSERT_TRUE(lake);
    const struct {
        const char* name;
        SceneFrame frame;
        int display;
    } pictures[] = {
        {"alpine-0730.png", lakeFrame(7.3), 0},
        {"alpine-1200.png", lakeFrame(12), 0},
        {"alpine-1915.png", lakeFrame(19.25), 0},
        {"alpine-1945.png", lakeFrame(19.75), 0},
        {"alpine-2300-display1.png", lakeFrame(23), 1},
        {"alpine-clear.png", lakeFrame(12, std::nullopt, "clear"), 0},
        {"alpine-cloudy.png", lakeFrame(12, std::nullopt, "cloudy"), 0},
        {"alpine-rain.png", lakeFrame(12, std::nullopt, "rain"), 0},
        {"alpine-snow.png", lakeFrame(12, std::nullopt, "snow"), 0},
        {"alpine-fog.png", lakeFrame(12, std::nullopt, "fog"), 0},
        {"alpine-thunder.png", lakeFrame(12, WeatherCondition::thunder), 0},
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        lake->advance(p.frame, 12);
        int id = 0;
        auto cb = commandBuffer();
        const auto out = drawFrame(*lake, samples, *cb, {view(&id, 480, 270, p.display)}, p.frame);
        commitAndWait(*cb);
        lake->forgetView(&id);
        EXPECT_TRUE(matchesGolden({480, 270, pixels(out[0])},
                                  goldenFolder("scenes/alpine/tests/golden") / p.name, {48, 1.5}));
    }
}

// ---- The reflection's targets ------------------------------------------------------------------

using AlpineLakeReflections = LakeTest;

TEST_F(AlpineLakeReflections, AreMadeOncePerViewAndAgainForANewSize) {
    auto lake = buildLake(*refusingMetal_);
    ASSERT_TRUE(lake) << lake.error().description();
    std::map<std::string, int> made;
    refusing_->refuseResource = [&made](const std::string& label) {
        ++made[label];
        return false;
    };
    SceneFrame frame = lakeFrame(12);
    frame.dt = 0.05;
    int ids[2] = {};
    SceneView a = view(&ids[0], 96, 54, 0);
    const SceneView b = view(&ids[1], 64, 36, 1);
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            (*lake)->update(frame);
            auto cb = refusingMetal_->queue()->makeCommandBuffer();
            drawFrame(**lake, samples, *cb, {a, b}, frame);
            commitAndWait(*cb);
        }
    };
    frames(3);
    EXPECT_EQ(made["lake reflection depth"], 2) << "one for each view";
    EXPECT_EQ(made["lake reflection"], 2);
    a.width = 120;
    frames(2);
    EXPECT_EQ(made["lake reflection depth"], 3) << "and one for the resized view";
    EXPECT_EQ((*lake)->reflectionCount(), 2u);
    refusing_->reset();
}

// ---- Construction that cannot finish ------------------------------------------------------------

using AlpineLakeErrors = SceneGpuTest;

TEST_F(AlpineLakeErrors, RefusalsAndAFailedBakeBecomeSceneErrors) {
    struct Case {
        const char* what;
        std::function<void(RefusingDevice&)> set;
        SceneError::Kind kind;
        std::string subject;  // the whole subject, or its start before the device's text
    };
    const Case cases[] = {
        {"the height-map pipeline",
         [](RefusingDevice& d) {
             d.refusePipeline = [](const std::string& l) { return l == "height map"; };
         },
         SceneError::Kind::pipeline, "heightFragment: "},
        {"a mirror pipeline",
         [](RefusingDevice& d) {
             d.refusePipeline = [](const std::string& l) { return l == "mirror treeFragment"; };
         },
         SceneError::Kind::pipeline, "treeFragment: "},
        {"the far normals",
         [](RefusingDevice& d) {
             d.refuseResource = [](const std::string& l) { return l == "far normals"; };
         },
         SceneError::Kind::resource, "far normals"},
        {"the panorama",
         [](RefusingDevice& d) {
             d.refuseResource = [](const std::string& l) { return l == "sky"; };
         },
         SceneError::Kind::resource, "sky"},
        {"the grid indices",
         [](RefusingDevice& d) {
             d.refuseResource = [](const std::string& l) { return l == "terrain grid indices"; };
         },
         SceneError::Kind::resource, "terrain grid indices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refusing_->reset();
        c.set(*refusing_);
        auto made = buildLake(*refusingMetal_);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().kind(), c.kind);
        EXPECT_EQ(made.error().subject().rfind(c.subject, 0), 0u) << made.error().subject();
        if (c.kind == SceneError::Kind::pipeline) {
            EXPECT_GT(made.error().subject().size(), c.subject.size())
                << "carries the device's text";
        }
    }
    refusing_->reset();

    // A bake whose command buffer fails leaves no forest on nothing: construction fails.
    auto null = std::make_shared<gpu::NullDevice>();
    auto context = MetalContext::make(null, resourcePath("shaders"));
    ASSERT_TRUE(context);
    null->state().failCommandBuffers = true;
    auto failed = buildLake(*context);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), SceneError::resource("near heights"));
    null->state().failCommandBuffers = false;
    EXPECT_TRUE(buildLake(*context)) << "the same device with a bake that completes";
}

TEST_F(AlpineLakeErrors, ALibraryWithoutTheHeightFunctionFailsToLoad) {
    const fs::path dir = fs::temp_directory_path() / "quill-alpine-no-height";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* name : {"Shared.glsl", "Common.glsl", "Camera.glsl"})
        fs::copy_file(resourcePath(std::string("shaders/") + name), dir / name);
    std::ifstream in(resourcePath("shaders/AlpineLake.glsl"));
    std::stringstream text;
    text << in.rdbuf();
    std::string source = text.str();
    for (std::size_t at; (at = source.find("heightFragment")) != std::string::npos;)
        source.replace(at, 14, "depthsFragment");
    std::ofstream(dir / "AlpineLake.glsl") << source;
    auto context = MetalContext::make(device_, dir);
    ASSERT_TRUE(context);
    auto made = buildLake(*context);
    fs::remove_all(dir);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), SceneError::pipeline("screenVertex/heightFragment"));
}

}  // namespace
}  // namespace quill::testing
