// The Deep Reef renderer on a Vulkan device under the validation layer: its shader library, the
// picture it makes, the light maps shared by all views, the blur switch, and how it stays sound
// when a resource, a shader function or a pipeline is missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/SceneInfo.h"
#include "core/SkyClock.h"
#include "core/TimeZone.h"
#include "engine/MetalContext.h"
#include "engine/SceneContext.h"
#include "engine/SceneClasses.h"
#include "engine/SceneHost.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/EventLog.h"
#include "platform/resources/Resources.h"
#include "scenes/reef/DeepReefScene.h"
#include "tests/platform/gpu/GpuTestSupport.h"

namespace quill {
namespace {

using namespace gpu;
namespace fs = std::filesystem;

// ---- Support -----------------------------------------------------------------------------------

// A device that passes everything to the real one, except what a test tells it to refuse.
class RefusingDevice final : public Device {
public:
    // Every call not overridden below is forwarded unchanged to inner_. The switches are read at
    // call time, so a test may set them after the scene is made and affect only later allocations.
    explicit RefusingDevice(std::shared_ptr<Device> inner) : inner_(std::move(inner)) {}

    // Consulted by makeBuffer and makeTexture with the resource's label; a true answer fails that
    // allocation with outOfMemory and the text "refused <label>".
    std::function<bool(const std::string& label)> refuse = [](const std::string&) { return false; };
    // When set, every compute pipeline fails with pipelineFailed and a message naming the kernel.
    bool refuseKernels = false;
    std::string refuseViewsOf;  // textures of this label cannot make views

    std::string name() const override { return inner_->name(); }
    std::shared_ptr<CommandQueue> makeCommandQueue(std::string label) override { return inner_->makeCommandQueue(label); }
    Result<std::shared_ptr<Buffer>> makeBuffer(std::size_t length, std::string label) override {
        if (refuse(label)) return Unexpected(Error{ErrorCode::outOfMemory, "refused " + label});
        return inner_->makeBuffer(length, label);
    }
    Result<std::shared_ptr<Texture>> makeTexture(const TextureDescriptor& d) override {
        if (refuse(d.label)) return Unexpected(Error{ErrorCode::outOfMemory, "refused " + d.label});
        auto t = inner_->makeTexture(d);
        // A texture whose label matches is wrapped so that it works in every way except making
        // views; the explicit conversion makes the Result hold the base Texture type.
        if (t && d.label == refuseViewsOf) return std::shared_ptr<Texture>(std::make_shared<NoViews>(*t));
        return t;
    }
    Result<std::shared_ptr<SamplerState>> makeSamplerState(const SamplerDescriptor& d) override {
        return inner_->makeSamplerState(d);
    }
    Result<std::shared_ptr<DepthStencilState>> makeDepthStencilState(const DepthStencilDescriptor& d) override {
        return inner_->makeDepthStencilState(d);
    }
    Result<std::shared_ptr<Library>> makeLibrary(std::string_view source) override { return inner_->makeLibrary(source); }
    Result<std::shared_ptr<RenderPipelineState>> makeRenderPipelineState(const RenderPipelineDescriptor& d) override {
        return inner_->makeRenderPipelineState(d);
    }
    Result<std::shared_ptr<ComputePipelineState>> makeComputePipelineState(const std::shared_ptr<Function>& kernel) override {
        if (refuseKernels) return Unexpected(Error{ErrorCode::pipelineFailed, "the driver refused " + kernel->name()});
        return inner_->makeComputePipelineState(kernel);
    }
    void poll() override { inner_->poll(); }

private:
    // A texture that cannot make views of its levels.
    class NoViews final : public Texture {
    public:
        // Reads and writes of bytes go to the real texture, so only level views are missing.
        explicit NoViews(std::shared_ptr<Texture> inner) : inner_(std::move(inner)) {}
        const std::string& label() const override { return inner_->label(); }
        const TextureDescriptor& descriptor() const override { return inner_->descriptor(); }
        Result<std::shared_ptr<Texture>> makeView(int, int) override {
            return Unexpected(Error{ErrorCode::outOfMemory, "no views of " + label()});
        }
        Result<void> getBytes(void* out, std::size_t bytesPerRow, Region region, int level) override {
            return inner_->getBytes(out, bytesPerRow, region, level);
        }
        Result<void> replaceRegion(Region region, int level, const void* bytes, std::size_t bytesPerRow) override {
            return inner_->replaceRegion(region, level, bytes, bytesPerRow);
        }

    private:
        std::shared_ptr<Texture> inner_;
    };

    std::shared_ptr<Device> inner_;
};

// Summary of a BGRA picture, used to tell a drawn reef from a flat fill, an undrawn area or a dark
// picture.
struct ImageStats {
    int distinctColors = 0;
    int blackPixels = 0;
    double meanLuma = 0;  // 0...255
};

ImageStats statsOf(const std::vector<std::uint8_t>& bgra, int width, int height) {
    ImageStats s;
    std::set<std::uint32_t> colors;
    double luma = 0;
    // Reads width × height pixels of four bytes each, in B, G, R, A order.
    for (int i = 0; i < width * height; ++i) {
        const std::uint8_t* p = bgra.data() + static_cast<std::size_t>(i) * 4;
        // The key packs blue, green and red into 24 bits and leaves out alpha, so two pixels that
        // differ only in alpha count as one colour.
        colors.insert(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                      static_cast<std::uint32_t>(p[2]) << 16);
        // Black means all three colour channels are zero, whatever alpha holds.
        if (p[0] == 0 && p[1] == 0 && p[2] == 0) ++s.blackPixels;
        // The weights sum to 1, so the mean stays within 0 to 255; green weighs most and blue
        // least.
        luma += 0.0722 * p[0] + 0.7152 * p[1] + 0.2126 * p[2];
    }
    s.distinctColors = static_cast<int>(colors.size());
    s.meanLuma = luma / (width * height);
    return s;
}

ImageStats statsOf(const BgraImage& image) { return statsOf(image.bytes, image.width, image.height); }

float halfToFloat(std::uint16_t h) {
    // A half has 1 sign bit, 5 exponent bits (bits 10 to 14) and 10 mantissa bits.
    const int exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
    const float sign = (h & 0x8000) ? -1.0f : 1.0f;
    // Exponent 0 is zero or a subnormal: the mantissa times 2^-24, so mantissa 1 gives the
    // smallest positive half.
    if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
    // Exponent 31 is infinity when the mantissa is zero and NaN otherwise.
    if (exponent == 31) return mantissa ? NAN : sign * INFINITY;
    // Normal values add the hidden leading bit as 1024. For example, 0x3C00 has exponent 15 and
    // mantissa 0, giving 1024 × 2^-10 = 1.0.
    return sign * std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
}

struct HalfStats {
    bool finite = true;
    // Starting at opposite infinities lets the first texel set both. A NaN texel never replaces
    // them, because every comparison with NaN is false.
    float min = INFINITY, max = -INFINITY;
};

// Level 0 of an r16Float texture.
HalfStats halfStats(Texture& texture) {
    // One 16-bit value per texel, read with a row pitch of width × 2 bytes from the whole of level
    // 0.
    std::vector<std::uint16_t> texels(static_cast<std::size_t>(texture.width() * texture.height()));
    auto read = texture.getBytes(texels.data(), static_cast<std::size_t>(texture.width()) * 2,
                                 {0, 0, 0, texture.width(), texture.height(), 1}, 0);
    EXPECT_TRUE(read) << (read ? "" : read.error().message);
    HalfStats s;
    for (std::uint16_t h : texels) {
        const float v = halfToFloat(h);
        // Once a NaN or infinity is seen, finite stays false for the rest of the texels.
        s.finite = s.finite && std::isfinite(v);
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
    }
    return s;
}

class ReefGpuTest : public gpu::testing::GpuTest {
protected:
    // Runs once for the suite. The shader context is made only when the base class has a device,
    // and every test shares it through metal_.
    static void SetUpTestSuite() {
        // The water look follows the machine's clock zone: pin it so that pictures repeat anywhere.
        setenv("TZ", "UTC", 1);
        // TZ is set before the base setup and before any scene is made, so every test in the suite
        // renders in UTC.
        GpuTest::SetUpTestSuite();
        if (device_) metal_ = MetalContext::make(device_, resourcePath("shaders"));
    }
    static void TearDownTestSuite() {
        metal_.reset();
        GpuTest::TearDownTestSuite();
    }
    void SetUp() override {
        GpuTest::SetUp();
        // A test the base setup skipped doesn't need the context; any other test fails here when
        // the shared shaders couldn't be built.
        if (!IsSkipped()) {
            ASSERT_TRUE(metal_) << "the GPU context (Shared.glsl) must be made";
        }
    }

    // featureMask goes straight to DeepReefScene::make; on failure the error is reported and
    // nullptr is returned.
    std::unique_ptr<DeepReefScene> makeReef(int featureMask = 0) {
        SceneContext context(*metal_, SceneInfo::deepReef(), DeepReefScene::sampleCount());
        auto made = DeepReefScene::make(context, featureMask);
        EXPECT_TRUE(made) << (made ? "" : made.error().description());
        return made ? std::move(*made) : nullptr;
    }

    // A still frame at a local hour of midsummer 2026 (UTC), at the scene clock's start.
    static SceneFrame frameAt(double hour) {
        SceneFrame frame;
        // now and clock are the same for every hour, so two frames made for one hour are identical
        // input, and only the sky differs between hours.
        frame.now = 1000;
        frame.clock = 40;
        frame.sky = SkyClock::state(static_cast<float>(hour), Date{1782000000.0}, std::nullopt, TimeZone::utc());
        return frame;
    }

    // id serves only as an identity: the scene keys its per-view targets by it, so tests pass the
    // address of a local int.
    static SceneView view(const void* id, int width, int height, int display) {
        SceneView v;
        v.id = id;
        v.displayIndex = display;
        v.width = width;
        v.height = height;
        return v;
    }

    static BgraImage renderWith(const std::shared_ptr<MetalContext>& context, QuillScene& scene, int width, int height,
                                const SceneFrame& frame) {
        // A fresh host is made for each picture. A failed render records a failure and returns an
        // empty image instead of stopping the test.
        SceneHost host(context, SceneInfo::deepReef());
        auto image = host.renderOffscreen(scene, DeepReefScene::sampleCount(), width, height, frame, 0);
        EXPECT_TRUE(image);
        return image ? *image : BgraImage{};
    }
    BgraImage render(QuillScene& scene, int width, int height, const SceneFrame& frame) {
        return renderWith(metal_, scene, width, height, frame);
    }

    // One view's passes and its main pass into a fresh shared target, as the frame driver does.
    std::shared_ptr<Texture> drawView(QuillScene& scene, CommandBuffer& cb, const SceneView& v, const SceneFrame& frame) {
        scene.encodeViewPasses(cb, v, frame);
        auto out = texture(PixelFormat::bgra8Unorm, v.width, v.height, TextureUsage::renderTarget | TextureUsage::shaderRead);
        // Depth lives only during the pass: it is memoryless, cleared to 1.0 and never stored.
        auto depth = texture(PixelFormat::depth32Float, v.width, v.height, TextureUsage::renderTarget, StorageMode::memoryless);
        RenderPassDescriptor main;
        // Colour is loaded with dontCare, so any pixel the scene leaves unwritten holds undefined
        // contents; the black-pixel and single-colour checks depend on the scene writing all of
        // it.
        main.colorAttachments[0] = {out, nullptr, LoadAction::dontCare, StoreAction::store, {}};
        main.depthAttachment = {depth, LoadAction::clear, StoreAction::dontCare, 1.0};
        auto* encoder = cb.makeRenderCommandEncoder(main);
        EXPECT_NE(encoder, nullptr);
        if (encoder) {
            scene.draw(*encoder, v, frame);
            encoder->endEncoding();
        }
        return out;
    }

    // A CPU-readable copy of a private texture, encoded into `cb`.
    std::shared_ptr<Texture> copyOf(CommandBuffer& cb, const std::shared_ptr<Texture>& source) {
        // The copy has the source's format and size but only shaderRead usage, and it can be read
        // only after the command buffer completes.
        auto copy = texture(source->pixelFormat(), source->width(), source->height(), TextureUsage::shaderRead);
        auto* blit = cb.makeBlitCommandEncoder();
        blit->copyTexture(source, 0, copy, 0);
        blit->endEncoding();
        return copy;
    }

    static void commitAndWait(CommandBuffer& cb) {
        // Blocks until the GPU is done, so textures written by this buffer can be read back right
        // after.
        cb.commit();
        cb.waitUntilCompleted();
        EXPECT_FALSE(cb.error()) << cb.error()->message;
    }

    static inline std::shared_ptr<MetalContext> metal_;
};

class DeepReefGpu : public ReefGpuTest {};

TEST_F(DeepReefGpu, TheLibraryHoldsEveryEntryPoint) {
    // Compiles the DeepReef source through the shared context and checks that each listed vertex,
    // fragment and kernel function is present; a missing one is reported by name.
    auto library = metal_->library({"DeepReef"});
    ASSERT_TRUE(library) << library.error().description();
    const auto names = (*library)->functionNames();
    const std::set<std::string> have(names.begin(), names.end());
    for (const char* name : {"sandVertex", "sandFragment", "reefVertex", "reefFragment", "strandVertex", "strandFragment",
                             "fishVertex", "fishFragment", "backgroundVertex", "backgroundFragment", "snowVertex",
                             "snowFragment", "dofFragment", "causticMapKernel", "shaftMapKernel", "downsampleKernel"})
        EXPECT_TRUE(have.count(name)) << name;
}

TEST_F(DeepReefGpu, RendersAReefThatRepeatsExactly) {
    auto scene = makeReef();
    const SceneFrame noon = frameAt(12);
    const BgraImage first = render(*scene, 320, 180, noon);
    ASSERT_EQ(first.width, 320);

    const ImageStats stats = statsOf(first);
    // More than 500 colours among 320 × 180 = 57,600 pixels rules out a flat fill.
    EXPECT_GT(stats.distinctColors, 500) << "a reef, not a flat fill";
    EXPECT_EQ(stats.blackPixels, 0) << "no pixel left black (a NaN or an undrawn pixel shows as black)";
    // The caustic map and the first shaft level are read as r16Float texels, which halfStats
    // assumes.
    for (const auto& map : {scene->causticMap(), scene->shaftLevels()[0]}) {
        const HalfStats h = halfStats(*map);
        EXPECT_TRUE(h.finite) << map->label();
        // max above min shows the map varies instead of holding one constant.
        EXPECT_GT(h.max, h.min) << map->label() << " is not flat";
    }

    // Rendering the same frame again with the same scene must give byte-identical output, so no
    // state carried between calls may change the picture.
    const BgraImage again = render(*scene, 320, 180, noon);
    EXPECT_EQ(first.bytes, again.bytes) << "the same frame renders the same picture";
}

TEST_F(DeepReefGpu, NoonIsBrighterThanMidnight) {
    auto scene = makeReef();
    const double noon = statsOf(render(*scene, 160, 90, frameAt(12))).meanLuma;
    const double midnight = statsOf(render(*scene, 160, 90, frameAt(0.01))).meanLuma;
    // For instance, a midnight mean of 15 passes only if noon is above 30.
    EXPECT_GT(noon, midnight * 2) << noon << " vs " << midnight;
    EXPECT_GT(midnight, 1.0) << "the night is dark, not black";
}

TEST_F(DeepReefGpu, TwoViewsShareOneLightMapPassAndKeepTheirOwnTargets) {
    auto scene = makeReef();
    int ids[2];
    const SceneView a = view(&ids[0], 96, 54, 0), b = view(&ids[1], 128, 72, 1);
    SceneFrame frame = frameAt(12);
    // Each tick advances time by 0.1 s, updates once, encodes the shared passes once and then
    // encodes both views into one command buffer.
    for (int tick = 0; tick < 3; ++tick) {
        frame.now += 0.1;
        frame.clock += 0.1;
        frame.dt = 0.1;
        scene->update(frame);
        const int before = scene->lightMapUpdates();
        auto cb = commandBuffer();
        scene->encodeSharedPasses(*cb, frame);
        drawView(*scene, *cb, a, frame);
        drawView(*scene, *cb, b, frame);
        commitAndWait(*cb);
        // The light-map counter rises by exactly one per tick, so the two views reuse one
        // light-map pass instead of drawing one each.
        EXPECT_EQ(scene->lightMapUpdates(), before + 1) << "tick " << tick;
    }
    // The two views, keyed by their distinct ids, each own a target set sized to their own width.
    ASSERT_EQ(scene->targetCount(), 2u);
    const auto* ta = scene->targets(a.id);
    const auto* tb = scene->targets(b.id);
    ASSERT_TRUE(ta && tb);
    EXPECT_EQ(ta->color->width(), 96);
    EXPECT_EQ(tb->color->width(), 128);
    EXPECT_NE(ta->focus, tb->focus) << "each display has its own camera, so its own focus";
    // Forgetting one view removes only its targets.
    scene->forgetView(a.id);
    EXPECT_EQ(scene->targetCount(), 1u);
}

TEST_F(DeepReefGpu, ThePointerBecomesARayTheFishFleeAndGoesWithIt) {
    auto reef = makeReef();
    int id = 0;
    SceneView v = view(&id, 96, 54, 0);
    v.reactsToPointer = true;
    // With the pointer at (0, 0), the threat's direction is expected to match the camera's forward
    // axis.
    v.pointer = float2(0.0f, 0.0f);
    v.pointerActive = true;
    SceneFrame frame = frameAt(12);
    auto tick = [&](const SceneView& drawn) {
        frame.now += 0.1;
        reef->update(frame);
        auto cb = commandBuffer();
        reef->encodeSharedPasses(*cb, frame);
        drawView(*reef, *cb, drawn, frame);
        commitAndWait(*cb);
    };
    tick(v);
    // A reference to the fish's threat, so the checks after later ticks see its current value.
    const auto& threat = reef->world().fish().threat;
    ASSERT_TRUE(threat);
    // The camera pose of display 0 at the world clock, against which the threat's origin and
    // direction are compared.
    const CameraPose pose = reef->world().drift().pose(reef->world().clock(), 0, {0, 0});
    EXPECT_EQ(threat->origin, pose.eye);
    EXPECT_NEAR(dot(threat->direction, pose.forward()), 1.0f, 1e-5f) << "the centre of the view looks straight ahead";
    EXPECT_EQ(threat->radius, 2.2f);

    SceneView gone = v;
    gone.pointer.reset();
    gone.pointerActive = false;
    // The first tick without the pointer still leaves the threat in place; it is cleared only
    // after a whole tick in which no view had the pointer.
    tick(gone);
    EXPECT_TRUE(threat) << "another display may hold the pointer during this tick";
    tick(gone);
    EXPECT_FALSE(threat) << "no view had the pointer in the last tick";
}

TEST_F(DeepReefGpu, FeatureMaskFourTurnsTheBlurOff) {
    // Mask 4 first, then 0, each with a fresh scene, so the two runs differ only in the switch.
    for (const int mask : {4, 0}) {
        SCOPED_TRACE(mask);
        auto scene = makeReef(mask);
        int id = 0;
        const SceneView v = view(&id, 192, 108, 0);
        const SceneFrame frame = frameAt(12);
        auto cb = commandBuffer();
        scene->encodeSharedPasses(*cb, frame);
        auto out = drawView(*scene, *cb, v, frame);
        // The scene's own colour target for this view holds the reef picture before compositing;
        // copying it in the same command buffer captures it after the draw.
        auto copy = copyOf(*cb, scene->targets(v.id)->color);
        commitAndWait(*cb);
        // Colour only: the reef picture keeps the fins' coverage in its alpha, the composite is opaque.
        auto rgb = [](std::vector<std::uint8_t> bgra) {
            // Alpha is forced to 255 on both, leaving only blue, green and red to compare.
            for (std::size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 255;
            return bgra;
        };
        const auto composite = rgb(pixels(out));
        const auto reef = rgb(pixels(copy));
        if (mask == 4)
            EXPECT_EQ(composite, reef) << "without the blur the composite is the reef picture, texel for texel";
        else
            EXPECT_NE(composite, reef) << "with the blur, what is out of focus softens";
    }
}

TEST_F(DeepReefGpu, ALibraryWithoutTheBlurFunctionFailsToLoad) {
    // A private shader folder in which the blur function exists only under another name.
    const fs::path dir = fs::temp_directory_path() / "quill-reef-no-dof";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(resourcePath("shaders/Shared.glsl"), dir / "Shared.glsl");
    std::ifstream in(resourcePath("shaders/DeepReef.glsl"));
    std::stringstream text;
    text << in.rdbuf();
    std::string source = text.str();
    // The search restarts from the beginning after each replacement. The loop ends because
    // "blurFragment" does not contain "dofFragment", and 11 is the length of "dofFragment".
    for (std::size_t at; (at = source.find("dofFragment")) != std::string::npos;) source.replace(at, 11, "blurFragment");
    std::ofstream(dir / "DeepReef.glsl") << source;
    // The context is still made from the edited folder; only making the scene fails, and the error
    // names the pipeline pair.
    auto context = MetalContext::make(device_, dir);
    ASSERT_TRUE(context);
    SceneContext sceneContext(*context, SceneInfo::deepReef(), DeepReefScene::sampleCount());
    auto made = DeepReefScene::make(sceneContext, 0);
    // The folder is removed before the asserts, so a failing assert cannot leave it behind.
    fs::remove_all(dir);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind(), SceneError::Kind::pipeline);
    EXPECT_EQ(made.error().description(), "pipeline backgroundVertex/dofFragment couldn't be made");
}

// ---- Soundness when the device refuses something ----------------------------------------------

TEST_F(DeepReefGpu, WithoutTheFishBufferTheReefIsStillDrawn) {
    auto refusing = std::make_shared<RefusingDevice>(device_);
    // A context of its own on the refusing wrapper, so refusals reach only this test's scene.
    auto context = MetalContext::make(refusing, resourcePath("shaders"));
    ASSERT_TRUE(context);
    SceneContext sceneContext(*context, SceneInfo::deepReef(), DeepReefScene::sampleCount());
    auto made = DeepReefScene::make(sceneContext, 0);
    ASSERT_TRUE(made) << made.error().description();
    auto& scene = **made;
    // The fish ring makes its buffers on the first write: refuse them.
    refusing->refuse = [](const std::string& label) { return label == "fish"; };
    const SceneFrame frame = frameAt(12);
    scene.update(frame);
    // After an update with refused buffers, the scene has no fish buffer but carries on.
    ASSERT_FALSE(scene.fishBuffer());

    const BgraImage withoutFish = renderWith(context, scene, 160, 90, frame);
    const ImageStats stats = statsOf(withoutFish);
    EXPECT_GT(stats.distinctColors, 200) << "the reef and the water are drawn";
    EXPECT_EQ(stats.blackPixels, 0);
    // A scene on the normal context at the same frame must differ, which shows the refusal changed
    // the picture.
    auto normal = makeReef();
    normal->update(frame);
    EXPECT_NE(render(*normal, 160, 90, frame).bytes, withoutFish.bytes) << "only the fish are missing";
}

TEST_F(DeepReefGpu, AViewWithoutTargetsShowsDeepWaterNotAStalePicture) {
    auto refusing = std::make_shared<RefusingDevice>(device_);
    auto context = MetalContext::make(refusing, resourcePath("shaders"));
    ASSERT_TRUE(context);
    SceneContext sceneContext(*context, SceneInfo::deepReef(), DeepReefScene::sampleCount());
    auto made = DeepReefScene::make(sceneContext, 0);
    ASSERT_TRUE(made) << made.error().description();
    auto& scene = **made;
    const SceneFrame frame = frameAt(12);
    int id = 0;
    const SceneView small = view(&id, 96, 54, 0);
    {
        // The first draw at 96 × 54 makes the view's targets.
        auto cb = context->queue()->makeCommandBuffer();
        scene.encodeSharedPasses(*cb, frame);
        drawView(scene, *cb, small, frame);
        commitAndWait(*cb);
    }
    ASSERT_TRUE(scene.targets(small.id));

    // The view grows and its new targets cannot be made: the old ones are not composited.
    refusing->refuse = [](const std::string& label) { return label == "reef msaa color"; };
    // Same id with a larger size, so the scene must remake its targets; the refused label makes
    // that fail.
    SceneView grown = small;
    grown.width = 128;
    grown.height = 72;
    auto cb = context->queue()->makeCommandBuffer();
    auto out = drawView(scene, *cb, grown, frame);
    commitAndWait(*cb);
    // The failed remake leaves the id with no targets rather than the old 96 × 54 set.
    EXPECT_FALSE(scene.targets(grown.id));
    const auto px = pixels(out);
    // From the second pixel on, each pixel's blue, green and red must equal the first pixel's;
    // alpha is not compared.
    for (std::size_t i = 4; i < px.size(); i += 4)
        ASSERT_TRUE(std::equal(px.begin() + static_cast<long>(i), px.begin() + static_cast<long>(i) + 3, px.begin()))
            << "every pixel is the same deep water, pixel " << i / 4;
    // And that one colour is not black.
    EXPECT_EQ(statsOf(px, 128, 72).blackPixels, 0);
}

TEST_F(DeepReefGpu, RefusalsBecomeSceneErrors) {
    struct Case {
        const char* what;
        std::function<void(RefusingDevice&)> set;
        SceneError::Kind kind;
        std::string subjectStart;
    };
    // Each case sets one refusal and names the error kind and how the error's subject must begin.
    const Case cases[] = {
        {"a compute pipeline", [](RefusingDevice& d) { d.refuseKernels = true; }, SceneError::Kind::pipeline,
         "causticMapKernel: "},
        {"a level view of the shaft map", [](RefusingDevice& d) { d.refuseViewsOf = "shafts"; }, SceneError::Kind::resource,
         "shafts"},
        {"a mesh buffer", [](RefusingDevice& d) { d.refuse = [](const std::string& l) { return l == "kelp indices"; }; },
         SceneError::Kind::resource, "kelp indices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto refusing = std::make_shared<RefusingDevice>(device_);
        auto context = MetalContext::make(refusing, resourcePath("shaders"));
        ASSERT_TRUE(context);
        // The refusal is set before make, so construction itself meets it.
        c.set(*refusing);
        SceneContext sceneContext(*context, SceneInfo::deepReef(), DeepReefScene::sampleCount());
        auto made = DeepReefScene::make(sceneContext, 0);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().kind(), c.kind);
        // rfind with position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(made.error().subject().rfind(c.subjectStart, 0), 0u) << made.error().subject();
        if (c.kind == SceneError::Kind::pipeline) {
            // A pipeline subject must carry more than the kernel name and separator, taken from
            // the device's error message.
            EXPECT_GT(made.error().subject().size(), c.subjectStart.size()) << "carries the device's text";
        }
    }
}

TEST_F(DeepReefGpu, IsMadeByClassNameReadsItsSwitchAndLogsItsLoadTime) {
    // Registration lets makeScene build the scene from SceneInfo alone.
    registerDeepReefScene();
    // An in-memory defaults store with featureMask 4 is read by makeScene, then removed at once so
    // later tests see no store.
    UserDefaults::setStandard(std::make_shared<MemoryDefaults>(MemoryDefaults{{"featureMask", std::int64_t{4}}}));
    EventLogCapture log;
    auto made = quill::makeScene(SceneInfo::deepReef(), *metal_);
    UserDefaults::setStandard(nullptr);
    ASSERT_TRUE(made) << made.error().description();
    // Made through makeScene, the scene reports a sample count of 1.
    EXPECT_EQ(made->sampleCount, 1);
    auto* reef = dynamic_cast<DeepReefScene*>(made->scene.get());
    ASSERT_NE(reef, nullptr);
    EXPECT_EQ(reef->featureMask(), 4);
    // Exactly one load-time line is logged for the scene made.
    const auto lines = log.messagesStartingWith("scene deepReef ready in ");
    ASSERT_EQ(lines.size(), 1u);
    // Printed so the load time shows in the test output.
    std::printf("%s\n", lines[0].c_str());
}

// ---- Golden pictures ---------------------------------------------------------------------------
//
// The reef at 960 x 540 for four hours of midsummer, against the pictures kept in
// tests/scenes/reef/golden. Re-bless them after a deliberate change of the look with
// tests/scenes/reef/golden/bless.sh. PNG files are read and written through ImageMagick.

struct GoldenTolerance {
    int maxChannel = 40;      // the largest difference of any channel of any pixel, 0...255
    double meanChannel = 1.0; // the mean difference over every channel of every pixel
};

// True when a convert command is on the shell's search path.
bool haveImageMagick() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// A PNG file as BGRA bytes (an ignored fourth byte), or none.
std::optional<BgraImage> readPng(const fs::path& file) {
    // convert writes the picture as 8-bit binary PPM (P6) to stdout.
    const std::string command = "convert '" + file.string() + "' -depth 8 ppm:-";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    BgraImage image;
    int maxValue = 0;
    std::optional<BgraImage> result;
    // The header must be P6 with maximum 255; fgetc then consumes the single whitespace byte
    // before the pixel data.
    if (std::fscanf(pipe, "P6 %d %d %d", &image.width, &image.height, &maxValue) == 3 && maxValue == 255 &&
        std::fgetc(pipe) != EOF) {
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width * image.height * 3));
        // A short read leaves result empty, so a truncated picture counts as missing.
        if (std::fread(rgb.data(), 1, rgb.size(), pipe) == rgb.size()) {
            image.bytes.resize(static_cast<std::size_t>(image.width * image.height * 4));
            for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
                // PPM gives red, green, blue; they are stored reversed as blue, green, red, with
                // alpha 255.
                image.bytes[i * 4] = rgb[i * 3 + 2];
                image.bytes[i * 4 + 1] = rgb[i * 3 + 1];
                image.bytes[i * 4 + 2] = rgb[i * 3];
                image.bytes[i * 4 + 3] = 255;
            }
            result = image;
        }
    }
    // The pipe is closed on every path, whether or not the picture was read.
    pclose(pipe);
    return result;
}

bool writePng(const BgraImage& image, const fs::path& file) {
    // Date and time chunks are left out, so blessing the same picture twice writes the same file.
    const std::string command = "convert ppm:- -define png:exclude-chunks=date,time '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe) return false;
    std::fprintf(pipe, "P6 %d %d 255\n", image.width, image.height);
    // Each four-byte pixel loses its alpha and is written as red, green, blue.
    for (std::size_t i = 0; i + 3 < image.bytes.size(); i += 4) {
        const std::uint8_t rgb[3] = {image.bytes[i + 2], image.bytes[i + 1], image.bytes[i]};
        std::fwrite(rgb, 1, 3, pipe);
    }
    // Success means convert exited with status 0.
    return pclose(pipe) == 0;
}

TEST_F(DeepReefGpu, MatchesTheGoldenPictures) {
    if (!haveImageMagick()) GTEST_SKIP() << "ImageMagick (convert) is not installed";
    // QUILL_SOURCE_DIR names the source tree; without it, the folder is taken relative to the
    // working directory.
    const fs::path folder = fs::path(std::getenv("QUILL_SOURCE_DIR") ? std::getenv("QUILL_SOURCE_DIR") : ".") /
                            "tests/scenes/reef/golden";
    // Any value of QUILL_BLESS switches to writing the pictures instead of comparing them.
    const bool bless = std::getenv("QUILL_BLESS") != nullptr;
    const GoldenTolerance tolerance;
    for (const int hour : {9, 12, 18, 23}) {
        SCOPED_TRACE(hour);
        auto scene = makeReef();
        const BgraImage picture = render(*scene, 960, 540, frameAt(hour));
        char name[32];
        // Two digits, so hour 9 is kept as reef-09.png.
        std::snprintf(name, sizeof name, "reef-%02d.png", hour);
        if (bless) {
            fs::create_directories(folder);
            EXPECT_TRUE(writePng(picture, folder / name)) << (folder / name);
            continue;
        }
        const auto golden = readPng(folder / name);
        ASSERT_TRUE(golden) << "no golden picture " << (folder / name) << "; make it with golden/bless.sh";
        ASSERT_EQ(golden->width, picture.width);
        ASSERT_EQ(golden->height, picture.height);
        int worst = 0;
        double sum = 0;
        // Alpha is skipped; only the three colour channels of each pixel are compared.
        for (std::size_t i = 0; i < picture.bytes.size(); i += 4) {
            for (std::size_t c = 0; c < 3; ++c) {
                const int d = std::abs(int(picture.bytes[i + c]) - int(golden->bytes[i + c]));
                worst = std::max(worst, d);
                sum += d;
            }
        }
        // The mean is over every colour channel: at 960 × 540 that is 1,555,200 values.
        const double mean = sum / (picture.bytes.size() / 4 * 3);
        EXPECT_LE(worst, tolerance.maxChannel) << "largest channel difference";
        EXPECT_LE(mean, tolerance.meanChannel) << "mean channel difference";
        if (worst > tolerance.maxChannel || mean > tolerance.meanChannel) {
            // A failing picture is kept in the temporary folder, for example as
            // failed-reef-09.png, for inspection.
            const fs::path failed = fs::temp_directory_path() / ("failed-" + std::string(name));
            writePng(picture, failed);
            ADD_FAILURE() << "this run's picture: " << failed;
        }
    }
}

}  // namespace
}  // namespace quill
