// The ShaderScene base on a Vulkan device under the validation layer, with a probe scene whose
// shader shows what each pass was given: the layer (and its pass kind), the previous drawing, the
// scene's parameters and extra data, and placeholders in the slots a pass leaves empty.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/SceneInfo.h"
#include "engine/MetalContext.h"
#include "engine/SceneContext.h"
#include "platform/resources/Resources.h"
#include "scenes/shader/ShaderScene.h"
#include "tests/gpukit/SceneGpuTest.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

// Main pass: red = uv.x, green = the layer's green, blue = parameter + extra data + texture 1's
// alpha (a placeholder: 0). Layer pass: green = 0.25 x pass kind + 0.1 x the previous drawing's
// alpha (1 where a real drawing is bound, 0 for the placeholder).
constexpr const char* probeSource = R"(
#if defined(FRAGMENT_sceneFragment)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(binding = BIND_FRAGMENT_TEXTURE_1) uniform texture2D probeTexture;
void sceneFragment() {
    vec4 layer = texture(sampler2D(sceneLayer, linearClamp), uv);
    float own = texture(sampler2D(probeTexture, nearestClamp), uv).a;
    color = vec4(uv.x, layer.g, u.sceneParameters[0].x + extraData[0].x + own, 1.0);
}
#endif
#if defined(FRAGMENT_layerFragment)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void layerFragment() {
    float previous = texture(sampler2D(previousLayer, linearRepeat), uv).a;
    color = vec4(0.0, 0.25 * PASS_KIND + 0.1 * previous, 0.0, 1.0);
}
#endif
)";

// A ShaderScene whose layer settings and keep-previous choice are fixed when it is made, so one
// shader source can be probed with no layer, with a layer, and with a layer that keeps its
// previous drawing.
class ProbeScene : public ShaderScene {
public:
    static Made<std::unique_ptr<ProbeScene>> make(MetalContext& metal,
                                                  std::optional<ShaderLayerSettings> layer,
                                                  bool keepsPrevious) {
        SceneContext context(metal, SceneInfo::cozyLibrary(), sampleCount());
        auto made = SceneConstruction::make<ProbeScene>(context, layer, keepsPrevious);
        if (!made) return Unexpected(made.error());
        // SceneConstruction hands back the base pointer; it built a ProbeScene, so the pointer is
        // taken back as one.
        return std::unique_ptr<ProbeScene>(static_cast<ProbeScene*>(made->release()));
    }

    // This name picks the source file ShaderProbe.glsl that probeSources writes, and it starts the
    // layer texture's label "ShaderProbe layer" refused below.
    std::string_view shaderName() const override { return "ShaderProbe"; }
    std::optional<ShaderLayerSettings> layerSettings() const override { return layer_; }
    bool keepsPreviousLayer() const override { return keepsPrevious_; }

protected:
    // SceneConstruction needs this to reach the protected constructor.
    friend class quill::SceneConstruction;
    ProbeScene(std::optional<ShaderLayerSettings> layer, bool keepsPrevious)
        : layer_(layer), keepsPrevious_(keepsPrevious) {}

    // The shader reads this as u.sceneParameters[0].x; with the extra data's 0.125 and texture 1's
    // placeholder alpha 0, the blue channel comes to 0.375.
    std::vector<float4> parameters(const SceneView&) override { return {{0.25f, 0, 0, 0}}; }
    std::vector<float4> extraData(const SceneView&) override { return {{0.125f, 0, 0, 0}}; }

private:
    std::optional<ShaderLayerSettings> layer_;
    bool keepsPrevious_;
};

// 0.5 is the layer's scale, so the 64 x 36 view gets a 32 x 18 layer, as checked below.
const ShaderLayerSettings everyFrame{0.5f, 0};

class ShaderSceneGpu : public SceneGpuTest {
protected:
    // Without a device the base leaves the suite to be skipped, so no sources or contexts are
    // made; both contexts read the same folder, one on the refusing device.
    static void SetUpTestSuite() {
        SceneGpuTest::SetUpTestSuite();
        if (!device_) return;
        probeSources(dir_, probeSource);
        probe_ = MetalContext::make(device_, dir_);
        refusingProbe_ = MetalContext::make(refusing_, dir_);
    }
    // The contexts are dropped before the folder is removed and before the base's own teardown
    // runs.
    static void TearDownTestSuite() {
        probe_.reset();
        refusingProbe_.reset();
        fs::remove_all(dir_);
        SceneGpuTest::TearDownTestSuite();
    }
    void SetUp() override {
        SceneGpuTest::SetUp();
        // Only a run that wasn't skipped needs both contexts.
        if (!IsSkipped()) {
            ASSERT_TRUE(probe_ && refusingProbe_);
        }
    }

    // A folder with the sources a probe scene's context reads.
    static void probeSources(const fs::path& dir, const std::string& probe) {
        // Clearing first means no file from an earlier run stays in the folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* name : {"Shared.glsl", "Common.glsl", "ShaderScene.glsl"})
            fs::copy_file(resourcePath(std::string("shaders/") + name), dir / name);
        std::ofstream(dir / "ShaderProbe.glsl") << probe;
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT only works in functions returning
    // void; a failure gives nullptr, which each test then asserts on.
    static std::unique_ptr<ProbeScene> makeProbe(MetalContext& metal,
                                                 std::optional<ShaderLayerSettings> layer,
                                                 bool keepsPrevious = false) {
        auto made = ProbeScene::make(metal, layer, keepsPrevious);
        EXPECT_TRUE(made) << (made ? "" : made.error().description());
        return made ? std::move(*made) : nullptr;
    }

    // One tick of `dt` drawn into a 64 x 36 view; the RGBA of its centre pixel.
    std::array<float, 4> tick(ProbeScene& scene, MetalContext& metal, double dt) {
        // A dt of 0 leaves the clock where it was, which is the still frame the first test relies
        // on.
        frame_.dt = dt;
        frame_.clock += dt;
        scene.update(frame_);
        auto cb = metal.queue()->makeCommandBuffer();
        // The view id is the address of viewId_, so every tick and the layer() and forgetView()
        // calls refer to the same per-view layer.
        const auto out = drawFrame(scene, 1, *cb, {view(&viewId_, 64, 36)}, frame_);
        // Waiting for the GPU is needed before the target's pixels can be read.
        commitAndWait(*cb);
        // The centre pixel (32, 18) of a 64-wide target has uv.x = 32.5 / 64.
        return rgba(pixels(out[0]), 64, 32, 18);
    }

    static inline const fs::path dir_ = fs::temp_directory_path() / "quill-shader-probe";
    static inline std::shared_ptr<MetalContext> probe_, refusingProbe_;
    SceneFrame frame_ = frameAt(12);
    int viewId_ = 0;
};

TEST_F(ShaderSceneGpu, PassesCarryTheirUniformsLayerAndPreviousDrawing) {
    auto plain = makeProbe(*probe_, std::nullopt);
    auto layered = makeProbe(*probe_, everyFrame);
    auto keeping = makeProbe(*probe_, everyFrame, true);
    ASSERT_TRUE(plain && layered && keeping);
    // One and a half steps of an 8-bit channel.
    const float tolerance = 1.5f / 255;

    const auto flat = tick(*plain, *probe_, 0.1);
    EXPECT_NEAR(flat[0], 32.5f / 64, tolerance)
        << "the triangle covers the target, uv from the left";
    EXPECT_NEAR(flat[1], 0, tolerance) << "no layer: the placeholder at texture 0";
    EXPECT_NEAR(flat[2], 0.375f, tolerance)
        << "parameters and extra data reach the shader; texture 1 is a placeholder";
    EXPECT_EQ(plain->layerCount(), 0u);

    // The layer pass gives 0.25 x 1 + 0.1 x 0, because this scene binds the placeholder as the
    // previous drawing.
    EXPECT_NEAR(tick(*layered, *probe_, 0.1)[1], 0.25f, tolerance)
        << "the main pass reads a layer of kind 1";
    EXPECT_NEAR(tick(*layered, *probe_, 0.1)[1], 0.25f, tolerance)
        << "a layer without a kept drawing stays kind 1";
    const ShaderScene::Layer* layer = layered->layer(&viewId_);
    ASSERT_TRUE(layer && layer->texture);
    EXPECT_EQ(layer->texture->width(), 32);
    EXPECT_EQ(layer->texture->height(), 18);
    EXPECT_FALSE(layer->previous);

    // keepsPrevious: the first drawing is kind 1 (0.25); the second is kind 2 reading alpha 1, so
    // 0.25 x 2 + 0.1 x 1 = 0.6.
    EXPECT_NEAR(tick(*keeping, *probe_, 0.1)[1], 0.25f, tolerance)
        << "the first drawing has nothing to read";
    EXPECT_NEAR(tick(*keeping, *probe_, 0.1)[1], 0.6f, tolerance)
        << "then the previous drawing is bound at texture 8";
    EXPECT_NEAR(tick(*keeping, *probe_, 0)[1], 0.6f, tolerance) << "a still frame keeps the layer";

    keeping->forgetView(&viewId_);
    EXPECT_EQ(keeping->layerCount(), 0u);
}

TEST_F(ShaderSceneGpu, ARefusedLayerTextureStillDrawsTheMainPass) {
    auto scene = makeProbe(*refusingProbe_, everyFrame);
    ASSERT_TRUE(scene);
    // Set after construction, so only the layer texture made at the first draw is refused.
    refusing_->refuseResource = [](const std::string& label) {
        return label == "ShaderProbe layer";
    };
    const auto without = tick(*scene, *refusingProbe_, 0.1);
    EXPECT_NEAR(without[1], 0, 1.5f / 255) << "no layer to read: the placeholder";
    EXPECT_NEAR(without[2], 0.375f, 1.5f / 255) << "the main pass is drawn";
    // The view's layer entry exists even though its texture was refused.
    ASSERT_TRUE(scene->layer(&viewId_));
    EXPECT_FALSE(scene->layer(&viewId_)->texture);

    refusing_->reset();
    EXPECT_NEAR(tick(*scene, *refusingProbe_, 0.1)[1], 0.25f, 1.5f / 255)
        << "the next frame makes the layer";
}

TEST_F(ShaderSceneGpu, AMissingEntryPointFailsTheConstruction) {
    // Uses a folder of its own so the suite's shared probe folder stays intact.
    const fs::path dir = fs::temp_directory_path() / "quill-shader-probe-broken";
    std::string source = probeSource;
    // Each call renames the first remaining "sceneFragment" (13 characters): first the FRAGMENT_
    // guard, then the function, so the main pass's entry point is gone.
    source.replace(source.find("sceneFragment"), 13, "otherFragment");
    source.replace(source.find("sceneFragment"), 13, "otherFragment");
    probeSources(dir, source);
    auto context = MetalContext::make(device_, dir);
    // Making the context still succeeds; the missing entry point only fails once the scene builds
    // its pipelines.
    ASSERT_TRUE(context);
    auto made = ProbeScene::make(*context, std::nullopt, false);
    // Removed before the assertions, so a failing one doesn't leave the folder behind.
    fs::remove_all(dir);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind(), SceneError::Kind::pipeline);
    EXPECT_EQ(made.error().description(),
              "pipeline shaderSceneVertex/sceneFragment couldn't be made");
}

}  // namespace
}  // namespace quill::testing
