// What the Fairytale Castle costs: the scene's load time (world, meshes, shader library and the
// pipelines of both passes), and the time of one whole frame at 320x180, 960x540 and 1920x1080
// (update, the half-size reflection pass and the four-sample main pass, fireworks in the air,
// waited for), next to the GPU layer benchmark's reference shader (a full-screen procedural
// fragment shader) rendered at the same size in the same run. Prints the ratio of the two frame
// times at each size at the end.
//
//     build/dev/scenes/castle/bench/bench_castle_render [--benchmark_min_time=2]
//
// The shaders come from the resource folder, found as the application finds it.

#include "bench/gpu/SceneBench.h"
#include "engine/SceneContext.h"
#include "scenes/castle/FairytaleCastleScene.h"

namespace {

using namespace quill;
using namespace quill::bench;

const int castleSamples = FairytaleCastleScene::sampleCount();

SizedFrameTimes gCastle;

std::unique_ptr<FairytaleCastleScene> makeCastle(MetalContext& metal) {
    SceneContext sceneContext(metal, SceneInfo::fairytaleCastle(), castleSamples);
    return madeOrExit(FairytaleCastleScene::makeScene(sceneContext), "the castle");
}

void BM_CastleLoad(benchmark::State& state) { timeSceneLoad(state, makeCastle); }
BENCHMARK(BM_CastleLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// The arguments: 1 with fireworks ("often", settled on bursts), 0 without ("off"); the size's index
// in benchSizes.
void BM_CastleFrame(benchmark::State& state) {
    const bool fireworks = state.range(0) != 0;
    auto metal = benchContext();
    auto castle = makeCastle(*metal);
    SceneFrame frame = benchFrame(21.0f, 1.0 / 30.0);
    frame.options.values["fireworks"] = fireworks ? "often" : "off";
    castle->advance(frame, 12);
    const auto size = static_cast<std::size_t>(state.range(1));
    timeSceneFrames(state, *castle, *metal, frame, benchMainPass(castleSamples, benchSizes[size]),
                    fireworks ? &gCastle[size] : nullptr, 1, benchSizes[size]);
    state.counters["shells"] = static_cast<double>(castle->state().shells.size());
    state.counters["stars"] = castle->state().starInstances;
}
BENCHMARK(BM_CastleFrame)
    ->Apply([](benchmark::internal::Benchmark* b) { atEverySize(b, 1); })
    ->Args({0, defaultSizeIndex})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return runSceneBenchmarks(argc, argv, "castle (fireworks)", gCastle);
}
