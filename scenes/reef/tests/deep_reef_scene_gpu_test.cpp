// The Deep Reef renderer on a Vulkan device under the validation layer: its shader library, the
// picture it makes, the light maps shared by all views, the blur switch, and how it stays sound
// when a resource, a shader function or a pipeline is missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "core/SceneInfo.h"
#include "engine/MetalContext.h"
#include "engine/SceneClasses.h"
#include "engine/SceneContext.h"
#include "platform/log/EventLog.h"
#include "platform/resources/Resources.h"
#include "scenes/SceneList.h"
#include "scenes/reef/DeepReefScene.h"
#include "tests/gpukit/SceneGpuTest.h"

namespace quill::testing {
namespace {

using namespace gpu;
namespace fs = std::filesystem;

// The reef's sample count, given to the scene context the reef is built with and to every render
// and drawFrame call below, so each test draws with the same count the scene was made for.
const int samples = DeepReefScene::sampleCount();

// Returns the reef, or records a failure with the error's description and returns null; callers
// ASSERT on the pointer, so a failed build stops the test instead of dereferencing null.
std::unique_ptr<DeepReefScene> makeReef(MetalContext& context, int featureMask = 0) {
    SceneContext sceneContext(context, SceneInfo::deepReef(), samples);
    auto made = DeepReefScene::make(sceneContext, featureMask);
    EXPECT_TRUE(made) << (made ? "" : made.error().description());
    return made ? std::move(*made) : nullptr;
}

// One reef for the suite: building it (world, meshes, pipelines) is the costly part.
class DeepReefGpu : public SceneGpuTest {
protected:
    // The shared reef is built only when the base suite has a context (metal_ non-null); otherwise
    // reef_ stays null.
    static void SetUpTestSuite() {
        SceneGpuTest::SetUpTestSuite();
        if (metal_) reef_ = makeReef(*metal_);
    }
    static void TearDownTestSuite() {
        // The reef is released before the base suite's teardown, since it was made from the base
        // suite's context.
        reef_.reset();
        SceneGpuTest::TearDownTestSuite();
    }
    void SetUp() override {
        SceneGpuTest::SetUp();
        // A test the base skipped doesn't check the reef; any other test fails here at once when
        // the shared build failed.
        if (!IsSkipped()) {
            ASSERT_TRUE(reef_);
        }
    }

    // The reef at `hour`, a tenth of a second further on, so that its light maps follow the hour.
    static BgraImage renderAt(DeepReefScene& reef, double hour, int width, int height) {
        const SceneFrame frame = frameAt(hour);
        // Advancing mutates the shared reef, so a later test starts from the hour the last one
        // rendered.
        reef.advance(frame, 0.1);
        return render(reef, samples, width, height, frame);
    }

    static inline std::unique_ptr<DeepReefScene> reef_;
};

TEST_F(DeepReefGpu, TheLibraryHoldsEveryEntryPoint) {
    // All 16 entry points are checked one by one, so a single run reports every missing name, not
    // just the first.
    auto library = metal_->library({"DeepReef"});
    ASSERT_TRUE(library) << library.error().description();
    const auto names = (*library)->functionNames();
    const std::set<std::string> have(names.begin(), names.end());
    for (const char* name :
         {"sandVertex", "sandFragment", "reefVertex", "reefFragment", "strandVertex",
          "strandFragment", "fishVertex", "fishFragment", "backgroundVertex", "backgroundFragment",
          "snowVertex", "snowFragment", "dofFragment", "causticMapKernel", "shaftMapKernel",
          "downsampleKernel"})
        EXPECT_TRUE(have.count(name)) << name;
}

TEST_F(DeepReefGpu, RendersAReefThatRepeatsExactly) {
    const BgraImage first = renderAt(*reef_, 12, 320, 180);
    ASSERT_EQ(first.width, 320);

    const ImageStats stats = statsOf(first);
    EXPECT_GT(stats.distinctColors, 500) << "a reef, not a flat fill";
    EXPECT_EQ(stats.blackPixels, 0)
        << "no pixel left black (a NaN or an undrawn pixel shows as black)";
    // Both light maps (the caustic map and level 0 of the shaft levels) must hold only finite
    // values and must not be flat.
    for (const auto& map : {reef_->causticMap(), reef_->shaftLevels()[0]}) {
        const HalfStats h = halfStats(*map);
        EXPECT_TRUE(h.finite) << map->label();
        EXPECT_GT(h.max, h.min) << map->label() << " is not flat";
    }

    // Same reef and same frame with no advance in between, so the bytes must match exactly;
    // anything frame-to-frame varying in the pipeline would show up as a difference.
    const BgraImage again = render(*reef_, samples, 320, 180, frameAt(12));
    EXPECT_EQ(first.bytes, again.bytes) << "the same frame renders the same picture";
}

TEST_F(DeepReefGpu, NoonIsBrighterThanMidnight) {
    const double noon = statsOf(renderAt(*reef_, 12, 160, 90)).meanLuma;
    // Midnight must be less than half as bright as noon yet have a mean luma above 1.0.
    const double midnight = statsOf(renderAt(*reef_, 0.01, 160, 90)).meanLuma;
    EXPECT_GT(noon, midnight * 2) << noon << " vs " << midnight;
    EXPECT_GT(midnight, 1.0) << "the night is dark, not black";
}

// The water behind the reef, blurred by the depth of field, comes out smooth: neither the light
// shafts' ray march nor the blur's taps leave a grain in it.
TEST_F(DeepReefGpu, TheBlurredWaterHasNoGrain) {
    for (const double hour : {9.0, 12.0}) {
        SCOPED_TRACE(hour);
        const BgraImage picture = renderAt(*reef_, hour, 480, 270);
        // Rows 0 to 66 (270 / 4 = 67 rows), the top quarter of the picture.
        const double grain = grainOf(picture, 0, 270 / 4);
        EXPECT_LT(grain, 1.8) << "the top quarter, mostly open water and distant kelp";
    }
}

TEST_F(DeepReefGpu, TwoViewsShareOneLightMapPassAndKeepTheirOwnTargets) {
    int ids[2] = {};
    const SceneView a = view(&ids[0], 96, 54, 0), b = view(&ids[1], 128, 72, 1);
    const std::size_t before = reef_->targetCount();
    SceneFrame frame = frameAt(12);
    // Each tick updates once, then draws both views in one command buffer; lightMapUpdates rising
    // by exactly one per tick shows the maps are computed once per frame, not once per view.
    for (int tick = 0; tick < 3; ++tick) {
        frame.now += 0.1;
        frame.clock += 0.1;
        frame.dt = 0.1;
        reef_->update(frame);
        const int updates = reef_->lightMapUpdates();
        auto cb = commandBuffer();
        drawFrame(*reef_, samples, *cb, {a, b}, frame);
        commitAndWait(*cb);
        EXPECT_EQ(reef_->lightMapUpdates(), updates + 1) << "tick " << tick;
    }
    // Each view gets its own targets, sized by its own width (96 and 128), so the count rises by
    // two.
    ASSERT_EQ(reef_->targetCount(), before + 2);
    const auto* ta = reef_->targets(a.id);
    const auto* tb = reef_->targets(b.id);
    ASSERT_TRUE(ta && tb);
    EXPECT_EQ(ta->color->width(), 96);
    EXPECT_EQ(tb->color->width(), 128);
    EXPECT_NE(ta->focus, tb->focus) << "each display has its own camera, so its own focus";
    // Forgetting both views hands the shared reef on with the target count it had before.
    reef_->forgetView(a.id);
    EXPECT_EQ(reef_->targetCount(), before + 1);
    reef_->forgetView(b.id);
}

TEST_F(DeepReefGpu, ThePointerBecomesARayTheFishFleeAndGoesWithIt) {
    int id = 0;
    SceneView v = view(&id, 96, 54, 0);
    v.reactsToPointer = true;
    v.pointer = float2(0.0f, 0.0f);
    v.pointerActive = true;
    SceneFrame frame = frameAt(12);
    auto tick = [&](const SceneView& drawn) {
        frame.now += 0.1;
        reef_->update(frame);
        auto cb = commandBuffer();
        drawFrame(*reef_, samples, *cb, {drawn}, frame);
        commitAndWait(*cb);
    };
    tick(v);
    // A reference into the fish world's optional threat, so every later check reads its state
    // after the latest tick.
    const auto& threat = reef_->world().fish().threat;
    ASSERT_TRUE(threat);
    // Pointer (0, 0) is the view's centre, so the threat ray starts at the camera eye and runs
    // along its forward direction.
    const CameraPose pose = reef_->world().drift().pose(reef_->world().clock(), 0, {0, 0});
    EXPECT_EQ(threat->origin, pose.eye);
    EXPECT_NEAR(dot(threat->direction, pose.forward()), 1.0f, 1e-5f)
        << "the centre of the view looks straight ahead";
    EXPECT_EQ(threat->radius, 2.2f);

    int otherID = 0;
    // This view reacts to the pointer but has none set; drawing only it must leave the first
    // view's threat in place.
    SceneView other = view(&otherID, 96, 54, 1);
    other.reactsToPointer = true;
    tick(other);
    EXPECT_TRUE(threat) << "a display without the pointer leaves the threat of the one that has it";

    SceneView gone = v;
    // Dropping the pointer from the view that aimed the threat clears it on the next tick.
    gone.pointer.reset();
    gone.pointerActive = false;
    tick(gone);
    EXPECT_FALSE(threat) << "the pointer left the display that aimed it";
    reef_->forgetView(v.id);
    reef_->forgetView(other.id);
}

TEST_F(DeepReefGpu, FeatureMaskFourTurnsTheBlurOff) {
    auto unblurred = makeReef(*metal_, 4);
    ASSERT_TRUE(unblurred);
    for (DeepReefScene* scene : {unblurred.get(), reef_.get()}) {
        SCOPED_TRACE(scene->featureMask());
        int id = 0;
        const SceneView v = view(&id, 192, 108, 0);
        auto cb = commandBuffer();
        const auto out = drawFrame(*scene, samples, *cb, {v}, frameAt(12));
        // The copy is queued in the same command buffer after the draw, so it reads the reef
        // picture this frame made.
        auto copy = copyOf(*cb, scene->targets(v.id)->color);
        commitAndWait(*cb);
        // Colour only: the reef picture keeps the fins' coverage in its alpha, the composite is
        // opaque.
        auto rgb = [](std::vector<std::uint8_t> bgra) {
            // BGRA bytes: from index 3, every fourth byte is alpha; setting it to 255 compares
            // colour alone.
            for (std::size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 255;
            return bgra;
        };
        const auto composite = rgb(pixels(out[0]));
        const auto picture = rgb(pixels(copy));
        // Mask 4 must give a composite identical to the reef picture; mask 0 must differ from it.
        if (scene->featureMask() == 4)
            EXPECT_EQ(composite, picture)
                << "without the blur the composite is the reef picture, texel for texel";
        else EXPECT_NE(composite, picture) << "with the blur, what is out of focus softens";
        scene->forgetView(v.id);
    }
}

TEST_F(DeepReefGpu, ALibraryWithoutTheBlurFunctionFailsToLoad) {
    // A shader folder holding copies of Shared.glsl and Camera.glsl and a DeepReef.glsl with the
    // blur entry point renamed.
    const fs::path dir = fs::temp_directory_path() / "quill-reef-no-dof";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* name : {"Shared.glsl", "Camera.glsl"})
        fs::copy_file(resourcePath(std::string("shaders/") + name), dir / name);
    std::ifstream in(resourcePath("shaders/DeepReef.glsl"));
    std::stringstream text;
    text << in.rdbuf();
    std::string source = text.str();
    // 11 is the length of "dofFragment"; every search starts at the front again, and the loop ends
    // because "blurFragment" doesn't contain the old name.
    for (std::size_t at; (at = source.find("dofFragment")) != std::string::npos;)
        source.replace(at, 11, "blurFragment");
    std::ofstream(dir / "DeepReef.glsl") << source;
    auto context = MetalContext::make(device_, dir);
    ASSERT_TRUE(context);
    SceneContext sceneContext(*context, SceneInfo::deepReef(), samples);
    auto made = DeepReefScene::make(sceneContext, 0);
    // The folder is removed before the assertions, so a failing ASSERT doesn't leave it behind.
    fs::remove_all(dir);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind(), SceneError::Kind::pipeline);
    // The error names the pipeline pair, vertex then fragment, that couldn't be made.
    EXPECT_EQ(made.error().description(), "pipeline backgroundVertex/dofFragment couldn't be made");
}

TEST_F(DeepReefGpu, IsMadeByClassNameReadsItsSwitchAndLogsItsLoadTime) {
    registerSceneClasses();
    EventLogCapture log;
    auto made =
        quill::makeScene(SceneInfo::deepReef(), *metal_, systemMediaClock(), SceneSwitches{4});
    ASSERT_TRUE(made) << made.error().description();
    EXPECT_EQ(made->sampleCount, 1);
    auto* reef = dynamic_cast<DeepReefScene*>(made->scene.get());
    ASSERT_NE(reef, nullptr);
    EXPECT_EQ(reef->featureMask(), 4);
    // Exactly one ready line; printing it shows the measured load time in the test output.
    const auto lines = log.messagesStartingWith("scene deepReef ready in ");
    ASSERT_EQ(lines.size(), 1u);
    std::printf("%s\n", lines[0].c_str());
}

// ---- Golden pictures ---------------------------------------------------------------------------
//
// The reef at 480 x 270 for four hours of midsummer, against the pictures kept in
// scenes/reef/tests/golden. Re-bless them after a deliberate change of the look with
// tests/gpukit/bless.sh scenes_deep_reef_scene_gpu, and look at them.

TEST_F(DeepReefGpu, MatchesTheGoldenPictures) {
    // A reef of its own, so that the pictures do not depend on which other tests ran before.
    auto reef = makeReef(*metal_);
    ASSERT_TRUE(reef);
    for (const int hour : {9, 12, 18, 23}) {
        SCOPED_TRACE(hour);
        char name[32];
        // Two-digit hours, so hour 9 reads "reef-09.png".
        std::snprintf(name, sizeof name, "reef-%02d.png", hour);
        EXPECT_TRUE(matchesGolden(renderAt(*reef, hour, 480, 270),
                                  goldenFolder("scenes/reef/tests/golden") / name));
    }
}

// ---- Soundness when the device refuses something ----------------------------------------------

using DeepReefRefusals = SceneGpuTest;

TEST_F(DeepReefRefusals, WithoutTheFishBufferTheReefIsStillDrawn) {
    auto scene = makeReef(*refusingMetal_);
    ASSERT_TRUE(scene);
    // The fish ring makes its buffers on the first write: refuse them.
    refusing_->refuseResource = [](const std::string& label) { return label == "fish"; };
    const SceneFrame frame = frameAt(12);
    scene->update(frame);
    ASSERT_FALSE(scene->fishBuffer());

    // With the fish buffer missing, the frame must still draw the reef and water, with no black
    // pixels.
    const BgraImage withoutFish = render(*scene, samples, 160, 90, frame, refusingMetal_);
    const ImageStats stats = statsOf(withoutFish);
    EXPECT_GT(stats.distinctColors, 200) << "the reef and the water are drawn";
    EXPECT_EQ(stats.blackPixels, 0);
    refusing_->reset();
    // After the refusals are cleared, the next update makes the buffer, and the picture must
    // change.
    scene->update(frame);
    ASSERT_TRUE(scene->fishBuffer());
    EXPECT_NE(render(*scene, samples, 160, 90, frame, refusingMetal_).bytes, withoutFish.bytes)
        << "only the fish were missing";
}

TEST_F(DeepReefRefusals, AViewWithoutTargetsShowsDeepWaterNotAStalePicture) {
    auto scene = makeReef(*refusingMetal_);
    ASSERT_TRUE(scene);
    const SceneFrame frame = frameAt(12);
    int id = 0;
    const SceneView small = view(&id, 96, 54, 0);
    {
        auto cb = refusingMetal_->queue()->makeCommandBuffer();
        drawFrame(*scene, samples, *cb, {small}, frame);
        commitAndWait(*cb);
    }
    // The first draw, at 96 x 54, must have made targets for this view.
    ASSERT_TRUE(scene->targets(small.id));

    // The view grows and its new targets cannot be made: the old ones are not composited.
    refusing_->refuseResource = [](const std::string& label) { return label == "reef msaa color"; };
    // A copy of the small view keeps its id, so the grown view replaces that view's targets rather
    // than adding a new one.
    SceneView grown = small;
    grown.width = 128;
    grown.height = 72;
    auto cb = refusingMetal_->queue()->makeCommandBuffer();
    auto out = drawFrame(*scene, samples, *cb, {grown}, frame);
    commitAndWait(*cb);
    EXPECT_FALSE(scene->targets(grown.id));
    const auto px = pixels(out[0]);
    // From the second pixel on, each pixel's three colour bytes must equal the first pixel's;
    // alpha is left out.
    for (std::size_t i = 4; i < px.size(); i += 4)
        ASSERT_TRUE(std::equal(px.begin() + static_cast<long>(i),
                               px.begin() + static_cast<long>(i) + 3, px.begin()))
            << "every pixel is the same deep water, pixel " << i / 4;
    EXPECT_EQ(statsOf(px, 128, 72).blackPixels, 0);
}

TEST_F(DeepReefRefusals, RefusalsBecomeSceneErrors) {
    struct Case {
        const char* what;
        std::function<void(RefusingDevice&)> set;
        SceneError::Kind kind;
        std::string subjectStart;
    };
    // A compute pipeline refused by function name, a render pipeline refused by the label "snow",
    // a texture view and a mesh buffer; each must make make() fail with its kind and subject.
    const Case cases[] = {
        {"a compute pipeline",
         [](RefusingDevice& d) {
             d.refusePipeline = [](const std::string& n) { return n == "causticMapKernel"; };
         },
         SceneError::Kind::pipeline, "causticMapKernel: "},
        {"a render pipeline",
         [](RefusingDevice& d) {
             d.refusePipeline = [](const std::string& l) { return l == "snow"; };
         },
         SceneError::Kind::pipeline, "snowFragment: "},
        {"a level view of the shaft map", [](RefusingDevice& d) { d.refuseViewsOf = "shafts"; },
         SceneError::Kind::resource, "shafts"},
        {"a mesh buffer",
         [](RefusingDevice& d) {
             d.refuseResource = [](const std::string& l) { return l == "kelp indices"; };
         },
         SceneError::Kind::resource, "kelp indices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset before each case, so a refusal from an earlier case doesn't carry over.
        refusing_->reset();
        c.set(*refusing_);
        SceneContext sceneContext(*refusingMetal_, SceneInfo::deepReef(), samples);
        auto made = DeepReefScene::make(sceneContext, 0);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().kind(), c.kind);
        // rfind from position 0 returns 0 only when the subject begins with the expected prefix: a
        // starts-with test.
        EXPECT_EQ(made.error().subject().rfind(c.subjectStart, 0), 0u) << made.error().subject();
        if (c.kind == SceneError::Kind::pipeline) {
            // Pipeline errors must carry more than the prefix, namely the device's own message
            // after "name: ".
            EXPECT_GT(made.error().subject().size(), c.subjectStart.size())
                << "carries the device's text";
        }
    }
}

}  // namespace
}  // namespace quill::testing
