#pragma once
// What the scene benchmarks share: one Vulkan device for the program, a fresh GPU context over
// the resource folder's shaders (so a scene's load compiles its library too), targets and a main
// pass of a benchmark size (960x540 unless a program asks for another), the scene's load and
// frames timed as the host drives them, and the reference shader timed at every size in the same
// run, so that a scene's frame time can be given as a ratio to it at the same size.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/gpu/ReferenceShader.h"
#include "core/SceneInfo.h"
#include "core/SkyClock.h"
#include "core/TimeZone.h"
#include "engine/MetalContext.h"
#include "engine/QuillScene.h"
#include "engine/SceneClasses.h"
#include "platform/gpu/vulkan/VulkanDevice.h"
#include "platform/resources/Resources.h"

namespace quill::bench {

constexpr int benchWidth = 960, benchHeight = 540;

// A frame size in pixels. The scene programs time their frames at each of benchSizes, so that a
// cost set by geometry (the same at every size) shows apart from one that grows with pixels.
struct BenchSize {
    int width = benchWidth, height = benchHeight;
};
constexpr std::array<BenchSize, 3> benchSizes = {
    {{320, 180}, {benchWidth, benchHeight}, {1920, 1080}}};

// Where the default size stands in benchSizes.
constexpr std::size_t defaultSizeIndex = 1;
static_assert(benchSizes[defaultSizeIndex].width == benchWidth &&
              benchSizes[defaultSizeIndex].height == benchHeight);

inline std::string sizeName(BenchSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// When a timed frame began: the wall clock, and the processor time of the whole program (every
// thread, the software rasteriser's included). On a busy machine the wall clock stretches with
// the load; the processor time a frame takes much less so.
struct FrameStart {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    std::clock_t cpu = std::clock();
};

// Seconds and frames summed over the timed iterations of a benchmark; processor seconds too for
// frames timed from a FrameStart.
struct FrameTimes {
    double seconds = 0;
    double cpuSeconds = 0;
    double frames = 0;

    void add(double s) {
        seconds += s;
        frames += 1;
    }
    void add(std::chrono::steady_clock::time_point start) {
        add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    void add(const FrameStart& start) {
        add(start.wall);
        cpuSeconds += static_cast<double>(std::clock() - start.cpu) / CLOCKS_PER_SEC;
    }
    double milliseconds() const { return frames > 0 ? seconds / frames * 1000 : 0; }
    double cpuMilliseconds() const { return frames > 0 ? cpuSeconds / frames * 1000 : 0; }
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
        std::fprintf(stderr, "the GPU context could not be made from %s\n",
                     resourcePath("shaders").c_str());
        std::exit(1);
    }
    return metal;
}

// What a scene constructor made; the program ends, naming `what`, when it failed.
template <class Made>
auto madeOrExit(Made&& made, const std::string& what) {
    if (!made) {
        std::fprintf(stderr, "%s could not be made: %s\n", what.c_str(),
                     made.error().description().c_str());
        std::exit(1);
    }
    return std::move(*made);
}

// The scene of a catalogue entry, made by its registered class (registerSceneClasses() first).
inline std::unique_ptr<QuillScene> benchScene(const SceneInfo& info, MetalContext& metal) {
    return madeOrExit(makeScene(info, metal), info.id.rawValue).scene;
}

inline std::shared_ptr<gpu::Texture> benchTarget(gpu::PixelFormat format, unsigned usage,
                                                 gpu::StorageMode storage, int samples = 1,
                                                 BenchSize size = {}) {
    gpu::TextureDescriptor d;
    d.textureType = samples > 1 ? gpu::TextureType::type2DMultisample : gpu::TextureType::type2D;
    d.pixelFormat = format;
    d.width = size.width;
    d.height = size.height;
    d.sampleCount = samples;
    d.usage = usage;
    d.storageMode = storage;
    d.label = "bench target";
    return *benchDevice().makeTexture(d);
}

// The readable colour target a frame ends in.
inline std::shared_ptr<gpu::Texture> benchColorTarget(BenchSize size = {}) {
    return benchTarget(gpu::PixelFormat::bgra8Unorm,
                       gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead,
                       gpu::StorageMode::privateStorage, 1, size);
}

// The main pass of a view as the host makes it: with `samples` > 1 a multisampled colour resolved
// into the readable target, else that target itself; a depth target cleared to 1 either way.
inline gpu::RenderPassDescriptor benchMainPass(int samples = 1, BenchSize size = {}) {
    const unsigned renderTarget = gpu::TextureUsage::renderTarget;
    gpu::RenderPassDescriptor pass;
    if (samples > 1) {
        auto color = benchTarget(gpu::PixelFormat::bgra8Unorm, renderTarget,
                                 gpu::StorageMode::memoryless, samples, size);
        pass.colorAttachments[0] = {color,
                                    benchColorTarget(size),
                                    gpu::LoadAction::dontCare,
                                    gpu::StoreAction::multisampleResolve,
                                    {}};
    } else {
        pass.colorAttachments[0].texture = benchColorTarget(size);
    }
    auto depth = benchTarget(gpu::PixelFormat::depth32Float, renderTarget,
                             gpu::StorageMode::memoryless, samples, size);
    pass.depthAttachment = {depth, gpu::LoadAction::clear, gpu::StoreAction::dontCare, 1.0};
    return pass;
}

// Times a scene's load as the host does it: a fresh context each time, so that the scene's shader
// library is compiled too. `make(MetalContext&)` gives the scene; each load's time is added to
// `times` when given.
template <class Make>
void timeSceneLoad(benchmark::State& state, Make&& make, FrameTimes* times = nullptr) {
    for (auto _ : state) {
        state.PauseTiming();
        auto metal = benchContext();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        auto scene = make(*metal);
        if (times) times->add(start);
        benchmark::DoNotOptimize(scene.get());
        state.PauseTiming();
        scene.reset();
        metal.reset();
        benchDevice().poll();
        state.ResumeTiming();
    }
}

// A view of a benchmark size on the main display.
inline SceneView benchView(const void* id, BenchSize size = {}) {
    SceneView view;
    view.id = id;
    view.width = size.width;
    view.height = size.height;
    return view;
}

// The sky of midsummer 2026 at a local hour in UTC.
inline SkyState benchSky(float hour) {
    return SkyClock::state(hour, Date{1782000000.0}, std::nullopt, TimeZone::utc());
}

// A frame of midsummer 2026 at a local hour in UTC, stepping by dt.
inline SceneFrame benchFrame(float hour, double dt) {
    SceneFrame frame;
    frame.now = 1000;
    frame.clock = 40;
    frame.dt = dt;
    frame.sky = benchSky(hour);
    return frame;
}

// Waits for everything committed so far on the context's queue.
inline void drainQueue(MetalContext& metal) {
    auto cb = metal.queue()->makeCommandBuffer();
    cb->commit();
    cb->waitUntilCompleted();
    benchDevice().poll();
}

// One whole frame of a scene into `pass` as the frame driver encodes it, waited for: the frame
// moves on by its dt, then update, the shared passes, the view's passes and its main pass. Gives
// the frame's GPU time.
inline double drawSceneFrame(QuillScene& scene, MetalContext& metal, const SceneView& view,
                             SceneFrame& frame, const gpu::RenderPassDescriptor& pass) {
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
    const double gpuSeconds = cb->gpuEndTime() - cb->gpuStartTime();
    benchDevice().poll();
    return gpuSeconds;
}

// One whole frame per iteration, each added to `times` when given. The `warmup` frames before
// them, not timed, make the view's targets and fill the driver's caches.
inline void timeSceneFrames(benchmark::State& state, QuillScene& scene, MetalContext& metal,
                            SceneFrame& frame, const gpu::RenderPassDescriptor& pass,
                            FrameTimes* times, int warmup = 1, BenchSize size = {}) {
    int id = 0;
    const SceneView view = benchView(&id, size);
    for (int i = 0; i < warmup; ++i) drawSceneFrame(scene, metal, view, frame, pass);
    for (auto _ : state) {
        const FrameStart start;
        drawSceneFrame(scene, metal, view, frame, pass);
        if (times) times->add(start);
    }
}

// Times the reference shader: one full-screen draw of a benchmark size per iteration, waited for.
inline void timeReferenceShader(benchmark::State& state, FrameTimes& times, BenchSize size = {}) {
    gpu::Device& d = benchDevice();
    auto queue = d.makeCommandQueue("bench");
    auto library = *d.makeLibrary(referenceShader);
    gpu::RenderPipelineDescriptor pd;
    pd.label = "plasma";
    pd.vertexFunction = library->function("screen");
    pd.fragmentFunction = library->function("plasma");
    pd.colorAttachments = {{gpu::PixelFormat::bgra8Unorm}};
    auto pipeline = *d.makeRenderPipelineState(pd);
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = benchColorTarget(size);
    float t = 0;
    for (auto _ : state) {
        const FrameStart start;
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

// Frame times kept apart for each of benchSizes, in their order.
using SizedFrameTimes = std::array<FrameTimes, benchSizes.size()>;

// The reference shader's frame times at each of benchSizes.
inline SizedFrameTimes& referenceTimes() {
    static SizedFrameTimes times;
    return times;
}

// Adds a benchmark's runs at every size, the size's index in benchSizes as the argument.
inline void atEverySize(benchmark::internal::Benchmark* b) {
    for (std::size_t i = 0; i < benchSizes.size(); ++i) b->Arg(static_cast<int64_t>(i));
}

// The same after a first argument: {first, size index}.
inline void atEverySize(benchmark::internal::Benchmark* b, int64_t first) {
    for (std::size_t i = 0; i < benchSizes.size(); ++i) b->Args({first, static_cast<int64_t>(i)});
}

// Prints a frame time next to the reference shader's at the same size and their ratio, when both
// were measured.
inline void printRatio(const std::string& what, const FrameTimes& frames, double referenceMs,
                       BenchSize size = {}) {
    if (frames.frames > 0 && referenceMs > 0)
        std::printf("%s frame %.2f ms, reference shader %.2f ms at %dx%d: ratio %.2f\n",
                    what.c_str(), frames.milliseconds(), referenceMs, size.width, size.height,
                    frames.milliseconds() / referenceMs);
}

// The same at every size measured, with the processor time of both and its ratio.
inline void printRatios(const std::string& what, const SizedFrameTimes& frames) {
    for (std::size_t i = 0; i < benchSizes.size(); ++i) {
        const FrameTimes& reference = referenceTimes()[i];
        printRatio(what, frames[i], reference.milliseconds(), benchSizes[i]);
        if (frames[i].frames > 0 && reference.cpuMilliseconds() > 0)
            std::printf("    processor time %.1f ms, reference shader %.2f ms: ratio %.2f\n",
                        frames[i].cpuMilliseconds(), reference.cpuMilliseconds(),
                        frames[i].cpuMilliseconds() / reference.cpuMilliseconds());
    }
}

// The program's main: registers the reference shader at every size after the program's own
// benchmarks, runs those the command line names, hands the reference shader's frame time in ms at
// 960x540 (0 when it did not run) to `report(double)` and lets the device go; the times at every
// size are in referenceTimes().
template <class Report>
int runSceneBenchmarks(int argc, char** argv, Report&& report) {
    for (std::size_t i = 0; i < benchSizes.size(); ++i) {
        const std::string name = "reference shader/" + sizeName(benchSizes[i]);
        benchmark::RegisterBenchmark(name.c_str(),
                                     [i](benchmark::State& state) {
                                         timeReferenceShader(state, referenceTimes()[i],
                                                             benchSizes[i]);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    report(referenceTimes()[defaultSizeIndex].milliseconds());
    benchDevicePointer().reset();
    return 0;
}

// The same for a program with one figure to compare at every size: prints `frames` against the
// reference at each size.
inline int runSceneBenchmarks(int argc, char** argv, const char* scene,
                              const SizedFrameTimes& frames) {
    return runSceneBenchmarks(argc, argv, [&](double) { printRatios(scene, frames); });
}

}  // namespace quill::bench
