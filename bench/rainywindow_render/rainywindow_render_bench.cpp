// What the Rainy Window Café costs: the scene's load time (shader library, six pipelines and the
// light buffers), and at 960x540 the times of three kinds of frame, each waited for:
//   first    a view the scene has not seen: a new pane settled for 25 s, its layer texture made,
//            the rain layers drawn, their mipmaps, the glass and the drops;
//   redraw   a known view whose rain layers are due again (0.1 s later): a glass step, the layers,
//            the mipmaps, the glass and the drops;
//   gated    a known view between two redraws: a glass step, the glass and the drops.
// Next to them the GPU layer benchmark's reference shader (a full-screen procedural fragment
// shader) at the same size in the same run; the ratios are printed at the end.
//
//     build/dev/bench/rainywindow_render/bench_rainywindow_render [--benchmark_min_time=2]
//
// The shaders come from the resource folder, found as the application finds it.

#include "bench/gpu/ReferenceShader.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/SceneInfo.h"
#include "core/SkyClock.h"
#include "core/TimeZone.h"
#include "engine/MetalContext.h"
#include "engine/SceneContext.h"
#include "platform/gpu/vulkan/VulkanDevice.h"
#include "platform/resources/Resources.h"
#include "scenes/rainywindow/RainyWindowScene.h"

namespace {

using namespace quill;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 960, kHeight = 540;

std::shared_ptr<gpu::Device> gDevice;
// Seconds and frames measured per kind of frame, for the ratios printed at the end.
std::map<std::string, std::pair<double, double>> gTimes;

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

std::unique_ptr<QuillScene> makeRain(MetalContext& metal) {
    SceneContext sceneContext(metal, SceneInfo::rainyWindowCafe(), RainyWindowScene::sampleCount());
    auto made = RainyWindowScene::make(sceneContext);
    if (!made) {
        std::fprintf(stderr, "the scene could not be made: %s\n", made.error().description().c_str());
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

void add(const std::string& kind, double seconds) {
    auto& [total, frames] = gTimes[kind];
    total += seconds;
    frames += 1;
}

void record(const char* kind, Clock::time_point start) { add(kind, std::chrono::duration<double>(Clock::now() - start).count()); }

// The load as the host does it: a fresh context each time, so the shader library is compiled too.
void BM_RainLoad(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto metal = context();
        state.ResumeTiming();
        const auto start = Clock::now();
        auto scene = makeRain(*metal);
        record("load", start);
        benchmark::DoNotOptimize(scene.get());
        state.PauseTiming();
        scene.reset();
        metal.reset();
        device().poll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RainLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// A scene drawing one 960x540 view into a target of its own, frame after frame.
class Frames {
public:
    Frames() : metal_(context()), scene_(makeRain(*metal_)) {
        color_ = target(gpu::PixelFormat::bgra8Unorm, gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead,
                        gpu::StorageMode::privateStorage);
        depth_ = target(gpu::PixelFormat::depth32Float, gpu::TextureUsage::renderTarget, gpu::StorageMode::memoryless);
        view_.id = &ids_[0];
        view_.width = kWidth;
        view_.height = kHeight;
        frame_.now = 1000;
        frame_.sky = SkyClock::state(20.5f, Date{1782000000.0}, std::nullopt, TimeZone::utc());
    }

    // One whole frame `dt` seconds after the last, waited for.
    void draw(double dt) {
        frame_.dt = dt;
        frame_.now += dt;
        frame_.clock += dt;
        scene_->update(frame_);
        auto cb = metal_->queue()->makeCommandBuffer();
        scene_->encodeSharedPasses(*cb, frame_);
        scene_->encodeViewPasses(*cb, view_, frame_);
        gpu::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = color_;
        pass.depthAttachment = {depth_, gpu::LoadAction::clear, gpu::StoreAction::dontCare, 1.0};
        auto* encoder = cb->makeRenderCommandEncoder(pass);
        scene_->draw(*encoder, view_, frame_);
        encoder->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        gpuSeconds_ = cb->gpuEndTime() - cb->gpuStartTime();
        device().poll();
    }

    // GPU time of the last frame.
    double gpuSeconds() const { return gpuSeconds_; }

    // The next draw shows the scene a view it has not seen (the last one is forgotten).
    void newView() {
        scene_->forgetView(view_.id);
        view_.id = view_.id == &ids_[0] ? &ids_[1] : &ids_[0];
    }

private:
    std::shared_ptr<MetalContext> metal_;
    std::unique_ptr<QuillScene> scene_;
    std::shared_ptr<gpu::Texture> color_, depth_;
    int ids_[2] = {};
    SceneView view_;
    SceneFrame frame_;
    double gpuSeconds_ = 0;
};

void BM_RainFirstFrame(benchmark::State& state) {
    Frames frames;
    frames.draw(0);  // the driver's caches
    for (auto _ : state) {
        frames.newView();
        const auto start = Clock::now();
        frames.draw(0.1);
        record("first", start);
        add("first GPU", frames.gpuSeconds());
    }
}
BENCHMARK(BM_RainFirstFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RainRedraw(benchmark::State& state) {
    Frames frames;
    frames.draw(0);
    frames.draw(0.1);
    for (auto _ : state) {
        const auto start = Clock::now();
        frames.draw(0.1);  // past the 0.09 s gate: the layers are redrawn
        record("redraw", start);
        add("redraw GPU", frames.gpuSeconds());
    }
}
BENCHMARK(BM_RainRedraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RainGatedFrame(benchmark::State& state) {
    Frames frames;
    frames.draw(0);
    frames.draw(0.1);
    for (auto _ : state) {
        const auto start = Clock::now();
        frames.draw(1e-4);  // 300 of these stay well inside the gate
        record("gated", start);
        add("gated GPU", frames.gpuSeconds());
    }
}
BENCHMARK(BM_RainGatedFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_ReferenceShader(benchmark::State& state) {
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
        record("reference", start);
    }
}
BENCHMARK(BM_ReferenceShader)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto mean = [](const std::string& kind) {
        const auto it = gTimes.find(kind);
        return it == gTimes.end() || it->second.second == 0 ? 0.0 : it->second.first / it->second.second * 1000;
    };
    const double reference = mean("reference");
    if (mean("load") > 0) std::printf("rainy window load %.1f ms\n", mean("load"));
    for (const char* kind : {"first", "redraw", "gated"})
        if (mean(kind) > 0 && reference > 0)
            std::printf("rainy window %s frame %.2f ms (GPU %.2f ms), reference shader %.2f ms at %dx%d: ratio %.2f\n",
                        kind, mean(kind), mean(std::string(kind) + " GPU"), reference, kWidth, kHeight,
                        mean(kind) / reference);
    gDevice.reset();
    return 0;
}
