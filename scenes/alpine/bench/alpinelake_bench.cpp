// What the Alpine Lake costs: the scene's load time (shader library, pipelines, the height-map
// bake and its read-back, the grid and the forest), with the bake's GPU time reported apart, and
// the time of one whole frame at 320x180, 960x540 and 1920x1080 (update, the due shared passes, the
// half-size reflection and the four-sample main pass, waited for), next to the GPU layer
// benchmark's reference shader rendered at the same size in the same run. Prints the ratios at the
// end.
//
//     build/dev/scenes/alpine/bench/bench_alpine_render [--benchmark_min_time=2]

#include "bench/gpu/SceneBench.h"
#include "engine/SceneContext.h"
#include "scenes/alpine/AlpineLakeScene.h"

namespace {

using namespace quill;
using namespace quill::bench;

SizedFrameTimes gLake;

std::unique_ptr<AlpineLakeScene> makeLake(MetalContext& metal) {
    SceneContext sceneContext(metal, SceneInfo::alpineLake(), AlpineLakeScene::sampleCount());
    return madeOrExit(AlpineLakeScene::build(sceneContext), "the lake");
}

void BM_AlpineLoad(benchmark::State& state) {
    double bake = 0;
    timeSceneLoad(state, [&](MetalContext& metal) {
        auto lake = makeLake(metal);
        bake += lake->bakeSeconds();
        return lake;
    });
    state.counters["bake_ms"] =
        benchmark::Counter(bake * 1000 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_AlpineLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

// The argument: the size's index in benchSizes.
void BM_AlpineFrame(benchmark::State& state) {
    auto metal = benchContext();
    auto lake = makeLake(*metal);
    SceneFrame frame = benchFrame(12.0f, 1.0 / 60.0);
    const auto size = static_cast<std::size_t>(state.range(0));
    // The first frame makes the reflection and the driver's caches: not counted in the ratio.
    timeSceneFrames(state, *lake, *metal, frame,
                    benchMainPass(AlpineLakeScene::sampleCount(), benchSizes[size]), &gLake[size],
                    1, benchSizes[size]);
}
BENCHMARK(BM_AlpineFrame)
    ->Apply([](benchmark::internal::Benchmark* b) { atEverySize(b); })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return runSceneBenchmarks(argc, argv, "alpine lake", gLake); }
