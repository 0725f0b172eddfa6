#pragma once
// Peak heap of a piece of work, for benchmarks that report memory beside time. A benchmark
// program that links quill_bench_heap counts every allocation through operator new.

#include <benchmark/benchmark.h>

#include <cstddef>

namespace quill::bench {

// Bytes allocated and not yet freed.
std::size_t liveHeapBytes();
// The most bytes live at once since the last resetHeapPeak().
std::size_t heapPeakBytes();
// Starts a new peak from what is live now.
void resetHeapPeak();

// Runs `build` once, outside the timing, passes its result to `report` while it is still alive,
// and sets the counter "peak_heap_MB": the most heap the build needed on top of what was live
// before it, its result included.
template <class Build, class Report>
void reportPeakHeap(benchmark::State& state, Build build, Report report) {
    const std::size_t before = liveHeapBytes();
    resetHeapPeak();
    {
        const auto result = build();
        report(result);
    }
    state.counters["peak_heap_MB"] = static_cast<double>(heapPeakBytes() - before) / 1e6;
}

}  // namespace quill::bench
