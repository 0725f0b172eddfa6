/*
 * Sets up two GPU contexts for each test suite over the shared Vulkan device, one direct and one
 * through a RefusingDevice, and gives tests ways to build frames and views and to draw scenes.
 * render goes through SceneHost's off-screen path. drawFrame and copyOf only encode into the
 * caller's command buffer, which commitAndWait then submits and waits on. TearDownTestSuite
 * releases the contexts before the base class drops the device.
 */
#include "tests/gpukit/SceneGpuTest.h"

#include <cstdlib>

#include "core/SceneCatalog.h"
#include "core/SkyClock.h"
#include "core/TimeZone.h"
#include "engine/FrameEncoder.h"
#include "engine/SceneHost.h"
#include "platform/resources/Resources.h"

namespace quill::testing {

void SceneGpuTest::SetUpTestSuite() {
    // Looks that follow the machine's clock zone are pinned, so that pictures repeat anywhere.
    setenv("TZ", "UTC", 1);
    GpuTest::SetUpTestSuite();
    // Without a device the contexts stay null, and SetUp then skips or fails each test before it
    // reaches the context check.
    if (!device_) return;
    metal_ = MetalContext::make(device_, resourcePath("shaders"));
    refusing_ = std::make_shared<RefusingDevice>(device_);
    refusingMetal_ = MetalContext::make(refusing_, resourcePath("shaders"));
}

void SceneGpuTest::TearDownTestSuite() {
    refusingMetal_.reset();
    refusing_.reset();
    metal_.reset();
    GpuTest::TearDownTestSuite();
}

void SceneGpuTest::SetUp() {
    GpuTest::SetUp();
    // GTEST_SKIP inside the base SetUp returns only from that function, so this check stops the
    // rest of the setup.
    if (IsSkipped()) return;
    ASSERT_TRUE(metal_ && refusingMetal_) << "the GPU context (Shared.glsl) must be made";
    // refusing_ lives for the whole suite, so refusals left by the previous test are cleared here.
    refusing_->reset();
}

SceneFrame SceneGpuTest::frameAt(double hour) {
    SceneFrame frame;
    frame.now = 1000;
    frame.clock = 40;
    // The date, now and clock are fixed, so the same hour always gives the same frame.
    frame.sky = SkyClock::state(static_cast<float>(hour), Date{1782000000.0}, std::nullopt,
                                TimeZone::utc());
    return frame;
}

SceneView SceneGpuTest::view(const void* id, int width, int height, int display) {
    SceneView v;
    v.id = id;
    v.displayIndex = display;
    v.width = width;
    v.height = height;
    return v;
}

BgraImage SceneGpuTest::render(QuillScene& scene, int sampleCount, int width, int height,
                               const SceneFrame& frame,
                               const std::shared_ptr<MetalContext>& context) {
    // A new host is made for each render, so no host state carries over between calls.
    SceneHost host(context, SceneRegistry::catalog().fallback());
    auto image = host.renderOffscreen(scene, sampleCount, width, height, frame, 0);
    EXPECT_TRUE(image);
    return image ? *image : BgraImage{};
}

std::vector<std::shared_ptr<gpu::Texture>> SceneGpuTest::drawFrame(
    QuillScene& scene, int sampleCount, gpu::CommandBuffer& commandBuffer,
    const std::vector<SceneView>& views, const SceneFrame& frame) {
    // targets is sized before the loop, so the pointers taken into it stay valid while frameViews
    // holds them.
    std::vector<MainTargets> targets(views.size());
    std::vector<FrameView> frameViews;
    std::vector<std::shared_ptr<gpu::Texture>> pictures;
    for (std::size_t i = 0; i < views.size(); ++i) {
        pictures.push_back(
            texture(gpu::PixelFormat::bgra8Unorm, views[i].width, views[i].height,
                    gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead));
        frameViews.push_back({views[i], pictures.back(), &targets[i], {}});
    }
    const auto drawn = encodeFrame(device(), commandBuffer, scene, sampleCount, frame, frameViews);
    // Any view that encodeFrame reports as not drawn fails the test, and the message names its
    // index.
    for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_TRUE(drawn[i]) << "view " << i;
    return pictures;
}

std::shared_ptr<gpu::Texture> SceneGpuTest::copyOf(gpu::CommandBuffer& commandBuffer,
                                                   const std::shared_ptr<gpu::Texture>& source) {
    // The copy gets texture()'s default shared storage, which makes it CPU-readable; nothing is
    // copied until the command buffer is committed.
    auto copy = texture(source->pixelFormat(), source->width(), source->height(),
                        gpu::TextureUsage::shaderRead);
    auto* blit = commandBuffer.makeBlitCommandEncoder();
    blit->copyTexture(source, 0, copy, 0);
    blit->endEncoding();
    return copy;
}

void SceneGpuTest::commitAndWait(gpu::CommandBuffer& commandBuffer) {
    commandBuffer.commit();
    commandBuffer.waitUntilCompleted();
    // gtest evaluates the message only when the check fails, so error() is dereferenced only when
    // it holds an error.
    EXPECT_FALSE(commandBuffer.error()) << commandBuffer.error()->message;
}

}  // namespace quill::testing
