// What the four grove scenes cost: each scene's load time (world, buffers, shader library,
// pipelines, shadow map, sky map) and the time of one whole frame at 960x540 (update, shadow pass,
// reflection, the four-sample main pass, waited for), once with the shadow map kept and once with
// it redrawn every frame (the light moves between two hours), next to the GPU layer benchmark's
// reference shader rendered at the same size in the same run. Prints the ratios at the end.
//
//     build/dev/bench/grove_render/bench_grove_render [--benchmark_min_time=2]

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
#include "scenes/grove/GroveScene.h"

namespace {

using namespace quill;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 960, kHeight = 540;

std::shared_ptr<gpu::Device> gDevice;

struct Timing {
    double seconds = 0;
    double count = 0;
    void add(double s) { seconds += s, count += 1; }
    double ms() const { return count > 0 ? seconds / count * 1000 : 0; }
};
std::map<std::string, Timing> gLoad, gKept, gRedrawn;
Timing gReference;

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
    device();
    auto metal = MetalContext::make(gDevice, resourcePath("shaders"));
    if (!metal) {
        std::fprintf(stderr, "the GPU context could not be made\n");
        std::exit(1);
    }
    return metal;
}

std::unique_ptr<QuillScene> makeGrove(const SceneInfo& info, MetalContext& metal) {
    auto made = makeScene(info, metal);
    if (!made) {
        std::fprintf(stderr, "%s could not be made: %s\n", info.id.rawValue.c_str(), made.error().description().c_str());
        std::exit(1);
    }
    return std::move(made->scene);
}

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
void loadScene(benchmark::State& state, const SceneInfo* info) {
    for (auto _ : state) {
        state.PauseTiming();
        auto metal = context();
        state.ResumeTiming();
        const auto start = Clock::now();
        auto scene = makeGrove(*info, *metal);
        gLoad[info->id.rawValue].add(std::chrono::duration<double>(Clock::now() - start).count());
        benchmark::DoNotOptimize(scene.get());
        state.PauseTiming();
        scene.reset();
        metal.reset();
        device().poll();
        state.ResumeTiming();
    }
}

// A frame as the frame driver encodes it. With `redraw` the sky alternates between noon and one
// o'clock, so the light moves and the shadow map is drawn again every frame.
void frameOf(benchmark::State& state, const SceneInfo* info, bool redraw) {
    auto metal = context();
    auto scene = makeGrove(*info, *metal);
    const int samples = GroveScene::sampleCount();
    auto msaa = target(gpu::PixelFormat::bgra8Unorm, gpu::TextureUsage::renderTarget, gpu::StorageMode::memoryless, samples);
    auto color = target(gpu::PixelFormat::bgra8Unorm, gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead,
                        gpu::StorageMode::privateStorage);
    auto depth = target(gpu::PixelFormat::depth32Float, gpu::TextureUsage::renderTarget, gpu::StorageMode::memoryless,
                        samples);
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0] = {msaa, color, gpu::LoadAction::dontCare, gpu::StoreAction::multisampleResolve, {}};
    pass.depthAttachment = {depth, gpu::LoadAction::clear, gpu::StoreAction::dontCare, 1.0};
    int id = 0;
    SceneView view;
    view.id = &id;
    view.width = kWidth;
    view.height = kHeight;
    SceneFrame frame;
    frame.now = 1000;
    frame.clock = 40;
    frame.dt = 1.0 / 60.0;
    // The desert's real sky, so that its light moves with the hour too.
    frame.options = SceneOptionValues(std::map<std::string, std::string, std::less<>>{{"sky", "real"}});
    const SkyState skies[2] = {SkyClock::state(12.0f, Date{1782000000.0}, std::nullopt, TimeZone::utc()),
                               SkyClock::state(13.0f, Date{1782000000.0}, std::nullopt, TimeZone::utc())};
    Timing& timing = (redraw ? gRedrawn : gKept)[info->id.rawValue];
    int n = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        frame.now += frame.dt;
        frame.clock += frame.dt;
        frame.sky = skies[redraw ? n % 2 : 0];
        scene->update(frame);
        auto cb = metal->queue()->makeCommandBuffer();
        scene->encodeSharedPasses(*cb, frame);
        scene->encodeViewPasses(*cb, view, frame);
        auto* encoder = cb->makeRenderCommandEncoder(pass);
        scene->draw(*encoder, view, frame);
        encoder->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        device().poll();
        // The first frames make the view's reflection, the shadow map and the driver's caches.
        if (n++ >= 2) timing.add(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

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
        const float time[4] = {t += 0.016f, 0, 0, 0};
        e->setFragmentBytes(time, sizeof time, 0);
        e->drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
        e->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        d.poll();
        gReference.add(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerSceneClasses();
    const SceneInfo* scenes[] = {&SceneInfo::autumnStream(), &SceneInfo::cherryGarden(), &SceneInfo::desertNight(),
                                 &SceneInfo::snowRailway()};
    for (const SceneInfo* info : scenes) {
        const std::string id = info->id.rawValue;
        benchmark::RegisterBenchmark(("load/" + id).c_str(), loadScene, info)->Unit(benchmark::kMillisecond)->Iterations(2);
        benchmark::RegisterBenchmark(("frame/" + id).c_str(), frameOf, info, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
        benchmark::RegisterBenchmark(("frame+shadow/" + id).c_str(), frameOf, info, true)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    }
    benchmark::RegisterBenchmark("reference shader", referenceShader)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double reference = gReference.ms();
    if (reference > 0) {
        std::printf("at %dx%d, reference shader %.2f ms\n", kWidth, kHeight, reference);
        for (const SceneInfo* info : scenes) {
            const std::string id = info->id.rawValue;
            std::printf("%-14s load %7.0f ms  frame %7.2f ms (ratio %5.2f)  with shadow redraw %7.2f ms (ratio %5.2f)\n",
                        id.c_str(), gLoad[id].ms(), gKept[id].ms(), gKept[id].ms() / reference, gRedrawn[id].ms(),
                        gRedrawn[id].ms() / reference);
        }
    }
    gDevice.reset();
    return 0;
}
