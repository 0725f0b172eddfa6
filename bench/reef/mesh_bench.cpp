// Building the reef's static meshes, as the scene does at every load: time, and the peak heap
// the build needs on top of what was allocated before it (the finished mesh included).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "scenes/reef/ReefLayout.h"
#include "scenes/reef/ReefMeshes.h"

namespace {

// Counts the usable size of each live block handed out by the replaced operator new, which can
// exceed the size asked for.
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* allocate(std::size_t n) {
    // A zero-byte request still gets a real block of one byte.
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    // Release subtracts the same usable size, so the count returns to its old value once a block
    // is freed.
    const std::size_t now = liveBytes += malloc_usable_size(p);
    std::size_t peak = peakBytes.load();
    // Raises the peak only while this total is larger; a failed exchange reloads the peak, and the
    // loop ends once any thread has stored a value at least this large.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    liveBytes -= malloc_usable_size(p);
    std::free(p);
}

// Runs `build` once outside the timing and reports its peak heap growth.
template <class Build>
void reportPeak(benchmark::State& state, Build build) {
    const std::size_t before = liveBytes.load();
    // Starting the peak at the current total makes the reading below the growth during this one
    // build.
    peakBytes = before;
    {
        // The mesh is freed at the end of this scope, but the peak already holds its size.
        const quill::Mesh mesh = build();
        state.counters["vertices"] = static_cast<double>(mesh.vertices.size());
        state.counters["indices"] = static_cast<double>(mesh.indices.size());
        state.counters["mesh_MB"] = static_cast<double>(mesh.vertices.size() * sizeof(quill::MeshVertex) +
                                                        mesh.indices.size() * sizeof(std::uint32_t)) / 1e6;
    }
    state.counters["peak_heap_MB"] = static_cast<double>(peakBytes.load() - before) / 1e6;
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

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
// The size passed to sized deletes is ignored; the usable size is read from the block instead.
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
