// The frame loop's cost. BM_TickNullDevice: the CPU overhead of one tick (due surfaces, frame
// record, scene update, encoding, reaping) for two displays on the null device, where the GPU
// costs nothing. BM_TickLavapipe: one full tick at 960 x 540 on lavapipe, waited for, with the GPU
// time of the same frames; the counter "tick_per_gpu" is their ratio. Argument 0 is the test scene,
// 1 Deep Reef. Run with VK_ICD_FILENAMES pointing at lavapipe; skipped without a Vulkan device.

#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/FrameDriver.h"
#include "engine/SceneHost.h"
#include "platform/gpu/null/NullDevice.h"
#include "platform/gpu/vulkan/VulkanDevice.h"
#include "platform/resources/Resources.h"
#include "scenes/SceneList.h"
#include "scenes/testpattern/TestPatternScene.h"

namespace quill {
namespace {

class BenchLayer : public SurfaceLayer {
public:
    BenchLayer(gpu::Device& device, int w, int h) : device_(device), w_(w), h_(h) {}
    int drawableWidth() const override { return w_; }
    int drawableHeight() const override { return h_; }
    void setDrawableSize(int w, int h) override { w_ = w, h_ = h; }
    void setContentsScale(double) override {}
    std::optional<Drawable> nextDrawable() override {
        auto& slot = slots_[next_++ % 3];
        if (!slot || slot->width() != w_ || slot->height() != h_) {
            gpu::TextureDescriptor d;
            d.width = w_;
            d.height = h_;
            d.usage = gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead;
            d.storageMode = gpu::StorageMode::privateStorage;
            d.label = "drawable";
            auto t = device_.makeTexture(d);
            if (!t) return std::nullopt;
            slot = *t;
        }
        return Drawable{slot, 0};
    }
    void present(const Drawable&, gpu::CommandBuffer&) override {}

private:
    gpu::Device& device_;
    int w_, h_;
    std::shared_ptr<gpu::Texture> slots_[3];
    int next_ = 0;
};

// A host, a driver and `count` surfaces of w x h points at 30 frames a second, the test scene
// loaded.
struct Rig {
    Rig(std::shared_ptr<gpu::Device> device, int count, int w, int h,
        const SceneInfo& scene = TestPatternScene::info()) {
        registerSceneClasses();
        metal = MetalContext::make(device, resourcePath("shaders"));
        if (!metal) return;
        host = std::make_unique<SceneHost>(
            metal, TestPatternScene::info(),
            SceneHostOptions{[this] { return now; }, 12.0, TestPatternScene::info(), {}, {}});
        driver = std::make_unique<FrameDriver>(
            *host, FrameDriverOptions{nullptr, [this] { return now; }, nullptr});
        std::vector<SceneSurfaceView*> raw;
        for (int i = 0; i < count; ++i) {
            auto s =
                std::make_unique<SceneSurfaceView>(std::make_shared<BenchLayer>(*device, w, h));
            s->setDisplayIndex(i);
            s->setFrameSize(w, h);
            s->moveToWindow(SurfaceWindow{{double(i * w), 0, double(w), double(h)}, 1.0});
            driver->addSurface(*s);
            s->apply(RenderDecision::render(30, 1));
            raw.push_back(s.get());
            surfaces.push_back(std::move(s));
        }
        loaded = host->load(scene, raw, false);
    }
    ~Rig() {
        for (auto& s : surfaces)
            if (driver) driver->removeSurface(*s);
    }
    void tick() {
        now += 1.0 / 30;
        driver->tick(now);
    }

    double now = 1000;
    bool loaded = false;
    std::shared_ptr<MetalContext> metal;
    std::unique_ptr<SceneHost> host;
    std::unique_ptr<FrameDriver> driver;
    std::vector<std::unique_ptr<SceneSurfaceView>> surfaces;
};

void BM_TickNullDevice(benchmark::State& state) {
    auto device = std::make_shared<gpu::NullDevice>();
    Rig rig(device, 2, 1920, 1080);
    if (!rig.metal) {
        state.SkipWithError("no context (are Quillmere's files there? see the log)");
        return;
    }
    for (auto _ : state) rig.tick();
    state.counters["frames"] = static_cast<double>(rig.surfaces[0]->stats().totals().frames);
}
BENCHMARK(BM_TickNullDevice);

void BM_TickLavapipe(benchmark::State& state) {
    auto made = gpu::makeVulkanDevice();
    if (!made) {
        state.SkipWithError(("no Vulkan device: " + made.error().message).c_str());
        return;
    }
    const SceneInfo& scene = state.range(0) == 0 ? TestPatternScene::info() : SceneInfo::deepReef();
    Rig rig(*made, 1, 960, 540, scene);
    if (!rig.metal || !rig.loaded) {
        state.SkipWithError("the scene could not be loaded (is it built?)");
        return;
    }
    state.SetLabel(scene.id.rawValue);
    // Waits for all work so far on the queue (it runs in order).
    auto drain = [&] {
        auto cb = rig.metal->queue()->makeCommandBuffer();
        cb->commit();
        cb->waitUntilCompleted();
    };
    // Warm-up: the first frames compile the driver's shader variants. A frame's GPU time is
    // collected at the next tick, so the N ticks below collect N frames' times: the last warm-up
    // frame's and all but the last of their own.
    rig.tick();
    drain();
    rig.tick();
    drain();
    const auto before = rig.driver->stats.totals();
    double wall = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rig.tick();
        drain();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const auto after = rig.driver->stats.totals();
    const double frames = static_cast<double>(state.iterations());
    const double gpu = after.gpuSeconds - before.gpuSeconds;
    state.counters["tick_ms"] = wall / frames * 1000;
    state.counters["gpu_ms"] = gpu / frames * 1000;
    state.counters["tick_per_gpu"] = gpu > 0 ? wall / gpu : 0;
}
BENCHMARK(BM_TickLavapipe)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace quill
