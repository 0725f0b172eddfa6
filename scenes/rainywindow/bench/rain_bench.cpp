// The rain on one pane: a step at the 460-drop limit, as each display's pass runs it up to 30
// times a second, and the settling of a new pane (375 steps), which a display pays when it first
// shows the scene or changes its shape.
#include <benchmark/benchmark.h>

#include "scenes/rainywindow/RainyWindowFrame.h"

namespace {

void BM_RainStepFullPane(benchmark::State& state) {
    quill::RainPane pane(16.0f / 9.0f, 1.0f, 0);
    for (int k = 0; k < 60; ++k) pane.glass.step(1.0f / 30.0f);
    const auto drain = [](const std::vector<quill::WipeStroke>& strokes) {
        benchmark::DoNotOptimize(strokes.data());
    };
    std::size_t drops = 0;
    for (auto _ : state) {
        pane.glass.step(1.0f / 30.0f);
        pane.glass.drainStrokes(drain);
        drops += pane.glass.drops.size();
    }
    state.counters["drops"] = static_cast<double>(drops) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RainStepFullPane)->Unit(benchmark::kMicrosecond);

void BM_SettlePane(benchmark::State& state) {
    const float intensity = static_cast<float>(state.range(0)) / 100.0f;
    std::size_t drops = 0;
    for (auto _ : state) {
        const quill::RainPane pane(16.0f / 9.0f, intensity, 0);
        drops = pane.glass.drops.size();
        benchmark::DoNotOptimize(pane.glass.drops.data());
    }
    state.counters["drops"] = static_cast<double>(drops);
}
// The default rain (0.42) and full rain.
BENCHMARK(BM_SettlePane)->Arg(42)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
