#include "scenes/reef/DeepReefScene.h"

#include <algorithm>
#include <span>

#include "engine/BlendMode.h"
#include "engine/SceneClasses.h"
#include "platform/defaults/UserDefaults.h"
#include "scenes/reef/FishMesh.h"
#include "scenes/reef/ReefMeshes.h"
#include "scenes/reef/ReefRecords.h"
#include "scenes/reef/StrandMesh.h"

namespace quill {

namespace {

using gpu::PixelFormat;
using gpu::StorageMode;
namespace TextureUsage = gpu::TextureUsage;

template <class T>
using Made = Expected<T, SceneError>;

constexpr int causticSize = 512;
constexpr int shaftSize = 256;
constexpr int snowVerticesPerFlake = 6;  // two triangles facing the camera

struct PipelineSetup {
    const char* label;
    const char* vertex;
    const char* fragment;
    int samples;
    bool alphaToCoverage;
    BlendMode blend;
};

// A render pipeline of the scene's library: bgra8Unorm colour (none for a depth-only pass) and
// depth32Float. A missing function names both functions; a pipeline the device refuses names
// the fragment function and the device's reason.
Made<std::shared_ptr<gpu::RenderPipelineState>> makePipeline(gpu::Device& device, const gpu::Library& library,
                                                              const PipelineSetup& setup, bool color = true) {
    gpu::RenderPipelineDescriptor d;
    d.label = setup.label;
    d.vertexFunction = library.function(setup.vertex);
    d.fragmentFunction = library.function(setup.fragment);
    if (!d.vertexFunction || !d.fragmentFunction)
        return Unexpected(SceneError::pipeline(std::string(setup.vertex) + "/" + setup.fragment));
    if (color) {
        gpu::ColorAttachmentDescriptor attachment;
        attachment.pixelFormat = PixelFormat::bgra8Unorm;
        applyBlending(attachment, setup.blend);
        d.colorAttachments = {attachment};
    }
    d.depthAttachmentPixelFormat = PixelFormat::depth32Float;
    d.rasterSampleCount = setup.samples;
    d.alphaToCoverageEnabled = setup.alphaToCoverage && setup.samples > 1;
    auto pipeline = device.makeRenderPipelineState(d);
    if (!pipeline) return Unexpected(SceneError::pipeline(std::string(setup.fragment) + ": " + pipeline.error().message));
    return *pipeline;
}

// A compute pipeline of the scene's library. A refused pipeline is reported like a render
// pipeline: the kernel's name and the device's reason.
Made<std::shared_ptr<gpu::ComputePipelineState>> makeComputePipeline(gpu::Device& device, const gpu::Library& library,
                                                                     const std::string& name) {
    auto function = library.function(name);
    if (!function) return Unexpected(SceneError::pipeline(name));
    auto pipeline = device.makeComputePipelineState(function);
    if (!pipeline) return Unexpected(SceneError::pipeline(name + ": " + pipeline.error().message));
    return *pipeline;
}

Made<std::shared_ptr<gpu::Texture>> makeTexture(gpu::Device& device, const gpu::TextureDescriptor& d) {
    auto texture = device.makeTexture(d);
    if (!texture) return Unexpected(SceneError::resource(d.label));
    return *texture;
}

gpu::TextureDescriptor lightMap(const char* label, int size, int levels) {
    gpu::TextureDescriptor d;
    d.pixelFormat = PixelFormat::r16Float;
    d.width = d.height = size;
    d.mipmapLevelCount = levels;
    d.usage = TextureUsage::shaderRead | TextureUsage::shaderWrite;
    d.storageMode = StorageMode::privateStorage;
    d.label = label;
    return d;
}

gpu::TextureDescriptor target(const char* label, PixelFormat format, int width, int height, int samples,
                              StorageMode storage, unsigned usage) {
    gpu::TextureDescriptor d;
    d.textureType = samples > 1 ? gpu::TextureType::type2DMultisample : gpu::TextureType::type2D;
    d.pixelFormat = format;
    d.width = std::max(width, 1);
    d.height = std::max(height, 1);
    d.sampleCount = samples;
    d.usage = usage;
    d.storageMode = storage;
    d.label = label;
    return d;
}

// Threadgroups of one SIMD width across and as many rows as the pipeline allows.
gpu::Size3 threadgroup(const gpu::ComputePipelineState& pipeline) {
    const int w = std::max(pipeline.threadExecutionWidth(), 1);
    const int m = pipeline.maxTotalThreadsPerThreadgroup();
    return {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(std::max(m / w, 1)), 1};
}

void dispatch(gpu::ComputeCommandEncoder& encoder, const std::shared_ptr<gpu::ComputePipelineState>& pipeline, int size) {
    encoder.setComputePipelineState(pipeline);
    const auto s = static_cast<std::uint32_t>(size);
    encoder.dispatchThreads({s, s, 1}, threadgroup(*pipeline));
}

// Whether targets were made for the view's present size (an empty view gets 1 x 1 targets).
bool fits(const DeepReefScene::Targets& t, const SceneView& view) {
    return t.color->width() == std::max(view.width, 1) && t.color->height() == std::max(view.height, 1);
}

}  // namespace

Expected<std::unique_ptr<QuillScene>, SceneError> DeepReefScene::make(SceneContext& context) {
    auto scene = make(context, static_cast<int>(UserDefaults::standard().integer("featureMask")));
    if (!scene) return Unexpected(scene.error());
    return std::unique_ptr<QuillScene>(std::move(*scene));
}

Expected<std::unique_ptr<DeepReefScene>, SceneError> DeepReefScene::make(SceneContext& context, int featureMask) {
    std::unique_ptr<DeepReefScene> s(new DeepReefScene());
    s->featureMask_ = featureMask;
    s->world_ = std::make_unique<ReefWorld>(ReefLayout(layoutSeed));
    s->device_ = context.metal.device();
    gpu::Device& device = *s->device_;

    auto library = context.metal.library({"DeepReef"});
    if (!library) return Unexpected(library.error());
    const gpu::Library& lib = **library;

    // The eight pipelines of the reef pass and the composite, in this order.
    const PipelineSetup setups[] = {
        {"sand", "sandVertex", "sandFragment", reefSamples, false, BlendMode::opaque},
        {"reef", "reefVertex", "reefFragment", reefSamples, false, BlendMode::opaque},
        {"strand", "strandVertex", "strandFragment", reefSamples, false, BlendMode::opaque},
        {"fish fins", "fishVertex", "fishFragment", reefSamples, true, BlendMode::opaque},
        {"fish", "fishVertex", "fishFragment", reefSamples, false, BlendMode::opaque},
        {"background", "backgroundVertex", "backgroundFragment", reefSamples, false, BlendMode::opaque},
        {"snow", "snowVertex", "snowFragment", reefSamples, false, BlendMode::additive},
        {"depth of field", "backgroundVertex", "dofFragment", context.sampleCount, false, BlendMode::opaque},
    };
    std::shared_ptr<gpu::RenderPipelineState>* slots[] = {&s->sand_,     &s->reef_,       &s->strand_, &s->fish_,
                                                          &s->fishBody_, &s->background_, &s->snow_,   &s->dof_};
    for (std::size_t i = 0; i < std::size(setups); ++i) {
        auto pipeline = makePipeline(device, lib, setups[i]);
        if (!pipeline) return Unexpected(pipeline.error());
        *slots[i] = *pipeline;
    }
    // The multisampled depth is resolved to its nearest sample by a small pass of its own, and a
    // view without a reef picture is filled with deep water.
    auto resolve = makePipeline(device, lib, {"reef depth resolve", "backgroundVertex", "depthResolveFragment", 1, false,
                                              BlendMode::opaque}, false);
    if (!resolve) return Unexpected(resolve.error());
    s->depthResolve_ = *resolve;
    auto fill = makePipeline(device, lib, {"reef fill", "backgroundVertex", "fillFragment", context.sampleCount, false,
                                           BlendMode::opaque});
    if (!fill) return Unexpected(fill.error());
    s->fill_ = *fill;

    s->depthOff_ = context.metal.depthOff();

    const char* kernels[] = {"causticMapKernel", "shaftMapKernel", "downsampleKernel"};
    std::shared_ptr<gpu::ComputePipelineState>* kernelSlots[] = {&s->causticMap_, &s->shaftMap_, &s->downsample_};
    for (std::size_t i = 0; i < std::size(kernels); ++i) {
        auto pipeline = makeComputePipeline(device, lib, kernels[i]);
        if (!pipeline) return Unexpected(pipeline.error());
        *kernelSlots[i] = *pipeline;
    }

    auto caustics = makeTexture(device, lightMap("caustics", causticSize, 1));
    if (!caustics) return Unexpected(caustics.error());
    s->causticTex_ = *caustics;
    auto shafts = makeTexture(device, lightMap("shafts", shaftSize, gpu::fullMipLevelCount(shaftSize, shaftSize)));
    if (!shafts) return Unexpected(shafts.error());
    s->shaftTex_ = *shafts;
    // One view per level: the shaft kernel writes the first, the downsample chain each next one.
    // Without all of them the chain cannot run, so a missing view fails like the texture.
    for (int level = 0; level < s->shaftTex_->mipmapLevelCount(); ++level) {
        auto view = s->shaftTex_->makeView(level, 1);
        if (!view) return Unexpected(SceneError::resource("shafts"));
        s->shaftLevels_.push_back(*view);
    }
    for (auto [slot, label, address, mip] :
         {std::tuple{&s->repeatSampler_, "reef repeat sampler", gpu::SamplerAddressMode::repeat, gpu::SamplerMipFilter::notMipmapped},
          std::tuple{&s->clampSampler_, "reef clamp sampler", gpu::SamplerAddressMode::clampToEdge, gpu::SamplerMipFilter::linear}}) {
        gpu::SamplerDescriptor d;
        d.minFilter = d.magFilter = gpu::SamplerMinMagFilter::linear;
        d.mipFilter = mip;
        d.sAddressMode = d.tAddressMode = d.rAddressMode = address;
        d.label = label;
        auto sampler = device.makeSamplerState(d);
        if (!sampler) return Unexpected(SceneError::resource(label));
        *slot = *sampler;
    }

    s->depthWrite_ = context.metal.depthWrite();
    s->depthRead_ = context.metal.depthRead();
    auto replace = device.makeDepthStencilState({gpu::CompareFunction::always, true, "reef depth resolve"});
    if (!replace) return Unexpected(SceneError::resource("reef depth resolve"));
    s->depthReplace_ = *replace;

    const ReefLayout& layout = s->world_->layout();
    const std::pair<MeshBuffers*, std::pair<Mesh, const char*>> meshes[] = {
        {&s->sandMesh_, {ReefMeshes::sand(layout, 180, 140), "sand"}},
        {&s->reefMesh_, {ReefMeshes::reef(layout), "reef"}},
        {&s->fishMesh_, {FishMesh::build(FishMesh::rings, FishMesh::sides), "fish"}},
        {&s->kelpMesh_, {StrandMesh::build(40), "kelp"}},
        {&s->grassMesh_, {StrandMesh::build(4), "grass"}},
    };
    for (const auto& [slot, mesh] : meshes) {
        auto made = context.makeMesh(mesh.first, mesh.second);
        if (!made) return Unexpected(made.error());
        *slot = *made;
    }

    const auto kelp = StrandInstanceGPU::instances(layout.kelp, StrandInstanceGPU::kelpKind);
    const auto grass = StrandInstanceGPU::instances(layout.seagrass, StrandInstanceGPU::seagrassKind);
    auto kelpBuffer = context.makeBuffer(std::span<const StrandInstanceGPU>(kelp), "kelp instances");
    if (!kelpBuffer) return Unexpected(kelpBuffer.error());
    auto grassBuffer = context.makeBuffer(std::span<const StrandInstanceGPU>(grass), "grass instances");
    if (!grassBuffer) return Unexpected(grassBuffer.error());
    const auto& table = SpeciesLookGPU::table();
    auto species = context.makeBuffer(std::span<const SpeciesLookGPU>(table.data(), table.size()), "species");
    if (!species) return Unexpected(species.error());
    s->kelpInstances_ = *kelpBuffer;
    s->grassInstances_ = *grassBuffer;
    s->species_ = *species;
    s->kelpCount_ = static_cast<int>(kelp.size());
    s->grassCount_ = static_cast<int>(grass.size());

    s->fishRing_ = std::make_unique<FrameRing>(s->device_, "fish");
    return s;
}

// ---- Per tick ----------------------------------------------------------------------------------

void DeepReefScene::writeFish() {
    fishBuffer_ = fishRing_->write(std::span<const FishInstanceGPU>(world_->fishGPU()));
}

void DeepReefScene::update(const SceneFrame& frame) {
    pointer_.beginTick(frame.now, world_->fish().threat);
    world_->refreshLook(frame.sky.date);
    world_->advance(frame.dt);
    writeFish();
}

void DeepReefScene::advance(const SceneFrame& frame, double seconds) {
    world_->skip(seconds);
    world_->refreshLook(frame.sky.date);
    writeFish();
}

ReefUniforms DeepReefScene::uniforms(int width, int height, const CameraPose& pose, float scale) const {
    return ReefUniforms::make(world_->look(), world_->clock(), width, height, pose, scale, featureMask_);
}

void DeepReefScene::encodeSharedPasses(gpu::CommandBuffer& commandBuffer, const SceneFrame& frame) {
    world_->refreshLook(frame.sky.date);
    if (!fishBuffer_) writeFish();
    const CameraPose pose = world_->drift().pose(world_->clock(), 0, {0, 0});
    const ReefUniforms u = uniforms(16, 9, pose, 1);
    const std::optional<float> previous = mapsClock_.mapsTime;
    if (!mapsClock_.due(u.eyeTime.w)) return;
    gpu::ComputeCommandEncoder* encoder = commandBuffer.makeComputeCommandEncoder();
    if (!encoder) {
        mapsClock_.mapsTime = previous;  // nothing was computed: try again next tick
        return;
    }
    ++lightMapUpdates_;
    encoder->setLabel("light maps");
    encoder->setBytes(&u, sizeof u, 1);
    encoder->setTexture(causticTex_, 0);
    dispatch(*encoder, causticMap_, causticSize);
    encoder->setTexture(shaftLevels_[0], 0);
    dispatch(*encoder, shaftMap_, shaftSize);
    for (std::size_t i = 0; i + 1 < shaftLevels_.size(); ++i) {
        encoder->setTexture(shaftLevels_[i], 0);
        encoder->setTexture(shaftLevels_[i + 1], 1);
        dispatch(*encoder, downsample_, std::max(shaftSize >> (i + 1), 1));
    }
    encoder->endEncoding();
}

const DeepReefScene::Targets* DeepReefScene::targets(ViewID view) const {
    auto it = targets_.find(view);
    return it == targets_.end() ? nullptr : &it->second;
}

DeepReefScene::Targets* DeepReefScene::targetsFor(const SceneView& view) {
    auto it = targets_.find(view.id);
    if (it != targets_.end() && fits(it->second, view)) return &it->second;
    // Old targets of another size are dropped first: a view whose new targets cannot be made
    // shows deep water rather than a stale picture of the wrong size.
    if (it != targets_.end()) targets_.erase(it);
    const unsigned readTarget = TextureUsage::shaderRead | TextureUsage::renderTarget;
    const gpu::TextureDescriptor descriptors[] = {
        target("reef color", PixelFormat::bgra8Unorm, view.width, view.height, 1, StorageMode::privateStorage, readTarget),
        target("reef depth", PixelFormat::depth32Float, view.width, view.height, 1, StorageMode::privateStorage, readTarget),
        target("reef msaa color", PixelFormat::bgra8Unorm, view.width, view.height, reefSamples, StorageMode::memoryless,
               TextureUsage::renderTarget),
        // Read by the depth resolve pass, so it cannot be memoryless.
        target("reef msaa depth", PixelFormat::depth32Float, view.width, view.height, reefSamples,
               StorageMode::privateStorage, readTarget),
    };
    std::shared_ptr<gpu::Texture> made[4];
    for (std::size_t i = 0; i < 4; ++i) {
        auto texture = device_->makeTexture(descriptors[i]);
        if (!texture) return nullptr;
        made[i] = *texture;
    }
    Targets& t = targets_[view.id];
    t = Targets{made[0], made[1], made[2], made[3], ReefFocusParams::initialFocus, false};
    return &t;
}

CameraPose DeepReefScene::viewPose(const SceneView& view, double now) {
    const CameraPose pose = world_->drift().pose(world_->clock(), view.displayIndex, view.parallax);
    pointer_.view(view.reactsToPointer, view.pointer.has_value(), view.pointerActive, now, world_->fish().threat, [&] {
        const float aspect = static_cast<float>(view.width) / std::fmax(static_cast<float>(view.height), 1.0f);
        const float3 direction = Matrices::ray(pose, ReefUniforms::fovY, aspect, *view.pointer);
        return Threat(pose.eye, direction, PointerThreat::radius);
    });
    return pose;
}

void DeepReefScene::encodeViewPasses(gpu::CommandBuffer& commandBuffer, const SceneView& view, const SceneFrame& frame) {
    Targets* t = targetsFor(view);
    if (!t) return;

    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0] = {t->msaaColor, t->color, gpu::LoadAction::dontCare, gpu::StoreAction::multisampleResolve, {}};
    pass.depthAttachment = {t->msaaDepth, gpu::LoadAction::clear, gpu::StoreAction::store, 1.0};
    gpu::RenderCommandEncoder* encoder = commandBuffer.makeRenderCommandEncoder(pass);
    if (!encoder) return;
    encoder->setLabel("reef");
    const CameraPose pose = viewPose(view, frame.now);
    encodeScene(*encoder, view, pose);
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
    t->focus = ReefFocusParams::focusDistance(pose);
    t->drawn = true;
}

void DeepReefScene::encodeScene(gpu::RenderCommandEncoder& encoder, const SceneView& view, const CameraPose& pose) {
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

    // Without this frame's fish the reef is still drawn, only without them.
    const int fishCount = fishBuffer_ ? static_cast<int>(world_->fishGPU().size()) : 0;
    const IndexRange body{0, FishMesh::bodyIndexCount};
    if (fishCount > 0) {
        encoder.setRenderPipelineState(fishBody_);
        encoder.setVertexBuffer(fishBuffer_, 0, 2);
        encoder.setVertexBuffer(species_, 0, 3);
        encoder.setFragmentBuffer(species_, 0, 3);
        drawMesh(encoder, fishMesh_, fishCount, body);
    }

    encoder.setRenderPipelineState(reef_);
    drawMesh(encoder, reefMesh_);

    encoder.setRenderPipelineState(strand_);
    encoder.setVertexBuffer(grassInstances_, 0, 2);
    if (grassCount_ > 0) drawMesh(encoder, grassMesh_, grassCount_);
    encoder.setVertexBuffer(kelpInstances_, 0, 2);
    if (kelpCount_ > 0) drawMesh(encoder, kelpMesh_, kelpCount_);

    encoder.setRenderPipelineState(sand_);
    drawMesh(encoder, sandMesh_);

    if (fishCount > 0) {
        encoder.setRenderPipelineState(fish_);
        encoder.setVertexBuffer(fishBuffer_, 0, 2);
        drawMesh(encoder, fishMesh_, fishCount, IndexRange{body.end, fishMesh_.indexCount});
    }

    encoder.setDepthStencilState(depthRead_);
    encoder.setRenderPipelineState(background_);
    encoder.drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);

    encoder.setRenderPipelineState(snow_);
    encoder.drawPrimitives(gpu::PrimitiveType::triangle, 0,
                           static_cast<int>(ReefUniforms::flakeCount) * snowVerticesPerFlake);
}

void DeepReefScene::draw(gpu::RenderCommandEncoder& encoder, const SceneView& view, const SceneFrame&) {
    encoder.setDepthStencilState(depthOff_);
    const Targets* t = targets(view.id);
    if (!t || !t->drawn || !fits(*t, view)) {
        // No reef picture for this view: deep water, so that no pixel is left undefined.
        const WaterLook& look = world_->look();
        const float4 deep(look.deepColor, look.exposure);
        encoder.setRenderPipelineState(fill_);
        encoder.setFragmentBytes(&deep, sizeof deep, 0);
        encoder.drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
        return;
    }
    const ReefFocusParams params = ReefFocusParams::make(
        t->focus, ReefFocusParams::blurRadius(featureMask_, view.height), view.width, view.height);
    encoder.setRenderPipelineState(dof_);
    encoder.setFragmentBytes(&params, sizeof params, 0);
    encoder.setFragmentTexture(t->color, 0);
    encoder.setFragmentTexture(t->depth, 1);
    encoder.setFragmentSamplerState(clampSampler_, 0);
    encoder.drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
}

void DeepReefScene::forgetView(ViewID view) { targets_.erase(view); }

void registerDeepReefScene() { SceneClasses::add<DeepReefScene>("DeepReefScene"); }

}  // namespace quill
