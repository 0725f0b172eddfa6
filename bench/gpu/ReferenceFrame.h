#pragma once
// The reference shader (ReferenceShader.h) drawn over a whole target once per benchmark iteration,
// each frame waited for: the yardstick that scene benchmarks divide their frame times by, timed in
// the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/gpu/ReferenceShader.h"
#include "platform/gpu/Gpu.h"

namespace quill::bench {

// Wall-clock seconds of the frames counted so far.
struct FrameTotals {
    double seconds = 0;
    double frames = 0;
    double milliseconds() const { return frames > 0 ? seconds / frames * 1000 : 0; }
};

inline void runReferenceFrames(benchmark::State& state, gpu::Device& device, const std::shared_ptr<gpu::Texture>& target,
                               FrameTotals& totals) {
    auto queue = device.makeCommandQueue("bench");
    auto library = *device.makeLibrary(kReferenceShader);
    gpu::RenderPipelineDescriptor pd;
    pd.label = "plasma";
    pd.vertexFunction = library->function("screen");
    pd.fragmentFunction = library->function("plasma");
    pd.colorAttachments = {{target->pixelFormat()}};
    auto pipeline = *device.makeRenderPipelineState(pd);
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    float t = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto cb = queue->makeCommandBuffer();
        auto* e = cb->makeRenderCommandEncoder(pass);
        e->setRenderPipelineState(pipeline);
        const float time[4] = {t += 0.016f, 0, 0, 0};
        e->setFragmentBytes(time, sizeof time, 0);
        e->drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
        e->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        device.poll();
        totals.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        totals.frames += 1;
    }
}

}  // namespace quill::bench
