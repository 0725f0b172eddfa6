// What the Deep Reef costs: the scene's load time (world, meshes, shader library and pipelines),
// and the time of one whole frame at 320x180, 960x540 and 1920x1080 (update, light maps, the
// four-sample reef pass, the depth resolve and the blurred composite, waited for), next to the GPU
// layer benchmark's reference shader (a full-screen procedural fragment shader) rendered at the
// same size in the same run. Prints the ratio of the two frame times at each size at the end.
//
//     build/dev/scenes/reef/bench/bench_reef_render [--benchmark_min_time=2]
//
// The shaders come from the resource folder, found as the application finds it.

#include "bench/gpu/SceneBench.h"
#include "engine/SceneContext.h"
#include "scenes/reef/DeepReefScene.h"

namespace {

using namespace quill;
using namespace quill::bench;

SizedFrameTimes gReef;

std::unique_ptr<DeepReefScene> makeReef(MetalContext& metal, int featureMask = 0) {
    SceneContext sceneContext(metal, SceneInfo::deepReef(), DeepReefScene::sampleCount());
    return madeOrExit(DeepReefScene::make(sceneContext, featureMask), "the reef");
}

void BM_ReefLoad(benchmark::State& state) {
    timeSceneLoad(state, [](MetalContext& metal) { return makeReef(metal); });
}
BENCHMARK(BM_ReefLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// The arguments: the feature mask (0 draws everything; 15 leaves out caustics, shafts, the blur
// and the snow, which shows what those cost) and the size's index in benchSizes.
void BM_ReefFrame(benchmark::State& state) {
    auto metal = benchContext();
    auto reef = makeReef(*metal, static_cast<int>(state.range(0)));
    SceneFrame frame = benchFrame(12.0f, 1.0 / 60.0);
    const auto size = static_cast<std::size_t>(state.range(1));
    timeSceneFrames(state, *reef, *metal, frame, benchMainPass(1, benchSizes[size]),
                    state.range(0) == 0 ? &gReef[size] : nullptr, 1, benchSizes[size]);
}
BENCHMARK(BM_ReefFrame)
    ->Apply([](benchmark::internal::Benchmark* b) { atEverySize(b, 0); })
    ->Args({15, defaultSizeIndex})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return runSceneBenchmarks(argc, argv, "reef", gReef); }
