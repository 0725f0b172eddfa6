// What the four grove scenes cost: each scene's load time (world, buffers, shader library,
// pipelines, shadow map, sky map) and the time of one whole frame at 320x180, 960x540 and
// 1920x1080 (update, shadow pass, reflection, the four-sample main pass, waited for), once with
// the shadow map kept and once with it redrawn every frame (the light moves between two hours),
// next to the GPU layer benchmark's reference shader rendered at the same size in the same run.
// Prints the ratios of the wall-clock and of the processor times at the end.
//
//     build/dev/scenes/grove/bench/bench_grove_render [--benchmark_min_time=2]

#include <map>
#include <string>

#include "bench/gpu/SceneBench.h"
#include "scenes/SceneList.h"
#include "scenes/grove/GroveScene.h"

namespace {

using namespace quill;
using namespace quill::bench;

const SceneInfo* const benchScenes[] = {&SceneInfo::autumnStream(), &SceneInfo::cherryGarden(),
                                        &SceneInfo::desertNight(), &SceneInfo::snowRailway()};

std::map<std::string, SizedFrameTimes> gKept, gRedrawn;

void loadScene(benchmark::State& state, const SceneInfo* info) {
    timeSceneLoad(state, [&](MetalContext& metal) { return benchScene(*info, metal); });
}

// The scene a frame benchmark draws, kept across the runs the benchmark library makes of one
// benchmark, so that only its first frames (which make the view's reflection, the shadow map and
// the driver's caches) go untimed however slow its frames are.
struct Drawing {
    std::string name;
    std::shared_ptr<MetalContext> metal;
    std::unique_ptr<QuillScene> scene;
    SceneFrame frame;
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
        drawing.frame = benchFrame(12.0f, 1.0 / 60.0);
        // The desert's real sky, so that its light moves with the hour too.
        drawing.frame.options =
            SceneOptionValues(std::map<std::string, std::string, std::less<>>{{"sky", "real"}});
        drawing.frames = 0;
    }
    return drawing;
}

// A frame as the frame driver encodes it, at the size benchSizes[state.range(0)]. With `redraw`
// the sky alternates between noon and one o'clock, so the light moves and the shadow map is drawn
// again every frame.
void frameOf(benchmark::State& state, const SceneInfo* info, bool redraw) {
    const auto sizeIndex = static_cast<std::size_t>(state.range(0));
    const BenchSize size = benchSizes[sizeIndex];
    Drawing& d = drawingOf(info->id.rawValue + (redraw ? "+shadow/" : "/") + sizeName(size), *info);
    const auto pass = benchMainPass(GroveScene::sampleCount(), size);
    const SceneView view = benchView(&d, size);
    const SkyState skies[2] = {benchSky(12.0f), benchSky(13.0f)};
    FrameTimes& times = (redraw ? gRedrawn : gKept)[info->id.rawValue][sizeIndex];
    for (auto _ : state) {
        const FrameStart start;
        d.frame.sky = skies[redraw ? d.frames % 2 : 0];
        drawSceneFrame(*d.scene, *d.metal, view, d.frame, pass);
        if (d.frames++ >= 2) times.add(start);
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerSceneClasses();
    for (const SceneInfo* info : benchScenes) {
        const std::string id = info->id.rawValue;
        benchmark::RegisterBenchmark(("load/" + id).c_str(), loadScene, info)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
        // Timed by the clock on the wall: the frame waits for the GPU, so the CPU time says little.
        benchmark::RegisterBenchmark(("frame/" + id).c_str(), frameOf, info, false)
            ->Apply([](benchmark::internal::Benchmark* b) { atEverySize(b); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3.0)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("frame+shadow/" + id).c_str(), frameOf, info, true)
            ->Apply([](benchmark::internal::Benchmark* b) { atEverySize(b); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3.0)
            ->UseRealTime();
    }
    return runSceneBenchmarks(argc, argv, [](double) {
        gDrawing = Drawing();
        for (const SceneInfo* info : benchScenes) {
            const std::string id = info->id.rawValue;
            printRatios(id, gKept[id]);
            printRatios(id + "+shadow", gRedrawn[id]);
        }
    });
}
