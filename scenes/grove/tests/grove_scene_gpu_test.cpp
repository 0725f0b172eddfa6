// The grove renderer on a Vulkan device under the validation layer: its construction through the
// scene class's hooks, the reflection and shadow passes when something fails, the errors of a
// refused or missing pipeline, and each of the four scenes: a sound picture that repeats, day
// brighter than night, and golden pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "core/SceneInfo.h"
#include "engine/SceneClasses.h"
#include "engine/SceneContext.h"
#include "platform/log/EventLog.h"
#include "platform/resources/Resources.h"
#include "scenes/SceneList.h"
#include "scenes/grove/GroveScene.h"
#include "tests/gpukit/SceneGpuTest.h"
#include "scenes/grove/tests/TinyGrove.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;
using Options = std::map<std::string, std::string, std::less<>>;

const int samples = GroveScene::sampleCount();

template <class Scene>
std::unique_ptr<GroveScene> madeOn(MetalContext& context) {
    auto made = makeOn<Scene>(context);
    EXPECT_TRUE(made) << (made ? "" : made.error().description());
    return made ? std::unique_ptr<GroveScene>(static_cast<GroveScene*>(made->release())) : nullptr;
}

// ---- Construction and soundness, on the small world
// ----------------------------------------------

using GroveRenderer = SceneGpuTest;

TEST_F(GroveRenderer, BuildsFromTheClassesWorldMoverAndSkyMapAndDrawsThem) {
    EventLogCapture log;
    auto scene = madeOn<TinyGrove>(*metal_);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->leafCount(), 40);
    EXPECT_EQ(scene->litterCount(), 12);
    EXPECT_EQ(scene->sectors().size(), 16u);
    EXPECT_TRUE(scene->hasMover());
    ASSERT_TRUE(scene->skyTexture());
    EXPECT_EQ(scene->skyTexture()->label(), "tiny sky");
    EXPECT_EQ(log.messagesStartingWith("grove: "),
              std::vector<std::string>{"grove: 40 leaves, 12 solid triangles, 12 fallen"});

    const SceneFrame frame = frameAt(12);
    scene->update(frame);
    const BgraImage first = render(*scene, samples, 320, 180, frame);
    const ImageStats stats = statsOf(first);
    EXPECT_GT(stats.distinctColors, 300);
    EXPECT_EQ(stats.blackPixels, 0);
    EXPECT_EQ(render(*scene, samples, 320, 180, frame).bytes, first.bytes)
        << "the same frame, the same picture";
}

TEST_F(GroveRenderer, WaterIsDrawnOnlyFromAReflectionAPassHasWritten) {
    auto scene = madeOn<TinyGrove>(*refusingMetal_);
    ASSERT_TRUE(scene);
    const SceneFrame frame = frameAt(12);
    scene->update(frame);
    int ids[3] = {};

    // The depth of a new reflection cannot be made: the view keeps no reflection, draws no water.
    refusing_->refuseResource = [](const std::string& label) {
        return label == "grove reflection depth";
    };
    const SceneView a = view(&ids[0], 96, 54);
    {
        auto cb = refusingMetal_->queue()->makeCommandBuffer();
        const auto out = drawFrame(*scene, samples, *cb, {a}, frame);
        commitAndWait(*cb);
        EXPECT_EQ(statsOf(pixels(out[0]), 96, 54).blackPixels, 0);
    }
    EXPECT_EQ(scene->reflection(a), nullptr);
    EXPECT_EQ(scene->reflectionCount(), 0u);
    refusing_->reset();

    // The reflection pass gets no encoder (its command buffer has gone): the new texture is kept
    // but, never written, is not the view's reflection.
    const SceneView b = view(&ids[1], 64, 36);
    {
        auto spent = refusingMetal_->queue()->makeCommandBuffer();
        spent->commit();
        spent->waitUntilCompleted();
        scene->encodeViewPasses(*spent, b, frame);
    }
    EXPECT_EQ(scene->reflectionCount(), 1u);
    EXPECT_EQ(scene->reflection(b), nullptr);

    // A pass that runs writes it; a new size makes a new one, written by its own pass.
    SceneView c = view(&ids[2], 64, 36);
    {
        auto cb = refusingMetal_->queue()->makeCommandBuffer();
        drawFrame(*scene, samples, *cb, {b, c}, frame);
        commitAndWait(*cb);
    }
    ASSERT_NE(scene->reflection(b), nullptr);
    EXPECT_EQ(scene->reflection(b)->width(), 32);
    c.width = 3;
    EXPECT_EQ(scene->reflection(c), nullptr) << "made for another size";
    scene->forgetView(b.id);
    scene->forgetView(c.id);
    EXPECT_EQ(scene->reflectionCount(), 0u);
}

TEST_F(GroveRenderer, TheShadowKeyIsSetOnlyOnceAShadowPassIsEncoded) {
    auto scene = madeOn<TinyGrove>(*metal_);
    ASSERT_TRUE(scene);
    const SceneFrame frame = frameAt(12);
    scene->update(frame);
    {
        auto spent = metal_->queue()->makeCommandBuffer();
        spent->commit();
        spent->waitUntilCompleted();
        scene->encodeSharedPasses(*spent, frame);
    }
    EXPECT_FALSE(scene->shadowKey()) << "no encoder, no drawing: still due";
    EXPECT_EQ(scene->shadowDrawings(), 0);
    for (int tick = 0; tick < 2; ++tick) {
        auto cb = metal_->queue()->makeCommandBuffer();
        scene->encodeSharedPasses(*cb, frame);
        commitAndWait(*cb);
    }
    EXPECT_TRUE(scene->shadowKey());
    EXPECT_EQ(scene->shadowDrawings(), 1) << "the light has not moved since";
}

// A copy of the shader folder with `name` renamed in `source`, so that the function is missing.
fs::path shadersWithout(const std::string& source, const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("quill-grove-no-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(resourcePath("shaders")))
        fs::copy_file(entry.path(), dir / entry.path().filename());
    std::ifstream in(dir / source);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::string s = text.str();
    for (std::size_t at = 0; (at = s.find(name, at)) != std::string::npos; at += name.size() + 1)
        s.insert(at + name.size(), "X");
    std::ofstream(dir / source) << s;
    return dir;
}

TEST_F(GroveRenderer, AMissingFunctionNamesItsPipeline) {
    struct Case {
        std::string source, name, expected;
        std::function<Made<std::unique_ptr<QuillScene>>(MetalContext&)> make;
    };
    const Case cases[] = {
        {"Grove.glsl", "groveLeafMirror",
         "pipeline groveLeafVertex/groveLeafMirror couldn't be made",
         [](MetalContext& c) { return makeOn<TinyGrove>(c); }},
        {"DesertNight.glsl", "milkyWay", "pipeline shaderSceneVertex/milkyWay couldn't be made",
         [](MetalContext& c) { return makeOn<TinyDesert>(c, SceneInfo::desertNight()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = shadersWithout(c.source, c.name);
        auto context = MetalContext::make(device_, dir);
        ASSERT_TRUE(context);
        auto made = c.make(*context);
        fs::remove_all(dir);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().kind(), SceneError::Kind::pipeline);
        EXPECT_EQ(made.error().description(), c.expected);
    }
}

TEST_F(GroveRenderer, RefusalsBecomeSceneErrors) {
    struct Case {
        const char* what;
        std::function<void(RefusingDevice&)> set;
        SceneError::Kind kind;
        std::string subjectStart;
    };
    auto pipeline = [](std::string label) {
        return [label](RefusingDevice& d) {
            d.refusePipeline = [label](const std::string& l) { return l == label; };
        };
    };
    auto resource = [](std::string label) {
        return [label](RefusingDevice& d) {
            d.refuseResource = [label](const std::string& l) { return l == label; };
        };
    };
    const Case cases[] = {
        {"a shadow pipeline", pipeline("grove shadow"), SceneError::Kind::pipeline,
         "groveSolidShadow: "},
        {"a mirror pipeline", pipeline("mirror groveSolidMirror"), SceneError::Kind::pipeline,
         "groveSolidMirror: "},
        {"the falling pipeline", pipeline("falling leaves"), SceneError::Kind::pipeline,
         "groveFallFragment: "},
        {"the Milky Way pipeline", pipeline("milkyWay"), SceneError::Kind::pipeline, "milkyWay: "},
        {"the shadow map", resource("grove shadows"), SceneError::Kind::resource, "grove shadows"},
        {"the mover's indices", resource("grove mover indices"), SceneError::Kind::resource,
         "grove mover indices"},
        {"the floating leaves", resource("grove floating leaves"), SceneError::Kind::resource,
         "grove floating leaves"},
        {"the Milky Way map", resource("Milky Way"), SceneError::Kind::resource, "Milky Way"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refusing_->reset();
        c.set(*refusing_);
        auto made = std::string(c.what).find("Milky") != std::string::npos
                        ? makeOn<TinyDesert>(*refusingMetal_, SceneInfo::desertNight())
                        : makeOn<TinyGrove>(*refusingMetal_);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().kind(), c.kind);
        EXPECT_EQ(made.error().subject().rfind(c.subjectStart, 0), 0u) << made.error().subject();
        if (c.kind == SceneError::Kind::pipeline) {
            EXPECT_GT(made.error().subject().size(), c.subjectStart.size())
                << "carries the device's text";
        }
    }
}

// ---- The four scenes
// -----------------------------------------------------------------------------

struct AutumnCase {
    static const SceneInfo& info() { return SceneInfo::autumnStream(); }
    static constexpr const char* file = "autumn";
};
struct CherryCase {
    static const SceneInfo& info() { return SceneInfo::cherryGarden(); }
    static constexpr const char* file = "cherry";
};
struct DesertCase {
    static const SceneInfo& info() { return SceneInfo::desertNight(); }
    static constexpr const char* file = "desert";
};
struct SnowCase {
    static const SceneInfo& info() { return SceneInfo::snowRailway(); }
    static constexpr const char* file = "snow";
};

// One scene per suite, made by its class name as the program makes it.
template <class Case>
class GroveSceneGpu : public SceneGpuTest {
protected:
    static void SetUpTestSuite() {
        SceneGpuTest::SetUpTestSuite();
        if (!metal_) return;
        registerSceneClasses();
        EventLogCapture log;
        auto made = quill::makeScene(Case::info(), *metal_);
        if (!made) {
            error_ = made.error().description();
            return;
        }
        scene_.reset(static_cast<GroveScene*>(made->scene.release()));
        ready_ = log.messagesStartingWith("scene " + Case::info().id.rawValue + " ready in ");
    }
    static void TearDownTestSuite() {
        scene_.reset();
        SceneGpuTest::TearDownTestSuite();
    }
    void SetUp() override {
        SceneGpuTest::SetUp();
        if (!IsSkipped()) {
            ASSERT_TRUE(scene_) << error_;
        }
    }

    // The scene at `hour` with `options`, its clock at `clock` seconds.
    static BgraImage renderAt(double hour, int width, int height, const Options& options = {},
                              double clock = 12) {
        SceneFrame frame = frameAt(hour);
        frame.options = SceneOptionValues(options);
        scene_->setClock(clock);
        scene_->update(frame);
        return render(*scene_, samples, width, height, frame);
    }

    static inline std::unique_ptr<GroveScene> scene_;
    static inline std::vector<std::string> ready_;
    static inline std::string error_;
};

using Scenes = ::testing::Types<AutumnCase, CherryCase, DesertCase, SnowCase>;
TYPED_TEST_SUITE(GroveSceneGpu, Scenes);

TYPED_TEST(GroveSceneGpu, IsMadeByItsClassNameAndLogsItsLoadTime) {
    ASSERT_EQ(this->ready_.size(), 1u);
    std::printf("%s\n", this->ready_[0].c_str());
    EXPECT_EQ(SceneClasses::find(TypeParam::info().className)->sampleCount, 4);
}

TYPED_TEST(GroveSceneGpu, RendersASoundPictureThatRepeats) {
    const BgraImage first = this->renderAt(12, 320, 180);
    const ImageStats stats = statsOf(first);
    EXPECT_GT(stats.distinctColors, 1000) << "a scene, not a flat fill";
    EXPECT_EQ(stats.blackPixels, 0)
        << "no pixel left black (a NaN or an undrawn pixel shows as black)";
    EXPECT_EQ(this->renderAt(12, 320, 180).bytes, first.bytes)
        << "the same frame renders the same picture";
}

// A moment when the desert's shooting star is fading: its flight's last sine dips just below zero
// in floats, and a square root of it once blacked out the whole sky for two seconds.
TYPED_TEST(GroveSceneGpu, NoPixelIsBlackWhileAShootingStarFades) {
    EXPECT_EQ(statsOf(this->renderAt(23, 160, 90, {}, 3599.95)).blackPixels, 0);
}

TYPED_TEST(GroveSceneGpu, NoonIsBrighterThanMidnight) {
    // The desert shows its fixed best night unless its real sky is chosen.
    const Options real =
        TypeParam::info().id == SceneID::desertNight() ? Options{{"sky", "real"}} : Options{};
    const double noon = statsOf(this->renderAt(12, 160, 90, real)).meanLuma;
    const double midnight = statsOf(this->renderAt(0.01, 160, 90, real)).meanLuma;
    EXPECT_GT(noon, midnight * 1.5) << noon << " vs " << midnight;
    EXPECT_GT(midnight, 1.0) << "the night is dark, not black";
    if (TypeParam::info().id == SceneID::desertNight()) {
        const double bestNoon = statsOf(this->renderAt(12, 160, 90)).meanLuma;
        const double bestMidnight = statsOf(this->renderAt(0.01, 160, 90)).meanLuma;
        EXPECT_NEAR(bestNoon, bestMidnight, 1.0) << "the best night at any hour";
    }
}

// The shaders see the scene clock modulo an hour: the water across that wrap changes no more than
// it does from one frame to the next.
TYPED_TEST(GroveSceneGpu, TheWaterRunsOnAcrossTheHourlyWrap) {
    if (TypeParam::info().id == SceneID::desertNight()) GTEST_SKIP() << "no water";
    const double wrap = GroveUniforms::clockWrap * 3, step = 0.05;
    std::vector<BgraImage> shots;  // before, just before and just after the wrap
    for (const double clock : {wrap - 1.5 * step, wrap - 0.5 * step, wrap + 0.5 * step})
        shots.push_back(this->renderAt(12, 192, 108, {}, clock));
    // The water lies in the lower part of each picture.
    const double normal = meanDifference(shots[0], shots[1], 72, 108);
    const double across = meanDifference(shots[1], shots[2], 72, 108);
    std::printf("the water changes by %.3f in a frame and %.3f across the wrap\n", normal, across);
    EXPECT_GT(normal, 0.0) << "the scene moves";
    EXPECT_LT(across, 1.5 * normal + 0.05);
}

// ---- Golden pictures ---------------------------------------------------------------------------
//
// Each scene at 480 x 270 on 21 June 2026 at its thumbnail hour, 12 and 23 h, and with its
// distinctive option, against scenes/grove/tests/golden. Re-bless after a deliberate change of the
// look with tests/gpukit/bless.sh scenes_grove_scene_gpu, and look at the pictures.

TYPED_TEST(GroveSceneGpu, MatchesTheGoldenPictures) {
    struct Picture {
        double hour;
        Options options;
        double clock;
        const char* suffix;
    };
    std::vector<Picture> pictures;
    for (const double hour : {static_cast<double>(TypeParam::info().thumbnailHour), 12.0, 23.0})
        if (pictures.empty() || std::none_of(pictures.begin(), pictures.end(),
                                             [&](const Picture& p) { return p.hour == hour; }))
            pictures.push_back({hour, {}, 12, ""});
    const SceneID id = TypeParam::info().id;
    if (id == SceneID::autumnStream())
        pictures.push_back({12, {{"light", "golden"}}, 12, "-golden"});
    if (id == SceneID::cherryGarden()) pictures.push_back({12, {{"light", "night"}}, 12, "-night"});
    if (id == SceneID::desertNight()) pictures.push_back({12, {{"sky", "real"}}, 12, "-real"});
    // The train reaches the middle of the viaduct 11.2 s into its run.
    if (id == SceneID::snowRailway())
        pictures.push_back({12, {{"light", "dusk"}}, 11.2, "-dusk-train"});
    for (const Picture& p : pictures) {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%04.1f%s.png", TypeParam::file, p.hour, p.suffix);
        SCOPED_TRACE(name);
        EXPECT_TRUE(matchesGolden(this->renderAt(p.hour, 480, 270, p.options, p.clock),
                                  goldenFolder("scenes/grove/tests/golden") / name, {48, 1.5}));
    }
}

}  // namespace
}  // namespace quill::testing
