// What the Deep Reef costs: the scene's load time (world, meshes, shader library and pipelines),
// and the time of one whole frame at 960x540 (update, light maps, the four-sample reef pass, the
// depth resolve and the blurred composite, waited for), next to the GPU layer benchmark's
// reference shader (a full-screen procedural fragment shader) rendered at the same size in the
// same run. Prints the ratio of the two frame times at the end.
//
//     build/dev/bench/reef_render/bench_reef_render [--benchmark_min_time=2]
//
// The shaders come from the resource folder, found as the application finds it.

#include "bench/gpu/SceneBench.h"

#include <cstdio>
#include <cstdlib>

#include "core/SceneInfo.h"
#include "engine/SceneContext.h"
#include "scenes/reef/DeepReefScene.h"

namespace {

using namespace quill;
using namespace quill::bench;

constexpr int kWidth = 960, kHeight = 540;

FrameTimes gReef, gReference;

std::unique_ptr<DeepReefScene> makeReef(MetalContext& metal, int featureMask = 0) {
    SceneContext sceneContext(metal, SceneInfo::deepReef(), DeepReefScene::sampleCount());
    auto made = DeepReefScene::make(sceneContext, featureMask);
    if (!made) {
        std::fprintf(stderr, "the reef could not be made: %s\n", made.error().description().c_str());
        std::exit(1);
    }
    return std::move(*made);
}

std::shared_ptr<gpu::Texture> target(gpu::PixelFormat format, unsigned usage, gpu::StorageMode storage) {
    return benchTarget(format, usage, storage, kWidth, kHeight);
}

// The load as the host does it: a fresh context each time, so the shader library is compiled too.
void BM_ReefLoad(benchmark::State& state) { timeSceneLoad(state, [](MetalContext& metal) { return makeReef(metal); }); }
BENCHMARK(BM_ReefLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// The argument is the feature mask: 0 draws everything; 15 leaves out caustics, shafts, the blur
// and the snow, which shows what those cost.
void BM_ReefFrame(benchmark::State& state) {
    auto metal = benchContext();
    auto reef = makeReef(*metal, static_cast<int>(state.range(0)));
    auto color = target(gpu::PixelFormat::bgra8Unorm, gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead,
                        gpu::StorageMode::privateStorage);
    auto depth = target(gpu::PixelFormat::depth32Float, gpu::TextureUsage::renderTarget, gpu::StorageMode::memoryless);
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = color;
    pass.depthAttachment = {depth, gpu::LoadAction::clear, gpu::StoreAction::dontCare, 1.0};
    int id = 0;
    const SceneView view = benchView(&id, kWidth, kHeight);
    SceneFrame frame = benchFrame(12.0f, 1.0 / 60.0);
    bool warm = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        drawSceneFrame(*reef, *metal, view, frame, pass);
        // The first frame makes the view's targets and the driver's caches: not counted in the ratio.
        if (state.range(0) == 0 && warm) gReef.add(start);
        warm = true;
    }
}
BENCHMARK(BM_ReefFrame)->Arg(0)->Arg(15)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReferenceShader(benchmark::State& state) { timeReferenceShader(state, kWidth, kHeight, gReference); }
BENCHMARK(BM_ReferenceShader)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return quill::bench::runSceneBenchmarks(argc, argv, "reef", gReef, gReference, kWidth, kHeight);
}
