// The engine on a Vulkan device under the validation layer: the test scene rendered off-screen at
// one and four samples gives the same picture, and one cross-fade frame blends the outgoing
// picture over the new scene at the fade's alpha.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/FrameDriver.h"
#include "engine/OffscreenRender.h"
#include "engine/SceneHost.h"
#include "platform/resources/Resources.h"
#include "scenes/SceneList.h"
#include "scenes/testpattern/TestPatternScene.h"
#include "tests/gpukit/GpuTest.h"

namespace quill {
namespace {

class EngineGpu : public gpu::testing::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (IsSkipped()) return;
        registerSceneClasses();
        metal = MetalContext::make(device_, resourcePath("shaders"));
        ASSERT_TRUE(metal);
    }
    std::shared_ptr<MetalContext> metal;
};

int maxDifference(const BgraImage& a, const BgraImage& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.bytes.size(); ++i)
        if (i % 4 != 3) worst = std::max(worst, std::abs(int(a.bytes[i]) - int(b.bytes[i])));
    return worst;
}

TEST_F(EngineGpu, OffscreenRenderGivesTheSamePictureAtOneAndFourSamples) {
    OffscreenRequest request;
    request.width = 96;
    request.height = 56;
    request.hour = 12;
    auto one = renderSceneOffscreen(metal, TestPatternScene::info(), request);
    auto four = renderSceneOffscreen(metal, TestPatternScene4::info(), request);
    ASSERT_TRUE(one) << one.error();
    ASSERT_TRUE(four) << four.error();
    ASSERT_EQ(one->image.bytes.size(), four->image.bytes.size());
    EXPECT_EQ(maxDifference(one->image, four->image), 0);

    // The front panel covers [24, 48) x [14, 28); the panel behind the background never shows.
    const BgraImage& img = one->image;
    const std::uint8_t* front = img.pixel(30, 20);
    const std::uint8_t* hidden = img.pixel(60, 35);
    EXPECT_NEAR(front[1], 51, 1);  // green 0.2
    EXPECT_FALSE(hidden[2] == 255 && hidden[0] == 255 && hidden[1] == 0);
    // The background is a gradient, darker at the top-left than at the bottom-right.
    EXPECT_LT(img.pixel(1, 1)[2], img.pixel(94, 54)[2]);
    EXPECT_GT(one->gpuMilliseconds, 0);
}

// A layer whose drawables are CPU-readable textures; remembers the last one presented.
class ReadableLayer : public SurfaceLayer {
public:
    explicit ReadableLayer(gpu::Device& device) : device_(device) {}
    int drawableWidth() const override { return w; }
    int drawableHeight() const override { return h; }
    void setDrawableSize(int width, int height) override { w = width, h = height; }
    void setContentsScale(double) override {}
    std::optional<Drawable> nextDrawable() override {
        gpu::TextureDescriptor d;
        d.width = w;
        d.height = h;
        d.usage = gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead;
        d.storageMode = gpu::StorageMode::shared;
        d.label = "drawable";
        auto t = device_.makeTexture(d);
        if (!t) return std::nullopt;
        return Drawable{*t, 0};
    }
    void present(const Drawable& d, gpu::CommandBuffer&) override { shown = d.texture; }
    int w = 1, h = 1;
    std::shared_ptr<gpu::Texture> shown;

private:
    gpu::Device& device_;
};

TEST_F(EngineGpu, CrossFadeFrameBlendsTheOutgoingPictureAtItsAlpha) {
    double now = 50;
    MediaClock clock = [&] { return now; };
    SceneHost host(metal, TestPatternScene::info(),
                   SceneHostOptions{clock, 12.0, TestPatternScene::info(), {}, {}});
    FrameDriver driver(host, FrameDriverOptions{nullptr, clock, nullptr});
    auto layer = std::make_shared<ReadableLayer>(*device_);
    SceneSurfaceView surface(layer);
    surface.setFrameSize(64, 32);
    surface.moveToWindow(SurfaceWindow{{0, 0, 64, 32}, 1.0});
    driver.addSurface(surface);
    surface.apply(RenderDecision::render(30, 1));

    // Draws a frame at `at`. The work still on the GPU is waited for first (an empty command buffer
    // completes after it): a tick while a frame is in flight draws nothing, and on a slow machine
    // (a sanitizer build) the last frame may still be drawing.
    const auto drawAt = [&](double at) {
        auto barrier = metal->queue()->makeCommandBuffer();
        barrier->commit();
        barrier->waitUntilCompleted();
        const auto before = layer->shown;
        now = at;
        driver.tick(now);
        return layer->shown != before;
    };

    ASSERT_TRUE(host.load(TestPatternScene::info(), {&surface}, true));  // warm, one sample
    ASSERT_TRUE(drawAt(now));
    const BgraImage warm = *SceneHost::makeImage(*layer->shown);

    now = 60;
    ASSERT_TRUE(host.load(TestPatternScene4::info(), {&surface}, true));  // cool, four samples
    host.setOptions(
        SceneOptionValues(std::map<std::string, std::string, std::less<>>{{"tint", "cool"}}));
    ASSERT_TRUE(host.fadePicture(surface.id()));
    ASSERT_TRUE(drawAt(60.7));  // half-way: alpha 0.5
    const BgraImage blended = *SceneHost::makeImage(*layer->shown);

    ASSERT_TRUE(drawAt(62));  // the fade is over
    ASSERT_TRUE(drawAt(62.05));
    EXPECT_FALSE(host.fadeStart());
    const BgraImage cool = *SceneHost::makeImage(*layer->shown);

    // A background pixel (outside both panels): half the old picture, half the new.
    for (auto [x, y] : {std::pair{62, 30}, std::pair{2, 2}, std::pair{10, 28}}) {
        for (int c = 0; c < 3; ++c) {
            const double expected = 0.5 * warm.pixel(x, y)[c] + 0.5 * cool.pixel(x, y)[c];
            EXPECT_NEAR(blended.pixel(x, y)[c], expected, 2.0) << x << "," << y << " channel " << c;
        }
    }
    EXPECT_GT(maxDifference(warm, cool), 50);
    driver.removeSurface(surface);
}

}  // namespace
}  // namespace quill
