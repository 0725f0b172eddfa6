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
//     build/dev/scenes/rainywindow/bench/bench_rainywindow_render [--benchmark_min_time=2]
//
// The shaders come from the resource folder, found as the application finds it.

#include <map>
#include <string>

#include "bench/gpu/SceneBench.h"
#include "engine/SceneContext.h"
#include "scenes/rainywindow/RainyWindowScene.h"

namespace {

using namespace quill;
using namespace quill::bench;

// Wall-clock and GPU times per kind of frame, for the ratios printed at the end.
std::map<std::string, FrameTimes> gTimes;

std::unique_ptr<QuillScene> makeRain(MetalContext& metal) {
    SceneContext sceneContext(metal, SceneInfo::rainyWindowCafe(), RainyWindowScene::sampleCount());
    return madeOrExit(RainyWindowScene::make(sceneContext), "the scene");
}

void BM_RainLoad(benchmark::State& state) { timeSceneLoad(state, makeRain, &gTimes["load"]); }
BENCHMARK(BM_RainLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// A scene drawing one 960x540 view into a target of its own, frame after frame.
class Frames {
public:
    Frames() : metal_(benchContext()), scene_(makeRain(*metal_)), pass_(benchMainPass()) {
        view_ = benchView(&ids_[0]);
        frame_.now = 1000;
        frame_.sky = benchSky(20.5f);
    }

    // One whole frame `dt` seconds after the last, waited for; its wall-clock and GPU times are
    // added to the figures of `kind` when given.
    void draw(double dt, const char* kind = nullptr) {
        frame_.dt = dt;
        const auto start = std::chrono::steady_clock::now();
        const double gpuSeconds = drawSceneFrame(*scene_, *metal_, view_, frame_, pass_);
        if (!kind) return;
        gTimes[kind].add(start);
        gTimes[std::string(kind) + " GPU"].add(gpuSeconds);
    }

    // The next draw shows the scene a view it has not seen (the last one is forgotten).
    void newView() {
        scene_->forgetView(view_.id);
        view_.id = view_.id == &ids_[0] ? &ids_[1] : &ids_[0];
    }

private:
    std::shared_ptr<MetalContext> metal_;
    std::unique_ptr<QuillScene> scene_;
    gpu::RenderPassDescriptor pass_;
    int ids_[2] = {};
    SceneView view_;
    SceneFrame frame_;
};

void BM_RainFirstFrame(benchmark::State& state) {
    Frames frames;
    frames.draw(0);  // the driver's caches
    for (auto _ : state) {
        frames.newView();
        frames.draw(0.1, "first");
    }
}
BENCHMARK(BM_RainFirstFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RainRedraw(benchmark::State& state) {
    Frames frames;
    frames.draw(0);
    frames.draw(0.1);
    for (auto _ : state)
        frames.draw(0.1, "redraw");  // past the 0.09 s gate: the layers are redrawn
}
BENCHMARK(BM_RainRedraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RainGatedFrame(benchmark::State& state) {
    Frames frames;
    frames.draw(0);
    frames.draw(0.1);
    for (auto _ : state) frames.draw(1e-4, "gated");  // 300 of these stay well inside the gate
}
BENCHMARK(BM_RainGatedFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    return runSceneBenchmarks(argc, argv, [](double reference) {
        const double load = gTimes["load"].milliseconds();
        if (load > 0) std::printf("rainy window load %.1f ms\n", load);
        for (const std::string kind : {"first", "redraw", "gated"}) {
            const double frame = gTimes[kind].milliseconds();
            if (frame > 0 && reference > 0)
                std::printf(
                    "rainy window %s frame %.2f ms (GPU %.2f ms), reference shader %.2f ms at "
                    "%dx%d: ratio %.2f\n",
                    kind.c_str(), frame, gTimes[kind + " GPU"].milliseconds(), reference,
                    benchWidth, benchHeight, frame / reference);
        }
    });
}
