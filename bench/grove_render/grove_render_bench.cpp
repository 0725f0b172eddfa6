// What the four grove scenes cost: each scene's load time (world, buffers, shader library,
// pipelines, shadow map, sky map) and the time of one whole frame at the benchmark's size (update,
// shadow pass, reflection, the four-sample main pass, waited for), once with the shadow map kept
// and once with it redrawn every frame (the light moves between two hours), next to the GPU layer
// benchmark's reference shader rendered at the same size in the same run. Prints the ratios at the
// end, and each frame's processor time (all threads: on the software rasteriser the GPU's work
// too), which other work on a shared machine disturbs less than the clock on the wall.
//
//     build/dev/bench/grove_render/bench_grove_render [--size=960x540] [--benchmark_min_time=2]
//     bench/scene_ratios.sh build/dev/bench/grove_render/bench_grove_render --benchmark_filter='frame|reference'

#include <ctime>
#include <map>
#include <string>

#include "bench/gpu/SceneBench.h"
#include "scenes/SceneList.h"
#include "scenes/grove/GroveScene.h"

namespace {

using namespace quill;
using namespace quill::bench;

const SceneInfo* const kScenes[] = {&SceneInfo::autumnStream(), &SceneInfo::cherryGarden(), &SceneInfo::desertNight(),
                                    &SceneInfo::snowRailway()};

std::map<std::string, FrameTimes> gLoad, gKept, gRedrawn, gKeptCpu, gRedrawnCpu;

void loadScene(benchmark::State& state, const SceneInfo* info) {
    timeSceneLoad(state, [&](MetalContext& metal) { return benchScene(*info, metal); }, &gLoad[info->id.rawValue]);
}

// The scene a frame benchmark draws, kept across the runs the benchmark library makes of one
// benchmark, so that only its first frames (which make the view's reflection, the shadow map and
// the driver's caches) go untimed however slow its frames are.
struct Drawing {
    std::string name;
    std::shared_ptr<MetalContext> metal;
    std::unique_ptr<QuillScene> scene;
    gpu::RenderPassDescriptor pass;
    SceneFrame frame;
    int viewId = 0;
    int frames = 0;
};

Drawing gDrawing;

Drawing& drawingOf(const std::string& name, const SceneInfo& info) {
    Drawing& drawing = gDrawing;
    if (drawing.name != name) {
        drawing.scene.reset();
        drawing.metal.reset();
        drawing.name = name;
        drawing.metal = benchContext();
        drawing.scene = benchScene(info, *drawing.metal);
        drawing.pass = benchMainPass(GroveScene::sampleCount());
        drawing.frame = benchFrame(12.0f, 1.0 / 60.0);
        // The desert's real sky, so that its light moves with the hour too.
        drawing.frame.options = SceneOptionValues(std::map<std::string, std::string, std::less<>>{{"sky", "real"}});
        drawing.frames = 0;
    }
    return drawing;
}

// A frame as the frame driver encodes it. With `redraw` the sky alternates between noon and one
// o'clock, so the light moves and the shadow map is drawn again every frame.
void frameOf(benchmark::State& state, const SceneInfo* info, bool redraw) {
    Drawing& d = drawingOf(info->id.rawValue + (redraw ? "+shadow" : ""), *info);
    const SceneView view = benchView(&d.viewId);
    const SkyState skies[2] = {benchSky(12.0f), benchSky(13.0f)};
    FrameTimes& times = (redraw ? gRedrawn : gKept)[info->id.rawValue];
    FrameTimes& cpu = (redraw ? gRedrawnCpu : gKeptCpu)[info->id.rawValue];
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        d.frame.sky = skies[redraw ? d.frames % 2 : 0];
        drawSceneFrame(*d.scene, *d.metal, view, d.frame, d.pass);
        if (d.frames++ >= 2) {
            times.add(start);
            cpu.add(static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerSceneClasses();
    for (const SceneInfo* info : kScenes) {
        const std::string id = info->id.rawValue;
        benchmark::RegisterBenchmark(("load/" + id).c_str(), loadScene, info)->Unit(benchmark::kMillisecond)->Iterations(2);
        // Timed by the clock on the wall: the frame waits for the GPU, so the CPU time says little.
        benchmark::RegisterBenchmark(("frame/" + id).c_str(), frameOf, info, false)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3.0)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("frame+shadow/" + id).c_str(), frameOf, info, true)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3.0)
            ->UseRealTime();
    }
    return runSceneBenchmarks(argc, argv, [](double reference) {
        gDrawing = Drawing();
        if (reference <= 0) return;
        std::printf("at %dx%d, reference shader %.2f ms\n", benchSize().width, benchSize().height, reference);
        for (const SceneInfo* info : kScenes) {
            const std::string id = info->id.rawValue;
            if (gKept[id].frames == 0 && gRedrawn[id].frames == 0) continue;  // not run
            std::printf("%-14s load %7.0f ms  frame %7.2f ms (ratio %5.2f, CPU %7.2f ms)  with shadow redraw %7.2f ms "
                        "(ratio %5.2f, CPU %7.2f ms)\n",
                        id.c_str(), gLoad[id].milliseconds(), gKept[id].milliseconds(), gKept[id].milliseconds() / reference,
                        gKeptCpu[id].milliseconds(), gRedrawn[id].milliseconds(), gRedrawn[id].milliseconds() / reference,
                        gRedrawnCpu[id].milliseconds());
        }
    });
}
