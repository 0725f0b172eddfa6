// What the castle scene builds on the CPU at every load: the layout of seed 1888 and its three
// meshes (terrain at fine spacing 2.5, the castle, the lanterns and jetty), each apart and all
// together.
#include <benchmark/benchmark.h>

#include "scenes/castle/CastleLayout.h"
#include "scenes/castle/CastleMeshes.h"

namespace {

using quill::CastleLayout;
using quill::CastleMeshes;
using quill::CastleTerrain;
using quill::Mesh;

void count(benchmark::State& state, const Mesh& mesh) {
    state.counters["vertices"] = static_cast<double>(mesh.vertices.size());
    state.counters["indices"] = static_cast<double>(mesh.indices.size());
}

void BM_Layout(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CastleLayout(1888));
    state.counters["trees"] = static_cast<double>(CastleLayout(1888).trees.size());
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);

void BM_TerrainMesh(benchmark::State& state) {
    const CastleTerrain terrain;
    for (auto _ : state) benchmark::DoNotOptimize(CastleMeshes::terrain(terrain, 2.5f));
    count(state, CastleMeshes::terrain(terrain, 2.5f));
}
BENCHMARK(BM_TerrainMesh)->Unit(benchmark::kMillisecond);

void BM_CastleMesh(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(CastleMeshes::castle(CastleTerrain::castleOrigin));
    count(state, CastleMeshes::castle(CastleTerrain::castleOrigin));
}
BENCHMARK(BM_CastleMesh)->Unit(benchmark::kMillisecond);

void BM_ExtrasMesh(benchmark::State& state) {
    const CastleLayout layout(1888);
    for (auto _ : state) benchmark::DoNotOptimize(CastleMeshes::extras(layout));
    count(state, CastleMeshes::extras(layout));
}
BENCHMARK(BM_ExtrasMesh)->Unit(benchmark::kMillisecond);

// The whole load, in the scene's order.
void BM_SceneLoad(benchmark::State& state) {
    for (auto _ : state) {
        const CastleLayout layout(1888);
        benchmark::DoNotOptimize(CastleMeshes::terrain(layout.terrain, 2.5f));
        benchmark::DoNotOptimize(CastleMeshes::castle(CastleTerrain::castleOrigin));
        benchmark::DoNotOptimize(CastleMeshes::extras(layout));
    }
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond);

}  // namespace
