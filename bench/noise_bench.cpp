// Speed of the seeded generator and of value noise, which run in the world generators' inner
// loops (hundreds of thousands of calls while a scene is built).

#include <cstdint>

#include <benchmark/benchmark.h>

#include "core/Noise.h"
#include "core/SeededRandom.h"

namespace {

void BM_SeededRandomFloat(benchmark::State& state) {
    quill::SeededRandom random(42);
    for (auto _ : state) benchmark::DoNotOptimize(random.nextFloat(-1.0f, 1.0f));
}
BENCHMARK(BM_SeededRandomFloat);

void BM_SeededRandomDirection(benchmark::State& state) {
    quill::SeededRandom random(42);
    for (auto _ : state) benchmark::DoNotOptimize(random.direction());
}
BENCHMARK(BM_SeededRandomDirection);

void BM_NoiseValue(benchmark::State& state) {
    float x = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(quill::Noise::value(quill::float3(x, 0.37f, -x), 7));
        x += 0.013f;
    }
}
BENCHMARK(BM_NoiseValue);

void BM_NoiseFbm(benchmark::State& state) {
    const int octaves = static_cast<int>(state.range(0));
    float x = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(quill::Noise::fbm(quill::float3(x, 0.37f, -x), octaves, 7));
        x += 0.013f;
    }
}
BENCHMARK(BM_NoiseFbm)->Arg(1)->Arg(5)->Arg(8);

}  // namespace
