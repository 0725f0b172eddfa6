// What the full-screen shader scenes cost: each scene's load time (shader library and
// pipelines, compiled in a fresh context) and the time of one whole frame at 960x540 (update,
// the layer pass where the scene has one, the main pass, waited for), next to the GPU layer
// benchmark's reference shader rendered at the same size in the same run. Prints each scene's
// figures and its ratio to the reference at the end.
//
//     build/dev/bench/shader_render/bench_shader_render [--benchmark_min_time=2]

#include "bench/gpu/ReferenceShader.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "core/SceneInfo.h"
#include "core/SkyClock.h"
#include "core/TimeZone.h"
#include "engine/MetalContext.h"
#include "engine/SceneClasses.h"
#include "platform/gpu/vulkan/VulkanDevice.h"
#include "platform/resources/Resources.h"
#include "scenes/SceneList.h"

namespace {

using namespace quill;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 960, kHeight = 540;

// Each scene here gets one load and one frame benchmark, registered in this order; its id's raw
// value names both benchmarks and keys its figures.
const SceneInfo* const kScenes[] = {&SceneInfo::zenKoiPond(), &SceneInfo::cozyLibrary(), &SceneInfo::harborCity(),
                                    &SceneInfo::northernLightsCabin(), &SceneInfo::tropicalBeach()};

// One device is shared by every benchmark. It is made on first use in device() and reset at the
// end of main, so it is released before static teardown.
std::shared_ptr<gpu::Device> gDevice;

// Sums, not averages: main divides the seconds by the counts. A zero count means that benchmark
// never ran.
struct Figures {
    double loadSeconds = 0, loads = 0, frameSeconds = 0, frames = 0;
};
// sceneLoad and sceneFrame both reach a scene's entry through operator[], which creates it on
// first use. References into a std::map stay valid as other scenes are added.
std::map<std::string, Figures> gFigures;
// Filled only by referenceShader; both stay 0 if it is filtered out.
double gReferenceSeconds = 0, gReferenceFrames = 0;

// Exits with status 1 when no Vulkan device can be made, since nothing below can run without one.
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
    // Makes sure gDevice is set before it is handed to MetalContext::make. Each call makes a new
    // context.
    device();
    auto metal = MetalContext::make(gDevice, resourcePath("shaders"));
    if (!metal) {
        std::fprintf(stderr, "the GPU context could not be made from %s\n", resourcePath("shaders").c_str());
        std::exit(1);
    }
    return metal;
}

// Exits on failure with the error's description. On success only the scene is kept from the
// result.
std::unique_ptr<QuillScene> madeScene(const SceneInfo& info, MetalContext& metal) {
    auto made = quill::makeScene(info, metal);
    if (!made) {
        std::fprintf(stderr, "%s could not be made: %s\n", info.className.c_str(), made.error().description().c_str());
        std::exit(1);
    }
    return std::move(made->scene);
}

std::shared_ptr<gpu::Texture> target(gpu::PixelFormat format, unsigned usage, gpu::StorageMode storage) {
    gpu::TextureDescriptor d;
    d.pixelFormat = format;
    d.width = kWidth;
    d.height = kHeight;
    d.usage = usage;
    d.storageMode = storage;
    d.label = "bench target";
    return *device().makeTexture(d);
}

// The load as the host does it: a fresh context each time, so the shader library is compiled too.
void sceneLoad(benchmark::State& state, const SceneInfo* info) {
    // Fetched once before the loop; the reference stays valid for the whole run.
    Figures& figures = gFigures[info->id.rawValue];
    for (auto _ : state) {
        // Making the context is paused out of the benchmark's own time. The manual clock below
        // also covers only madeScene.
        state.PauseTiming();
        auto metal = context();
        state.ResumeTiming();
        const auto start = Clock::now();
        auto scene = madeScene(*info, *metal);
        // Wall time of making the scene alone; main averages it over the three loads.
        figures.loadSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        figures.loads += 1;
        state.PauseTiming();
        // The scene is released before the context it was made from, with timing paused so the
        // teardown is not counted.
        scene.reset();
        metal.reset();
        device().poll();
        state.ResumeTiming();
    }
}

// One frame at dusk (the harbour's windows lit, the aurora out), with the scene clock running.
void sceneFrame(benchmark::State& state, const SceneInfo* info) {
    // This setup runs once per benchmark, outside the timed loop.
    auto metal = context();
    auto scene = madeScene(*info, *metal);
    auto color = target(gpu::PixelFormat::bgra8Unorm, gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead,
                        gpu::StorageMode::privateStorage);
    // The depth target is memoryless: it is cleared at the start of each pass and never stored, so
    // no contents are kept between frames.
    auto depth = target(gpu::PixelFormat::depth32Float, gpu::TextureUsage::renderTarget, gpu::StorageMode::memoryless);
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = color;
    pass.depthAttachment = {depth, gpu::LoadAction::clear, gpu::StoreAction::dontCare, 1.0};
    // view.id points at this local, which lives for the whole function and outlives every use of
    // view.
    int id = 0;
    SceneView view;
    view.id = &id;
    view.width = kWidth;
    view.height = kHeight;
    SceneFrame frame;
    frame.now = 1000;
    frame.clock = 40;
    // Scene time advances by exactly 1/30 s per iteration, whatever the real elapsed time.
    // Animation state therefore depends only on the number of frames.
    frame.dt = 1.0 / 30.0;
    frame.sky = SkyClock::state(22.0f, Date{1782000000.0}, std::nullopt, TimeZone::utc());
    Figures& figures = gFigures[info->id.rawValue];
    bool warm = false;
    for (auto _ : state) {
        // The clock starts before update, so a frame's time covers CPU update and encoding as well
        // as the GPU wait.
        const auto start = Clock::now();
        frame.now += frame.dt;
        frame.clock += frame.dt;
        scene->update(frame);
        auto cb = metal->queue()->makeCommandBuffer();
        // Shared passes, then the view's layer passes, then the main pass all go into one command
        // buffer, in the order the scene's drawing depends on.
        scene->encodeSharedPasses(*cb, frame);
        scene->encodeViewPasses(*cb, view, frame);
        auto* encoder = cb->makeRenderCommandEncoder(pass);
        scene->draw(*encoder, view, frame);
        encoder->endEncoding();
        cb->commit();
        // Waiting here puts the GPU execution of the whole frame inside the measured time.
        cb->waitUntilCompleted();
        device().poll();
        // The first frame makes the view's layer and the driver's caches: not counted.
        if (warm) {
            figures.frameSeconds += std::chrono::duration<double>(Clock::now() - start).count();
            figures.frames += 1;
        }
        warm = true;
    }
}

// A baseline with its own queue and pipeline: one triangle of three vertices using the "screen"
// vertex and "plasma" fragment functions.
void referenceShader(benchmark::State& state) {
    gpu::Device& d = device();
    auto queue = d.makeCommandQueue("bench");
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
        // t is incremented before use, so the first frame sends 0.016. The four floats (16 bytes)
        // go to fragment buffer index 0.
        const float time[4] = {t += 0.016f, 0, 0, 0};
        e->setFragmentBytes(time, sizeof time, 0);
        e->drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
        e->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        d.poll();
        // Every iteration counts here; unlike the scene frames, there is no warm-up frame to skip.
        gReferenceSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        gReferenceFrames += 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Runs before any benchmark, so the scene classes are registered by the time sceneLoad and
    // sceneFrame call quill::makeScene.
    registerSceneClasses();
    for (const SceneInfo* info : kScenes) {
        // Exactly three loads per scene. Frames run for at least one second each.
        benchmark::RegisterBenchmark(("load/" + info->id.rawValue).c_str(), sceneLoad, info)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("frame/" + info->id.rawValue).c_str(), sceneFrame, info)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    benchmark::RegisterBenchmark("reference shader", referenceShader)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    // Unknown arguments end the program with status 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Milliseconds per reference frame, or 0 when the reference did not run.
    const double reference = gReferenceFrames > 0 ? gReferenceSeconds / gReferenceFrames * 1000 : 0;
    for (const SceneInfo* info : kScenes) {
        const Figures& f = gFigures[info->id.rawValue];
        // Skips scenes with no loads or frames. All scenes are skipped when the reference is 0,
        // which also avoids dividing by it. Example: a 5 ms frame against a 2 ms reference prints
        // ratio 2.50.
        if (f.loads == 0 || f.frames == 0 || reference == 0) continue;
        const double frame = f.frameSeconds / f.frames * 1000;
        std::printf("%-22s load %7.1f ms, frame %6.2f ms at %dx%d, reference shader %.2f ms: ratio %.2f\n",
                    info->id.rawValue.c_str(), f.loadSeconds / f.loads * 1000, frame, kWidth, kHeight, reference,
                    frame / reference);
    }
    gDevice.reset();
    return 0;
}
