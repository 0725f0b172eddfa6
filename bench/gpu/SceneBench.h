#pragma once
// What the scene benchmarks share: one Vulkan device for the program, a fresh GPU context over
// the resource folder's shaders (so a scene's load compiles its library too), targets of the
// benchmark's size, and the reference shader timed at that size in the same run, so that a
// scene's frame time can be given as a ratio to it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/gpu/ReferenceShader.h"
#include "engine/MetalContext.h"
#include "core/SkyClock.h"
#include "core/TimeZone.h"
#include "engine/QuillScene.h"
#include "platform/gpu/vulkan/VulkanDevice.h"
#include "platform/resources/Resources.h"

namespace quill::bench {

// Seconds and frames summed over the timed iterations of a benchmark.
struct FrameTimes {
    double seconds = 0;
    double frames = 0;

    void add(std::chrono::steady_clock::time_point start) {
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += 1;
    }
    double milliseconds() const { return frames > 0 ? seconds / frames * 1000 : 0; }
};

inline std::shared_ptr<gpu::Device>& benchDevicePointer() {
    static std::shared_ptr<gpu::Device> device;
    return device;
}

// The program's device, made on first use; the program ends when there is none.
inline gpu::Device& benchDevice() {
    auto& device = benchDevicePointer();
    if (!device) {
        auto made = gpu::makeVulkanDevice();
        if (!made) {
            std::fprintf(stderr, "no Vulkan device: %s\n", made.error().message.c_str());
            std::exit(1);
        }
        device = *made;
    }
    return *device;
}

// A fresh context over the resource folder's shaders; the program ends when it cannot be made.
inline std::shared_ptr<MetalContext> benchContext() {
    benchDevice();
    auto metal = MetalContext::make(benchDevicePointer(), resourcePath("shaders"));
    if (!metal) {
        std::fprintf(stderr, "the GPU context could not be made from %s\n", resourcePath("shaders").c_str());
        std::exit(1);
    }
    return metal;
}

inline std::shared_ptr<gpu::Texture> benchTarget(gpu::PixelFormat format, unsigned usage, gpu::StorageMode storage,
                                                 int width, int height, int samples = 1) {
    gpu::TextureDescriptor d;
    d.textureType = samples > 1 ? gpu::TextureType::type2DMultisample : gpu::TextureType::type2D;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    d.sampleCount = samples;
    d.usage = usage;
    d.storageMode = storage;
    d.label = "bench target";
    return *benchDevice().makeTexture(d);
}

// Times a scene's load as the host does it: a fresh context each time, so that the scene's shader
// library is compiled too. `make(MetalContext&)` gives the scene.
template <class Make>
void timeSceneLoad(benchmark::State& state, Make&& make) {
    for (auto _ : state) {
        state.PauseTiming();
        auto metal = benchContext();
        state.ResumeTiming();
        auto scene = make(*metal);
        benchmark::DoNotOptimize(scene.get());
        state.PauseTiming();
        scene.reset();
        metal.reset();
        benchDevice().poll();
        state.ResumeTiming();
    }
}

// A view of width x height pixels on the main display.
inline SceneView benchView(const void* id, int width, int height) {
    SceneView view;
    view.id = id;
    view.width = width;
    view.height = height;
    return view;
}

// A frame of midsummer 2026 at a local hour in UTC, stepping by dt.
inline SceneFrame benchFrame(float hour, double dt) {
    SceneFrame frame;
    frame.now = 1000;
    frame.clock = 40;
    frame.dt = dt;
    frame.sky = SkyClock::state(hour, Date{1782000000.0}, std::nullopt, TimeZone::utc());
    return frame;
}

// One whole frame of a scene into `pass` as the frame driver encodes it, waited for: the frame
// moves on by its dt, then update, the shared passes, the view's passes and its main pass.
inline void drawSceneFrame(QuillScene& scene, MetalContext& metal, const SceneView& view, SceneFrame& frame,
                           const gpu::RenderPassDescriptor& pass) {
    frame.now += frame.dt;
    frame.clock += frame.dt;
    scene.update(frame);
    auto cb = metal.queue()->makeCommandBuffer();
    scene.encodeSharedPasses(*cb, frame);
    scene.encodeViewPasses(*cb, view, frame);
    auto* encoder = cb->makeRenderCommandEncoder(pass);
    scene.draw(*encoder, view, frame);
    encoder->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
    benchDevice().poll();
}

// Times the reference shader: one full-screen draw of width x height per iteration, waited for.
inline void timeReferenceShader(benchmark::State& state, int width, int height, FrameTimes& times) {
    gpu::Device& d = benchDevice();
    auto queue = d.makeCommandQueue("bench");
    auto library = *d.makeLibrary(kReferenceShader);
    gpu::RenderPipelineDescriptor pd;
    pd.label = "plasma";
    pd.vertexFunction = library->function("screen");
    pd.fragmentFunction = library->function("plasma");
    pd.colorAttachments = {{gpu::PixelFormat::bgra8Unorm}};
    auto pipeline = *d.makeRenderPipelineState(pd);
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture =
        benchTarget(gpu::PixelFormat::bgra8Unorm, gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead,
                    gpu::StorageMode::privateStorage, width, height);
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
        d.poll();
        times.add(start);
    }
}

// Runs the benchmarks of the command line, then prints the scene's frame time next to the
// reference shader's and their ratio, and lets the device go. The program's main.
inline int runSceneBenchmarks(int argc, char** argv, const char* scene, const FrameTimes& frames,
                              const FrameTimes& reference, int width, int height) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (frames.frames > 0 && reference.frames > 0)
        std::printf("%s frame %.2f ms, reference shader %.2f ms at %dx%d: ratio %.2f\n", scene, frames.milliseconds(),
                    reference.milliseconds(), width, height, frames.milliseconds() / reference.milliseconds());
    benchDevicePointer().reset();
    return 0;
}

}  // namespace quill::bench
