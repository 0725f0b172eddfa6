/*
 * Implements the renderer shared by the four grove scenes. setUp compiles a shader library for the
 * scene's one kind and uploads the world once. It then builds the main and mirror pipeline sets,
 * the water, falling-leaf and shadow pipelines, the shadow map and an optional sky map. Each tick,
 * update moves the clock and copies the frame's state. encodeSharedPasses redraws the shadow map
 * only when the light has moved, encodeViewPasses draws each view's water reflection, and draw
 * encodes the main pass. Every pass turns a GrovePasses draw list into commands through
 * encodeDraws, which resets encoder state only where a draw changes it.
 */
#include "scenes/grove/GroveScene.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/TimeZone.h"
#include "platform/log/EventLog.h"

namespace quill {

namespace {

using gpu::PixelFormat;

// The values of a GroveScene whose class does not override values(): a default-constructed record.
const GroveSceneValues baseValues{};

}  // namespace

// ---- Class values and hooks of the base
// ----------------------------------------------------------

const GroveSceneValues& GroveScene::values() const { return baseValues; }

// Empty when the values carry no mover maker; otherwise the mesh is made anew on each call, which
// setUp's upload does once.
std::optional<Mesh> GroveScene::moverMesh() const {
    if (!values().moverMesh) return std::nullopt;
    return values().moverMesh();
}

// The values hold the extra source by pointer, or by an optional; it is copied out so the caller
// owns the string.
std::optional<std::string> GroveScene::extraShaderSource() const {
    if (!values().extraShaderSource) return std::nullopt;
    return std::string(*values().extraShaderSource);
}

// Success with an empty pointer: the scene has no sky map, and encodeDraws binds sky texture 2
// only when one exists.
Made<std::shared_ptr<gpu::Texture>> GroveScene::makeSkyTexture(SceneContext&, const gpu::Library&) {
    return std::shared_ptr<gpu::Texture>();
}

// ---- Construction ------------------------------------------------------------------------------

Made<GroveScene::Pipelines> GroveScene::makePipelines(bool mirror, const SceneContext& context,
                                                      const gpu::Library& library) const {
    // Builds the nine pipelines of one pass (main or mirror). Slots 0–4 are sky, solid, ground,
    // leaf and blade; slots 5–8 are the four materials.
    const GroveSceneValues& v = values();
    // The terrain's and each material's own fragment shaders go with the grove's solids; a class
    // with solids of its own shades its terrain and all its solids with them.
    const std::string solid(v.solidFragmentName);
    // Only a class using the shared solid shader gets per-material pipelines. Any other class's
    // solid fragment also stands in for the ground and every material, through ownOr.
    const bool groveSolids = solid == "groveSolidFragment";
    auto ownOr = [&](const char* own) { return groveSolids ? std::string(own) : solid; };
    // Must match the rows of fragments and vertices and the entries of slots; materials covers the
    // last count - 5 = 4 of them.
    constexpr int count = 9;
    // Column 0 is the main pass, column 1 the mirror. The mirror column is the same for every
    // class, so a class's own fragments never reach the reflection.
    const std::string fragments[count][2] = {{std::string(v.skyFragmentName), "groveSkyMirror"},
                                             {solid, "groveSolidMirror"},
                                             {ownOr("groveGroundFragment"), "groveGroundMirror"},
                                             {"groveLeafFragment", "groveLeafMirror"},
                                             {"groveLeafFragment", "groveLeafMirror"},
                                             {ownOr("groveBarkFragment"), "groveBarkMirror"},
                                             {ownOr("groveStoneFragment"), "groveStoneMirror"},
                                             {ownOr("groveWoodFragment"), "groveWoodMirror"},
                                             {ownOr("groveGlowFragment"), "groveGlowMirror"}};
    // The mirror pass keeps the grove's whole sky.
    const std::string sky = mirror ? "groveSkyVertex" : std::string(v.skyVertexName);
    // One vertex shader per slot, shared by both passes except the sky's. Leaves and blades differ
    // only here, since their fragments are the same.
    const std::string vertices[count] = {sky,
                                         "groveSolidVertex",
                                         std::string(v.groundVertexName),
                                         "groveLeafVertex",
                                         "groveBladeVertex",
                                         "groveSolidVertex",
                                         "groveSolidVertex",
                                         "groveSolidVertex",
                                         "groveSolidVertex"};
    // Filled through slots; a slot skipped below stays null.
    Pipelines made;
    std::shared_ptr<gpu::RenderPipelineState>* slots[count] = {
        &made.sky,  &made.solid, &made.ground, &made.leaf, &made.blade,
        &made.bark, &made.stone, &made.wood,   &made.glow};
    // Indexed by i - 5, so materials[0] pairs with slot 5 (bark) and materials[3] with slot 8
    // (glow).
    const GrovePipeline materials[count - 5] = {GrovePipeline::bark, GrovePipeline::stone,
                                                GrovePipeline::wood, GrovePipeline::glow};
    for (int i = 0; i < count; ++i) {
        // A material's own pipeline only where the world has solids of it: each costs a compile.
        if (i >= 5 && groveSolids && !GrovePasses::drawsMaterial(layout_.solid, materials[i - 5]))
            continue;
        // Picks the main or mirror column for this slot.
        const std::string& fragment = fragments[i][mirror ? 1 : 0];
        // The ground and the materials of a class with solids of its own: its solids' pipeline
        // (the ground's own when it has a vertex shader of its own).
        if (i == 2 && fragment == solid && vertices[i] == vertices[1]) {
            // Safe only because slot 1 (solid) is built before slot 2. In the mirror pass the
            // ground fragment is "groveGroundMirror", so this sharing happens only in the main
            // pass.
            made.ground = made.solid;
            continue;
        }
        // A class with its own solids draws every material with its solid pipeline, in the mirror
        // pass too.
        if (i >= 5 && !groveSolids) {
            *slots[i] = made.solid;
            continue;
        }
        // The mirror renders single-sampled into the reflection's color format. The main pass
        // renders at the context's sample count into bgra8Unorm. Both depth-test against
        // depth32Float.
        const PipelineSpec spec{mirror ? "mirror " + fragment : fragment,
                                vertices[i],
                                fragment,
                                {colorTarget(mirror ? reflectionFormat : PixelFormat::bgra8Unorm)},
                                PixelFormat::depth32Float,
                                mirror ? 1 : context.sampleCount};
        // Returning the error here drops made, with every pipeline compiled so far for this pass.
        if (auto failed = store(*slots[i], kit_.renderPipeline(library, spec))) return *failed;
    }
    return made;
}

// The base's second construction phase; it runs once the derived object exists, so the virtual
// hooks below reach the derived class.
Made<void> GroveScene::setUp(SceneContext& context) {
    // Everything after this uses kit_: the reflection, every upload and each pipeline.
    kit_ = context.kit();
    reflection_ = PlanarReflection(kit_, "grove reflection");
    // Gives state_.sky a value before the first update replaces it with the frame's sky.
    state_.sky = SkyClock::state(12.0f, Date::now(), std::nullopt, TimeZone::current());

    // The class's extra source goes last, after the shared "Grove" source.
    std::vector<std::string> sources{"Common", "ShaderScene", "Grove"};
    if (auto extra = extraShaderSource()) sources.push_back(*extra);
    // The library compiled for this scene's kind alone: the compiler folds every test of
    // GROVE_FIXED_KIND and keeps only this kind's shading (a software rasteriser otherwise runs
    // all four kinds' code under masks for every fragment). Kinds are whole numbers, written
    // without the locale's decimal separator.
    std::string prelude =
        "#define GROVE_FIXED_KIND " + std::to_string(std::lround(values().variant)) + ".0\n";
    // Written only for a grid with rows. For example, rows 8 and columns 12 add GROVE_GROUND_ROWS
    // 8 and GROVE_GROUND_COLUMNS 12.
    if (const GroundGrid& grid = values().groundGrid; grid.rows > 0)
        prelude += "#define GROVE_GROUND_ROWS " + std::to_string(grid.rows) +
                   "\n#define GROVE_GROUND_COLUMNS " + std::to_string(grid.columns) + "\n";
    // One library serves both pipeline sets, the water, fall and shadow pipelines, and the sky
    // map.
    auto library = context.metal.library(sources, prelude);
    if (!library) return Unexpected(library.error());
    const gpu::Library& lib = **library;

    // The world first: the pipelines made are those it draws.
    if (auto uploaded = upload(makeWorld()); !uploaded) return uploaded;
    // makePipelines reads layout_.solid, which upload sets, so the upload must come before it.
    if (auto failed = store(main_, makePipelines(false, context, lib))) return *failed;
    // The mirror's pipelines draw only the reflection in the water.
    if (values().hasWater)
        if (auto failed = store(mirror_, makePipelines(true, context, lib))) return *failed;
    // Water and falling leaves draw only in the main pass, so they take the context's sample count
    // and default color target.
    const PipelineSpec water{"grove water",   "groveWaterVertex",        "groveWaterFragment",
                             {colorTarget()}, PixelFormat::depth32Float, context.sampleCount};
    const PipelineSpec fall{"falling leaves",
                            "groveFallVertex",
                            "groveFallFragment",
                            {colorTarget()},
                            PixelFormat::depth32Float,
                            context.sampleCount,
                            true};
    if (auto failed = store(water_, kit_.renderPipeline(lib, water))) return *failed;
    if (auto failed = store(fall_, kit_.renderPipeline(lib, fall))) return *failed;
    // Depth-only: no fragment function and no color targets, one sample, matching the
    // single-sampled shadow_ texture.
    auto shadowSpec = [](const char* vertex) {
        return PipelineSpec{"grove shadow", vertex, "", {}, PixelFormat::depth32Float, 1};
    };
    if (auto failed = store(shadowSolid_, kit_.renderPipeline(lib, shadowSpec("groveSolidShadow"))))
        return *failed;
    if (auto failed = store(shadowLeaf_, kit_.renderPipeline(lib, shadowSpec("groveLeafShadow"))))
        return *failed;
    // Encoded draws switch between these two states according to each draw's depth mode.
    depthWrite_ = context.metal.depthWrite();
    depthRead_ = context.metal.depthRead();
    if (auto failed = store(linearClamp_, kit_.sampler(CommonSampler::linearClamp))) return *failed;

    // A square depth map, shadowMapSize texels on each side, that encodeSharedPasses clears and
    // redraws.
    if (auto failed =
            store(shadow_, kit_.texture(renderTarget("grove shadows", PixelFormat::depth32Float,
                                                     shadowMapSize, shadowMapSize))))
        return *failed;
    // The solid indices form a triangle list, so 3000 indices log as 1000 triangles.
    logEvent("grove: " + std::to_string(counts_.leafCount) + " leaves, " +
             std::to_string(solid_.indexCount / 3) + " solid triangles, " +
             std::to_string(counts_.litterCount) + " fallen");
    // Made last; on failure the error returns like any other resource's.
    if (auto failed = store(skyTexture_, makeSkyTexture(context, lib))) return *failed;
    return {};
}

// The vertices come from the mesh, but the indices and their count come from the layout's
// regrouped list, which the culled passes draw in ranges.
Made<MeshBuffers> GroveScene::uploadMesh(const Mesh& mesh, const GroveMeshLayout& layout,
                                         const std::string& label) const {
    // Uploads the mesh's vertices unchanged.
    auto vertices = kit_.buffer(std::span<const MeshVertex>(mesh.vertices), label);
    if (!vertices) return Unexpected(vertices.error());
    auto indices = kit_.buffer(std::span<const std::uint32_t>(layout.indices), label + " indices");
    if (!indices) return Unexpected(indices.error());
    // indexCount is the layout's count; encodeDraws skips a mesh whose count is zero.
    return MeshBuffers{*vertices, *indices, static_cast<int>(layout.indices.size())};
}

Made<void> GroveScene::upload(const GroveWorld& world) {
    // Set before any upload, since uploadMesh and arranged both read it, and the draw lists later
    // read it through drawInputs.
    layout_ = GrovePasses::layout(world);
    if (auto failed = store(solid_, uploadMesh(world.solid, layout_.solid, "grove solids")))
        return *failed;
    if (auto failed = store(ground_, uploadMesh(world.ground, layout_.ground, "grove ground")))
        return *failed;
    // Only a class whose values make a mover gets one; mover_ stays empty otherwise, and draws of
    // it are skipped.
    if (auto mesh = moverMesh()) {
        auto made = kit_.mesh(*mesh, "grove mover");
        if (!made) return Unexpected(made.error());
        mover_ = std::move(*made);
    }
    // Leaves, litter and blades are regrouped by the layout; floating leaves go up in the world's
    // order.
    const std::vector<GroveLeaf> leaves = layout_.leaves.arranged(world.leaves);
    const std::vector<GroveLeaf> litter = layout_.litter.arranged(world.litter);
    const std::vector<GroveLeaf> blades = layout_.blades.arranged(world.blades);
    const std::pair<std::shared_ptr<gpu::Buffer>*,
                    std::pair<const std::vector<GroveLeaf>*, const char*>>
        arrays[] = {
            {&leaves_, {&leaves, "grove leaves"}},
            {&litter_, {&litter, "grove litter"}},
            {&blades_, {&blades, "grove grass"}},
            {&floats_, {&world.floats, "grove floating leaves"}},
        };
    // Each buffer is labelled for GPU debugging; the first failure stops the upload.
    for (const auto& [slot, array] : arrays)
        if (auto failed =
                store(*slot, kit_.buffer(std::span<const GroveLeaf>(*array.first), array.second)))
            return *failed;
    // Leaves, litter and floating leaves share cardIndices_, so it is sized for the largest. With
    // 5000 leaves, 800 litter and 300 floats it holds 5000 cards.
    const std::size_t cards =
        std::max({world.leaves.size(), world.litter.size(), world.floats.size()});
    const std::pair<std::shared_ptr<gpu::Buffer>*,
                    std::pair<std::vector<std::uint32_t>, const char*>>
        lists[] = {
            {&cardIndices_,
             {GrovePasses::cardIndices(GrovePasses::leafVertices(values().variant), cards),
              "grove card indices"}},
            {&bladeIndices_,
             {GrovePasses::cardIndices(GrovePasses::bladeVertices, world.blades.size()),
              "grove grass indices"}},
        };
    for (const auto& [slot, list] : lists)
        if (auto failed =
                store(*slot, kit_.buffer(std::span<const std::uint32_t>(list.first), list.second)))
            return *failed;
    // counts_ is the base that drawInputs copies each frame.
    counts_.leafCount = static_cast<int>(world.leaves.size());
    counts_.litterCount = static_cast<int>(world.litter.size());
    counts_.bladeCount = static_cast<int>(world.blades.size());
    counts_.floatCount = static_cast<int>(world.floats.size());
    sectors_ = world.sectors;
    lamps_ = world.lamps;
    return {};
}

// ---- Per tick ----------------------------------------------------------------------------------

void GroveScene::update(const SceneFrame& frame) {
    // The clock advances by the frame's step, and the sky goes through the class's adjustSky
    // before it is stored.
    state_.clock += frame.dt;
    state_.options = frame.options;
    state_.sky = adjustSky(frame.sky, frame.options);
    state_.lowPower = frame.lowPower;
    state_.reduceMotion = frame.reduceMotion;
    // Recomputed from the new clock each tick; reduceMotion goes into it too.
    windStrength_ = GroveFrame::windStrength(state_.clock, state_.reduceMotion);
}

// Skips ahead: one normal update, then seconds more on the clock. Wind is computed before the
// jump, so dt 0.016 and seconds 10 move the clock 10.016 but the wind only 0.016.
void GroveScene::advance(const SceneFrame& frame, double seconds) {
    update(frame);
    state_.clock += seconds;
}

// Rebuilt on each call from the current state and the class's hooks. The world's lamps come first,
// then the class's lamps for this moment.
GroveFrameLook GroveScene::look() const {
    GroveFrameLook look{state_, windStrength_,        moonlight(state_), fallingCount(state_),
                        lamps_, extraUniforms(state_)};
    const std::vector<GroveLamp> extra = lampList(state_);
    look.lamps.insert(look.lamps.end(), extra.begin(), extra.end());
    return look;
}

// Depends only on the class's values, the clock, reduceMotion and the view, so the main and mirror
// passes of one view share a pose.
CameraPose GroveScene::cameraPose(const SceneView& view) const {
    return GroveFrame::cameraPose(values(), state_.clock, state_.reduceMotion, view.displayIndex,
                                  view.parallax);
}

GroveUniforms GroveScene::makeUniforms(int width, int height, bool mirror,
                                       const CameraPose& pose) const {
    // Calls look() afresh, so the class's hooks run once per uniform record made.
    return GroveFrame::makeUniforms(values(), look(), width, height, mirror, pose);
}

GroveDrawInputs GroveScene::drawInputs() const {
    // Starts from the counts set at upload and adds this tick's state. layout points into the
    // scene, so the inputs must not outlive it.
    GroveDrawInputs in = counts_;
    in.sectors = sectors_;
    in.variant = values().variant;
    in.hasMover = mover_.has_value();
    in.moverOffset = moverOffset(state_);
    in.lowPower = state_.lowPower;
    in.reduceMotion = state_.reduceMotion;
    in.fallingCount = fallingCount(state_);
    in.layout = &layout_;
    in.cullsBark = values().cullsBark;
    return in;
}

// ---- Encoding ----------------------------------------------------------------------------------

void GroveScene::encodeDraws(gpu::RenderCommandEncoder& encoder,
                             const std::vector<GroveDraw>& draws, const Pipelines& pipelines,
                             const std::shared_ptr<gpu::Texture>& reflection) const {
    // A culled pass draws a piece in many runs: the pipeline and vertex buffer 0 are set again only
    // when they change (each buffer set costs the next draw a fresh set of bindings).
    std::optional<GrovePipeline> pipeline;
    // bindWorldPass sets the cull mode to none before each pass, so this starting value matches
    // the encoder.
    bool culling = false;  // the world passes begin with both faces drawn
    // Untouched by unculled draws; winding matters only while back faces are culled.
    std::optional<bool> clockwise;  // the front faces' winding, once culling set it
    const gpu::Buffer* vertices = nullptr;
    // Compares by raw pointer; vertices starts null, so the first bind always sets buffer 0.
    auto bindVertices = [&](const std::shared_ptr<gpu::Buffer>& buffer) {
        if (buffer.get() == vertices) return;
        encoder.setVertexBuffer(buffer, 0, 0);
        vertices = buffer.get();
    };
    for (const GroveDraw& d : draws) {
        // A draw with any other depth mode keeps whichever state the last draw set.
        if (d.depth == GroveDepth::write) encoder.setDepthStencilState(depthWrite_);
        if (d.depth == GroveDepth::read) encoder.setDepthStencilState(depthRead_);
        // The optional starts empty, so the first draw always sets a pipeline.
        if (pipeline != d.pipeline) {
            pipeline = d.pipeline;
            switch (d.pipeline) {
                case GrovePipeline::sky:
                    encoder.setRenderPipelineState(pipelines.sky);
                    // Sky texture 2 is bound only when the class made a sky map.
                    if (skyTexture_) encoder.setFragmentTexture(skyTexture_, 2);
                    break;
                case GrovePipeline::solid: encoder.setRenderPipelineState(pipelines.solid); break;
                case GrovePipeline::bark: encoder.setRenderPipelineState(pipelines.bark); break;
                case GrovePipeline::stone: encoder.setRenderPipelineState(pipelines.stone); break;
                case GrovePipeline::wood: encoder.setRenderPipelineState(pipelines.wood); break;
                case GrovePipeline::glow: encoder.setRenderPipelineState(pipelines.glow); break;
                case GrovePipeline::ground: encoder.setRenderPipelineState(pipelines.ground); break;
                case GrovePipeline::leaf: encoder.setRenderPipelineState(pipelines.leaf); break;
                case GrovePipeline::blade: encoder.setRenderPipelineState(pipelines.blade); break;
                case GrovePipeline::water:
                    encoder.setRenderPipelineState(water_);
                    // The reflection is null in the shadow and mirror passes; those passes never
                    // ask for the water pipeline.
                    encoder.setFragmentTexture(reflection, 1);
                    break;
                case GrovePipeline::fall: encoder.setRenderPipelineState(fall_); break;
                case GrovePipeline::shadowSolid:
                    encoder.setRenderPipelineState(shadowSolid_);
                    break;
                case GrovePipeline::shadowLeaf: encoder.setRenderPipelineState(shadowLeaf_); break;
            }
        }
        // The ground and the boxes wind their triangles counter-clockwise seen from outside, the
        // tubes clockwise.
        if (d.cullBack && clockwise != d.clockwise) {
            clockwise = d.clockwise;
            encoder.setFrontFacingWinding(d.clockwise ? gpu::Winding::clockwise
                                                      : gpu::Winding::counterClockwise);
        }
        if (d.cullBack != culling) {
            culling = d.cullBack;
            encoder.setCullMode(culling ? gpu::CullMode::back : gpu::CullMode::none);
        }
        // An optional per-draw float4 goes to vertex buffer 2; draws without one leave the last
        // value bound.
        if (d.parameter) encoder.setVertexBytes(&*d.parameter, sizeof(float4), 2);

        const MeshBuffers* mesh = nullptr;
        std::shared_ptr<gpu::Buffer> records;
        switch (d.source) {
            case GroveSource::none: break;
            case GroveSource::solid: mesh = &solid_; break;
            case GroveSource::ground: mesh = &ground_; break;
            // With no mover, mesh stays null, and the mesh case below skips the draw.
            case GroveSource::mover: mesh = mover_ ? &*mover_ : nullptr; break;
            case GroveSource::leaves: records = leaves_; break;
            case GroveSource::litter: records = litter_; break;
            case GroveSource::blades: records = blades_; break;
            case GroveSource::floats: records = floats_; break;
        }
        switch (d.shape) {
            case GroveDraw::Shape::mesh: {
                // Skips sources without triangles: the missing mover, or an empty mesh.
                if (!mesh || mesh->indexCount <= 0) break;
                bindVertices(mesh->vertices);
                // A draw with an index count takes that range; otherwise it takes the whole mesh.
                // The offset is in bytes at 4 per uint32, so firstIndex 600 starts at byte 2400.
                // d.count is the instance count.
                const int first = d.indexCount > 0 ? d.firstIndex : 0;
                const int count = d.indexCount > 0 ? d.indexCount : mesh->indexCount;
                encoder.drawIndexedPrimitives(gpu::PrimitiveType::triangle, count,
                                              gpu::IndexType::uint32, mesh->indices,
                                              static_cast<std::size_t>(first) * 4, d.count);
                break;
            }
            case GroveDraw::Shape::strip: {
                // A strip with no record source draws d.vertices strip vertices per instance,
                // starting at instance baseInstance.
                if (!records) {
                    encoder.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, d.vertices,
                                           d.count, d.baseInstance);
                    break;
                }
                // Records go out as one triangle list rather than as instances.
                bindVertices(records);
                // Records take the place of instances. With a card index count of 12, baseInstance
                // 100 and count 50, the draw takes 600 indices starting at byte 4800.
                const int perCard = GrovePasses::cardIndexCount(d.vertices);
                encoder.drawIndexedPrimitives(
                    gpu::PrimitiveType::triangle, d.count * perCard, gpu::IndexType::uint32,
                    d.pipeline == GrovePipeline::blade ? bladeIndices_ : cardIndices_,
                    static_cast<std::size_t>(d.baseInstance) * static_cast<std::size_t>(perCard) *
                        4);
                break;
            }
            case GroveDraw::Shape::triangle:
                // d.vertices per instance, d.count instances, no vertex buffer read.
                encoder.drawPrimitives(gpu::PrimitiveType::triangle, 0, d.vertices, d.count);
                break;
        }
    }
}

// Sets what every world pass shares: uniform record 1 for both stages, the shadow map as texture 0
// for both, and sampler 0.
void GroveScene::bindWorldPass(gpu::RenderCommandEncoder& encoder,
                               const GroveUniforms& uniforms) const {
    // encodeDraws assumes each pass starts unculled; this call is what makes that hold.
    encoder.setCullMode(gpu::CullMode::none);
    encoder.setVertexBytes(&uniforms, sizeof uniforms, 1);
    encoder.setFragmentBytes(&uniforms, sizeof uniforms, 1);
    encoder.setVertexTexture(shadow_, 0);
    encoder.setFragmentTexture(shadow_, 0);
    // The shadow map is read texel by texel; the reflection and the sky map are filtered.
    encoder.setFragmentSamplerState(linearClamp_, 0);
}

// Redraws the one shadow map all views share, and only when GroveFrame::shadowDue says the light's
// direction has moved from shadowKey_.
void GroveScene::encodeSharedPasses(gpu::CommandBuffer& commandBuffer, const SceneFrame&) {
    const GroveSceneValues& v = values();
    const GroveLight light = GroveFrame::light(v, state_.sky, moonlight(state_));
    if (!GroveFrame::shadowDue(shadowKey_, light.direction)) return;

    gpu::RenderPassDescriptor pass;
    // Clearing to depth 1.0 means an unlit light leaves a map with no shadow in it.
    pass.depthAttachment = {shadow_, gpu::LoadAction::clear, gpu::StoreAction::store, 1.0};
    gpu::RenderCommandEncoder* encoder = commandBuffer.makeRenderCommandEncoder(pass);
    // Without an encoder the map keeps its last drawing and stays due until a pass is encoded.
    if (!encoder) return;
    encoder->setLabel("grove shadow");
    // Under an unlit light the pass only clears, yet the key and count below still update.
    if (light.lit) {
        const GroveUniforms u =
            makeUniforms(16, 9, false, CameraPose(v.eyePosition, v.targetPosition));
        encoder->setCullMode(gpu::CullMode::none);
        encoder->setVertexBytes(&u, sizeof u, 1);
        encoder->setDepthStencilState(depthWrite_);
        // Depth bias against self-shadowing acne on surfaces facing the light.
        encoder->setDepthBias(1.5f, 2, 0.01f);
        encodeDraws(*encoder,
                    GrovePasses::shadowDraws(drawInputs(), GrovePasses::sight(u.shadow, false)),
                    main_);
    }
    encoder->endEncoding();
    // Recorded only after the pass has been encoded, so a failed encoder leaves the map due.
    shadowKey_ = light.direction;
    ++shadowDrawings_;
}

void GroveScene::encodeViewPasses(gpu::CommandBuffer& commandBuffer, const SceneView& view,
                                  const SceneFrame&) {
    // Without water no view has a reflection, and draw binds none.
    if (!values().hasWater) return;
    // The reflection hands over an encoder and its own size, which makeUniforms uses in place of
    // the view's.
    reflection_.encode(commandBuffer, view, [&](gpu::RenderCommandEncoder& encoder, ViewSize size) {
        const CameraPose pose = cameraPose(view);
        const GroveUniforms u = makeUniforms(size.width, size.height, true, pose);
        bindWorldPass(encoder, u);
        // The mirror set of pipelines and a mirrored sight; these world draws include no water.
        encodeDraws(encoder,
                    GrovePasses::worldDraws(drawInputs(), true, GroveFrame::bearing(pose),
                                            std::atan(u.right.w),
                                            GrovePasses::sight(u.viewProjection, true)),
                    mirror_);
    });
}

void GroveScene::draw(gpu::RenderCommandEncoder& encoder, const SceneView& view,
                      const SceneFrame&) {
    // The same pose as the reflection pass, since both come from cameraPose with the same view and
    // clock.
    const CameraPose pose = cameraPose(view);
    const GroveUniforms u = makeUniforms(view.width, view.height, false, pose);
    bindWorldPass(encoder, u);
    // Water only over a reflection a pass has drawn: a new one whose pass failed holds nothing.
    const std::shared_ptr<gpu::Texture> water =
        values().hasWater ? reflection_.written(view) : nullptr;
    // Whether the reflection exists decides if mainDraws adds the water. The same texture is then
    // bound to fragment texture 1 by encodeDraws.
    const auto draws = GrovePasses::mainDraws(
        drawInputs(), GroveFrame::bearing(pose), std::atan(u.right.w), water != nullptr,
        values().waterSpan, GrovePasses::sight(u.viewProjection, false));
    encodeDraws(encoder, draws, main_, water);
}

// Lets the reflection release what it holds for a closed view.
void GroveScene::forgetView(ViewID view) { reflection_.forget(view); }

// ---- The four scenes ---------------------------------------------------------------------------

Made<std::unique_ptr<QuillScene>> AutumnStreamScene::make(SceneContext& context) {
    // The two-phase construction: the whole object first, then setUp.
    return SceneConstruction::make<AutumnStreamScene>(context);
}

Made<std::unique_ptr<QuillScene>> CherryGardenScene::make(SceneContext& context) {
    return SceneConstruction::make<CherryGardenScene>(context);
}

Made<std::unique_ptr<QuillScene>> DesertNightScene::make(SceneContext& context) {
    return SceneConstruction::make<DesertNightScene>(context);
}

Made<std::unique_ptr<QuillScene>> SnowRailwayScene::make(SceneContext& context) {
    return SceneConstruction::make<SnowRailwayScene>(context);
}

// The Milky Way, drawn once into a map of the whole sky that the desert's sky samples.
Made<std::shared_ptr<gpu::Texture>> DesertNightScene::makeSkyTexture(SceneContext& context,
                                                                     const gpu::Library& library) {
    // Doubles as the label for the texture, the encoder and any resource error.
    const std::string label = "Milky Way";
    auto texture =
        kit().texture(renderTarget(label, reflectionFormat, milkyWayWidth, milkyWayHeight));
    // The failed result already carries its error, so it goes back as it is.
    if (!texture) return texture;
    // A full-screen pass with no depth attachment (PixelFormat::invalid) and one sample, matching
    // the single target.
    auto pipeline = kit().renderPipeline(library, {"milkyWay",
                                                   "shaderSceneVertex",
                                                   "milkyWay",
                                                   {colorTarget(reflectionFormat)},
                                                   PixelFormat::invalid,
                                                   1});
    if (!pipeline) return Unexpected(pipeline.error());
    auto commandBuffer = context.metal.queue()->makeCommandBuffer();
    if (!commandBuffer) return Unexpected(SceneError::resource(label));
    gpu::RenderPassDescriptor pass;
    // dontCare is enough, as the one triangle covers every texel and overwrites them all.
    pass.colorAttachments[0] = {
        *texture, nullptr, gpu::LoadAction::dontCare, gpu::StoreAction::store, {}};
    gpu::RenderCommandEncoder* encoder = commandBuffer->makeRenderCommandEncoder(pass);
    if (!encoder) return Unexpected(SceneError::resource(label));
    encoder->setLabel(label);
    encoder->setRenderPipelineState(*pipeline);
    // The full-screen triangle reads only its vertex index; the map's fragments only their place.
    encoder->drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
    encoder->endEncoding();
    // Committed without waiting; the texture goes back to setUp at once.
    commandBuffer->commit();
    return texture;
}

}  // namespace quill
