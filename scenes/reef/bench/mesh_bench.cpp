// Building the reef's static meshes, as the scene does at every load: time, and the peak heap
// the build needs on top of what was allocated before it (the finished mesh included).
#include <benchmark/benchmark.h>

#include "bench/PeakHeap.h"
#include "scenes/reef/ReefLayout.h"
#include "scenes/reef/ReefMeshes.h"

namespace {

// Runs `build` once outside the timing and reports the mesh's size and the build's peak heap.
template <class Build>
void reportPeak(benchmark::State& state, Build build) {
    quill::bench::reportPeakHeap(state, build, [&](const quill::Mesh& mesh) {
        state.counters["vertices"] = static_cast<double>(mesh.vertices.size());
        state.counters["indices"] = static_cast<double>(mesh.indices.size());
        state.counters["mesh_MB"] =
            static_cast<double>(mesh.vertices.size() * sizeof(quill::MeshVertex) +
                                mesh.indices.size() * sizeof(std::uint32_t)) /
            1e6;
    });
}

void BM_ReefMesh(benchmark::State& state) {
    const quill::ReefLayout layout(2026);
    for (auto _ : state) benchmark::DoNotOptimize(quill::ReefMeshes::reef(layout));
    reportPeak(state, [&] { return quill::ReefMeshes::reef(layout); });
}
BENCHMARK(BM_ReefMesh)->Unit(benchmark::kMillisecond);

void BM_SandMesh(benchmark::State& state) {
    const quill::ReefLayout layout(2026);
    for (auto _ : state) benchmark::DoNotOptimize(quill::ReefMeshes::sand(layout, 180, 140));
    reportPeak(state, [&] { return quill::ReefMeshes::sand(layout, 180, 140); });
}
BENCHMARK(BM_SandMesh)->Unit(benchmark::kMillisecond);

}  // namespace
