/*
 * Builds and runs the Alpine Lake scene. `build` compiles a main and a mirror shader library, then
 * makes the pipelines, samplers and textures. `bakeHeights` renders the near and far height and
 * normal maps on the GPU, builds the grid and spruce meshes while the GPU works, and then reads
 * both height maps back into `heights_` and `cull_`. Only after that can the forest be placed on
 * those heights. Each tick, `update` or `advance` feeds `AlpineLakeState` from the frame; the
 * shared passes redraw the panorama and shadow map when the state says they are due, and each view
 * draws the world mirrored into its reflection and then unmirrored through `drawWorld`, followed
 * by the lake and precipitation.
 */
#include "scenes/alpine/AlpineLakeScene.h"

#include <algorithm>
#include <span>
#include <tuple>
#include <vector>

#include "core/TimeZone.h"
#include "platform/log/EventLog.h"
#include "scenes/alpine/AlpineForest.h"
#include "scenes/alpine/AlpineGrid.h"

namespace quill {

namespace {

using gpu::PixelFormat;

// Side of the square `r16Float` sun shadow map rendered by `shadowPipe_`.
constexpr int shadowSize = 1024;
// The same ring count goes to `AlpineGrid::build`, `coarseIndices` and `AlpineCull`, so the fine
// and coarse index buffers and the culler all describe one grid.
constexpr int gridRings = 150;
// The sky panorama is four times wider than tall, in `rgba16Float`.
constexpr int panoramaWidth = 1024, panoramaHeight = 256;

// A map the bake renders into: one level, shader read and render target; `shared` for the height
// maps the forest is placed on (read back by the CPU).
gpu::TextureDescriptor bakeTarget(std::string label, PixelFormat format, int side, bool shared) {
    // Starts from a square render target; only the height maps switch to shared storage so that
    // `getBytes` can read them on the CPU.
    gpu::TextureDescriptor d = renderTarget(std::move(label), format, side, side);
    if (shared) d.storageMode = gpu::StorageMode::shared;
    return d;
}

// A pipeline with a single colour target; depth defaults to `depth32Float` and blending to opaque,
// and the panorama and shadow passes pass `invalid` to have no depth at all.
PipelineSpec passSpec(std::string label, std::string vertex, std::string fragment,
                      PixelFormat color, int samples, PixelFormat depth = PixelFormat::depth32Float,
                      BlendMode blend = BlendMode::opaque) {
    return {std::move(label),
            std::move(vertex),
            std::move(fragment),
            {colorTarget(color, blend)},
            depth,
            samples};
}

}  // namespace

// Wraps `build`, turning the concrete scene pointer into a `QuillScene` pointer; any error from
// `build` is passed on unchanged.
Made<std::unique_ptr<QuillScene>> AlpineLakeScene::make(SceneContext& context) {
    auto scene = build(context);
    if (!scene) return Unexpected(scene.error());
    return std::unique_ptr<QuillScene>(std::move(*scene));
}

// Every failing step returns its error at once, and the half-built scene is destroyed with the
// returned pointer.
Made<std::unique_ptr<AlpineLakeScene>> AlpineLakeScene::build(SceneContext& context) {
    std::unique_ptr<AlpineLakeScene> s(new AlpineLakeScene());
    // The sky shown until the first `update` comes from `SkyClock` for the current date and time
    // zone.
    s->state_ =
        AlpineLakeState(SkyClock::state(17.0f, Date::now(), std::nullopt, TimeZone::current()));
    // The reflection is made with the scene's own copy of the kit, and `kit` below refers to that
    // same copy.
    s->kit_ = context.kit();
    s->reflection_ = PlanarReflection(s->kit_, "lake reflection");
    const SceneKit& kit = s->kit_;

    // Each pass has its shaders compiled for it alone: the compiler folds every test of the pass
    // and keeps only its own code (a software rasteriser otherwise runs both sides of each test
    // for every fragment), and the reflection's ground leaves out what its softened picture
    // cannot show. The shared passes, the lake and the rain come from the main pass's library.
    auto library = context.metal.library({"Common", "AlpineLake"}, "#define ALPINE_FIXED_PASS 0");
    // Both libraries are compiled from the same sources and differ only in the `ALPINE_FIXED_PASS`
    // value.
    if (!library) return Unexpected(library.error());
    auto mirrorLibrary =
        context.metal.library({"Common", "AlpineLake"}, "#define ALPINE_FIXED_PASS 1");
    if (!mirrorLibrary) return Unexpected(mirrorLibrary.error());
    const gpu::Library& lib = **library;

    // The main set draws into the view's target; the mirror set into the half-size reflection.
    for (const bool mirror : {false, true}) {
        // The mirror set renders single-sampled in the reflection's colour format; the main set
        // uses `bgra8Unorm` and the context's sample count, like the lake and rain pipelines.
        Pipelines& set = mirror ? s->mirror_ : s->main_;
        const gpu::Library& passLib = mirror ? **mirrorLibrary : lib;
        const PixelFormat color = mirror ? PlanarReflection::colorFormat : PixelFormat::bgra8Unorm;
        const int samples = mirror ? 1 : context.sampleCount;
        const std::string prefix = mirror ? "mirror " : "";
        // Shader names are built from each name, so "terrain" gives `terrainVertex` and
        // `terrainFragment`, with the label "mirror terrainFragment" in the mirror set.
        const std::pair<std::shared_ptr<gpu::RenderPipelineState>*, const char*> parts[] = {
            {&set.sky, "sky"}, {&set.terrain, "terrain"}, {&set.trees, "tree"}};
        for (const auto& [slot, name] : parts) {
            const std::string fragment = std::string(name) + "Fragment";
            if (auto failed =
                    store(*slot, kit.renderPipeline(passLib, passSpec(prefix + fragment,
                                                                      std::string(name) + "Vertex",
                                                                      fragment, color, samples))))
                return *failed;
        }
    }
    std::shared_ptr<gpu::RenderPipelineState> heightMap;
    // Two colour targets, matching the bake's attachments: heights (`r32Float`) at index 0 and
    // normals (`rgba16Float`) at index 1. The height map has no depth attachment and a single
    // sample.
    PipelineSpec heightSpec{
        "height map",
        "screenVertex",
        "heightFragment",
        {colorTarget(PixelFormat::r32Float), colorTarget(PixelFormat::rgba16Float)},
        PixelFormat::invalid,
        1};
    // These pipelines all come from the main-pass library; `heightMap` is kept only in this local
    // variable because it is needed for the bake alone.
    const std::pair<std::shared_ptr<gpu::RenderPipelineState>*, PipelineSpec> pipelines[] = {
        {&s->water_, passSpec("lake", "waterVertex", "waterFragment", PixelFormat::bgra8Unorm,
                              context.sampleCount)},
        {&s->precip_,
         passSpec("rain and snow", "precipVertex", "precipFragment", PixelFormat::bgra8Unorm,
                  context.sampleCount, PixelFormat::depth32Float, BlendMode::premultiplied)},
        {&s->panoramaPipe_, passSpec("panoramaFragment", "screenVertex", "panoramaFragment",
                                     PixelFormat::rgba16Float, 1, PixelFormat::invalid)},
        {&s->shadowPipe_, passSpec("shadowFragment", "screenVertex", "shadowFragment",
                                   PixelFormat::r16Float, 1, PixelFormat::invalid)},
        {&heightMap, heightSpec},
    };
    for (const auto& [slot, spec] : pipelines)
        if (auto failed = store(*slot, kit.renderPipeline(lib, spec))) return *failed;
    s->depthWrite_ = context.metal.depthWrite();
    s->depthRead_ = context.metal.depthRead();
    if (auto failed = store(s->clampSampler_, kit.sampler(CommonSampler::linearClamp)))
        return *failed;
    if (auto failed = store(s->repeatSampler_, kit.sampler(CommonSampler::linearRepeat)))
        return *failed;

    // Both height maps are read back: the forest stands on the near map and, beyond it, on the
    // far map, exactly as the terrain shader draws the ground.
    const int nearTexels = AlpineTerrain::nearMap.texels, farTexels = AlpineTerrain::farMap.texels;
    // Only the two height textures are shared; the normal maps, shadow map and panorama stay
    // GPU-only.
    const std::pair<std::shared_ptr<gpu::Texture>*, gpu::TextureDescriptor> textures[] = {
        {&s->nearH_, bakeTarget("near heights", PixelFormat::r32Float, nearTexels, true)},
        {&s->nearN_, bakeTarget("near normals", PixelFormat::rgba16Float, nearTexels, false)},
        {&s->farH_, bakeTarget("far heights", PixelFormat::r32Float, farTexels, true)},
        {&s->farN_, bakeTarget("far normals", PixelFormat::rgba16Float, farTexels, false)},
        {&s->shadow_, renderTarget("sun shadows", PixelFormat::r16Float, shadowSize, shadowSize)},
        {&s->panorama_,
         renderTarget("sky", PixelFormat::rgba16Float, panoramaWidth, panoramaHeight)},
    };
    for (const auto& [slot, descriptor] : textures)
        if (auto failed = store(*slot, kit.texture(descriptor))) return *failed;

    // Must come after the textures exist and before the forest is placed, since `heights_` stays
    // empty until the bake has been read back.
    if (auto baked = s->bakeHeights(context, heightMap); !baked) return Unexpected(baked.error());

    // The height lambda captures `heights_` by reference, so the trees stand on the same
    // near-then-far lookup the terrain shader uses.
    auto forest = AlpineForest::place(
        77, 2300, 9000, [&heights = s->heights_](float x, float z) { return heights(x, z); });
    // Nearest the world origin first, so that the reflection can draw a prefix of the list.
    auto key = [](const AlpineForest::Tree& t) { return dot(t.position, t.position); };
    // Sorted by squared distance of the tree's position from the origin; being stable, trees with
    // equal keys keep the order in which they were placed.
    std::stable_sort(forest.begin(), forest.end(),
                     [&](const auto& a, const auto& b) { return key(a) < key(b); });
    s->trees_.reserve(forest.size());
    // `trees_` keeps a CPU copy in sorted order for per-frame culling; `treeBuffer_` holds the
    // full list on the GPU.
    for (const auto& tree : forest) s->trees_.push_back(AlpineTreeGPU::of(tree));
    if (auto failed =
            store(s->treeBuffer_, kit.buffer(std::span<const AlpineTreeGPU>(s->trees_), "spruces")))
        return *failed;
    logEvent("alpine lake: " + std::to_string(s->trees_.size()) + " trees");
    return s;
}

// Encodes one pass per map, commits, does CPU-side mesh work while the GPU runs, then waits and
// reads the heights back. It fails if the bake was not fully encoded, did not complete, or could
// not be read.
Made<void> AlpineLakeScene::bakeHeights(
    SceneContext& context, const std::shared_ptr<gpu::RenderPipelineState>& heightMap) {
    std::shared_ptr<gpu::CommandBuffer> bake = context.metal.queue()->makeCommandBuffer();
    if (!bake) return Unexpected(SceneError::resource("sky"));
    bake->setLabel("height maps");
    bool encoded = true;
    const std::tuple<const std::shared_ptr<gpu::Texture>&, const std::shared_ptr<gpu::Texture>&,
                     const AlpineTerrain::MapRegion&>
        maps[] = {{nearH_, nearN_, AlpineTerrain::nearMap}, {farH_, farN_, AlpineTerrain::farMap}};
    // Both attachments load as `dontCare` and store, so the previous contents are never kept.
    for (const auto& [heights, normals, region] : maps) {
        gpu::RenderPassDescriptor pass;
        pass.colorAttachments[0] = {
            heights, nullptr, gpu::LoadAction::dontCare, gpu::StoreAction::store, {}};
        pass.colorAttachments[1] = {
            normals, nullptr, gpu::LoadAction::dontCare, gpu::StoreAction::store, {}};
        gpu::RenderCommandEncoder* encoder = bake->makeRenderCommandEncoder(pass);
        // A missing encoder stops the loop but the buffer is still committed; the `encoded` flag
        // turns this into a failure after the wait.
        if (!encoder) {
            encoded = false;
            break;
        }
        encoder->setLabel("height map");
        encoder->setRenderPipelineState(heightMap);
        const AlpineBakeRegion bytes = AlpineBakeRegion::of(region);
        // The 16-byte region record goes to fragment buffer 0, and `heightFragment` uses it to map
        // texels to world positions.
        encoder->setFragmentBytes(&bytes, sizeof bytes, 0);
        encoder->drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
        encoder->endEncoding();
    }
    // Committing now lets the GPU bake while the grid and spruce buffers are built below.
    bake->commit();

    // The grid and the spruce are built while the GPU bakes.
    const AlpineGridMesh grid = AlpineGrid::build(gridRings, 26000, 3);
    if (auto failed =
            store(grid_, kit_.buffer(std::span<const float2>(grid.vertices), "terrain grid")))
        return *failed;
    if (auto failed = store(gridIndices_, kit_.buffer(std::span<const std::uint32_t>(grid.indices),
                                                      "terrain grid indices")))
        return *failed;
    // Coarse indices for the same vertices; `drawWorld` picks one index buffer or the other
    // according to the culler's `coarseTerrain` flag.
    const std::vector<std::uint32_t> coarse = AlpineGrid::coarseIndices(gridRings);
    if (auto failed = store(coarseGridIndices_, kit_.buffer(std::span<const std::uint32_t>(coarse),
                                                            "terrain coarse grid indices")))
        return *failed;
    if (auto failed = store(spruce_, kit_.mesh(AlpineForest::spruce(6), "spruce"))) return *failed;
    if (auto failed = store(plainSpruce_, kit_.mesh(AlpineForest::plainSpruce(), "plain spruce")))
        return *failed;

    // The wait is required before the status, error and texture contents can be trusted.
    bake->waitUntilCompleted();
    // Recorded even when the bake then fails the checks below.
    bakeSeconds_ = bake->gpuEndTime() - bake->gpuStartTime();
    // A bake that did not run, or whose maps cannot be read, would put the forest on nothing.
    const SceneError failed = SceneError::resource("near heights");
    if (!encoded || bake->error() || bake->status() != gpu::CommandBufferStatus::completed)
        return Unexpected(failed);
    // Reads mip 0 as tightly packed rows of `texels` floats; a 512-texel map, for example, gives
    // rows of 2048 bytes and 262144 floats in all.
    auto readBack = [](gpu::Texture& texture, int texels) -> std::optional<std::vector<float>> {
        std::vector<float> out(static_cast<std::size_t>(texels) * static_cast<std::size_t>(texels));
        const auto ok =
            texture.getBytes(out.data(), static_cast<std::size_t>(texels) * sizeof(float),
                             {0, 0, 0, texels, texels, 1}, 0);
        if (!ok) return std::nullopt;
        return out;
    };
    auto near = readBack(*nearH_, AlpineTerrain::nearMap.texels);
    auto far = readBack(*farH_, AlpineTerrain::farMap.texels);
    if (!near || !far) return Unexpected(failed);
    heights_ = AlpineHeights(std::move(*near), std::move(*far));
    // The culler is built from the local grid and coarse indices, so it must be made here while
    // those are still in scope.
    cull_ = AlpineCull(grid, coarse, gridRings, heights_);
    return {};
}

// ---- Per tick ----------------------------------------------------------------------------------

AlpineFrameInput AlpineLakeScene::input(const SceneFrame& frame) {
    // The weather option falls back to "live" when the frame carries no "weather" entry, which
    // matches the state's starting `lastOption`.
    return {frame.dt, frame.sky, frame.weather, frame.options["weather"].value_or("live"),
            frame.reduceMotion};
}

void AlpineLakeScene::update(const SceneFrame& frame) { state_.update(input(frame)); }

void AlpineLakeScene::advance(const SceneFrame& frame, double seconds) {
    state_.advance(input(frame), seconds);
}

CameraPose AlpineLakeScene::pose(int displayIndex, float2 parallax) const {
    // The pose depends only on the state's clock, the display and the parallax, so passes that
    // share a clock see the same camera.
    return camera_.pose(state_.clock, displayIndex, parallax);
}

void AlpineLakeScene::encodeSharedPasses(gpu::CommandBuffer& commandBuffer, const SceneFrame&) {
    // The shared passes use the uniforms of an unmirrored 16 by 9 view from display 0 with no
    // parallax; the sun direction tested below is read from the same record the shaders get.
    const AlpineUniforms u = state_.uniforms(16, 9, false, pose(0, {0, 0}), 1);
    const float3 sun(u.sunDir.x, u.sunDir.y, u.sunDir.z);
    // Each map is drawn with three vertices and no depth. The uniforms go to fragment buffer 1 and
    // the far height map to texture 1, sampled with the clamping sampler.
    auto pass = [&](const std::shared_ptr<gpu::Texture>& target,
                    const std::shared_ptr<gpu::RenderPipelineState>& pipeline, const char* label) {
        gpu::RenderPassDescriptor d;
        d.colorAttachments[0] = {
            target, nullptr, gpu::LoadAction::dontCare, gpu::StoreAction::store, {}};
        d.depthAttachment = {};
        gpu::RenderCommandEncoder* encoder = commandBuffer.makeRenderCommandEncoder(d);
        if (!encoder) return false;
        encoder->setLabel(label);
        encoder->setRenderPipelineState(pipeline);
        encoder->setFragmentBytes(&u, sizeof u, 1);
        encoder->setFragmentTexture(farH_, 1);
        encoder->setFragmentSamplerState(clampSampler_, 0);
        encoder->drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
        encoder->endEncoding();
        return true;
    };
    // Without an encoder a map keeps its last drawing and stays due until a pass is encoded.
    if (state_.panoramaDue(sun) && pass(panorama_, panoramaPipe_, "panoramaFragment")) {
        state_.panoramaDrawn(sun);
        ++panoramaPasses_;
    }
    if (state_.shadowDue(sun) && pass(shadow_, shadowPipe_, "shadowFragment")) {
        state_.shadowDrawn(sun);
        ++shadowPasses_;
    }
}

void AlpineLakeScene::encodeViewPasses(gpu::CommandBuffer& commandBuffer, const SceneView& view,
                                       const SceneFrame&) {
    // The reflection calls back with its encoder and its own size, so the mirrored uniforms use
    // the reflection's width and height rather than the view's.
    reflection_.encode(commandBuffer, view, [&](gpu::RenderCommandEncoder& encoder, ViewSize size) {
        // Without per-view rings, `drawWorld` receives null pointers and skips the trees but still
        // draws the terrain and sky.
        ViewTrees* trees = viewTrees(view.id);
        drawWorld(encoder,
                  state_.uniforms(size.width, size.height, true,
                                  pose(view.displayIndex, view.parallax), view.pixelScale),
                  mirror_, trees ? &trees->mirror : nullptr, trees ? &trees->mirrorPlain : nullptr);
    });
}

AlpineLakeScene::ViewTrees* AlpineLakeScene::viewTrees(ViewID view) {
    // Each view's four rings are created on first use, one for each pass and spruce kind; the
    // result may be null, and every caller checks it.
    return viewTrees_.get(view, 0, [this](int) {
        return std::optional<ViewTrees>(
            ViewTrees{{kit_.devicePointer(), "mirrored spruces in view"},
                      {kit_.devicePointer(), "spruces in view"},
                      {kit_.devicePointer(), "mirrored plain spruces in view"},
                      {kit_.devicePointer(), "plain spruces in view"}});
    });
}

// Binds the uniforms, maps and samplers once, then draws the visible trees, then the terrain and
// finally the sky, each with its own depth and cull state.
void AlpineLakeScene::drawWorld(gpu::RenderCommandEncoder& encoder, const AlpineUniforms& u,
                                const Pipelines& set, FrameRing* trees, FrameRing* plainTrees) {
    encoder.setVertexBytes(&u, sizeof u, 1);
    encoder.setFragmentBytes(&u, sizeof u, 1);
    encoder.setVertexTexture(nearH_, 0);
    encoder.setVertexTexture(farH_, 1);
    encoder.setFragmentTexture(nearN_, 2);
    encoder.setFragmentTexture(farN_, 3);
    encoder.setFragmentTexture(shadow_, 4);
    encoder.setFragmentTexture(panorama_, 5);
    encoder.setVertexSamplerState(clampSampler_, 0);
    encoder.setFragmentSamplerState(clampSampler_, 0);
    encoder.setFragmentSamplerState(repeatSampler_, 1);
    encoder.setCullMode(gpu::CullMode::none);

    // Only what this pass can see, in the forest's and the grid's order; the reflection looks
    // through the nearest trees only.
    const std::size_t limit = u.flags.x > 0.5f
                                  ? std::min<std::size_t>(trees_.size(), AlpineLake::mirrorTrees)
                                  : trees_.size();
    // `draws_` is a single member that every call overwrites, so its lists only hold this pass's
    // result until the next `drawWorld`.
    cull_.cull(u, std::span<const AlpineTreeGPU>(trees_.data(), limit), draws_);

    encoder.setDepthStencilState(depthWrite_);
    // The trees near enough to show their tiers whole, then the plain ones.
    const std::tuple<FrameRing*, const std::vector<AlpineTreeGPU>&, const MeshBuffers&> kinds[] = {
        {trees, draws_.trees, spruce_}, {plainTrees, draws_.plainTrees, plainSpruce_}};
    for (const auto& [ring, list, mesh] : kinds) {
        const std::shared_ptr<gpu::Buffer> inView =
            ring ? ring->writeSome(std::span<const AlpineTreeGPU>(list), trees_.size(), treeBuffer_)
                 : nullptr;
        // A kind is skipped when its view has no ring or when the ring returns no buffer.
        if (!inView) continue;
        encoder.setRenderPipelineState(set.trees);
        encoder.setVertexBuffer(inView, 0, 2);
        // Draws one instance per visible tree, reading the instance records from vertex buffer 2.
        drawMesh(encoder, mesh, static_cast<int>(list.size()));
    }

    // The grid is a height field whose triangles all turn clockwise seen from above, and the
    // camera floats above the water over the lake: whatever faces away from it lies behind ground
    // that faces it, so the main pass does not rasterise those faces. The mirror pass keeps both
    // sides.
    encoder.setRenderPipelineState(set.terrain);
    // Back-face culling is turned on for the main pass only.
    if (u.flags.x < 0.5f) {
        encoder.setFrontFacingWinding(gpu::Winding::clockwise);
        encoder.setCullMode(gpu::CullMode::back);
    }
    encoder.setVertexBuffer(grid_, 0, 0);
    // Spans count indices and the indices are `uint32`, so the byte offset is the span's first
    // index times 4; a span starting at 600 begins at byte 2400.
    for (const IndexSpan& span : draws_.terrain)
        encoder.drawIndexedPrimitives(
            gpu::PrimitiveType::triangle, static_cast<int>(span.count()), gpu::IndexType::uint32,
            draws_.coarseTerrain ? coarseGridIndices_ : gridIndices_, std::size_t{span.first} * 4);

    // Culling is reset and depth is switched to read-only, so the sky, drawn last, is tested
    // against the terrain and trees already in the depth buffer.
    encoder.setCullMode(gpu::CullMode::none);
    encoder.setDepthStencilState(depthRead_);
    encoder.setRenderPipelineState(set.sky);
    encoder.drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
}

void AlpineLakeScene::draw(gpu::RenderCommandEncoder& encoder, const SceneView& view,
                           const SceneFrame&) {
    // The main pass uses the view's own size and pixel scale, with the mirror flag off.
    const AlpineUniforms u = state_.uniforms(
        view.width, view.height, false, pose(view.displayIndex, view.parallax), view.pixelScale);
    ViewTrees* trees = viewTrees(view.id);
    drawWorld(encoder, u, main_, trees ? &trees->main : nullptr,
              trees ? &trees->mainPlain : nullptr);

    // The lake is drawn only when this view's reflection has been written, as a four-vertex strip
    // that samples the reflection at texture 0.
    if (const auto reflection = reflection_.written(view)) {
        encoder.setDepthStencilState(depthWrite_);
        encoder.setRenderPipelineState(water_);
        encoder.setFragmentTexture(reflection, 0);
        encoder.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, 4);
    }

    // No draw is made when the look yields no drops; otherwise one strip instance is drawn per
    // drop.
    if (const int drops = AlpineLake::precipitationCount(state_.look); drops > 0) {
        encoder.setDepthStencilState(depthRead_);
        encoder.setRenderPipelineState(precip_);
        // The drift is already reduced by the precipitation box and is passed in vertex buffer 2.
        const float4 drift = state_.precipitationDrift();
        encoder.setVertexBytes(&drift, sizeof drift, 2);
        encoder.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, 4, drops);
    }
}

// Releases the view's reflection target and its tree rings together, so a reused view ID starts
// afresh.
void AlpineLakeScene::forgetView(ViewID view) {
    reflection_.forget(view);
    viewTrees_.forget(view);
}

}  // namespace quill
