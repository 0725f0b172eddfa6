/*
 * Builds the castle world once and draws it for each view in two passes. makeScene compiles a main
 * and a mirror shader library and makes a set of pipelines from each, then uploads the meshes, the
 * tree and lantern records and the lantern cells. On each tick, update or advance moves the scene
 * state and copies the live shells into a ring buffer. For each view, encodeViewPasses draws the
 * world into the reflection with the mirror pipelines, and draw then draws it with the main
 * pipelines, using that reflection for the water. drawWorld serves both passes: it culls the trees
 * and the terrain, draws the opaque geometry, then the sky, the lantern glows and the fireworks.
 */
#include "scenes/castle/FairytaleCastleScene.h"

#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/TimeZone.h"
#include "scenes/castle/CastleLanternCells.h"
#include "scenes/castle/CastleMeshes.h"
#include "scenes/castle/CastleTrees.h"

namespace quill {

namespace {

using gpu::PixelFormat;
using gpu::PrimitiveType;

constexpr int stripQuad = 4;     // a billboard: a triangle strip of four vertices
constexpr int stripRibbon = 26;  // a trail: a triangle strip of thirteen vertex pairs

}  // namespace

// Wraps makeScene and turns the pointer into the base scene type; an error is passed on unchanged.
Expected<std::unique_ptr<QuillScene>, SceneError> FairytaleCastleScene::make(
    SceneContext& context) {
    auto scene = makeScene(context);
    if (!scene) return Unexpected(scene.error());
    return std::unique_ptr<QuillScene>(std::move(*scene));
}

// Makes one pipeline per table row, each with one colour target and a depth32Float depth buffer.
// Each label is the prefix plus the fragment name, so stars and rise carry the same label. The
// first failure is returned and the pipelines already made go with it.
Made<FairytaleCastleScene::Pipelines> FairytaleCastleScene::makePipelines(
    const gpu::Library& library, int sampleCount, bool mirror) const {
    // The main pass draws into the view's target; the mirror pass into the reflection, linear
    // colour at half size.
    const PixelFormat format = mirror ? PlanarReflection::colorFormat : PixelFormat::bgra8Unorm;
    // The reflection is drawn with a single sample, whatever the view's sample count.
    const int samples = mirror ? 1 : sampleCount;
    const std::string prefix = mirror ? "mirror " : "";
    Pipelines p;
    const std::tuple<std::shared_ptr<gpu::RenderPipelineState>*, const char*, const char*,
                     BlendMode>
        table[] = {
            {&p.sky, "skyVertex", "skyFragment", BlendMode::opaque},
            {&p.terrain, "terrainVertex", "terrainFragment", BlendMode::opaque},
            {&p.castle, "castleVertex", "castleFragment", BlendMode::opaque},
            {&p.trees, "treeVertex", "treeFragment", BlendMode::opaque},
            {&p.glow, "lanternGlowVertex", "lanternGlowFragment", BlendMode::additive},
            {&p.stars, "starVertex", "fireFragment", BlendMode::additive},
            {&p.rise, "riseVertex", "fireFragment", BlendMode::additive},
            {&p.flash, "flashVertex", "flashFragment", BlendMode::additive},
            {&p.smoke, "smokeVertex", "smokeFragment", BlendMode::premultiplied},
        };
    // The slot pointers write each result straight into p, so a row's order in the table does not
    // matter.
    for (const auto& [slot, vertex, fragment, blend] : table) {
        const PipelineSpec spec{
            prefix + fragment,         vertex, fragment, {colorTarget(format, blend)},
            PixelFormat::depth32Float, samples};
        if (auto failed = store(*slot, kit_.renderPipeline(library, spec))) return *failed;
    }
    return p;
}

Made<std::unique_ptr<FairytaleCastleScene>> FairytaleCastleScene::makeScene(SceneContext& context) {
    // The constructor is private, so std::make_unique cannot call it and plain new is used
    // instead.
    std::unique_ptr<FairytaleCastleScene> s(new FairytaleCastleScene());
    s->state_.sky = SkyClock::state(21.0f, Date::now(), std::nullopt, TimeZone::current());
    s->kit_ = context.kit();
    // This must come after kit_ is assigned, because the reflection is built from it.
    s->reflection_ = PlanarReflection(s->kit_, "castle reflection");
    const SceneKit& kit = s->kit_;

    // A library for each pass, the pass fixed in it: the compiler drops the other pass's
    // branches, and the main pass's surfaces have no discard.
    const std::vector<std::string> sources{"Common", "FairytaleCastle"};
    auto library = context.metal.library(sources, "#define CASTLE_MIRROR_PASS 0");
    if (!library) return Unexpected(library.error());
    auto mirrorLibrary = context.metal.library(sources, "#define CASTLE_MIRROR_PASS 1");
    if (!mirrorLibrary) return Unexpected(mirrorLibrary.error());
    if (auto failed = store(s->main_, s->makePipelines(**library, context.sampleCount, false)))
        return *failed;
    if (auto failed =
            store(s->mirror_, s->makePipelines(**mirrorLibrary, context.sampleCount, true)))
        return *failed;
    // Only the main library gets a water pipeline, with the default colour target and the view's
    // sample count, because drawWorld draws the water only in the main pass.
    const PipelineSpec water{"water",
                             "waterVertex",
                             "waterFragment",
                             {colorTarget()},
                             PixelFormat::depth32Float,
                             context.sampleCount};
    if (auto failed = store(s->water_, kit.renderPipeline(**library, water))) return *failed;
    if (auto failed = store(s->reflectionSampler_, kit.sampler(CommonSampler::linearClamp)))
        return *failed;
    s->depthWrite_ = context.metal.depthWrite();
    s->depthRead_ = context.metal.depthRead();

    const CastleLayout layout(layoutSeed);
    Mesh terrain = CastleMeshes::terrain(layout.terrain, CastleCull::terrainSpacing);
    Mesh coarseTerrain = CastleMeshes::terrain(layout.terrain, CastleCull::terrainSpacing,
                                               CastleCull::coarseTerrainGrowth);
    // The culler takes the CPU meshes before the table below moves them into their GPU buffers.
    // After the move, terrain and coarseTerrain are empty.
    s->cull_ = CastleCull(terrain, coarseTerrain);
    const std::pair<MeshBuffers*, std::pair<Mesh, const char*>> meshes[] = {
        {&s->terrainMesh_, {std::move(terrain), "castle terrain"}},
        {&s->coarseTerrainMesh_, {std::move(coarseTerrain), "castle terrain, coarse"}},
        {&s->castleMesh_, {CastleMeshes::castle(CastleTerrain::castleOrigin), "castle"}},
        {&s->extrasMesh_, {CastleMeshes::extras(layout), "lanterns and dock"}},
        {&s->coniferMesh_, {CastleTrees::conifer(7), "conifer"}},
        {&s->roundMesh_, {CastleTrees::round(5, 8), "round tree"}},
        {&s->plainConiferMesh_, {CastleTrees::plainConifer(5), "plain conifer"}},
        {&s->plainRoundMesh_, {CastleTrees::plainRound(5, 6), "plain round tree"}},
    };
    // Every mesh is uploaded under its label, and the first failure ends the scene's construction.
    for (const auto& [slot, mesh] : meshes)
        if (auto failed = store(*slot, kit.mesh(mesh.first, mesh.second))) return *failed;

    // The tree records are kept on the CPU because cull_ filters them in every pass. The buffers
    // made next hold the whole lists, which a pass draws directly when all of its trees are in
    // sight.
    s->conifersGPU_ = CastleTreeGPU::instances(layout, 0);
    s->roundsGPU_ = CastleTreeGPU::instances(layout, 1);
    const auto& conifers = s->conifersGPU_;
    const auto& rounds = s->roundsGPU_;
    const auto lanterns = CastleLanternGPU::lanterns(layout);
    if (auto failed =
            store(s->conifers_, kit.buffer(std::span<const CastleTreeGPU>(conifers), "conifers")))
        return *failed;
    if (auto failed =
            store(s->rounds_, kit.buffer(std::span<const CastleTreeGPU>(rounds), "round trees")))
        return *failed;
    if (auto failed = store(s->lanterns_,
                            kit.buffer(std::span<const CastleLanternGPU>(lanterns), "lanterns")))
        return *failed;
    const auto cells = CastleLanternCells::build(lanterns);
    if (auto failed = store(s->lanternCells_,
                            kit.buffer(std::span<const std::uint32_t>(cells), "lantern cells")))
        return *failed;
    // drawWorld gives these whole-list sizes to writeSome so that it can tell a list seen whole
    // from a part of it.
    s->coniferCount_ = static_cast<int>(conifers.size());
    s->roundCount_ = static_cast<int>(rounds.size());
    s->lanternCount_ = static_cast<int>(lanterns.size());

    // The shell ring is made last. prepareShells writes through it on every tick, so update and
    // advance need a finished scene.
    s->shellRing_ = std::make_unique<FrameRing>(kit.devicePointer(), "shells");
    return s;
}

// ---- Per tick ----------------------------------------------------------------------------------

void FairytaleCastleScene::prepareShells() {
    // Without a buffer from the ring this frame shows no fireworks.
    const auto& shells = state_.shells;
    // An empty shell list writes nothing. A null shellBuffer_ then makes drawWorld skip the
    // fireworks.
    shellBuffer_ = shells.empty() ? nullptr : shellRing_->write(std::span<const ShellGPU>(shells));
}

void FairytaleCastleScene::update(const SceneFrame& frame) {
    // update steps the state by the frame's dt, while advance jumps it by seconds. Both then
    // refresh the shell buffer, so the next draw sees the same shells as state_.
    state_.update(frame.dt, frame.sky, frame.options, frame.reduceMotion, frame.lowPower);
    prepareShells();
}

void FairytaleCastleScene::advance(const SceneFrame& frame, double seconds) {
    state_.advance(frame.sky, frame.options, seconds);
    prepareShells();
}

void FairytaleCastleScene::encodeViewPasses(gpu::CommandBuffer& commandBuffer,
                                            const SceneView& view, const SceneFrame&) {
    // encode calls the lambda with the reflection's own encoder and size. The uniforms get that
    // size and the mirror flag, and no reflection texture is given, so drawWorld skips the water
    // in this pass.
    reflection_.encode(commandBuffer, view, [&](gpu::RenderCommandEncoder& encoder, ViewSize size) {
        const CastleUniforms u = state_.uniforms(view.displayIndex, view.parallax, view.pixelScale,
                                                 size.width, size.height, true, lanternCount_);
        drawWorld(encoder, u, mirror_, nullptr, view.id);
    });
}

void FairytaleCastleScene::draw(gpu::RenderCommandEncoder& encoder, const SceneView& view,
                                const SceneFrame&) {
    // The water shows a reflection made for this size and drawn at least once, never an
    // undefined picture.
    const CastleUniforms u = state_.uniforms(view.displayIndex, view.parallax, view.pixelScale,
                                             view.width, view.height, false, lanternCount_);
    // written may return null. drawWorld then leaves out the water and still draws everything
    // else.
    drawWorld(encoder, u, main_, reflection_.written(view), view.id);
}

// Makes the view's eight rings on first use, one for each pass, kind and mesh. This keeps the
// reflection pass's tree lists from overwriting the main pass's lists in the same frame. The
// result may be null, and drawTrees then draws no trees.
FairytaleCastleScene::ViewTrees* FairytaleCastleScene::viewTrees(ViewID view) {
    return viewTrees_.get(view, 0, [this](int) {
        const auto ring = [this](const char* label) {
            return FrameRing(kit_.devicePointer(), label);
        };
        return std::optional<ViewTrees>(ViewTrees{
            ring("conifers in view"), ring("round trees in view"),
            ring("mirrored conifers in view"), ring("mirrored round trees in view"),
            ring("plain conifers in view"), ring("plain round trees in view"),
            ring("mirrored plain conifers in view"), ring("mirrored plain round trees in view")});
    });
}

void FairytaleCastleScene::drawWorld(gpu::RenderCommandEncoder& encoder, const CastleUniforms& u,
                                     const Pipelines& pipelines,
                                     const std::shared_ptr<gpu::Texture>& reflection, ViewID view) {
    // The uniforms go to slot 1 in both stages, the lanterns to slot 4 and the lantern cells to
    // fragment slot 5. Vertex slot 2 is rebound below, first with tree instances and then with
    // shells.
    encoder.setVertexBytes(&u, sizeof u, 1);
    encoder.setFragmentBytes(&u, sizeof u, 1);
    encoder.setVertexBuffer(lanterns_, 0, 4);
    encoder.setFragmentBuffer(lanterns_, 0, 4);
    encoder.setFragmentBuffer(lanternCells_, 0, 5);
    // Face culling stays off for the castle, the extras and the trees, and the opaque geometry
    // writes depth.
    encoder.setCullMode(gpu::CullMode::none);
    encoder.setDepthStencilState(depthWrite_);

    encoder.setRenderPipelineState(pipelines.castle);
    drawMesh(encoder, castleMesh_);
    drawMesh(encoder, extrasMesh_);

    // Only the trees and the terrain this pass can see, in their order; the trees only a few
    // pixels tall with the plain meshes. A list seen whole is the buffer uploaded with the world;
    // a part goes through the view's ring for this pass, kind and mesh.
    cull_.cull(u, conifersGPU_, roundsGPU_, draws_);
    // The pass is read from the uniforms and not from the pipelines. Mirror pass uniforms give
    // misc.x above 0.5.
    const bool mirror = u.misc.x > 0.5f;
    ViewTrees* trees = viewTrees(view);
    const auto drawTrees = [&](const std::vector<CastleTreeGPU>& inView, int count,
                               const std::shared_ptr<gpu::Buffer>& whole, const MeshBuffers& mesh,
                               FrameRing ViewTrees::*main, FrameRing ViewTrees::*mirrored) {
        if (!trees) return;
        FrameRing& ring = trees->*(mirror ? mirrored : main);
        // writeSome gets the visible records, the full count of that kind and the whole-list
        // buffer. A null result leaves that kind and mesh undrawn.
        const auto buffer = ring.writeSome(std::span<const CastleTreeGPU>(inView),
                                           static_cast<std::size_t>(count), whole);
        if (!buffer) return;
        encoder.setVertexBuffer(buffer, 0, 2);
        // Draws one instance of the mesh for each visible record.
        drawMesh(encoder, mesh, static_cast<int>(inView.size()));
    };
    encoder.setRenderPipelineState(pipelines.trees);
    // The full and plain meshes of a kind share one whole-list buffer and count, because cull_
    // splits the same records between them.
    drawTrees(draws_.conifers, coniferCount_, conifers_, coniferMesh_, &ViewTrees::conifers,
              &ViewTrees::mirrorConifers);
    drawTrees(draws_.plainConifers, coniferCount_, conifers_, plainConiferMesh_,
              &ViewTrees::plainConifers, &ViewTrees::mirrorPlainConifers);
    drawTrees(draws_.rounds, roundCount_, rounds_, roundMesh_, &ViewTrees::rounds,
              &ViewTrees::mirrorRounds);
    drawTrees(draws_.plainRounds, roundCount_, rounds_, plainRoundMesh_, &ViewTrees::plainRounds,
              &ViewTrees::mirrorPlainRounds);

    // The terrain is a height field whose triangles all turn counter-clockwise seen from above,
    // and the main camera stays above the ground: whatever faces away from it lies behind ground
    // that faces it, so the main pass does not rasterise those faces. The mirrored pass looks up
    // from below the water plane and keeps both sides.
    encoder.setRenderPipelineState(pipelines.terrain);
    if (!mirror) {
        encoder.setFrontFacingWinding(gpu::Winding::counterClockwise);
        encoder.setCullMode(gpu::CullMode::back);
    }
    // The terrain spans index whichever mesh cull_ chose, so the spans and the mesh must come from
    // the same cull.
    const MeshBuffers& terrain = draws_.coarseTerrain ? coarseTerrainMesh_ : terrainMesh_;
    for (const IndexSpan& span : draws_.terrain)
        drawMesh(encoder, terrain, 1,
                 IndexRange{static_cast<int>(span.first), static_cast<int>(span.end)});

    // This resets the culling and the winding so that the water, sky and effects are drawn with
    // both faces, in the mirror pass as well.
    encoder.setCullMode(gpu::CullMode::none);
    encoder.setFrontFacingWinding(gpu::Winding::clockwise);

    // The water only in the main pass, and only over a reflection made for this view's size.
    if (u.misc.x < 0.5f && reflection) {
        encoder.setRenderPipelineState(water_);
        encoder.setFragmentTexture(reflection, 0);
        encoder.setFragmentSamplerState(reflectionSampler_, 0);
        // The water is a four-vertex strip drawn without a vertex buffer of its own.
        encoder.drawPrimitives(PrimitiveType::triangleStrip, 0, stripQuad);
    }

    // The sky and the blended effects switch to the depthRead state, after all the geometry that
    // writes depth.
    encoder.setDepthStencilState(depthRead_);
    encoder.setRenderPipelineState(pipelines.sky);
    encoder.drawPrimitives(PrimitiveType::triangle, 0, 3);

    if (lanternCount_ > 0) {
        encoder.setRenderPipelineState(pipelines.glow);
        // Draws one glow quad instance for each lantern.
        encoder.drawPrimitives(PrimitiveType::triangleStrip, 0, stripQuad, lanternCount_);
    }

    const int shellCount = static_cast<int>(state_.shells.size());
    // Both checks are needed: there must be shells, and prepareShells must have written a buffer
    // for them.
    if (shellCount >= 1 && shellBuffer_) {
        const auto count = static_cast<std::uint32_t>(shellCount);
        // The shells replace the tree instances in vertex slot 2, and the shell count goes in slot
        // 3.
        encoder.setVertexBuffer(shellBuffer_, 0, 2);
        encoder.setVertexBytes(&count, sizeof count, 3);
        encoder.setRenderPipelineState(pipelines.smoke);
        // Each shell gets one instance per effect, drawn in the order smoke, flash and rising
        // trail. The stars are counted separately by state_.starInstances.
        encoder.drawPrimitives(PrimitiveType::triangleStrip, 0, stripQuad, shellCount);
        encoder.setRenderPipelineState(pipelines.flash);
        encoder.drawPrimitives(PrimitiveType::triangleStrip, 0, stripQuad, shellCount);
        encoder.setRenderPipelineState(pipelines.rise);
        encoder.drawPrimitives(PrimitiveType::triangleStrip, 0, stripRibbon, shellCount);
        if (state_.starInstances > 0) {
            encoder.setRenderPipelineState(pipelines.stars);
            encoder.drawPrimitives(PrimitiveType::triangleStrip, 0, stripRibbon,
                                   state_.starInstances);
        }
    }
}

// Frees both per-view caches, the reflection target and the eight tree rings.
void FairytaleCastleScene::forgetView(ViewID view) {
    reflection_.forget(view);
    viewTrees_.forget(view);
}

}  // namespace quill
