// The scene kit over the null device: the SceneError texts of refused pipelines and resources,
// texture shapes, level views, dispatch by threads, the per-view cache's rules, the planar
// reflection's targets and its "written" rule, two-phase construction of a family class, and the
// one encode path of a frame.

#include <gtest/gtest.h>

#include <optional>

#include "engine/FrameEncoder.h"
#include "engine/PerViewCache.h"
#include "engine/PlanarReflection.h"
#include "engine/SceneKit.h"
#include "scenes/testpattern/TestPatternScene.h"
#include "tests/engine/host/EngineFixture.h"

namespace quill::testing {
namespace {

using Kit = EngineTest;
using gpu::PixelFormat;

// The guards name the functions this library offers: vertex v, fragment f and kernel k. The
// refusal cases below ask for functions outside this set, or of the wrong kind, and the last two
// cases use only these names, so they succeed.
constexpr const char* kitShaderSource = R"(
#if defined(VERTEX_v)
#endif
#if defined(FRAGMENT_f)
#endif
#if defined(KERNEL_k)
#endif
)";

// The error's text, or "" when the step succeeded.
template <class T>
std::string failure(const Made<T>& made) {
    // Turns a Made<T> into one comparable string, so a single table can check successes and
    // failures alike: success gives "", a failure gives its SceneError description.
    return made ? "" : made.error().description();
}

TEST_F(Kit, RefusalsBecomeSceneErrorsWithTheirTexts) {
    const SceneKit kit(device);
    auto library = device->makeLibrary(kitShaderSource);
    ASSERT_TRUE(library);
    const gpu::Library& lib = **library;
    PipelineSpec twoSamples{"two", "v", "f"};
    twoSamples.samples = 2;  // the device refuses it
    // Only these two labels are refused. Every other resource is made, so the buffer and texture
    // rows fail while the pipelines are judged on their functions alone.
    gpu().refuseResource = [](const std::string& label) {
        return label == "caustics" || label == "species";
    };

    // Each pair holds the text produced and the text expected. A missing function names the
    // functions asked for: v/skyFragment for both stages, or shadowVertex alone when there is no
    // fragment. A device refusal puts the device's own message between "pipeline f:" and "couldn't
    // be made". A depth-only pipeline and a real kernel give "".
    const std::pair<std::string, std::string> cases[] = {
        {failure(kit.renderPipeline(lib, {"sky", "v", "skyFragment"})),
         "pipeline v/skyFragment couldn't be made"},
        {failure(kit.renderPipeline(lib, {"shadow", "shadowVertex", ""})),
         "pipeline shadowVertex couldn't be made"},
        {failure(kit.renderPipeline(lib, twoSamples)),
         "pipeline f: pipeline two: sample count must be 1 or 4 couldn't be made"},
        {failure(kit.computePipeline(lib, "blur")), "pipeline blur couldn't be made"},
        {failure(kit.computePipeline(lib, "f")),
         "pipeline f: compute pipeline: not a kernel function couldn't be made"},
        {failure(kit.texture(computeTexture("caustics", PixelFormat::r16Float, 8, 8))),
         "couldn't make caustics"},
        {failure(kit.buffer(nullptr, 0, "species")), "couldn't make species"},
        {failure(kit.renderPipeline(lib, {"depth only", "v", ""})), ""},
        {failure(kit.computePipeline(lib, "k")), ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
}

TEST(KitShapes, TexturesTakeTheirKindFromSizeSamplesAndLevels) {
    using gpu::TextureType;
    namespace U = gpu::TextureUsage;
    struct Case {
        gpu::TextureDescriptor d;
        TextureType type;
        int width, depth, levels, samples;
        unsigned usage;
        gpu::StorageMode storage;
    };
    // A zero width is raised to 1, so a 0x3 reflection is 1 wide. fullMipChain on 64x32 gives 7
    // levels: the larger side 64 halves six times, plus one. Four samples give type2DMultisample,
    // memoryless storage and render-target usage only. A depth of 16 gives type3D with 5 levels.
    const Case cases[] = {
        {renderTarget("reflection", PixelFormat::rgba16Float, 0, 3), TextureType::type2D, 1, 1, 1,
         1, U::shaderRead | U::renderTarget, gpu::StorageMode::privateStorage},
        {renderTarget("layers", PixelFormat::rgba16Float, 64, 32, 1, fullMipChain),
         TextureType::type2D, 64, 1, 7, 1, U::shaderRead | U::renderTarget,
         gpu::StorageMode::privateStorage},
        {transientTarget("msaa", PixelFormat::bgra8Unorm, 8, 8, 4), TextureType::type2DMultisample,
         8, 1, 1, 4, U::renderTarget, gpu::StorageMode::memoryless},
        {computeTexture("volume", PixelFormat::rg8Unorm, 16, 16, 16, fullMipChain),
         TextureType::type3D, 16, 16, 5, 1, U::shaderRead | U::shaderWrite,
         gpu::StorageMode::privateStorage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d.label);
        EXPECT_EQ(c.d.textureType, c.type);
        EXPECT_EQ(c.d.width, c.width);
        EXPECT_EQ(c.d.depth, c.depth);
        EXPECT_EQ(c.d.mipmapLevelCount, c.levels);
        EXPECT_EQ(c.d.sampleCount, c.samples);
        EXPECT_EQ(c.d.usage, c.usage);
        EXPECT_EQ(c.d.storageMode, c.storage);
    }
}

TEST_F(Kit, LevelViewsAndDispatchByThreads) {
    const SceneKit kit(device);
    // 256x256 with a full chain has 9 levels: 256, 128, ... down to 1.
    auto shafts =
        kit.texture(computeTexture("shafts", PixelFormat::r16Float, 256, 256, 1, fullMipChain));
    ASSERT_TRUE(shafts);
    // levelViews gives one view per level, in order, so view 1 is 128 wide and view 8 is 1 wide.
    auto levels = kit.levelViews(**shafts);
    ASSERT_TRUE(levels);
    ASSERT_EQ(levels->size(), 9u);
    EXPECT_EQ((*levels)[1]->width(), 128);
    EXPECT_EQ((*levels)[8]->width(), 1);

    auto library = device->makeLibrary(kitShaderSource);
    auto kernel = kit.computePipeline(**library, "k");
    ASSERT_TRUE(kernel);
    EXPECT_EQ(threadgroupFor(**kernel).width, 8u);  // the null device: width 8, at most 256 threads
    EXPECT_EQ(threadgroupFor(**kernel).height, 32u);
    auto cb = metal->queue()->makeCommandBuffer();
    auto* encoder = cb->makeComputeCommandEncoder();
    // The grid is not rounded up to whole 8x32 threadgroups. 300 is not a multiple of 32, and
    // whole groups would cover 320 rows; the device log must show exactly 512x300x1.
    dispatchThreads(*encoder, *kernel, {512, 300, 1});
    encoder->endEncoding();
    EXPECT_EQ(gpu().log.back(), "end compute");
    EXPECT_EQ(countLog("dispatch 512x300x1"), 1u) << "exactly the threads asked for";
    EXPECT_FALSE(cb->error());
}

TEST(PerViewCacheRules, ResourcesOfAnotherSizeAreNeverHandedOut) {
    PerViewCache<int> cache;
    int a = 0, b = 0, made = 0;
    // The made value encodes the call count and the width. 1064 is the first make at width 64 and
    // 2080 is the second make at width 80, so a repeated value proves nothing was made again.
    auto make = [&](ViewSize s) { return std::optional<int>(++made * 1000 + s.width); };
    EXPECT_EQ(*cache.get(&a, {64, 32}, make), 1064);
    EXPECT_EQ(*cache.get(&a, {64, 32}, make), 1064) << "kept while the size holds";
    EXPECT_EQ(*cache.get(&b, {80, 40}, make), 2080) << "each view its own";
    // With a size, find answers only when the kept entry has that size. Without a size it returns
    // whatever the view keeps.
    EXPECT_EQ(cache.find(&a, {80, 40}), nullptr) << "a stale size is not composited";
    EXPECT_EQ(*cache.find(&a), 1064);

    // The view grows and its new resources cannot be made: it keeps none, not the old ones.
    EXPECT_EQ(cache.get(&a, {96, 48}, [](ViewSize) { return std::optional<int>(); }), nullptr);
    // The failed make dropped a's old entry instead of keeping 1064, so only b's entry is left.
    EXPECT_EQ(cache.find(&a), nullptr);
    EXPECT_EQ(cache.size(), 1u);
    cache.forget(&b);
    EXPECT_EQ(cache.size(), 0u);
}

TEST(PlanarReflectionSize, IsHalfTheViewTruncatedAtLeastOnePixel) {
    const struct {
        int width, height;
        ViewSize size;
    } views[] = {{1920, 1080, {960, 540}}, {321, 180, {160, 90}}, {7, 2, {3, 1}},
                 {4, 3, {2, 1}},           {3, 3, {1, 1}},       {0, 5, {1, 2}},
                 {0, 0, {1, 1}}};
    for (const auto& v : views)
        EXPECT_EQ(PlanarReflection::size(v.width, v.height), v.size) << v.width << "x" << v.height;
}

// The reflection passes of a view's frames, each in a command buffer of its own.
class Reflections : public EngineTest {
protected:
    // Encodes the view's pass and gives the size the drawing was asked for (none when not drawn).
    std::optional<ViewSize> encode(gpu::CommandBuffer& cb, const SceneView& view) {
        std::optional<ViewSize> drawn;
        // drawn is set only if the pass reached the draw callback. The check below ties encode's
        // result to that call, so it cannot claim a pass it did not draw.
        const bool encoded = reflection.encode(
            cb, view, [&](gpu::RenderCommandEncoder&, ViewSize size) { drawn = size; });
        EXPECT_EQ(encoded, drawn.has_value());
        return drawn;
    }
    // One frame of the view: its own command buffer, committed at once and expected to end without
    // error.
    std::optional<ViewSize> tick(const SceneView& view) {
        auto cb = metal->queue()->makeCommandBuffer();
        auto drawn = encode(*cb, view);
        cb->commit();
        EXPECT_FALSE(cb->error());
        return drawn;
    }
    static SceneView viewOf(const void* id, int width, int height) {
        SceneView v;
        v.id = id;
        v.width = width;
        v.height = height;
        return v;
    }

    // The label prefixes every texture and pass this reflection makes, which is what the countLog
    // checks match.
    PlanarReflection reflection{SceneKit(device), "lake reflection"};
};

TEST_F(Reflections, TargetsAreMadeOncePerViewAndAgainForANewSize) {
    int ids[2] = {};
    SceneView a = viewOf(&ids[0], 96, 54);
    const SceneView b = viewOf(&ids[1], 64, 36);
    gpu().log.clear();
    // Three frames each for two views. Targets are made on each view's first frame only, while
    // every frame runs a pass.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tick(a), (ViewSize{48, 27}));
        EXPECT_EQ(tick(b), (ViewSize{32, 18}));
    }
    EXPECT_EQ(countLog("makeTexture lake reflection depth depth32Float 48x27x1"), 1u);
    EXPECT_EQ(countLog("makeTexture lake reflection rgba16Float 48x27x1"), 1u);
    EXPECT_EQ(countLog("makeTexture lake reflection depth depth32Float 32x18x1"), 1u);
    // Six passes, one per tick, against one depth texture and one colour texture per view size.
    EXPECT_EQ(countLog("renderPass lake reflection"), 6u);
    EXPECT_EQ(reflection.count(), 2u);

    a.width = 100;
    // Width 100 halves to 50 and height 54 to 27. New targets are made once, and the count stays 2
    // because the old size's entry is replaced.
    EXPECT_EQ(tick(a), (ViewSize{50, 27}));
    EXPECT_EQ(tick(a), (ViewSize{50, 27}));
    EXPECT_EQ(countLog("makeTexture lake reflection depth depth32Float 50x27x1"), 1u);
    EXPECT_EQ(reflection.count(), 2u) << "the old size's targets are dropped";
    ASSERT_NE(reflection.written(a), nullptr);
    EXPECT_EQ(reflection.written(a)->width(), 50);
}

TEST_F(Reflections, OnlyAWrittenReflectionOfTheViewsSizeIsSampled) {
    int ids[3] = {};
    const SceneView a = viewOf(&ids[0], 96, 54), b = viewOf(&ids[1], 64, 36);

    // Its depth cannot be made: the view keeps neither target.
    gpu().refuseResource = [](const std::string& label) {
        return label == "lake reflection depth";
    };
    EXPECT_EQ(tick(a), std::nullopt);
    // The colour target is dropped along with the refused depth, so the view keeps nothing.
    EXPECT_EQ(reflection.kept(a.id), nullptr);
    EXPECT_EQ(reflection.count(), 0u);
    gpu().refuseResource = nullptr;

    // The pass gets no encoder (its command buffer has gone): the new target is kept but, never
    // written, is not the view's reflection.
    {
        // A committed command buffer yields no render encoder, so encode returns false and the
        // draw callback never runs.
        auto spent = metal->queue()->makeCommandBuffer();
        spent->commit();
        EXPECT_EQ(encode(*spent, a), std::nullopt);
    }
    ASSERT_NE(reflection.kept(a.id), nullptr);
    EXPECT_EQ(reflection.written(a), nullptr);

    // A pass that runs writes it; another size is not handed out, and forgetting drops it.
    EXPECT_TRUE(tick(a));
    EXPECT_TRUE(tick(b));
    // Once a pass has run at the view's size, written hands out the very texture that kept holds.
    EXPECT_EQ(reflection.written(a).get(), reflection.kept(a.id));
    SceneView resized = a;
    resized.height = 60;
    EXPECT_EQ(reflection.written(resized), nullptr) << "made for another size";
    EXPECT_EQ(reflection.written(viewOf(&ids[2], 96, 54)), nullptr) << "another view";
    // Forgetting a drops only a's entry; b's remains.
    reflection.forget(a.id);
    EXPECT_EQ(reflection.kept(a.id), nullptr);
    EXPECT_EQ(reflection.count(), 1u);
}

// A family base finishes its construction once the subclass exists: TestPatternScene's set-up
// labels its pipelines through a hook that TestPatternScene4 overrides.
TEST_F(Kit, AFamilyBaseCallsTheSubclassHooksDuringItsSetUp) {
    // A set-up that fails leaves no scene.
    gpu().compileFailure = [](std::string_view) -> std::optional<std::string> {
        // Every library compiled from now on fails with this message. The scene's make must carry
        // it on, prefixed with "TestPattern didn't compile", and return no scene.
        return "source:1: error: broken";
    };
    SceneContext broken(*metal, TestPatternScene4::info(), 4);
    auto failed = TestPatternScene4::make(broken);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description(), "TestPattern didn't compile: source:1: error: broken");
    gpu().compileFailure = nullptr;

    for (const SceneInfo* info : {&TestPatternScene::info(), &TestPatternScene4::info()}) {
        SCOPED_TRACE(info->className);
        gpu().log.clear();
        const bool four = info == &TestPatternScene4::info();
        SceneContext context(*metal, *info, four ? 4 : 1);
        // Each class makes its own scene through its own make, with sample count 4 for the
        // subclass and 1 for the base.
        auto made = four ? TestPatternScene4::make(context) : TestPatternScene::make(context);
        ASSERT_TRUE(made) << made.error().description();
        const std::string label = four ? "testPattern4" : "testPattern";
        // The main pipeline's label and sample count follow the class, as in testPattern4 x4. The
        // backdrop pipeline is x1 for both, so only the hooked label differs.
        EXPECT_EQ(countLog("makeRenderPipelineState " + label + " x" + (four ? "4" : "1")), 1u);
        EXPECT_EQ(countLog("makeRenderPipelineState " + label + " backdrop x1"), 1u);
    }
}

TEST_F(Kit, AFrameIsEncodedSharedPassesFirstThenEachViewWithItsOverlay) {
    ProbeScene scene;
    probeCalls().clear();
    auto target = [&](const char* label) {
        return *device->makeTexture({gpu::TextureType::type2D, PixelFormat::bgra8Unorm, 16, 8, 1, 1,
                                     1, gpu::TextureUsage::renderTarget,
                                     gpu::StorageMode::privateStorage, label});
    };
    // Two views, each with its own colour target and MainTargets; only the first gets an overlay.
    MainTargets targets[2];
    int overlays = 0;
    std::vector<FrameView> views(2);
    for (int i = 0; i < 2; ++i) {
        views[static_cast<std::size_t>(i)].view.displayIndex = i;
        views[static_cast<std::size_t>(i)].target = target(i == 0 ? "first" : "second");
        views[static_cast<std::size_t>(i)].mainTargets = &targets[i];
    }
    views[0].overlay = [&](gpu::RenderCommandEncoder& e) {
        ++overlays;
        e.setRenderPipelineState(metal->fadePipeline(1));
        e.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, 4);
    };
    // The second view's depth target cannot be made: its passes run, its main pass does not.
    int depthTargets = 0;
    // Only the second request for "main depth" is refused. Depth is asked for per view in order,
    // so the first view gets its depth and the second does not.
    gpu().refuseResource = [&](const std::string& label) {
        return label == "main depth" && ++depthTargets == 2;
    };
    auto cb = metal->queue()->makeCommandBuffer();
    gpu().log.clear();
    // The result says per view whether its main pass drew. The shared passes run once, then each
    // view; view 1 still receives its "view" call but no "draw".
    const auto drawn = encodeFrame(*device, *cb, scene, 1, SceneFrame{}, views, "Probe");
    EXPECT_EQ(drawn, (std::vector<bool>{true, false}));
    EXPECT_EQ(probeCalls(), (std::vector<std::string>{"shared", "view 0", "draw 0", "view 1"}));
    EXPECT_EQ(overlays, 1);
    EXPECT_EQ(countLog("renderPass first"), 1u);
    // The command buffer is labelled once, with the name passed in.
    EXPECT_EQ(countLog("label Probe"), 1u);
    // The overlay is drawn in the first view's main pass, after the scene, before the pass ends.
    const auto& calls = gpu().log;
    const auto pass = std::find(calls.begin(), calls.end(), "renderPass first");
    const auto strip = std::find(calls.begin(), calls.end(), "draw triangleStrip 0 4 x1");
    ASSERT_LT(pass, strip);
    ASSERT_NE(strip, calls.end());
    // The overlay strip is the last call before the first view's render pass ends, so it lies over
    // the scene's drawing.
    EXPECT_EQ(*(strip + 1), "end render");
    // Committed only after all checks, so the recorded calls stay as encodeFrame left them.
    cb->commit();
}

}  // namespace
}  // namespace quill::testing
