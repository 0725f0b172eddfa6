// What the Fairytale Castle costs: the scene's load time (world, meshes, shader library and the
// pipelines of both passes), and the time of one whole frame at 960x540 (update, the half-size
// reflection pass and the four-sample main pass, fireworks in the air, waited for), next to the
// GPU layer benchmark's reference shader (a full-screen procedural fragment shader) rendered at
// the same size in the same run. Prints the ratio of the two frame times at the end.
//
//     build/dev/bench/castle/bench_castle_render [--benchmark_min_time=2]
//
// The shaders come from the resource folder, found as the application finds it.

#include "bench/gpu/SceneBench.h"

#include <cstdio>
#include <cstdlib>

#include "core/SceneInfo.h"
#include "engine/SceneContext.h"
#include "scenes/castle/FairytaleCastleScene.h"

namespace {

using namespace quill;
using namespace quill::bench;

constexpr int kWidth = 960, kHeight = 540;
const int kSamples = FairytaleCastleScene::sampleCount();

FrameTimes gCastle, gReference;

std::unique_ptr<FairytaleCastleScene> makeCastle(MetalContext& metal) {
    SceneContext sceneContext(metal, SceneInfo::fairytaleCastle(), kSamples);
    auto made = FairytaleCastleScene::makeScene(sceneContext);
    if (!made) {
        std::fprintf(stderr, "the castle could not be made: %s\n", made.error().description().c_str());
        std::exit(1);
    }
    return std::move(*made);
}

std::shared_ptr<gpu::Texture> target(gpu::PixelFormat format, unsigned usage, gpu::StorageMode storage, int samples = 1) {
    return benchTarget(format, usage, storage, kWidth, kHeight, samples);
}

// The load as the host does it: a fresh context each time, so the shader library is compiled too.
void BM_CastleLoad(benchmark::State& state) { timeSceneLoad(state, [](MetalContext& metal) { return makeCastle(metal); }); }
BENCHMARK(BM_CastleLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// The argument: 1 with fireworks ("often", settled on bursts), 0 without ("off").
void BM_CastleFrame(benchmark::State& state) {
    const bool fireworks = state.range(0) != 0;
    auto metal = benchContext();
    auto castle = makeCastle(*metal);
    const unsigned renderTarget = gpu::TextureUsage::renderTarget;
    auto resolved = target(gpu::PixelFormat::bgra8Unorm, renderTarget | gpu::TextureUsage::shaderRead,
                           gpu::StorageMode::privateStorage);
    auto color = target(gpu::PixelFormat::bgra8Unorm, renderTarget, gpu::StorageMode::memoryless, kSamples);
    auto depth = target(gpu::PixelFormat::depth32Float, renderTarget, gpu::StorageMode::memoryless, kSamples);
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0] = {color, resolved, gpu::LoadAction::dontCare, gpu::StoreAction::multisampleResolve, {}};
    pass.depthAttachment = {depth, gpu::LoadAction::clear, gpu::StoreAction::dontCare, 1.0};
    int id = 0;
    const SceneView view = benchView(&id, kWidth, kHeight);
    SceneFrame frame = benchFrame(21.0f, 1.0 / 30.0);
    frame.options.values["fireworks"] = fireworks ? "often" : "off";
    castle->advance(frame, 12);
    bool warm = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        drawSceneFrame(*castle, *metal, view, frame, pass);
        // The first frame makes the view's reflection and the driver's caches: not counted.
        if (fireworks && warm) gCastle.add(start);
        warm = true;
    }
    state.counters["shells"] = static_cast<double>(castle->state().shells.size());
    state.counters["stars"] = castle->state().starInstances;
}
BENCHMARK(BM_CastleFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReferenceShader(benchmark::State& state) { timeReferenceShader(state, kWidth, kHeight, gReference); }
BENCHMARK(BM_ReferenceShader)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return quill::bench::runSceneBenchmarks(argc, argv, "castle (fireworks)", gCastle, gReference, kWidth, kHeight);
}
