// Building the Alpine Lake world on the CPU, as the scene does at every load: the terrain grid,
// the spruce mesh, and the forest (here on the analytic height, which the scene replaces with its
// baked height map, so this is the dearer case).
#include <benchmark/benchmark.h>

#include "scenes/alpine/AlpineForest.h"
#include "scenes/alpine/AlpineGrid.h"
#include "scenes/alpine/AlpineTerrain.h"

namespace {

void BM_AlpineGrid(benchmark::State& state) {
    std::size_t indices = 0;
    for (auto _ : state) {
        const quill::AlpineGridMesh grid = quill::AlpineGrid::build(150, 26000, 3);
        indices = grid.indices.size();
        benchmark::DoNotOptimize(grid.indices.data());
    }
    state.counters["indices"] = static_cast<double>(indices);
}
BENCHMARK(BM_AlpineGrid)->Unit(benchmark::kMillisecond);

void BM_Spruce(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(quill::AlpineForest::spruce(6));
}
BENCHMARK(BM_Spruce)->Unit(benchmark::kMicrosecond);

void BM_AlpineForest(benchmark::State& state) {
    std::size_t trees = 0;
    for (auto _ : state) {
        const auto forest =
            quill::AlpineForest::place(77, 2300, 9000, quill::AlpineTerrain::height);
        trees = forest.size();
        benchmark::DoNotOptimize(forest.data());
    }
    state.counters["trees"] = static_cast<double>(trees);
}
BENCHMARK(BM_AlpineForest)->Unit(benchmark::kMillisecond);

void BM_TerrainHeight(benchmark::State& state) {
    float x = -1700;
    for (auto _ : state) {
        benchmark::DoNotOptimize(quill::AlpineTerrain::height(x, -2000));
        x = x < 1700 ? x + 3.3f : -1700;
    }
}
BENCHMARK(BM_TerrainHeight)->Unit(benchmark::kNanosecond);

}  // namespace
