// Building a grove world, as its scene does at every load: time, and the peak heap the build
// needs on top of what was allocated before it (the finished world included).
#include <benchmark/benchmark.h>

#include "bench/PeakHeap.h"
#include "scenes/grove/AutumnWoods.h"
#include "scenes/grove/CherryGarden.h"
#include "scenes/grove/DesertDunes.h"
#include "scenes/grove/SnowRailway.h"

namespace {

// Times only the build, with DoNotOptimize keeping each result from being dropped; the build
// function is then handed to reportPeakHeap together with a callback that reads counters off a
// finished world.
template <class Build>
void benchWorld(benchmark::State& state, Build build) {
    for (auto _ : state) benchmark::DoNotOptimize(build());
    quill::bench::reportPeakHeap(state, build, [&](const quill::GroveWorld& world) {
        // world_MB counts the element bytes of the four leaf lists and the two meshes by size, not
        // capacity, at four bytes an index: the autumn figures' 562896 + 135000 indices alone make
        // 2.79 MB.
        const auto leafBytes =
            sizeof(quill::GroveLeaf) *
            (world.leaves.size() + world.litter.size() + world.blades.size() + world.floats.size());
        const auto meshBytes =
            sizeof(quill::MeshVertex) *
                (world.solid.vertices.size() + world.ground.vertices.size()) +
            sizeof(std::uint32_t) * (world.solid.indices.size() + world.ground.indices.size());
        state.counters["leaves"] = static_cast<double>(world.leaves.size());
        state.counters["solid_vertices"] = static_cast<double>(world.solid.vertices.size());
        state.counters["world_MB"] = static_cast<double>(leafBytes + meshBytes) / 1e6;
    });
}

// Each builder is passed as a plain function, so benchWorld calls it with no arguments.
void BM_AutumnWorld(benchmark::State& state) { benchWorld(state, quill::AutumnWoods::world); }
BENCHMARK(BM_AutumnWorld)->Unit(benchmark::kMillisecond);

void BM_CherryWorld(benchmark::State& state) { benchWorld(state, quill::CherryGarden::world); }
BENCHMARK(BM_CherryWorld)->Unit(benchmark::kMillisecond);

void BM_DesertWorld(benchmark::State& state) { benchWorld(state, quill::DesertDunes::world); }
BENCHMARK(BM_DesertWorld)->Unit(benchmark::kMillisecond);

void BM_SnowWorld(benchmark::State& state) { benchWorld(state, quill::SnowRailway::world); }
BENCHMARK(BM_SnowWorld)->Unit(benchmark::kMillisecond);

}  // namespace
