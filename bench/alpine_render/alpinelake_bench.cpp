// What the Alpine Lake costs: the scene's load time (shader library, pipelines, the height-map
// bake and its read-back, the grid and the forest), with the bake's GPU time reported apart, and
// the time of one whole frame at 960x540 (update, the due shared passes, the half-size
// reflection and the four-sample main pass, waited for), next to the GPU layer benchmark's
// reference shader rendered at the same size in the same run. Prints the ratio at the end.
//
//     build/dev/bench/alpine_render/bench_alpine_render [--benchmark_min_time=2]

#include "bench/gpu/ReferenceShader.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/SceneInfo.h"
#include "core/SkyClock.h"
#include "core/TimeZone.h"
#include "engine/MetalContext.h"
#include "engine/SceneContext.h"
#include "platform/gpu/vulkan/VulkanDevice.h"
#include "platform/resources/Resources.h"
#include "scenes/alpine/AlpineLakeScene.h"

namespace {

using namespace quill;
using Clock = std::chrono::steady_clock;

// Every target, the view and the printed ratio use this one size.
constexpr int kWidth = 960, kHeight = 540;

// Made on first use and shared by all three benchmarks; the totals add up over every run the
// framework makes, and main reads them.
std::shared_ptr<gpu::Device> gDevice;
double gLakeSeconds = 0, gLakeFrames = 0, gReferenceSeconds = 0, gReferenceFrames = 0;

// Without a device nothing can run, so failure ends the process with code 1.
gpu::Device& device() {
    if (!gDevice) {
        auto made = gpu::makeVulkanDevice();
        if (!made) {
            std::fprintf(stderr, "no Vulkan device: %s\n", made.error().message.c_str());
            std::exit(1);
        }
        gDevice = *made;
    }
    return *gDevice;
}

std::shared_ptr<MetalContext> context() {
    // Called for its effect: it makes sure gDevice is set before it is passed on.
    device();
    // A new context each call, so each load starts without a compiled shader library.
    auto metal = MetalContext::make(gDevice, resourcePath("shaders"));
    if (!metal) {
        std::fprintf(stderr, "the GPU context could not be made\n");
        std::exit(1);
    }
    return metal;
}

std::unique_ptr<AlpineLakeScene> makeLake(MetalContext& metal) {
    // Uses the scene's own sample count, the same one BM_AlpineFrame gives its targets.
    SceneContext sceneContext(metal, SceneInfo::alpineLake(), AlpineLakeScene::sampleCount());
    auto made = AlpineLakeScene::build(sceneContext);
    if (!made) {
        std::fprintf(stderr, "the lake could not be made: %s\n", made.error().description().c_str());
        std::exit(1);
    }
    return std::move(*made);
}

// A sample count above 1 selects the multisample texture type; all targets share one size.
std::shared_ptr<gpu::Texture> target(gpu::PixelFormat format, unsigned usage, gpu::StorageMode storage, int samples = 1) {
    gpu::TextureDescriptor d;
    d.textureType = samples > 1 ? gpu::TextureType::type2DMultisample : gpu::TextureType::type2D;
    d.pixelFormat = format;
    d.width = kWidth;
    d.height = kHeight;
    d.sampleCount = samples;
    d.usage = usage;
    d.storageMode = storage;
    d.label = "bench target";
    return *device().makeTexture(d);
}

// The load as the host does it: a fresh context each time, so the shader library is compiled too.
void BM_AlpineLoad(benchmark::State& state) {
    // Summed over iterations and averaged in the counter, e.g. bakes of 0.30 s and 0.34 s give 320
    // ms.
    double bake = 0;
    for (auto _ : state) {
        // Context creation is left out of the time; only the scene build is measured.
        state.PauseTiming();
        auto metal = context();
        state.ResumeTiming();
        auto lake = makeLake(*metal);
        bake += lake->bakeSeconds();
        // Teardown is untimed, and poll lets the device finish its releases before the next load.
        state.PauseTiming();
        lake.reset();
        metal.reset();
        device().poll();
        state.ResumeTiming();
    }
    state.counters["bake_ms"] = benchmark::Counter(bake * 1000 / static_cast<double>(state.iterations()));
}
// Two iterations only, since each load rebuilds the whole scene.
BENCHMARK(BM_AlpineLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AlpineFrame(benchmark::State& state) {
    auto metal = context();
    auto lake = makeLake(*metal);
    const int samples = AlpineLakeScene::sampleCount();
    // Colour and depth are multisampled and memoryless; only the single-sample resolved texture
    // keeps the image.
    auto color = target(gpu::PixelFormat::bgra8Unorm, gpu::TextureUsage::renderTarget, gpu::StorageMode::memoryless, samples);
    auto resolved = target(gpu::PixelFormat::bgra8Unorm, gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead,
                           gpu::StorageMode::privateStorage);
    auto depth = target(gpu::PixelFormat::depth32Float, gpu::TextureUsage::renderTarget, gpu::StorageMode::memoryless, samples);
    gpu::RenderPassDescriptor pass;
    // The colour is never loaded but resolved into resolved; depth is cleared to 1.0 each frame.
    pass.colorAttachments[0] = {color, resolved, gpu::LoadAction::dontCare, gpu::StoreAction::multisampleResolve, {}};
    pass.depthAttachment = {depth, gpu::LoadAction::clear, gpu::StoreAction::dontCare, 1.0};
    int id = 0;
    SceneView view;
    view.id = &id;
    view.width = kWidth;
    view.height = kHeight;
    SceneFrame frame;
    // Fixed start time, hour and date, so every run draws the same sky.
    frame.now = 1000;
    frame.clock = 40;
    frame.dt = 1.0 / 60.0;
    frame.sky = SkyClock::state(12.0f, Date{1782000000.0}, std::nullopt, TimeZone::utc());
    bool warm = false;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Both clocks step one sixtieth of a second per iteration, as at 60 frames a second.
        frame.now += frame.dt;
        frame.clock += frame.dt;
        lake->update(frame);
        // One command buffer per frame holds, in order, the shared passes, the view's passes and
        // the main pass.
        auto cb = metal->queue()->makeCommandBuffer();
        lake->encodeSharedPasses(*cb, frame);
        lake->encodeViewPasses(*cb, view, frame);
        auto* encoder = cb->makeRenderCommandEncoder(pass);
        lake->draw(*encoder, view, frame);
        encoder->endEncoding();
        cb->commit();
        // Waiting makes the measured time include the GPU's work, not just the encoding.
        cb->waitUntilCompleted();
        device().poll();
        // The first frame makes the reflection and the driver's caches: not counted in the ratio.
        if (warm) {
            gLakeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
            gLakeFrames += 1;
        }
        warm = true;
    }
}
// Runs for at least two seconds so the average covers many frames.
BENCHMARK(BM_AlpineFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReferenceShader(benchmark::State& state) {
    gpu::Device& d = device();
    auto queue = d.makeCommandQueue("bench");
    // Library and pipeline are built once, outside the timed loop.
    auto library = *d.makeLibrary(quill::bench::kReferenceShader);
    gpu::RenderPipelineDescriptor pd;
    pd.label = "plasma";
    pd.vertexFunction = library->function("screen");
    pd.fragmentFunction = library->function("plasma");
    pd.colorAttachments = {{gpu::PixelFormat::bgra8Unorm}};
    auto pipeline = *d.makeRenderPipelineState(pd);
    auto color = target(gpu::PixelFormat::bgra8Unorm, gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead,
                        gpu::StorageMode::privateStorage);
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = color;
    float t = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto cb = queue->makeCommandBuffer();
        auto* e = cb->makeRenderCommandEncoder(pass);
        e->setRenderPipelineState(pipeline);
        // The shader's time grows 0.016 per frame, passed as four floats at index 0.
        const float time[4] = {t += 0.016f, 0, 0, 0};
        e->setFragmentBytes(time, sizeof time, 0);
        e->drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
        e->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        d.poll();
        // Every frame counts here, with no warm-up frame skipped.
        gReferenceSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        gReferenceFrames += 1;
    }
}
BENCHMARK(BM_ReferenceShader)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Prints only when both frame benchmarks ran, e.g. 8.00 ms against 2.00 ms gives a ratio of
    // 4.00.
    if (gLakeFrames > 0 && gReferenceFrames > 0) {
        const double lake = gLakeSeconds / gLakeFrames * 1000, reference = gReferenceSeconds / gReferenceFrames * 1000;
        std::printf("alpine lake frame %.2f ms, reference shader %.2f ms at %dx%d: ratio %.2f\n", lake, reference, kWidth,
                    kHeight, lake / reference);
    }
    // Releases the shared device before main returns.
    gDevice.reset();
    return 0;
}
