// What four-sample multisampling costs on this device, piece by piece. Every case but the reef's
// depth resolve draws into the scene benchmarks' main pass (benchMainPass: bgra8Unorm colour,
// Depth32Float depth cleared to 1) once single-sampled and once with four samples resolved into a
// single-sample target. A frame is timed by the processor time of the whole program (the software
// rasteriser's threads included); at the end the program prints, per case, the time at four
// samples against the time at one.
//
//   pass                 an empty main pass: depth cleared, nothing drawn
//   pass, no resolve     the same with the four-sample colour dropped, not resolved: the
//                        difference to "pass" is the resolve on its own
//   reef depth resolve   the Deep Reef's pass that keeps each pixel's nearest depth sample
//   full screen          the reference shader (a costly full-screen procedural shader) once
//   8 layers, hidden     the same triangle eight times, each layer behind the first: what the
//                        device does with fragments its depth test rejects
//   cells N px           a screen of N x N pixel cells, two triangles each, with a trivial and
//                        with the reference shader: the rasteriser's own work against the shading
//
// The passes and the depth resolve are timed at 320x180, 960x540 and 1920x1080, the drawings at
// 960x540.
//
//     build/dev/bench/gpu/bench_msaa [--benchmark_filter=Pass]

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "bench/gpu/SceneBench.h"

namespace {

using namespace quill;
using namespace quill::bench;

// The cells, appended to the reference shader's source (whose fragment function "plasma" they
// feed).
const char* const cellsSource = R"(
#if defined(VERTEX_grid)
// cells: columns, rows, layers; each layer lies behind the one before.
layout(std430, binding = BIND_VERTEX_BUFFER_0) readonly buffer Grid { vec4 cells; };
layout(location = 0) out vec2 uv;
void grid() {
    const ivec2 corners[6] = ivec2[6](ivec2(0, 0), ivec2(1, 0), ivec2(0, 1), ivec2(1, 0), ivec2(1, 1), ivec2(0, 1));
    int columns = int(cells.x), perLayer = int(cells.x) * int(cells.y);
    int cell = gl_VertexIndex / 6, layer = cell / perLayer;
    cell -= layer * perLayer;
    vec2 p = (vec2(cell % columns, cell / columns) + vec2(corners[gl_VertexIndex % 6])) / cells.xy;
    uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.1 + 0.8 * float(layer) / cells.z, 1.0);
}
#endif
#if defined(FRAGMENT_trivial)
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void trivial() { color = vec4(uv, 0.5, 1.0); }
#endif
)";

// A drawing: its fragment function, the cell side in pixels (0: the whole target is one cell)
// and the layers.
struct Drawing {
    const char* name;
    const char* fragment;
    int cell;
    int layers;
};

const Drawing benchDrawings[] = {
    {"full screen", "plasma", 0, 1},          {"8 layers, hidden", "plasma", 0, 8},
    {"cells 8 px, trivial", "trivial", 8, 1}, {"cells 8 px, reference", "plasma", 8, 1},
    {"cells 2 px, trivial", "trivial", 2, 1}, {"cells 2 px, reference", "plasma", 2, 1},
    {"cells 1 px, trivial", "trivial", 1, 1}, {"cells 1 px, reference", "plasma", 1, 1},
};

std::shared_ptr<gpu::RenderPipelineState> pipeline(const gpu::Library& library, const char* vertex,
                                                   const char* fragment, bool color, int samples) {
    gpu::RenderPipelineDescriptor d;
    d.label = fragment;
    d.vertexFunction = library.function(vertex);
    d.fragmentFunction = library.function(fragment);
    if (color) d.colorAttachments = {{gpu::PixelFormat::bgra8Unorm}};
    d.depthAttachmentPixelFormat = gpu::PixelFormat::depth32Float;
    d.rasterSampleCount = samples;
    auto made = benchDevice().makeRenderPipelineState(d);
    if (!made) {
        std::fprintf(stderr, "%s\n", made.error().message.c_str());
        std::exit(1);
    }
    return *made;
}

// The program's context, made on first use.
std::shared_ptr<MetalContext>& metalPointer() {
    static std::shared_ptr<MetalContext> metal;
    return metal;
}

MetalContext& metal() {
    if (!metalPointer()) metalPointer() = benchContext();
    return *metalPointer();
}

// Frame times by case name, size and sample count.
std::map<std::string, FrameTimes> gTimes;

std::string key(const std::string& name, BenchSize size, int samples) {
    return name + " at " + sizeName(size) + "/" + std::to_string(samples);
}

// One frame per iteration, waited for: `encode` fills the frame's command buffer.
template <class Encode>
void timeFrames(benchmark::State& state, const std::string& name, BenchSize size, int samples,
                Encode&& encode) {
    FrameTimes& times = gTimes[key(name, size, samples)];
    for (auto _ : state) {
        const FrameStart start;
        auto cb = metal().queue()->makeCommandBuffer();
        encode(*cb);
        cb->commit();
        cb->waitUntilCompleted();
        benchDevice().poll();
        times.add(start);
    }
}

// The arguments: samples, the size's index in benchSizes, 1 to resolve.
void BM_Pass(benchmark::State& state) {
    const int samples = static_cast<int>(state.range(0));
    const BenchSize size = benchSizes[static_cast<std::size_t>(state.range(1))];
    const bool resolve = state.range(2) != 0;
    gpu::RenderPassDescriptor pass = benchMainPass(samples, size);
    if (!resolve) {
        pass.colorAttachments[0].resolveTexture = nullptr;
        pass.colorAttachments[0].storeAction = gpu::StoreAction::dontCare;
    }
    timeFrames(state, resolve ? "pass" : "pass, no resolve", size, samples,
               [&](gpu::CommandBuffer& cb) { cb.makeRenderCommandEncoder(pass)->endEncoding(); });
}

// The argument: the size's index in benchSizes. The reef's pipeline, from its own shaders.
void BM_ReefDepthResolve(benchmark::State& state) {
    const BenchSize size = benchSizes[static_cast<std::size_t>(state.range(0))];
    auto library = madeOrExit(metal().library({"DeepReef"}), "the reef's shaders");
    const auto resolve = pipeline(*library, "backgroundVertex", "depthResolveFragment", false, 1);
    auto replace =
        *benchDevice().makeDepthStencilState({gpu::CompareFunction::always, true, "depth resolve"});
    const unsigned readable = gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead;
    auto samples = benchTarget(gpu::PixelFormat::depth32Float, readable,
                               gpu::StorageMode::privateStorage, 4, size);
    gpu::RenderPassDescriptor fill;
    fill.depthAttachment = {samples, gpu::LoadAction::clear, gpu::StoreAction::store, 0.5};
    auto cb = metal().queue()->makeCommandBuffer();
    cb->makeRenderCommandEncoder(fill)->endEncoding();
    cb->commit();
    gpu::RenderPassDescriptor pass;
    pass.depthAttachment = {benchTarget(gpu::PixelFormat::depth32Float, readable,
                                        gpu::StorageMode::privateStorage, 1, size),
                            gpu::LoadAction::dontCare, gpu::StoreAction::store, 1.0};
    timeFrames(state, "reef depth resolve", size, 4, [&](gpu::CommandBuffer& frame) {
        gpu::RenderCommandEncoder* e = frame.makeRenderCommandEncoder(pass);
        e->setRenderPipelineState(resolve);
        e->setDepthStencilState(replace);
        e->setFragmentTexture(samples, 0);
        e->drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
        e->endEncoding();
    });
}

// The arguments: the drawing's index in benchDrawings and the samples.
void BM_Draw(benchmark::State& state) {
    const Drawing& d = benchDrawings[state.range(0)];
    const int samples = static_cast<int>(state.range(1));
    const BenchSize size = benchSizes[defaultSizeIndex];
    const gpu::RenderPassDescriptor pass = benchMainPass(samples, size);
    auto library = *benchDevice().makeLibrary(std::string(referenceShader) + cellsSource);
    const auto drawn = pipeline(*library, "grid", d.fragment, true, samples);
    const float cells[4] = {d.cell > 0 ? static_cast<float>(size.width / d.cell) : 1.0f,
                            d.cell > 0 ? static_cast<float>(size.height / d.cell) : 1.0f,
                            static_cast<float>(d.layers), 0};
    const int vertices = static_cast<int>(cells[0] * cells[1]) * d.layers * 6;
    const float time[4] = {1, 0, 0, 0};
    timeFrames(state, d.name, size, samples, [&](gpu::CommandBuffer& cb) {
        gpu::RenderCommandEncoder* e = cb.makeRenderCommandEncoder(pass);
        e->setRenderPipelineState(drawn);
        e->setDepthStencilState(metal().depthWrite());
        e->setVertexBytes(cells, sizeof cells, 0);
        e->setFragmentBytes(time, sizeof time, 0);
        e->drawPrimitives(gpu::PrimitiveType::triangle, 0, vertices);
        e->endEncoding();
    });
}

void report() {
    std::printf("\nprocessor time per frame, ms %28s %10s %10s %8s\n", "", "1 sample", "4 samples",
                "ratio");
    auto row = [](const std::string& name, BenchSize size) {
        const double one = gTimes[key(name, size, 1)].cpuMilliseconds(),
                     four = gTimes[key(name, size, 4)].cpuMilliseconds();
        if (four <= 0) return;
        const std::string what = name + " at " + sizeName(size);
        if (one <= 0) std::printf("%-56s %10s %10.2f\n", what.c_str(), "", four);
        else std::printf("%-56s %10.2f %10.2f %8.2f\n", what.c_str(), one, four, four / one);
    };
    for (const BenchSize size : benchSizes) {
        row("pass", size);
        row("pass, no resolve", size);
        row("reef depth resolve", size);
    }
    for (const Drawing& d : benchDrawings) row(d.name, benchSizes[defaultSizeIndex]);
}

}  // namespace

BENCHMARK(BM_Pass)
    ->ArgsProduct({{1, 4}, {0, 1, 2}, {1}})
    ->ArgsProduct({{4}, {0, 1, 2}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReefDepthResolve)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Draw)
    ->ArgsProduct(
        {benchmark::CreateDenseRange(0, static_cast<int>(std::size(benchDrawings)) - 1, 1), {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    report();
    metalPointer().reset();
    benchDevicePointer().reset();
    return 0;
}
