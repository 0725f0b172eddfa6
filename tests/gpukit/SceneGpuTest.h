#pragma once
// The GPU test fixture of a scene family. One GPU context per test suite, so that each shader
// library is compiled once (a second context over a RefusingDevice likewise), frames at fixed
// hours of midsummer 2026 in UTC, and the engine's own paths to draw a scene: the host's
// off-screen render (a thumbnail's path) and encodeFrame (the frame driver's path).
//
// Building a scene can be costly: keep one scene object per suite (made in SetUpTestSuite) for
// the tests that only draw it.

#include <memory>
#include <vector>

#include "engine/BgraImage.h"
#include "engine/MetalContext.h"
#include "engine/QuillScene.h"
#include "tests/gpukit/GpuTest.h"
#include "tests/gpukit/Images.h"
#include "tests/gpukit/RefusingDevice.h"

namespace quill::testing {

class SceneGpuTest : public gpu::testing::GpuTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // A still frame at a local hour of midsummer 2026 (UTC), at the scene clock's start.
    static SceneFrame frameAt(double hour);
    static SceneView view(const void* id, int width, int height, int display = 0);

    // The scene rendered once into a picture of width x height, through `context` (the suite's by
    // default).
    static BgraImage render(QuillScene& scene, int sampleCount, int width, int height,
                            const SceneFrame& frame,
                            const std::shared_ptr<MetalContext>& context = metal_);
    // The frame's shared passes and, for each view, its passes and main pass into a fresh
    // readable target, encoded into `commandBuffer` as the frame driver encodes a tick.
    std::vector<std::shared_ptr<gpu::Texture>> drawFrame(QuillScene& scene, int sampleCount,
                                                         gpu::CommandBuffer& commandBuffer,
                                                         const std::vector<SceneView>& views,
                                                         const SceneFrame& frame);
    // A CPU-readable copy of a private texture, encoded into `commandBuffer`.
    std::shared_ptr<gpu::Texture> copyOf(gpu::CommandBuffer& commandBuffer,
                                         const std::shared_ptr<gpu::Texture>& source);
    static void commitAndWait(gpu::CommandBuffer& commandBuffer);

    static inline std::shared_ptr<MetalContext> metal_;
    // A context over a device that refuses what a test asks; every test starts refusing nothing.
    static inline std::shared_ptr<RefusingDevice> refusing_;
    static inline std::shared_ptr<MetalContext> refusingMetal_;
};

}  // namespace quill::testing
