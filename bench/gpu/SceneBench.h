#pragma once
// What the scene benchmarks share: one Vulkan device for the program, a fresh GPU context over
// the resource folder's shaders (so a scene's load compiles its library too), targets and a main
// pass of the benchmark's size (960x540, or another given as --size=WxH on the command line), the
// scene's load and frames timed as the host drives them, and the reference shader timed at that
// size in the same run, so that a scene's frame time can be given as a ratio to it.
// bench/scene_ratios.sh runs a program at several sizes and sums up the ratios of its runs.

#include <benchmark/benchmark.h>

#include <chrono>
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

struct BenchSize {
    int width = 960;
    int height = 540;
};

// The size of the benchmark's targets and views, for the whole program.
inline BenchSize& benchSize() {
    static BenchSize size;
    return size;
}

// Takes --size=WxH out of the command line into benchSize(); false, with a message, when its value
// is not two positive numbers.
inline bool takeSizeArgument(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--size=", 0) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        int w = 0, h = 0;
        char end = 0;
        if (std::sscanf(arg.c_str() + 7, "%dx%d%c", &w, &h, &end) != 2 || w < 1 || h < 1) {
            std::fprintf(stderr, "%s: expected --size=WxH\n", arg.c_str());
            return false;
        }
        benchSize() = {w, h};
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

// Seconds and frames summed over the timed iterations of a benchmark.
struct FrameTimes {
    double seconds = 0;
    double frames = 0;

    void add(double s) {
        seconds += s;
        frames += 1;
    }
    void add(std::chrono::steady_clock::time_point start) {
        add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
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

// What a scene constructor made; the program ends, naming `what`, when it failed.
template <class Made>
auto madeOrExit(Made&& made, const std::string& what) {
    if (!made) {
        std::fprintf(stderr, "%s could not be made: %s\n", what.c_str(), made.error().description().c_str());
        std::exit(1);
    }
    return std::move(*made);
}

// The scene of a catalogue entry, made by its registered class (registerSceneClasses() first).
inline std::unique_ptr<QuillScene> benchScene(const SceneInfo& info, MetalContext& metal) {
    return madeOrExit(makeScene(info, metal), info.id.rawValue).scene;
}

inline std::shared_ptr<gpu::Texture> benchTarget(gpu::PixelFormat format, unsigned usage, gpu::StorageMode storage,
                                                 int samples = 1) {
    gpu::TextureDescriptor d;
    d.textureType = samples > 1 ? gpu::TextureType::type2DMultisample : gpu::TextureType::type2D;
    d.pixelFormat = format;
    d.width = benchSize().width;
    d.height = benchSize().height;
    d.sampleCount = samples;
    d.usage = usage;
    d.storageMode = storage;
    d.label = "bench target";
    return *benchDevice().makeTexture(d);
}

// The readable colour target a frame ends in.
inline std::shared_ptr<gpu::Texture> benchColorTarget() {
    return benchTarget(gpu::PixelFormat::bgra8Unorm, gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead,
                       gpu::StorageMode::privateStorage);
}

// The main pass of a view as the host makes it: with `samples` > 1 a multisampled colour resolved
// into the readable target, else that target itself; a depth target cleared to 1 either way.
inline gpu::RenderPassDescriptor benchMainPass(int samples = 1) {
    const unsigned renderTarget = gpu::TextureUsage::renderTarget;
    gpu::RenderPassDescriptor pass;
    if (samples > 1) {
        auto color = benchTarget(gpu::PixelFormat::bgra8Unorm, renderTarget, gpu::StorageMode::memoryless, samples);
        pass.colorAttachments[0] = {color, benchColorTarget(), gpu::LoadAction::dontCare,
                                    gpu::StoreAction::multisampleResolve, {}};
    } else {
        pass.colorAttachments[0].texture = benchColorTarget();
    }
    auto depth = benchTarget(gpu::PixelFormat::depth32Float, renderTarget, gpu::StorageMode::memoryless, samples);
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

// A view of the benchmark's size on the main display.
inline SceneView benchView(const void* id) {
    SceneView view;
    view.id = id;
    view.width = benchSize().width;
    view.height = benchSize().height;
    return view;
}

// The sky of midsummer 2026 at a local hour in UTC.
inline SkyState benchSky(float hour) { return SkyClock::state(hour, Date{1782000000.0}, std::nullopt, TimeZone::utc()); }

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
inline double drawSceneFrame(QuillScene& scene, MetalContext& metal, const SceneView& view, SceneFrame& frame,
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
    const double gpuSeconds = cb->gpuEndTime() - cb->gpuStartTime();
    benchDevice().poll();
    return gpuSeconds;
}

// One whole frame per iteration. The first `warmup` frames make the view's targets and fill the
// driver's caches: the frames after them are added to `times` when given.
inline void timeSceneFrames(benchmark::State& state, QuillScene& scene, MetalContext& metal, SceneFrame& frame,
                            const gpu::RenderPassDescriptor& pass, FrameTimes* times, int warmup = 1) {
    int id = 0;
    const SceneView view = benchView(&id);
    int n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        drawSceneFrame(scene, metal, view, frame, pass);
        if (times && n++ >= warmup) times->add(start);
    }
}

// Times the reference shader: one full-screen draw of the benchmark's size per iteration, waited
// for.
inline void timeReferenceShader(benchmark::State& state, FrameTimes& times) {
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
    pass.colorAttachments[0].texture = benchColorTarget();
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

// Prints a frame time next to the reference shader's and their ratio, when both were measured.
inline void printRatio(const std::string& what, const FrameTimes& frames, double referenceMs) {
    if (frames.frames > 0 && referenceMs > 0)
        std::printf("%s frame %.2f ms, reference shader %.2f ms at %dx%d: ratio %.2f\n", what.c_str(),
                    frames.milliseconds(), referenceMs, benchSize().width, benchSize().height,
                    frames.milliseconds() / referenceMs);
}

// The program's main: takes the size from the command line, registers the reference shader after
// the program's own benchmarks, runs those the command line names, hands the reference shader's frame time in ms (0 when it did not
// run) to `report(double)` and lets the device go.
template <class Report>
int runSceneBenchmarks(int argc, char** argv, Report&& report) {
    static FrameTimes reference;
    if (!takeSizeArgument(argc, argv)) return 1;
    // Timed by the clock on the wall, as it waits for the GPU.
    benchmark::RegisterBenchmark("reference shader", [](benchmark::State& state) { timeReferenceShader(state, reference); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    report(reference.milliseconds());
    benchDevicePointer().reset();
    return 0;
}

// The same for a program with one figure to compare: prints `frames` against the reference.
inline int runSceneBenchmarks(int argc, char** argv, const char* scene, const FrameTimes& frames) {
    return runSceneBenchmarks(argc, argv, [&](double reference) { printRatio(scene, frames, reference); });
}

}  // namespace quill::bench
