// What four of the shader scenes cost: each scene's load time (its shader library and pipelines,
// and what it makes once: the Earth images decoded with their mipmaps, the nebula's and the cloud
// sea's volumes filled, the neon atlas drawn; the fills waited for), and one whole frame at
// 960x540 (update, shared passes, the layer where the scene has one, the main pass, waited for),
// next to the GPU layer benchmark's reference shader at the same size in the same run. Prints the
// ratio of each scene's frame time to the reference at the end.
//
//     build/dev/bench/shader2_render/bench_shader2_render [--benchmark_min_time=2]

#include "bench/gpu/ReferenceFrame.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "core/SceneCatalog.h"
#include "core/SkyClock.h"
#include "core/TimeZone.h"
#include "engine/MetalContext.h"
#include "engine/SceneContext.h"
#include "platform/gpu/vulkan/VulkanDevice.h"
#include "platform/resources/Resources.h"
#include "scenes/shader/EarthOrbitScene.h"
#include "scenes/shader/NebulaScene.h"
#include "scenes/shader/NeonCityScene.h"
#include "scenes/shader/SeaOfCloudsScene.h"

namespace {

using namespace quill;
using Clock = std::chrono::steady_clock;
using Factory = Made<std::unique_ptr<QuillScene>> (*)(SceneContext&);

constexpr int kWidth = 960, kHeight = 540;

struct Entry {
    const char* className;
    Factory make;
};
const Entry kScenes[] = {{"EarthOrbitScene", &EarthOrbitScene::make},
                         {"NebulaScene", &NebulaScene::make},
                         {"SeaOfCloudsScene", &SeaOfCloudsScene::make},
                         {"NeonCityScene", &NeonCityScene::make}};

std::shared_ptr<gpu::Device> gDevice;
using bench::FrameTotals;
std::map<std::string, FrameTotals> gFrames;
FrameTotals gReference;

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
        std::fprintf(stderr, "the GPU context could not be made from %s\n", resourcePath("shaders").c_str());
        std::exit(1);
    }
    return metal;
}

const SceneInfo& entry(std::string_view className) {
    for (const SceneInfo& info : SceneRegistry::catalog().scenes)
        if (info.className == className) return info;
    std::fprintf(stderr, "no catalogue entry %.*s\n", static_cast<int>(className.size()), className.data());
    std::exit(1);
}

std::unique_ptr<QuillScene> makeScene(MetalContext& metal, const Entry& e) {
    SceneContext sceneContext(metal, entry(e.className), 1);
    auto made = e.make(sceneContext);
    if (!made) {
        std::fprintf(stderr, "%s could not be made: %s\n", e.className, made.error().description().c_str());
        std::exit(1);
    }
    return std::move(*made);
}

// Waits for everything committed so far on the context's queue.
void drain(MetalContext& metal) {
    auto cb = metal.queue()->makeCommandBuffer();
    cb->commit();
    cb->waitUntilCompleted();
    device().poll();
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
void load(benchmark::State& state, const Entry& e) {
    for (auto _ : state) {
        state.PauseTiming();
        auto metal = context();
        state.ResumeTiming();
        auto scene = makeScene(*metal, e);
        drain(*metal);
        state.PauseTiming();
        scene.reset();
        metal.reset();
        device().poll();
        state.ResumeTiming();
    }
}

void frame(benchmark::State& state, const Entry& e) {
    auto metal = context();
    auto scene = makeScene(*metal, e);
    auto color = target(gpu::PixelFormat::bgra8Unorm, gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead,
                        gpu::StorageMode::privateStorage);
    auto depth = target(gpu::PixelFormat::depth32Float, gpu::TextureUsage::renderTarget, gpu::StorageMode::memoryless);
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = color;
    pass.depthAttachment = {depth, gpu::LoadAction::clear, gpu::StoreAction::dontCare, 1.0};
    int id = 0;
    SceneView view;
    view.id = &id;
    view.width = kWidth;
    view.height = kHeight;
    SceneFrame f;
    f.now = 1000;
    f.clock = 40;
    f.dt = 1.0 / 60.0;
    f.sky = SkyClock::state(12.0f, Date{1782000000.0}, std::nullopt, TimeZone::utc());
    bool warm = false;
    FrameTotals& totals = gFrames[e.className];
    for (auto _ : state) {
        const auto start = Clock::now();
        f.now += f.dt;
        f.clock += f.dt;
        scene->update(f);
        auto cb = metal->queue()->makeCommandBuffer();
        scene->encodeSharedPasses(*cb, f);
        scene->encodeViewPasses(*cb, view, f);
        auto* encoder = cb->makeRenderCommandEncoder(pass);
        scene->draw(*encoder, view, f);
        encoder->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        device().poll();
        // The first frame makes the view's layer and fills the driver's caches: not counted.
        if (warm) {
            totals.seconds += std::chrono::duration<double>(Clock::now() - start).count();
            totals.frames += 1;
        }
        warm = true;
    }
}

void referenceShader(benchmark::State& state) {
    bench::runReferenceFrames(state, device(),
                              target(gpu::PixelFormat::bgra8Unorm, gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead,
                                     gpu::StorageMode::privateStorage),
                              gReference);
}

}  // namespace

int main(int argc, char** argv) {
    for (const Entry& e : kScenes) {
        benchmark::RegisterBenchmark((std::string("Load/") + e.className).c_str(), load, e)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
        benchmark::RegisterBenchmark((std::string("Frame/") + e.className).c_str(), frame, e)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    benchmark::RegisterBenchmark("ReferenceShader", referenceShader)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gReference.frames > 0) {
        const double reference = gReference.milliseconds();
        for (const auto& [name, totals] : gFrames) {
            if (totals.frames == 0) continue;
            const double ms = totals.milliseconds();
            std::printf("%s frame %.2f ms, reference shader %.2f ms at %dx%d: ratio %.2f\n", name.c_str(), ms, reference,
                        kWidth, kHeight, ms / reference);
        }
    }
    gDevice.reset();
    return 0;
}
