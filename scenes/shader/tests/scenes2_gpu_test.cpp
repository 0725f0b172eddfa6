// Earth from Orbit, Nebula Flythrough, Above the Clouds and Neon City Rain on a Vulkan device
// under the validation layer: each made by its class name and drawn, what it fills at
// construction, the Earth's cloud maps over time, the failures of construction, and the golden
// pictures of every look.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "core/SceneInfo.h"
#include "engine/SceneClasses.h"
#include "engine/SceneContext.h"
#include "scenes/SceneList.h"
#include "scenes/shader/EarthOrbitScene.h"
#include "scenes/shader/NebulaScene.h"
#include "scenes/shader/NeonCityScene.h"
#include "scenes/shader/SeaOfCloudsScene.h"
#include "scenes/shader/ShaderTextures.h"
#include "tests/gpukit/SceneGpuTest.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

using Options = std::map<std::string, std::string, std::less<>>;

// The scene of a catalogue entry, made by its class name through the registration list.
std::unique_ptr<QuillScene> makeByClassName(MetalContext& metal, const SceneInfo& info) {
    registerSceneClasses();
    const SceneClass* sceneClass = SceneClasses::find(info.className);
    EXPECT_TRUE(sceneClass) << info.className;
    if (!sceneClass) return nullptr;
    SceneContext context(metal, info, 1);
    auto made = sceneClass->make(context);
    EXPECT_TRUE(made) << (made ? "" : made.error().description());
    return made ? std::move(*made) : nullptr;
}

// The catalogue entry of each scene class.
template <class Scene>
const SceneInfo& entryOf();
template <>
const SceneInfo& entryOf<EarthOrbitScene>() {
    return SceneInfo::earthOrbit();
}
template <>
const SceneInfo& entryOf<NebulaScene>() {
    return SceneInfo::nebulaFlythrough();
}
template <>
const SceneInfo& entryOf<SeaOfCloudsScene>() {
    return SceneInfo::seaOfClouds();
}
template <>
const SceneInfo& entryOf<NeonCityScene>() {
    return SceneInfo::neonCityRain();
}

// One scene object for each suite, made by its class name (building one is the costly part).
template <class Scene>
class OneScene : public SceneGpuTest {
protected:
    static void SetUpTestSuite() {
        SceneGpuTest::SetUpTestSuite();
        if (metal_) scene_ = makeByClassName(*metal_, entryOf<Scene>());
    }
    static void TearDownTestSuite() {
        scene_.reset();
        SceneGpuTest::TearDownTestSuite();
    }
    void SetUp() override {
        SceneGpuTest::SetUp();
        if (!IsSkipped()) {
            ASSERT_TRUE(scene_);
        }
    }
    static Scene& scene() { return static_cast<Scene&>(*scene_); }

    // The scene at `hour` with these options, after a tenth of a second of flight.
    static BgraImage renderAt(double hour, const Options& options, int width, int height) {
        return renderAt(*scene_, hour, options, width, height);
    }
    static BgraImage renderAt(QuillScene& scene, double hour, const Options& options, int width,
                              int height) {
        SceneFrame frame = frameAt(hour);
        frame.options = SceneOptionValues(options);
        scene.advance(frame, 0.1);
        return render(scene, 1, width, height, frame);
    }

    // Renders a small picture twice: a real picture (not one flat colour), the same both times.
    static void expectAPictureThatRepeats() {
        const BgraImage first = renderAt(12, {}, 160, 90);
        ASSERT_EQ(first.width, 160);
        EXPECT_GT(statsOf(first).distinctColors, 200) << "a picture, not a flat fill";
        const BgraImage again = render(*scene_, 1, 160, 90, frameAt(12));
        EXPECT_EQ(first.bytes, again.bytes) << "the same frame renders the same picture";
    }

    // The golden pictures `name-<label>.png` of scenes/shader/tests/golden, at 480 x 270 (small,
    // for two-core machines).
    struct Look {
        const char* label;
        double hour;
        Options options;
    };
    // Each look from a scene of its own, so that the pictures do not depend on which tests ran
    // before.
    static void expectGoldenLooks(const char* name, std::initializer_list<Look> looks) {
        for (const Look& look : looks) {
            SCOPED_TRACE(look.label);
            auto fresh = makeByClassName(*metal_, entryOf<Scene>());
            ASSERT_TRUE(fresh);
            const std::string file = std::string(name) + "-" + look.label + ".png";
            EXPECT_TRUE(matchesGolden(renderAt(*fresh, look.hour, look.options, 480, 270),
                                      goldenFolder("scenes/shader/tests/golden") / file,
                                      {48, 1.5}));
        }
    }

    static inline std::unique_ptr<QuillScene> scene_;
};

// Whether any byte of a level of a volume (read back whole) is not zero.
bool volumeHoldsSomething(gpu::Texture& volume, int level) {
    const int side = std::max(volume.width() >> level, 1);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(side) * side * side * 2);
    EXPECT_TRUE(volume.getBytes(bytes.data(), static_cast<std::size_t>(side) * 2,
                                {0, 0, 0, side, side, side}, level));
    return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
}

// ---- Earth from Orbit -------------------------------------------------------------------------

using EarthOrbitGpu = OneScene<EarthOrbitScene>;

TEST_F(EarthOrbitGpu, RendersAPictureThatRepeats) { expectAPictureThatRepeats(); }

TEST_F(EarthOrbitGpu, TheCloudMapsAreRenewedEveryFortySeconds) {
    EarthOrbitScene& earth = scene();
    SceneFrame frame = frameAt(12);
    auto tick = [&](double dt) {
        frame.dt = dt;
        frame.clock += dt;
        earth.update(frame);
        auto cb = commandBuffer();
        earth.encodeSharedPasses(*cb, frame);
        commitAndWait(*cb);
    };
    tick(0.1);
    ASSERT_GE(earth.clouds().seed(), 1) << "both maps are drawn at the first tick";
    const float seed = earth.clouds().seed();
    const auto maps = earth.cloudMaps();
    tick(earth.clouds().mapClock() + 40 - earth.state().clock - 0.05);
    EXPECT_EQ(earth.cloudMaps(), maps) << "no renewal before 40 s";
    EXPECT_GT(earth.clouds().blend(earth.state().clock), 0.99f);
    tick(0.1);
    EXPECT_EQ(earth.clouds().seed(), seed + 1);
    EXPECT_EQ(earth.clouds().blend(earth.state().clock), 0.0f) << "the blend starts again";
    EXPECT_EQ(earth.cloudMaps()[0], maps[1]) << "the newer map becomes the older";
    EXPECT_EQ(earth.cloudMaps()[1], maps[0]) << "and the older one is drawn again";
}

TEST_F(EarthOrbitGpu, AMissingImageFailsTheConstruction) {
    const fs::path empty = fs::temp_directory_path() / "quill-no-earth-images";
    fs::create_directories(empty);
    SceneContext context(*metal_, SceneInfo::earthOrbit(), 1);
    auto made = EarthOrbitScene::make(context, empty);
    fs::remove_all(empty);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().description(), "couldn't make earth-day");
}

TEST_F(EarthOrbitGpu, MatchesTheGoldenPictures) {
    expectGoldenLooks(
        "earth", {{"orbit-12", 12, {}}, {"orbit-23", 23, {}}, {"globe", 12, {{"view", "globe"}}}});
}

// ---- Nebula Flythrough ------------------------------------------------------------------------

using NebulaGpu = OneScene<NebulaScene>;

TEST_F(NebulaGpu, RendersAPictureThatRepeats) { expectAPictureThatRepeats(); }

TEST_F(NebulaGpu, TheVolumeIsFilled) {
    render(*scene_, 1, 16, 16, frameAt(12));  // waits for the queue, the fill included
    EXPECT_TRUE(volumeHoldsSomething(*scene().volume(), 0));
}

TEST_F(NebulaGpu, MatchesTheGoldenPictures) {
    expectGoldenLooks("nebula", {{"classic", 12, {}},
                                 {"ember", 12, {{"palette", "ember"}}},
                                 {"ice", 12, {{"palette", "ice"}}}});
}

// ---- Above the Clouds -------------------------------------------------------------------------

using SeaOfCloudsGpu = OneScene<SeaOfCloudsScene>;

TEST_F(SeaOfCloudsGpu, RendersAPictureThatRepeats) { expectAPictureThatRepeats(); }

TEST_F(SeaOfCloudsGpu, TheVolumeAndItsMipmapsAreFilled) {
    render(*scene_, 1, 16, 16, frameAt(12));
    ASSERT_EQ(scene().volume()->mipmapLevelCount(), 4);
    EXPECT_TRUE(volumeHoldsSomething(*scene().volume(), 0));
    EXPECT_TRUE(volumeHoldsSomething(*scene().volume(), 3)) << "the blit made the last level";
}

// A command buffer that offers no blit encoder (and forwards everything else).
class NoBlitCommandBuffer final : public gpu::CommandBuffer {
public:
    explicit NoBlitCommandBuffer(std::shared_ptr<gpu::CommandBuffer> inner)
        : inner_(std::move(inner)) {}
    void setLabel(std::string label) override { inner_->setLabel(std::move(label)); }
    const std::string& label() const override { return inner_->label(); }
    gpu::RenderCommandEncoder* makeRenderCommandEncoder(
        const gpu::RenderPassDescriptor& pass) override {
        return inner_->makeRenderCommandEncoder(pass);
    }
    gpu::ComputeCommandEncoder* makeComputeCommandEncoder() override {
        return inner_->makeComputeCommandEncoder();
    }
    gpu::BlitCommandEncoder* makeBlitCommandEncoder() override { return nullptr; }
    void commit() override { inner_->commit(); }
    void waitUntilCompleted() override { inner_->waitUntilCompleted(); }
    gpu::CommandBufferStatus status() override { return inner_->status(); }
    void addCompletedHandler(std::function<void(gpu::CommandBuffer&)> handler) override {
        inner_->addCompletedHandler(std::move(handler));
    }
    double gpuStartTime() override { return inner_->gpuStartTime(); }
    double gpuEndTime() override { return inner_->gpuEndTime(); }
    std::optional<gpu::Error> error() const override { return inner_->error(); }

private:
    std::shared_ptr<gpu::CommandBuffer> inner_;
};

TEST_F(SeaOfCloudsGpu, WithoutABlitEncoderTheCloudVolumeFails) {
    // Its mip levels would stay undefined, yet the shader samples them.
    const SceneKit kit(device_);
    auto library = metal_->library({"Common", "ShaderScene", "SeaOfClouds"});
    ASSERT_TRUE(library);
    auto volume =
        kit.texture(shaderVolumeDescriptor("cloud volume", SeaOfCloudsScene::volumeLevels));
    ASSERT_TRUE(volume);
    NoBlitCommandBuffer noBlit(commandBuffer());
    auto filled = encodeVolumeFill(noBlit, kit, **library, "cloudVolume", *volume);
    commitAndWait(noBlit);
    ASSERT_FALSE(filled);
    EXPECT_EQ(filled.error().description(), "couldn't make cloud volume");
    auto missing = encodeVolumeFill(*commandBuffer(), kit, **library, "noSuchKernel", *volume);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().description(), "couldn't make cloud volume") << "a missing kernel";
}

TEST_F(SeaOfCloudsGpu, MatchesTheGoldenPictures) {
    expectGoldenLooks(
        "clouds",
        {{"07", 7, {}}, {"12", 12, {}}, {"23", 23, {}}, {"golden", 12, {{"light", "golden"}}}});
}

// ---- Neon City Rain ---------------------------------------------------------------------------

using NeonCityGpu = OneScene<NeonCityScene>;

TEST_F(NeonCityGpu, RendersAPictureThatRepeats) { expectAPictureThatRepeats(); }

TEST_F(NeonCityGpu, EverySignHasItsRecordsAndAtlasCell) {
    ASSERT_EQ(scene().signs().size(), 14u);
    ASSERT_EQ(scene().signData().size(), 56u);
    for (std::size_t i = 0; i < 14; ++i) {
        const float4 rect = scene().signData()[i * 4 + 2];
        EXPECT_TRUE(rect.x > 0 && rect.y > 0 && rect.z < 1 && rect.w < 1 && rect.x < rect.z &&
                    rect.y < rect.w)
            << scene().signs()[i].text;
    }
}

TEST_F(NeonCityGpu, MatchesTheGoldenPictures) {
    expectGoldenLooks("neon", {{"night-light", 22, {{"rain", "light"}}},
                               {"night-heavy", 22, {{"rain", "heavy"}}},
                               {"clock-12", 12, {{"time", "clock"}}}});
}

}  // namespace
}  // namespace quill::testing
