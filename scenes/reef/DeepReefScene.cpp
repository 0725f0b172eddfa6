/*
 * Builds and runs the reef scene. make creates the seeded world, every pipeline, kernel, texture,
 * sampler, depth state, mesh and instance buffer, returning the first failure it meets. Each tick,
 * update and advance step the world and write the fish into a ring buffer. encodeSharedPasses
 * renders the caustic and light-shaft maps, with the shaft mip chain, only when the maps clock is
 * due. Each view then gets a four-sample reef pass into its own cached targets, followed by a pass
 * that keeps each pixel's nearest depth. draw composites that picture with a depth-of-field blur,
 * but only after encodeViewPasses has marked the view's targets drawn; otherwise it fills the view
 * with deep water.
 */
#include "scenes/reef/DeepReefScene.h"

#include <algorithm>
#include <span>

#include "scenes/reef/FishMesh.h"
#include "scenes/reef/ReefClosing.h"
#include "scenes/reef/ReefMeshes.h"
#include "scenes/reef/ReefRecords.h"
#include "scenes/reef/StrandMesh.h"

namespace quill {

namespace {

using gpu::PixelFormat;

// The caustic map is a square of this many texels per side; encodeSharedPasses dispatches one
// thread per texel.
constexpr int causticSize = 512;
// Level 0 of the shaft texture has this side, and each downsample level halves it: 128, 64 and so
// on down to 1.
constexpr int shaftSize = 256;
constexpr int snowVerticesPerFlake = 6;  // two triangles facing the camera

// A pipeline of the reef pass: four samples into bgra8Unorm colour and depth32Float.
PipelineSpec reefPass(const char* label, const char* vertex, const char* fragment,
                      bool alphaToCoverage = false, BlendMode blend = BlendMode::opaque) {
    // Every reef-pass pipeline shares the reef sample count and differs only in shaders, blending
    // and alpha to coverage, so the targets built in targetsFor must match this colour and depth
    // format.
    return {label,
            vertex,
            fragment,
            {colorTarget(PixelFormat::bgra8Unorm, blend)},
            PixelFormat::depth32Float,
            DeepReefScene::reefSamples,
            alphaToCoverage};
}

}  // namespace

Expected<std::unique_ptr<QuillScene>, SceneError> DeepReefScene::make(SceneContext& context) {
    // The feature mask comes from the context's developer switches. On success the concrete scene
    // pointer is converted to the base type.
    auto scene = make(context, context.switches.featureMask);
    if (!scene) return Unexpected(scene.error());
    return std::unique_ptr<QuillScene>(std::move(*scene));
}

Expected<std::unique_ptr<DeepReefScene>, SceneError> DeepReefScene::make(SceneContext& context,
                                                                         int featureMask) {
    // The constructor is private, so make creates the scene with new. If any later step fails and
    // returns early, the unique_ptr releases the partly built scene.
    std::unique_ptr<DeepReefScene> s(new DeepReefScene());
    s->featureMask_ = featureMask;
    // A fixed seed gives every instance of the scene the same reef layout.
    s->world_ = std::make_unique<ReefWorld>(ReefLayout(layoutSeed));
    s->kit_ = context.kit();
    // A reference to the scene's own copy of the kit, which the targetsFor lambda also uses after
    // make returns.
    const SceneKit& kit = s->kit_;

    auto library = context.metal.library({"DeepReef"});
    if (!library) return Unexpected(library.error());
    const gpu::Library& lib = **library;

    // The eight pipelines of the reef pass and the composite, in this order; then our own two
    // full-screen passes: the multisampled depth resolved to its nearest sample (depth only), and
    // the plain deep-water fill of a view without a reef picture.
    const std::pair<std::shared_ptr<gpu::RenderPipelineState>*, PipelineSpec> pipelines[] = {
        {&s->sand_, reefPass("sand", "sandVertex", "sandFragment")},
        {&s->reef_, reefPass("reef", "reefVertex", "reefFragment")},
        {&s->strand_, reefPass("strand", "strandVertex", "strandFragment")},
        {&s->fish_, reefPass("fish fins", "fishVertex", "fishFragment", true)},
        {&s->fishBody_, reefPass("fish", "fishVertex", "fishFragment")},
        {&s->background_, reefPass("background", "backgroundVertex", "backgroundFragment")},
        {&s->snow_, reefPass("snow", "snowVertex", "snowFragment", false, BlendMode::additive)},
        {&s->dof_,
         {"depth of field",
          "backgroundVertex",
          "dofFragment",
          {colorTarget()},
          PixelFormat::depth32Float,
          context.sampleCount}},
        {&s->depthResolve_,
         {"reef depth resolve",
          "backgroundVertex",
          "depthResolveFragment",
          {},
          PixelFormat::depth32Float}},
        {&s->fill_,
         {"reef fill",
          "backgroundVertex",
          "fillFragment",
          {colorTarget()},
          PixelFormat::depth32Float,
          context.sampleCount}},
    };
    // A failing store yields a value, which is returned as the scene error. A failed pipeline
    // therefore aborts the whole build, and the pipelines after it are never made.
    for (const auto& [slot, spec] : pipelines)
        if (auto failed = store(*slot, kit.renderPipeline(lib, spec))) return *failed;

    s->depthOff_ = context.metal.depthOff();

    const std::pair<std::shared_ptr<gpu::ComputePipelineState>*, const char*> kernels[] = {
        {&s->causticMap_, "causticMapKernel"},
        {&s->shaftMap_, "shaftMapKernel"},
        {&s->downsample_, "downsampleKernel"}};
    for (const auto& [slot, name] : kernels)
        if (auto failed = store(*slot, kit.computePipeline(lib, name))) return *failed;

    // A single-channel half-float map, written by causticMapKernel and sampled with the repeating
    // sampler in the reef pass.
    if (auto failed =
            store(s->causticTex_, kit.texture(computeTexture("caustics", PixelFormat::r16Float,
                                                             causticSize, causticSize))))
        return *failed;
    // The shaft texture is created with fullMipChain. The shaft kernel fills level 0, and the
    // downsample kernel fills each further level from the one above it.
    if (auto failed =
            store(s->shaftTex_, kit.texture(computeTexture("shafts", PixelFormat::r16Float,
                                                           shaftSize, shaftSize, 1, fullMipChain))))
        return *failed;
    // One view per level: the shaft kernel writes the first, the downsample chain each next one.
    // Without all of them the chain cannot run, so a missing view fails like the texture.
    if (auto failed = store(s->shaftLevels_, kit.levelViews(*s->shaftTex_))) return *failed;
    if (auto failed = store(s->repeatSampler_, kit.sampler(CommonSampler::linearRepeat)))
        return *failed;
    if (auto failed = store(s->clampSampler_, kit.sampler(CommonSampler::mipmappedClamp)))
        return *failed;

    s->depthWrite_ = context.metal.depthWrite();
    s->depthRead_ = context.metal.depthRead();
    // The comparison is always and depth writes are on, so the resolve pass overwrites every depth
    // value with whatever its fragment outputs.
    if (auto failed = store(s->depthReplace_, kit.depthState({gpu::CompareFunction::always, true,
                                                              "reef depth resolve"})))
        return *failed;

    const ReefLayout& layout = s->world_->layout();
    // The same grid size goes to the sand mesh and to the cull, so the cull's sand spans match
    // that mesh's indices.
    constexpr int sandColumns = 180, sandRows = 140;
    Mesh sand = ReefMeshes::sand(layout, sandColumns, sandRows);
    std::vector<BoundedSpan> reefPieces;
    Mesh reef = ReefMeshes::reef(layout, &reefPieces);
    auto kelp = StrandInstanceGPU::instances(layout.kelp, StrandInstanceGPU::kelpKind);
    auto grass = StrandInstanceGPU::instances(layout.seagrass, StrandInstanceGPU::seagrassKind);
    // The levels of detail follow the reef's own indices in its index buffer. A piece of a kind
    // whose holes are tube ends, otherwise drawn from both sides, is drawn one-sided from a closed
    // copy (ReefClosing) when caps close it, and its levels are made from that copy.
    std::vector<ReefFacing> facings;
    facings.reserve(layout.items.size());
    // The loop stops at the shorter of the two lists, which keeps facings[i] aligned with
    // reefPieces[i]. Only both-sided kinds whose holes the caps close are tried. If closing fails,
    // the piece keeps its span and stays both-sided.
    for (std::size_t i = 0; i < layout.items.size() && i < reefPieces.size(); ++i) {
        const ReefKind kind = layout.items[i].kind;
        facings.push_back(ReefMeshes::facing(kind));
        if (facings.back() != ReefFacing::both || !ReefMeshes::capsCloseHoles(kind)) continue;
        if (const auto closed = ReefClosing::close(reef, reefPieces[i].span)) {
            reefPieces[i].span = *closed;
            facings.back() = ReefFacing::clockwise;
        }
    }
    // The cull is built from sand and reef before the array below moves them, so this order must
    // stay.
    s->cull_ = ReefCull(MeshLod::build(reef, reefPieces, ReefCull::finestCell, ReefCull::lodLevels),
                        sand, sandColumns, sandRows, kelp, grass, std::move(facings));
    // The std::move here empties sand and reef, so they must not be read after this line.
    const std::pair<MeshBuffers*, std::pair<Mesh, const char*>> meshes[] = {
        {&s->sandMesh_, {std::move(sand), "sand"}},
        {&s->reefMesh_, {std::move(reef), "reef"}},
        {&s->fishMesh_, {FishMesh::build(FishMesh::rings, FishMesh::sides), "fish"}},
        {&s->farFishMesh_, {FishMesh::build(FishMesh::farRings, FishMesh::farSides), "far fish"}},
        {&s->kelpMesh_, {StrandMesh::build(40), "kelp"}},
        {&s->grassMesh_, {StrandMesh::build(4), "grass"}},
    };
    for (const auto& [slot, mesh] : meshes)
        if (auto failed = store(*slot, kit.mesh(mesh.first, mesh.second))) return *failed;

    // The species table is uploaded once and bound at slot 3 for the fish draws.
    const std::span<const SpeciesLookGPU> table(SpeciesLookGPU::table().data(),
                                                SpeciesLookGPU::table().size());
    if (auto failed = store(s->kelpInstances_,
                            kit.buffer(std::span<const StrandInstanceGPU>(kelp), "kelp instances")))
        return *failed;
    if (auto failed =
            store(s->grassInstances_,
                  kit.buffer(std::span<const StrandInstanceGPU>(grass), "grass instances")))
        return *failed;
    if (auto failed = store(s->species_, kit.buffer(table, "species"))) return *failed;
    // These counts are the totals that writeSome receives when it gathers the visible kelp and
    // grass.
    s->kelpCount_ = static_cast<int>(kelp.size());
    s->grassCount_ = static_cast<int>(grass.size());

    s->fishRing_ = std::make_unique<FrameRing>(kit.devicePointer(), "fish");
    return s;
}

// ---- Per tick ----------------------------------------------------------------------------------

void DeepReefScene::writeFish() {
    // The ring returns the buffer for this tick's fish, which can be empty. Code that runs later
    // checks fishBuffer_ before using it.
    fishBuffer_ = fishRing_->write(std::span<const FishInstanceGPU>(world_->fishGPU()));
}

void DeepReefScene::update(const SceneFrame& frame) {
    // The pointer tick starts before the world advances, with the fish's current threat. The look
    // is then refreshed from the sky date, and the fish are written after the step so the buffer
    // holds the new positions.
    pointer_.beginTick(frame.now, world_->fish().threat);
    world_->refreshLook(frame.sky.date);
    world_->advance(frame.dt);
    writeFish();
}

void DeepReefScene::advance(const SceneFrame& frame, double seconds) {
    // Skipping time involves no pointer tick, but the look and the fish buffer are refreshed the
    // same way as in update.
    world_->skip(seconds);
    world_->refreshLook(frame.sky.date);
    writeFish();
}

ReefUniforms DeepReefScene::uniforms(int width, int height, const CameraPose& pose,
                                     float scale) const {
    return ReefUniforms::make(world_->look(), world_->clock(), width, height, pose, scale,
                              featureMask_);
}

// The look is refreshed again here, and the fish are written if no update has produced a buffer
// yet. The maps are computed from a nominal 16 by 9 view of display 0 with no parallax, because
// one set of maps serves every view.
void DeepReefScene::encodeSharedPasses(gpu::CommandBuffer& commandBuffer, const SceneFrame& frame) {
    world_->refreshLook(frame.sky.date);
    if (!fishBuffer_) writeFish();
    const CameraPose pose = world_->drift().pose(world_->clock(), 0, {0, 0});
    const ReefUniforms u = uniforms(16, 9, pose, 1);
    // due() may record the new time even when no encoder can be made, so the earlier value is kept
    // to restore it.
    const std::optional<float> previous = mapsClock_.mapsTime;
    if (!mapsClock_.due(u.eyeTime.w)) return;
    gpu::ComputeCommandEncoder* encoder = commandBuffer.makeComputeCommandEncoder();
    if (!encoder) {
        mapsClock_.mapsTime = previous;  // nothing was computed: try again next tick
        return;
    }
    // Counted only when the maps are actually encoded.
    ++lightMapUpdates_;
    encoder->setLabel("light maps");
    // The uniforms sit at buffer index 1 for all three kernels.
    encoder->setBytes(&u, sizeof u, 1);
    auto square = [](int side) {
        return gpu::Size3{static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side), 1};
    };
    encoder->setTexture(causticTex_, 0);
    dispatchThreads(*encoder, causticMap_, square(causticSize));
    // Level 0 must be written first, because every downsample below reads the level before it.
    encoder->setTexture(shaftLevels_[0], 0);
    dispatchThreads(*encoder, shaftMap_, square(shaftSize));
    // Pass i reads level i and writes level i + 1 at shaftSize >> (i + 1) threads per side: 128
    // for i = 0, down to 1 for i = 7. The max keeps the size at 1 or more.
    for (std::size_t i = 0; i + 1 < shaftLevels_.size(); ++i) {
        encoder->setTexture(shaftLevels_[i], 0);
        encoder->setTexture(shaftLevels_[i + 1], 1);
        dispatchThreads(*encoder, downsample_, square(std::max(shaftSize >> (i + 1), 1)));
    }
    encoder->endEncoding();
}

// An empty view gets 1 x 1 targets.
ViewSize DeepReefScene::targetSize(const SceneView& view) {
    return {std::max(view.width, 1), std::max(view.height, 1)};
}

const DeepReefScene::Targets* DeepReefScene::targets(ViewID view) const {
    // Looks up by view id only, regardless of size; draw looks up with the current size instead.
    return targets_.find(view);
}

DeepReefScene::Targets* DeepReefScene::targetsFor(const SceneView& view) {
    // The cache is keyed by view id and target size. A maker that returns nullopt leaves the view
    // without targets, and encodeViewPasses then does nothing for it.
    return targets_.get(view.id, targetSize(view), [this](ViewSize size) -> std::optional<Targets> {
        // The multisampled colour is transient because it is only resolved into the single-sample
        // colour and never read afterwards.
        const gpu::TextureDescriptor descriptors[] = {
            renderTarget("reef color", PixelFormat::bgra8Unorm, size.width, size.height),
            renderTarget("reef depth", PixelFormat::depth32Float, size.width, size.height),
            transientTarget("reef msaa color", PixelFormat::bgra8Unorm, size.width, size.height,
                            reefSamples),
            // Read by the depth resolve pass, so it cannot be memoryless.
            renderTarget("reef msaa depth", PixelFormat::depth32Float, size.width, size.height,
                         reefSamples),
        };
        std::shared_ptr<gpu::Texture> made[4];
        for (std::size_t i = 0; i < 4; ++i)
            if (store(made[i], kit_.texture(descriptors[i]))) return std::nullopt;
        // Each view has its own rings for the instances its frustum keeps, so views do not
        // overwrite each other's lists.
        auto instances = std::make_shared<ViewInstances>(
            ViewInstances{{kit_.devicePointer(), "fish in view"},
                          {kit_.devicePointer(), "far fish in view"},
                          {kit_.devicePointer(), "kelp in view"},
                          {kit_.devicePointer(), "grass in view"}});
        // A new set has not been drawn yet, so draw fills the view until the first reef pass has
        // been encoded.
        return Targets{made[0],
                       made[1],
                       made[2],
                       made[3],
                       ReefFocusParams::initialFocus,
                       false,
                       std::move(instances)};
    });
}

CameraPose DeepReefScene::viewPose(const SceneView& view, double now) {
    const CameraPose pose = world_->drift().pose(world_->clock(), view.displayIndex, view.parallax);
    // The aim lambda is passed to pointer_.view and dereferences view.pointer, so it needs a
    // pointer position to be present. fmax keeps a view of height 0 from dividing by zero.
    const auto aim = [&] {
        const float aspect =
            static_cast<float>(view.width) / std::fmax(static_cast<float>(view.height), 1.0f);
        const float3 direction = Matrices::ray(pose, ReefUniforms::fovY, aspect, *view.pointer);
        return Threat(pose.eye, direction, PointerThreat::radius);
    };
    pointer_.view(view.id, view.reactsToPointer, view.pointer.has_value(), view.pointerActive, now,
                  world_->fish().threat, aim);
    return pose;
}

void DeepReefScene::encodeViewPasses(gpu::CommandBuffer& commandBuffer, const SceneView& view,
                                     const SceneFrame& frame) {
    Targets* t = targetsFor(view);
    // Without targets nothing is encoded and drawn stays false, so draw falls back to the
    // deep-water fill.
    if (!t) return;

    gpu::RenderPassDescriptor pass;
    // The four samples are resolved into t->color when the pass stores, and the multisampled
    // colour itself is not kept.
    pass.colorAttachments[0] = {t->msaaColor,
                                t->color,
                                gpu::LoadAction::dontCare,
                                gpu::StoreAction::multisampleResolve,
                                {}};
    // Depth is cleared to the far value 1.0 and stored, because the resolve pass reads it
    // afterwards.
    pass.depthAttachment = {t->msaaDepth, gpu::LoadAction::clear, gpu::StoreAction::store, 1.0};
    gpu::RenderCommandEncoder* encoder = commandBuffer.makeRenderCommandEncoder(pass);
    // If no encoder can be made, the view's focus and drawn flag are left as they were.
    if (!encoder) return;
    encoder->setLabel("reef");
    const CameraPose pose = viewPose(view, frame.now);
    encodeScene(*encoder, view, pose, *t);
    encoder->endEncoding();

    // Each pixel keeps the depth of its nearest sample, so the blur never reaches behind an edge.
    gpu::RenderPassDescriptor resolve;
    resolve.depthAttachment = {t->depth, gpu::LoadAction::dontCare, gpu::StoreAction::store, 1.0};
    if (gpu::RenderCommandEncoder* e = commandBuffer.makeRenderCommandEncoder(resolve)) {
        e->setLabel("reef depth resolve");
        e->setRenderPipelineState(depthResolve_);
        e->setDepthStencilState(depthReplace_);
        e->setFragmentTexture(t->msaaDepth, 0);
        e->drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
        e->endEncoding();
    }
    // The focus follows this view's pose and is read by draw for the blur.
    t->focus = ReefFocusParams::focusDistance(pose);
    t->drawn = true;
}

void DeepReefScene::encodeScene(gpu::RenderCommandEncoder& encoder, const SceneView& view,
                                const CameraPose& pose, Targets& targets) {
    // One uniform block serves both vertex and fragment stages at index 1, sized to the view and
    // its pixel scale.
    const ReefUniforms u = uniforms(view.width, view.height, pose, view.pixelScale);
    encoder.setVertexBytes(&u, sizeof u, 1);
    encoder.setFragmentBytes(&u, sizeof u, 1);
    encoder.setFragmentTexture(causticTex_, 0);
    encoder.setFragmentTexture(shaftTex_, 1);
    encoder.setVertexTexture(shaftTex_, 1);
    encoder.setFragmentSamplerState(repeatSampler_, 0);
    encoder.setFragmentSamplerState(clampSampler_, 1);
    encoder.setVertexSamplerState(clampSampler_, 0);
    encoder.setCullMode(gpu::CullMode::none);
    encoder.setDepthStencilState(depthWrite_);

    // Only what this view's frustum may see, in the meshes' and the lists' order. Without this
    // frame's fish the reef is still drawn, only without them.
    cull_.cull(u,
               fishBuffer_ ? std::span<const FishInstanceGPU>(world_->fishGPU())
                           : std::span<const FishInstanceGPU>(),
               draws_);
    ViewInstances& in = *targets.instances;
    // Each ring gathers the visible instances together with the full count and the full buffer. A
    // missing result for the fish or far fish makes that count 0, so nothing is drawn from it.
    const auto fish = in.fish.writeSome(std::span<const FishInstanceGPU>(draws_.fish),
                                        world_->fishGPU().size(), fishBuffer_);
    const auto kelp = in.kelp.writeSome(std::span<const StrandInstanceGPU>(draws_.kelp),
                                        static_cast<std::size_t>(kelpCount_), kelpInstances_);
    const auto grass = in.grass.writeSome(std::span<const StrandInstanceGPU>(draws_.grass),
                                          static_cast<std::size_t>(grassCount_), grassInstances_);
    const auto farFish = in.farFish.writeSome(std::span<const FishInstanceGPU>(draws_.farFish),
                                              world_->fishGPU().size(), fishBuffer_);
    const int fishCount = fish ? static_cast<int>(draws_.fish.size()) : 0;
    const int farFishCount = farFish ? static_cast<int>(draws_.farFish.size()) : 0;
    const auto drawSpan = [&](const MeshBuffers& mesh, const IndexSpan& span) {
        drawMesh(encoder, mesh, 1,
                 IndexRange{static_cast<int>(span.first), static_cast<int>(span.end)});
    };
    const auto drawSpans = [&](const MeshBuffers& mesh, const std::vector<IndexSpan>& spans) {
        for (const IndexSpan& span : spans) drawSpan(mesh, span);
    };
    // Every fragment rasterised costs its shading, hidden or not: a closed surface is drawn
    // without the faces turned away from the eye, which the faces toward it always cover.
    const auto drawFacing = [&](ReefFacing facing) {
        // Counter-clockwise facing sets counter-clockwise front faces, and every other facing sets
        // clockwise. Back faces are culled unless the facing is both.
        encoder.setFrontFacingWinding(facing == ReefFacing::counterClockwise
                                          ? gpu::Winding::counterClockwise
                                          : gpu::Winding::clockwise);
        encoder.setCullMode(facing == ReefFacing::both ? gpu::CullMode::none : gpu::CullMode::back);
    };

    // The fish bodies are closed and turn clockwise about their outward normals. The fish seen
    // only a few pixels long are drawn from the far template, after the others; each template's
    // index list holds the body first, then the fins.
    const auto drawFish = [&](bool bodies) {
        // The instances go to vertex slot 2. Bodies draw indices from 0 to bodyEnd, and fins draw
        // from bodyEnd to the end of the mesh's index list.
        const auto drawSome = [&](const auto& instances, const MeshBuffers& mesh, int count,
                                  int bodyEnd) {
            if (count <= 0) return;
            encoder.setVertexBuffer(instances, 0, 2);
            drawMesh(encoder, mesh, count,
                     bodies ? IndexRange{0, bodyEnd} : IndexRange{bodyEnd, mesh.indexCount});
        };
        drawSome(fish, fishMesh_, fishCount, FishMesh::bodyIndexCount);
        drawSome(farFish, farFishMesh_, farFishCount, FishMesh::farBodyIndexCount);
    };
    const bool anyFish = fishCount > 0 || farFishCount > 0;
    // The bodies are drawn first with the opaque body pipeline and the species table bound at slot
    // 3. The fins come later with the alpha-to-coverage pipeline, which reuses the same bindings.
    if (anyFish) {
        encoder.setRenderPipelineState(fishBody_);
        encoder.setVertexBuffer(species_, 0, 3);
        encoder.setFragmentBuffer(species_, 0, 3);
        drawFacing(ReefFacing::clockwise);
        drawFish(true);
    }

    // Neighbouring runs of the reef are drawn in different ways (ReefDrawList never merges them).
    encoder.setRenderPipelineState(reef_);
    // Each reef span can have a different facing, so the winding and cull mode are set again
    // before every span.
    for (std::size_t i = 0; i < draws_.reef.size(); ++i) {
        drawFacing(draws_.reefFacing[i]);
        drawSpan(reefMesh_, draws_.reef[i]);
    }
    // This sets the cull mode back to none so that the strands, sand and fins after it are drawn
    // from both sides.
    drawFacing(ReefFacing::both);

    encoder.setRenderPipelineState(strand_);
    // The instance counts are the sizes the cull kept; a kind whose ring gave no buffer is
    // skipped.
    if (grass) {
        encoder.setVertexBuffer(grass, 0, 2);
        drawMesh(encoder, grassMesh_, static_cast<int>(draws_.grass.size()));
    }
    if (kelp) {
        encoder.setVertexBuffer(kelp, 0, 2);
        drawMesh(encoder, kelpMesh_, static_cast<int>(draws_.kelp.size()));
    }

    encoder.setRenderPipelineState(sand_);
    drawSpans(sandMesh_, draws_.sand);

    if (anyFish) {
        encoder.setRenderPipelineState(fish_);
        drawFish(false);
    }

    // From here on the depth state is depthRead_, both for the full-screen background triangle and
    // for the snow.
    encoder.setDepthStencilState(depthRead_);
    encoder.setRenderPipelineState(background_);
    encoder.drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);

    encoder.setRenderPipelineState(snow_);
    // Each flake takes six vertices, so the draw covers flakeCount flakes with no vertex buffer.
    encoder.drawPrimitives(gpu::PrimitiveType::triangle, 0,
                           static_cast<int>(ReefUniforms::flakeCount) * snowVerticesPerFlake);
}

void DeepReefScene::draw(gpu::RenderCommandEncoder& encoder, const SceneView& view,
                         const SceneFrame&) {
    // Both the fill and the blur are full-screen triangles drawn with depth off.
    encoder.setDepthStencilState(depthOff_);
    // The lookup includes the current size, so a view resized since its last reef pass falls back
    // to the fill until new targets are drawn.
    const Targets* t = targets_.find(view.id, targetSize(view));
    if (!t || !t->drawn) {
        // No reef picture for this view: deep water, so that no pixel is left undefined.
        const WaterLook& look = world_->look();
        // The deep colour goes in xyz and the look's exposure in w, at fragment buffer 0.
        const float4 deep(look.deepColor, look.exposure);
        encoder.setRenderPipelineState(fill_);
        encoder.setFragmentBytes(&deep, sizeof deep, 0);
        encoder.drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
        return;
    }
    // The blur radius depends on the feature mask and the view height, and the focus is the one
    // stored by this view's last reef pass.
    const ReefFocusParams params = ReefFocusParams::make(
        t->focus, ReefFocusParams::blurRadius(featureMask_, view.height), view.width, view.height);
    encoder.setRenderPipelineState(dof_);
    encoder.setFragmentBytes(&params, sizeof params, 0);
    encoder.setFragmentTexture(t->color, 0);
    encoder.setFragmentTexture(t->depth, 1);
    encoder.setFragmentSamplerState(clampSampler_, 0);
    encoder.drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
}

// Drops the view's cached targets and instance rings; a later view with that id gets a fresh set.
void DeepReefScene::forgetView(ViewID view) { targets_.forget(view); }

}  // namespace quill
