// The Fairytale Castle renderer on a Vulkan device under the validation layer: its shader
// library, the pictures it makes (with and without fireworks), the reflection each view keeps,
// and how it stays sound when a resource, a shader function or a pipeline is missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "core/SceneInfo.h"
#include "engine/MetalContext.h"
#include "engine/SceneClasses.h"
#include "engine/SceneContext.h"
#include "platform/resources/Resources.h"
#include "scenes/SceneList.h"
#include "scenes/castle/FairytaleCastleScene.h"
#include "tests/gpukit/SceneGpuTest.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

// The sample count the scene asks for; every context and render in the suite uses it, so targets
// and pipelines agree.
const int samples = FairytaleCastleScene::sampleCount();

// gtest's ASSERT macros work only in void functions, so failure is reported with EXPECT and a null
// result, which callers then assert on.
std::unique_ptr<FairytaleCastleScene> makeCastle(MetalContext& context) {
    SceneContext sceneContext(context, SceneInfo::fairytaleCastle(), samples);
    auto made = FairytaleCastleScene::makeScene(sceneContext);
    EXPECT_TRUE(made) << (made ? "" : made.error().description());
    return made ? std::move(*made) : nullptr;
}

// The frame is taken by value and its options are replaced wholesale, so any options it already
// had are dropped.
SceneFrame withOptions(SceneFrame frame, std::map<std::string, std::string, std::less<>> values) {
    frame.options = SceneOptionValues(std::move(values));
    return frame;
}

// The mean luma of the upper part of a picture (the sky over the castle).
double skyLuma(const BgraImage& image) {
    // The top two fifths of the rows, e.g. 72 of 180.
    const int rows = image.height * 2 / 5;
    double sum = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p =
                &image.bytes[static_cast<std::size_t>((y * image.width + x) * 4)];
            // Pixels are BGRA, so byte 0 is blue and byte 2 is red; the weights are Rec. 709 luma
            // on the 0–255 scale.
            sum += 0.0722 * p[0] + 0.7152 * p[1] + 0.2126 * p[2];
        }
    return sum / (rows * image.width);
}

// One castle for the suite: building it (meshes, pipelines of both passes) is the costly part.
class FairytaleCastleGpu : public SceneGpuTest {
protected:
    // The castle is built only when the base suite found a device; otherwise castle_ stays null.
    static void SetUpTestSuite() {
        SceneGpuTest::SetUpTestSuite();
        if (metal_) castle_ = makeCastle(*metal_);
    }
    // The castle is released before the base suite's teardown, since it was built on that suite's
    // context.
    static void TearDownTestSuite() {
        castle_.reset();
        SceneGpuTest::TearDownTestSuite();
    }
    void SetUp() override {
        SceneGpuTest::SetUp();
        // A test the base setup skipped never uses the castle, so the check applies only to tests
        // that run.
        if (!IsSkipped()) {
            ASSERT_TRUE(castle_);
        }
    }

    // Shared by every test in the suite, so whatever one test advances carries over to the next.
    static inline std::unique_ptr<FairytaleCastleScene> castle_;
};

TEST_F(FairytaleCastleGpu, TheLibraryHoldsEveryEntryPoint) {
    auto library = metal_->library({"Common", "FairytaleCastle"});
    ASSERT_TRUE(library) << library.error().description();
    const auto names = (*library)->functionNames();
    const std::set<std::string> have(names.begin(), names.end());
    // Each entry point the scene's pipelines use must be present in the combined library.
    for (const char* name :
         {"skyVertex", "skyFragment", "terrainVertex", "terrainFragment", "castleVertex",
          "castleFragment", "treeVertex", "treeFragment", "lanternGlowVertex",
          "lanternGlowFragment", "starVertex", "riseVertex", "fireFragment", "flashVertex",
          "flashFragment", "smokeVertex", "smokeFragment", "waterVertex", "waterFragment"})
        EXPECT_TRUE(have.count(name)) << name;
}

TEST_F(FairytaleCastleGpu, FireworksBrightenTheSkyAndPicturesRepeat) {
    const SceneFrame frame = frameAt(21);
    // Twelve seconds from hour 21 puts more than one shell in the air, and the scene then has a
    // buffer for them.
    castle_->advance(frame, 12);
    ASSERT_GT(castle_->state().shells.size(), 1u);
    ASSERT_TRUE(castle_->shellBuffer());
    const BgraImage fireworks = render(*castle_, samples, 320, 180, frame);
    const ImageStats stats = statsOf(fireworks);
    EXPECT_GT(stats.distinctColors, 300) << "a castle, not a flat fill";
    // Fewer than 1% black pixels (576 of 57,600).
    EXPECT_LT(stats.blackPixels, 320 * 180 / 100) << "no NaN speckles or undrawn pixels";
    // Rendering the same frame twice must give identical bytes.
    EXPECT_EQ(render(*castle_, samples, 320, 180, frame).bytes, fireworks.bytes)
        << "the same frame, the same picture";

    // A minute with fireworks off: the last shells burn out, the sky is the night's alone.
    castle_->advance(withOptions(frame, {{"fireworks", "off"}}), 60);
    ASSERT_TRUE(castle_->state().shells.empty());
    EXPECT_FALSE(castle_->shellBuffer());
    const BgraImage quiet = render(*castle_, samples, 320, 180, frame);
    // Fireworks must lift the sky's mean luma by more than 2 of 255.
    EXPECT_GT(skyLuma(fireworks), skyLuma(quiet) + 2.0)
        << skyLuma(fireworks) << " vs " << skyLuma(quiet);
    EXPECT_GT(skyLuma(quiet), 1.0) << "the night sky is dark, not black";
}

TEST_F(FairytaleCastleGpu, EachViewKeepsAHalfSizeReflectionUntilForgotten) {
    int ids[2] = {};
    // Two views of different sizes with different ids, each to get its own reflection.
    const SceneView a = view(&ids[0], 96, 54, 0), b = view(&ids[1], 130, 72, 1);
    const std::size_t before = castle_->reflectionCount();
    SceneFrame frame = frameAt(21);
    frame.dt = 0.1;
    // Two ticks with the same views: reflections are made on the first and reused on the second,
    // so the count grows by two, not four.
    for (int tick = 0; tick < 2; ++tick) {
        castle_->update(frame);
        auto cb = commandBuffer();
        const auto pictures = drawFrame(*castle_, samples, *cb, {a, b}, frame);
        commitAndWait(*cb);
        EXPECT_GT(statsOf(pixels(pictures[1]), 130, 72).distinctColors, 50);
    }
    ASSERT_EQ(castle_->reflectionCount(), before + 2);
    ASSERT_TRUE(castle_->reflection(a.id) && castle_->reflection(b.id));
    // Half of each size, rounded down: 96 × 54 gives 48 wide, 130 × 72 gives 65 × 36.
    EXPECT_EQ(castle_->reflection(a.id)->width(), 48);
    EXPECT_EQ(castle_->reflection(b.id)->width(), 65);
    EXPECT_EQ(castle_->reflection(b.id)->height(), 36);
    // Forgetting a view drops its reflection; after both, the count is back where it started.
    castle_->forgetView(a.id);
    EXPECT_FALSE(castle_->reflection(a.id));
    castle_->forgetView(b.id);
    EXPECT_EQ(castle_->reflectionCount(), before);
}

TEST_F(FairytaleCastleGpu, IsMadeByItsClassName) {
    registerSceneClasses();
    // Built through the registry that registerSceneClasses fills, not through FairytaleCastleScene
    // directly, and the factory reports a sample count of 4.
    auto made = quill::makeScene(SceneInfo::fairytaleCastle(), *metal_);
    ASSERT_TRUE(made) << made.error().description();
    EXPECT_EQ(made->sampleCount, 4);
    EXPECT_NE(dynamic_cast<FairytaleCastleScene*>(made->scene.get()), nullptr);
}

// The shaders rebuild every star from the shell records: their hash, star directions, flight,
// rise and brightness must be the firework model's, wrapping 32-bit integers included. A kernel
// joined to the castle's source computes them for a table of cases.
TEST_F(FairytaleCastleGpu, TheShadersFireworkMathIsTheModels) {
    // The kernel reads each case and writes the shader's results for it. Its std430 structs are
    // four 16-byte vectors each (64 bytes), matching the C++ structs below byte for byte, because
    // cases are copied in and results read out raw.
    const std::string kernel = R"(
#if defined(KERNEL_fireworkMathKernel)
struct MathCase { uvec4 star; vec4 p0; vec4 v0; vec4 times; };  // kind, index, count, seed; p0, drag; v0; t, rise, life, age
struct MathResult { vec4 direction; vec4 position; vec4 rise; vec4 scalars; };
layout(std430, binding = BIND_KERNEL_BUFFER_0) readonly buffer Cases { MathCase cases[]; };
layout(std430, binding = BIND_KERNEL_BUFFER_1) writeonly buffer Results { MathResult results[]; };
void fireworkMathKernel() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= quillGridSize.x) return;
    MathCase c = cases[i];
    results[i].direction = starDirection(int(c.star.x), c.star.y, int(c.star.z), c.star.w);
    results[i].position = vec4(starPosition(c.p0.xyz, c.v0.xyz, c.p0.w, c.times.x), 0.0);
    results[i].rise = vec4(risePosition(c.p0.xyz, c.v0.xyz, c.times.y), 0.0);
    results[i].scalars = vec4(fireworkHash(c.star.w), starBrightness(c.times.z, c.times.w), 0.0, 0.0);
}
#endif
)";
    // The kernel is appended to the castle's joined source so that it can call the shader's
    // firework functions.
    const auto castle = metal_->joinedSource({"Common", "FairytaleCastle"});
    ASSERT_TRUE(castle);
    auto library = metal_->compile(*castle + kernel);
    ASSERT_TRUE(library) << library.error().message;
    auto pipeline = device().makeComputePipelineState((*library)->function("fireworkMathKernel"));
    ASSERT_TRUE(pipeline) << pipeline.error().message;

    struct alignas(16) MathCase {
        std::uint32_t star[4];
        float4 p0, v0, times;
    };
    struct MathResult {
        float4 direction, position, rise, scalars;
    };
    std::vector<MathCase> cases;
    // The seeds include 0 and 0xFFFFFFFFu, so the hash's 32-bit wrap-around is exercised.
    const std::uint32_t seeds[] = {0u, 77u, 0x7FC00001u, 0xDEADBEEFu, 0xFFFFFFFFu};
    const std::pair<std::uint32_t, std::uint32_t> stars[] = {
        {0, 1}, {0, 0}, {5, 120}, {119, 120}, {63, 84}};
    int k = 0;
    // Every shell kind, five star index/count pairs (one with count 0) and five seeds.
    for (const ShellKind kind : allShellKinds)
        for (const auto& [index, count] : stars)
            for (const std::uint32_t seed : seeds) {
                // Cycling k spreads the inputs: t over 0 to 2.95, rise fraction over -0.4 to 1.22
                // (past both clamps), and age over -0.1 to 2.7 (before birth and past the life of
                // 2.3).
                const float t = 0.05f * static_cast<float>(k % 60);
                const float rise = -0.4f + 0.09f * static_cast<float>(k % 19);
                const float age = -0.1f + 0.07f * static_cast<float>(k % 41);
                cases.push_back({{static_cast<std::uint32_t>(kind), index, count, seed},
                                 float4(10, 100, -500, 0.9f + 0.01f * static_cast<float>(k % 7)),
                                 float4(20, 30 - static_cast<float>(k % 9), -12, 0),
                                 float4(t, rise, 2.3f, age)});
                ++k;
            }
    auto input = device().makeBuffer(cases.size() * sizeof(MathCase), "cases");
    auto output = device().makeBuffer(cases.size() * sizeof(MathResult), "results");
    ASSERT_TRUE(input && output);
    std::memcpy((*input)->contents(), cases.data(), cases.size() * sizeof(MathCase));
    auto cb = commandBuffer();
    auto* encoder = cb->makeComputeCommandEncoder();
    // Slots 0 and 1 feed the kernel's two buffers.
    encoder->setBuffer(*input, 0, 0);
    encoder->setBuffer(*output, 0, 1);
    // The grid is exactly the number of cases; the kernel itself returns for any invocation beyond
    // the grid size.
    dispatchThreads(*encoder, *pipeline, {static_cast<std::uint32_t>(cases.size()), 1, 1});
    encoder->endEncoding();
    commitAndWait(*cb);

    // Results are read only after commitAndWait, once the GPU has finished writing them.
    const auto* results = static_cast<const MathResult*>((*output)->contents());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const MathCase& c = cases[i];
        const MathResult& r = results[i];
        SCOPED_TRACE(::testing::Message() << "kind " << c.star[0] << " star " << c.star[1] << " of "
                                          << c.star[2] << " seed " << c.star[3]);
        // The hash must match bit for bit; the other quantities are compared within tolerances.
        EXPECT_EQ(r.scalars.x, FireworkMath::hash(c.star[3])) << "the hash is exact";
        const StarLaunch launch = FireworkMath::starDirection(
            static_cast<ShellKind>(c.star[0]), c.star[1], static_cast<int>(c.star[2]), c.star[3]);
        for (int lane = 0; lane < 3; ++lane)
            EXPECT_NEAR(r.direction[lane], launch.direction[lane], 2e-5f) << lane;
        EXPECT_NEAR(r.direction.w, launch.speedFactor, 1e-6f);
        const float3 p = FireworkMath::position(c.p0.xyz(), c.v0.xyz(), c.p0.w, c.times.x);
        // The CPU functions take a Shell, so one is filled with the same origin, burst point and
        // life that the shader received as plain vectors.
        Shell shell;
        shell.origin = c.p0.xyz();
        shell.burst = c.v0.xyz();
        shell.life = c.times.z;
        const float3 rise = FireworkMath::risePosition(shell, c.times.y);
        for (int lane = 0; lane < 3; ++lane) {
            // Positions are hundreds of units from the origin, hence the wider tolerance than for
            // the rise.
            EXPECT_NEAR(r.position[lane], p[lane], 2e-3f) << lane;
            EXPECT_NEAR(r.rise[lane], rise[lane], 1e-4f) << lane;
        }
        EXPECT_NEAR(r.scalars.y, FireworkMath::starBrightness(shell, c.times.w), 1e-5f);
    }
}

// ---- Golden pictures ---------------------------------------------------------------------------
//
// At 480 x 270, against the pictures kept in scenes/castle/tests/golden: hour 21 after 12
// seconds (fireworks in the air), and hour 23 under the "night" sky with fireworks off. Re-bless
// them after a deliberate change of the look with tests/gpukit/bless.sh
// scenes_fairytale_castle_scene_gpu, and look at them.

TEST_F(FairytaleCastleGpu, MatchesTheGoldenPictures) {
    // A castle of its own, so that the pictures do not depend on which other tests ran before.
    auto castle = makeCastle(*metal_);
    ASSERT_TRUE(castle);
    // Both pictures are compared at 480 × 270 with one tolerance.
    const fs::path folder = goldenFolder("scenes/castle/tests/golden");
    const GoldenTolerance tolerance{48, 1.0};
    const SceneFrame evening = frameAt(21);
    castle->advance(evening, 12);
    EXPECT_TRUE(matchesGolden(render(*castle, samples, 480, 270, evening), folder / "castle-21.png",
                              tolerance));

    // The same castle twelve seconds on: what was in the air burns out, no new volley comes.
    const SceneFrame late = withOptions(frameAt(23), {{"sky", "night"}, {"fireworks", "off"}});
    // Advancing twelve more seconds at hour 23 with fireworks off lets the earlier shells burn
    // out.
    castle->advance(late, 12);
    EXPECT_TRUE(matchesGolden(render(*castle, samples, 480, 270, late),
                              folder / "castle-23-night.png", tolerance));
}

// ---- Soundness when the device refuses something ----------------------------------------------

using FairytaleCastleRefusals = SceneGpuTest;

TEST_F(FairytaleCastleRefusals, WithoutShellsOrAReflectionTheCastleIsStillDrawn) {
    // refusingMetal_ consults refusing_'s predicates for each resource label and pipeline it is
    // asked to make.
    auto scene = makeCastle(*refusingMetal_);
    ASSERT_TRUE(scene);
    const SceneFrame frame = frameAt(21);
    int id = 0;
    const SceneView v = view(&id, 160, 90, 0);
    // The shell buffer is always refused as well. The view is forgotten first, so its reflection
    // targets are requested again under the new refusal.
    auto drawRefusing = [&](std::string refused) {
        refusing_->refuseResource = [refused](const std::string& label) {
            return label == "shells" || label == refused;
        };
        scene->forgetView(v.id);
        auto cb = refusingMetal_->queue()->makeCommandBuffer();
        const auto out = drawFrame(*scene, samples, *cb, {v}, frame);
        commitAndWait(*cb);
        return pixels(out[0]);
    };
    // Only shells are refused while advancing, so shells exist but get no buffer.
    refusing_->refuseResource = [](const std::string& label) { return label == "shells"; };
    scene->advance(frame, 12);
    ASSERT_FALSE(scene->state().shells.empty());
    EXPECT_FALSE(scene->shellBuffer()) << "no buffer this frame: no fireworks drawn";

    const auto withoutReflection = drawRefusing("castle reflection");
    EXPECT_FALSE(scene->reflection(v.id));
    EXPECT_GT(statsOf(withoutReflection, 160, 90).distinctColors, 100)
        << "sky, land and castle are drawn";

    // The reflection's depth cannot be made: the view keeps neither target and the water is left
    // out as well, rather than showing a picture that was never drawn.
    const auto withoutDepth = drawRefusing("castle reflection depth");
    EXPECT_FALSE(scene->reflection(v.id));
    // Whether the colour target or only its depth is refused, the picture is the same, because the
    // water is left out in both cases.
    EXPECT_EQ(withoutDepth, withoutReflection);
}

TEST_F(FairytaleCastleRefusals, ReflectionTargetsAreMadeOncePerViewAndAgainForANewSize) {
    auto scene = makeCastle(*refusingMetal_);
    ASSERT_TRUE(scene);
    std::map<std::string, int> made;
    // Nothing is refused; the hook only counts how often each label is requested.
    refusing_->refuseResource = [&made](const std::string& label) {
        ++made[label];
        return false;
    };
    SceneFrame frame = frameAt(21);
    frame.dt = 0.1;
    int ids[2] = {};
    SceneView a = view(&ids[0], 96, 54, 0);
    const SceneView b = view(&ids[1], 130, 72, 1);
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            scene->update(frame);
            auto cb = refusingMetal_->queue()->makeCommandBuffer();
            drawFrame(*scene, samples, *cb, {a, b}, frame);
            commitAndWait(*cb);
        }
    };
    // Three frames with two views request one pair of reflection targets per view.
    frames(3);
    EXPECT_EQ(made["castle reflection depth"], 2) << "one for each view";
    EXPECT_EQ(made["castle reflection"], 2);
    // Resizing one view makes a new pair for it alone; its reflection height becomes 60 / 2 = 30.
    a.height = 60;
    frames(2);
    EXPECT_EQ(made["castle reflection depth"], 3) << "and one for the resized view";
    ASSERT_TRUE(scene->reflection(a.id));
    EXPECT_EQ(scene->reflection(a.id)->height(), 30);
    // Clears the hook, which holds the local map by reference.
    refusing_->reset();
}

TEST_F(FairytaleCastleRefusals, RefusalsBecomeSceneErrors) {
    struct Case {
        std::function<void(RefusingDevice&)> set;
        SceneError::Kind kind;
        // Pipeline errors carry the function name, ": " and then the device's message; resource
        // errors carry exactly the label.
        std::string subject;  // the whole subject, or its start for a device's text
    };
    auto refuseResource = [](std::string label) {
        return [label](RefusingDevice& d) {
            d.refuseResource = [label](const std::string& l) { return l == label; };
        };
    };
    const Case cases[] = {
        {[](RefusingDevice& d) {
             d.refusePipeline = [](const std::string& l) { return l == "mirror skyFragment"; };
         },
         SceneError::Kind::pipeline, "skyFragment: "},
        {[](RefusingDevice& d) {
             d.refusePipeline = [](const std::string& l) { return l == "water"; };
         },
         SceneError::Kind::pipeline, "waterFragment: "},
        {refuseResource("castle terrain indices"), SceneError::Kind::resource,
         "castle terrain indices"},
        {refuseResource("round trees"), SceneError::Kind::resource, "round trees"},
        {refuseResource("lanterns"), SceneError::Kind::resource, "lanterns"},
        {refuseResource("lantern cells"), SceneError::Kind::resource, "lantern cells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        // Each case starts from a device that refuses nothing, then adds its one refusal.
        refusing_->reset();
        c.set(*refusing_);
        SceneContext sceneContext(*refusingMetal_, SceneInfo::fairytaleCastle(), samples);
        auto made = FairytaleCastleScene::makeScene(sceneContext);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().kind(), c.kind);
        if (c.kind == SceneError::Kind::pipeline) {
            // rfind at position 0 is a starts-with test.
            EXPECT_EQ(made.error().subject().rfind(c.subject, 0), 0u) << made.error().subject();
            EXPECT_GT(made.error().subject().size(), c.subject.size())
                << "carries the device's text";
        } else {
            EXPECT_EQ(made.error().subject(), c.subject);
        }
    }
}

TEST_F(FairytaleCastleRefusals, ALibraryWithoutTheSparkFunctionFailsToLoad) {
    const fs::path dir = fs::temp_directory_path() / "quill-castle-no-fire";
    // Removes whatever an earlier run left behind.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Only the shared headers are copied unchanged; the castle's source is rewritten below.
    for (const char* name : {"Shared.glsl", "Common.glsl", "Camera.glsl"})
        fs::copy_file(resourcePath(std::string("shaders/") + name), dir / name);
    std::ifstream in(resourcePath("shaders/FairytaleCastle.glsl"));
    std::stringstream text;
    text << in.rdbuf();
    std::string source = text.str();
    // Replaces the 12 characters of every "fireFragment"; the loop ends because the replacement
    // never contains that name.
    for (std::size_t at; (at = source.find("fireFragment")) != std::string::npos;)
        source.replace(at, 12, "sparkFragment");
    std::ofstream(dir / "FairytaleCastle.glsl") << source;
    auto context = MetalContext::make(device_, dir);
    ASSERT_TRUE(context);
    SceneContext sceneContext(*context, SceneInfo::fairytaleCastle(), samples);
    auto made = FairytaleCastleScene::makeScene(sceneContext);
    // The folder is removed before the assertions, which would return early on failure.
    fs::remove_all(dir);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind(), SceneError::Kind::pipeline);
    // The error names the vertex and fragment pair of the pipeline that needed the missing
    // function.
    EXPECT_EQ(made.error().description(), "pipeline starVertex/fireFragment couldn't be made");
}

}  // namespace
}  // namespace quill::testing
