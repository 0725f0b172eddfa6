// What the shader scenes cost: each scene's load time (its shader library and pipelines compiled
// in a fresh context, and what it makes once: the Earth images decoded with their mipmaps, the
// nebula's and the cloud sea's volumes filled, the neon atlas drawn; the fills waited for) and
// the time of one whole frame at 960x540 (update, shared passes, the layer where the scene has
// one, the main pass, waited for), next to the GPU layer benchmark's reference shader rendered at
// the same size in the same run. Prints each scene's figures and its ratio to the reference at
// the end.
//
//     build/dev/scenes/shader/bench/bench_shader_render [--benchmark_min_time=2]

#include <map>
#include <string>

#include "bench/gpu/SceneBench.h"
#include "scenes/SceneList.h"

namespace {

using namespace quill;
using namespace quill::bench;

// Each scene and the hour and step of its frames: the looks at dusk (the harbour's windows lit,
// the aurora out), the orbit, flight and city at noon.
struct Entry {
    const SceneInfo* info;
    float hour;
    double dt;
};
const Entry benchScenes[] = {{&SceneInfo::zenKoiPond(), 22.0f, 1.0 / 30.0},
                             {&SceneInfo::cozyLibrary(), 22.0f, 1.0 / 30.0},
                             {&SceneInfo::harborCity(), 22.0f, 1.0 / 30.0},
                             {&SceneInfo::northernLightsCabin(), 22.0f, 1.0 / 30.0},
                             {&SceneInfo::tropicalBeach(), 22.0f, 1.0 / 30.0},
                             {&SceneInfo::earthOrbit(), 12.0f, 1.0 / 60.0},
                             {&SceneInfo::nebulaFlythrough(), 12.0f, 1.0 / 60.0},
                             {&SceneInfo::seaOfClouds(), 12.0f, 1.0 / 60.0},
                             {&SceneInfo::neonCityRain(), 12.0f, 1.0 / 60.0}};

std::map<std::string, FrameTimes> gLoads, gFrames;

void sceneLoad(benchmark::State& state, const Entry* e) {
    const auto make = [&](MetalContext& metal) {
        auto scene = benchScene(*e->info, metal);
        drainQueue(metal);
        return scene;
    };
    timeSceneLoad(state, make, &gLoads[e->info->id.rawValue]);
}

void sceneFrame(benchmark::State& state, const Entry* e) {
    auto metal = benchContext();
    auto scene = benchScene(*e->info, *metal);
    SceneFrame frame = benchFrame(e->hour, e->dt);
    // The first frame makes the view's layer and fills the driver's caches: not counted.
    timeSceneFrames(state, *scene, *metal, frame, benchMainPass(), &gFrames[e->info->id.rawValue]);
}

}  // namespace

int main(int argc, char** argv) {
    registerSceneClasses();
    for (const Entry& e : benchScenes) {
        benchmark::RegisterBenchmark(("load/" + e.info->id.rawValue).c_str(), sceneLoad, &e)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
        benchmark::RegisterBenchmark(("frame/" + e.info->id.rawValue).c_str(), sceneFrame, &e)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    return runSceneBenchmarks(argc, argv, [](double reference) {
        for (const Entry& e : benchScenes) {
            const std::string& id = e.info->id.rawValue;
            const FrameTimes& load = gLoads[id];
            const FrameTimes& frame = gFrames[id];
            if (load.frames == 0 || frame.frames == 0 || reference == 0) continue;
            std::printf(
                "%-22s load %7.1f ms, frame %6.2f ms at %dx%d, reference shader %.2f ms: ratio "
                "%.2f\n",
                id.c_str(), load.milliseconds(), frame.milliseconds(), benchWidth, benchHeight,
                reference, frame.milliseconds() / reference);
        }
    });
}
