// What the Deep Reef costs: the scene's load time (world, meshes, shader library and pipelines),
// and the time of one whole frame at 960x540 (update, light maps, the four-sample reef pass, the
// depth resolve and the blurred composite, waited for), next to the GPU layer benchmark's
// reference shader (a full-screen procedural fragment shader) rendered at the same size in the
// same run. Prints the ratio of the two frame times at the end.
//
//     build/dev/bench/reef_render/bench_reef_render [--benchmark_min_time=2]
//
// The shaders come from the resource folder, found as the application finds it.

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
#include "scenes/reef/DeepReefScene.h"

namespace {

using namespace quill;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 960, kHeight = 540;

const char* kReference = quill::bench::kReferenceShader;

std::shared_ptr<gpu::Device> gDevice;
double gReefSeconds = 0, gReefFrames = 0, gReferenceSeconds = 0, gReferenceFrames = 0;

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

std::filesystem::path shaderFolder() { return resourcePath("shaders"); }

std::shared_ptr<MetalContext> context() {
    device();
    auto metal = MetalContext::make(gDevice, shaderFolder());
    if (!metal) {
        std::fprintf(stderr, "the GPU context could not be made from %s\n", shaderFolder().c_str());
        std::exit(1);
    }
    return metal;
}

std::unique_ptr<DeepReefScene> makeReef(MetalContext& metal, int featureMask = 0) {
    SceneContext sceneContext(metal, SceneInfo::deepReef(), DeepReefScene::sampleCount());
    auto made = DeepReefScene::make(sceneContext, featureMask);
    if (!made) {
        std::fprintf(stderr, "the reef could not be made: %s\n", made.error().description().c_str());
        std::exit(1);
    }
    return std::move(*made);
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
void BM_ReefLoad(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto metal = context();
        state.ResumeTiming();
        auto reef = makeReef(*metal);
        benchmark::DoNotOptimize(reef.get());
        state.PauseTiming();
        reef.reset();
        metal.reset();
        device().poll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReefLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// The argument is the feature mask: 0 draws everything; 15 leaves out caustics, shafts, the blur
// and the snow, which shows what those cost.
void BM_ReefFrame(benchmark::State& state) {
    auto metal = context();
    auto reef = makeReef(*metal, static_cast<int>(state.range(0)));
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
    SceneFrame frame;
    frame.now = 1000;
    frame.clock = 40;
    frame.dt = 1.0 / 60.0;
    frame.sky = SkyClock::state(12.0f, Date{1782000000.0}, std::nullopt, TimeZone::utc());
    bool warm = false;
    for (auto _ : state) {
        const auto start = Clock::now();
        frame.now += frame.dt;
        frame.clock += frame.dt;
        reef->update(frame);
        auto cb = metal->queue()->makeCommandBuffer();
        reef->encodeSharedPasses(*cb, frame);
        reef->encodeViewPasses(*cb, view, frame);
        auto* encoder = cb->makeRenderCommandEncoder(pass);
        reef->draw(*encoder, view, frame);
        encoder->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        device().poll();
        // The first frame makes the view's targets and the driver's caches: not counted in the ratio.
        if (state.range(0) == 0 && warm) {
            gReefSeconds += std::chrono::duration<double>(Clock::now() - start).count();
            gReefFrames += 1;
        }
        warm = true;
    }
}
BENCHMARK(BM_ReefFrame)->Arg(0)->Arg(15)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReferenceShader(benchmark::State& state) {
    gpu::Device& d = device();
    auto queue = d.makeCommandQueue("bench");
    auto library = *d.makeLibrary(kReference);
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
    if (gReefFrames > 0 && gReferenceFrames > 0) {
        const double reef = gReefSeconds / gReefFrames * 1000, reference = gReferenceSeconds / gReferenceFrames * 1000;
        std::printf("reef frame %.2f ms, reference shader %.2f ms at %dx%d: ratio %.2f\n", reef, reference, kWidth,
                    kHeight, reef / reference);
    }
    gDevice.reset();
    return 0;
}
