// One simulation step of the reef's 310 fish (twelve species, the seed-2026 reef), as the world
// driver runs it ten times a second.
#include <benchmark/benchmark.h>

#include "scenes/reef/FishWorld.h"

namespace {

void BM_FishStep(benchmark::State& state) {
    const quill::ReefLayout layout(2026);
    quill::FishWorld world(layout, std::nullopt, 11);
    for (int k = 0; k < 45; ++k) world.step(0.1f);  // the driver's warm-up
    for (auto _ : state) {
        world.step(0.1f);
        benchmark::DoNotOptimize(world.fish().data());
    }
    state.counters["fish"] = static_cast<double>(world.count());
}
BENCHMARK(BM_FishStep)->Unit(benchmark::kMicrosecond);

}  // namespace
