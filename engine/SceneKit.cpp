/*
 * Turns the kit's requests into GPU objects. Free helpers fill texture, colour-attachment and
 * sampler descriptors from a few values, and the SceneKit methods hand a descriptor or library
 * function to the held device, wrapping each refusal in a SceneError that names the label,
 * function or kernel. The three texture helpers share one private shaping step that clamps sizes
 * and picks the texture type; each then adds its own usage and storage. Compute dispatch derives
 * its threadgroup from the pipeline, and mesh upload chains two buffer calls, stopping at the
 * first failure.
 */
#include "engine/SceneKit.h"

#include <algorithm>

namespace quill {

namespace {

// Width, height, depth and samples below 1 become 1 before the type is chosen, so a 0x0 request
// still gives a 1x1 2D descriptor. Samples are tested before depth: samples 4 with depth 8 gives
// type2DMultisample, not type3D.
gpu::TextureDescriptor shaped(std::string label, gpu::PixelFormat format, int width, int height,
                              int depth, int samples, int levels) {
    gpu::TextureDescriptor d;
    d.pixelFormat = format;
    d.width = std::max(width, 1);
    d.height = std::max(height, 1);
    d.depth = std::max(depth, 1);
    d.sampleCount = std::max(samples, 1);
    d.textureType = d.sampleCount > 1 ? gpu::TextureType::type2DMultisample
                    : d.depth > 1     ? gpu::TextureType::type3D
                                      : gpu::TextureType::type2D;
    // The full chain is counted from the clamped sizes; any other level count passes through as
    // given.
    d.mipmapLevelCount =
        levels == fullMipChain ? gpu::fullMipLevelCount(d.width, d.height, d.depth) : levels;
    d.label = std::move(label);
    return d;
}

}  // namespace

gpu::ColorAttachmentDescriptor colorTarget(gpu::PixelFormat format, BlendMode blend,
                                           unsigned writeMask) {
    gpu::ColorAttachmentDescriptor attachment;
    attachment.pixelFormat = format;
    applyBlending(attachment, blend);
    // Set after applyBlending, so the descriptor ends with the caller's mask whatever the blend
    // mode sets.
    attachment.writeMask = writeMask;
    return attachment;
}

gpu::TextureDescriptor renderTarget(std::string label, gpu::PixelFormat format, int width,
                                    int height, int samples, int levels) {
    // Depth is fixed at 1, so a render target is 2D or 2D multisample, never 3D.
    gpu::TextureDescriptor d = shaped(std::move(label), format, width, height, 1, samples, levels);
    d.usage = gpu::TextureUsage::shaderRead | gpu::TextureUsage::renderTarget;
    d.storageMode = gpu::StorageMode::privateStorage;
    return d;
}

gpu::TextureDescriptor transientTarget(std::string label, gpu::PixelFormat format, int width,
                                       int height, int samples) {
    // Always one level and render-target use only; memoryless storage means no later pass can
    // sample or read it.
    gpu::TextureDescriptor d = shaped(std::move(label), format, width, height, 1, samples, 1);
    d.usage = gpu::TextureUsage::renderTarget;
    d.storageMode = gpu::StorageMode::memoryless;
    return d;
}

gpu::TextureDescriptor computeTexture(std::string label, gpu::PixelFormat format, int width,
                                      int height, int depth, int levels) {
    // Samples are fixed at 1, so the type is 2D, or 3D when depth is above 1, never multisample.
    gpu::TextureDescriptor d = shaped(std::move(label), format, width, height, depth, 1, levels);
    d.usage = gpu::TextureUsage::shaderRead | gpu::TextureUsage::shaderWrite;
    d.storageMode = gpu::StorageMode::privateStorage;
    return d;
}

gpu::SamplerDescriptor samplerDescriptor(CommonSampler sampler) {
    struct Row {
        const char* label;
        bool linear, repeat, mipmapped;
    };
    // Indexed by the CommonSampler value, so the rows must stay in the enum's declaration order; a
    // new enum case needs its row at the same position.
    static constexpr Row rows[] = {
        {"nearest clamp sampler", false, false, false},
        {"linear clamp sampler", true, false, false},
        {"linear repeat sampler", true, true, false},
        {"mipmapped clamp sampler", true, false, true},
        {"mipmapped repeat sampler", true, true, true},
    };
    const Row& row = rows[static_cast<std::size_t>(sampler)];
    gpu::SamplerDescriptor d;
    d.minFilter = d.magFilter =
        row.linear ? gpu::SamplerMinMagFilter::linear : gpu::SamplerMinMagFilter::nearest;
    d.mipFilter =
        row.mipmapped ? gpu::SamplerMipFilter::linear : gpu::SamplerMipFilter::notMipmapped;
    // All three axes get the same mode, so a 3D texture wraps or clamps the same way in depth.
    d.sAddressMode = d.tAddressMode = d.rAddressMode =
        row.repeat ? gpu::SamplerAddressMode::repeat : gpu::SamplerAddressMode::clampToEdge;
    d.label = row.label;
    return d;
}

gpu::Size3 threadgroupFor(const gpu::ComputePipelineState& pipeline) {
    // Clamped to 1 so the division below cannot be by zero. Example: width 32 and a maximum of
    // 1024 give 32x32x1; a maximum below the width gives a single row.
    const int w = std::max(pipeline.threadExecutionWidth(), 1);
    const int m = pipeline.maxTotalThreadsPerThreadgroup();
    return {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(std::max(m / w, 1)), 1};
}

void dispatchThreads(gpu::ComputeCommandEncoder& encoder,
                     const std::shared_ptr<gpu::ComputePipelineState>& pipeline,
                     gpu::Size3 threads) {
    encoder.setComputePipelineState(pipeline);
    encoder.dispatchThreads(threads, threadgroupFor(*pipeline));
}

Made<std::shared_ptr<gpu::RenderPipelineState>> SceneKit::renderPipeline(
    const gpu::Library& library, const PipelineSpec& spec) const {
    // An empty fragment name is the depth-only case: no fragment function is looked up and no
    // colour attachments are set.
    const bool depthOnly = spec.fragment.empty();
    gpu::RenderPipelineDescriptor d;
    d.label = spec.label;
    d.vertexFunction = library.function(spec.vertex);
    if (!depthOnly) d.fragmentFunction = library.function(spec.fragment);
    if (!d.vertexFunction || (!depthOnly && !d.fragmentFunction))
        return Unexpected(
            SceneError::pipeline(depthOnly ? spec.vertex : spec.vertex + "/" + spec.fragment));
    if (!depthOnly) d.colorAttachments = spec.colors;
    d.depthAttachmentPixelFormat = spec.depth;
    d.rasterSampleCount = spec.samples;
    // Dropped for single-sample pipelines whatever the spec asks.
    d.alphaToCoverageEnabled = spec.alphaToCoverage && spec.samples > 1;
    auto pipeline = device_->makeRenderPipelineState(d);
    if (!pipeline)
        return Unexpected(SceneError::pipeline((depthOnly ? spec.vertex : spec.fragment) + ": " +
                                               pipeline.error().message));
    return *pipeline;
}

Made<std::shared_ptr<gpu::ComputePipelineState>> SceneKit::computePipeline(
    const gpu::Library& library, const std::string& kernel) const {
    auto function = library.function(kernel);
    if (!function) return Unexpected(SceneError::pipeline(kernel));
    auto pipeline = device_->makeComputePipelineState(function);
    if (!pipeline)
        return Unexpected(SceneError::pipeline(kernel + ": " + pipeline.error().message));
    return *pipeline;
}

Made<std::shared_ptr<gpu::Texture>> SceneKit::texture(
    const gpu::TextureDescriptor& descriptor) const {
    auto texture = device_->makeTexture(descriptor);
    if (!texture) return Unexpected(SceneError::resource(descriptor.label));
    return *texture;
}

Made<std::vector<std::shared_ptr<gpu::Texture>>> SceneKit::levelViews(gpu::Texture& texture) const {
    std::vector<std::shared_ptr<gpu::Texture>> views;
    // A 5-level texture gives five views, each one level deep starting at levels 0 to 4. One
    // failed view drops every view made so far.
    for (int level = 0; level < texture.mipmapLevelCount(); ++level) {
        auto view = texture.makeView(level, 1);
        if (!view) return Unexpected(SceneError::resource(texture.label()));
        views.push_back(*view);
    }
    return views;
}

Made<std::shared_ptr<gpu::SamplerState>> SceneKit::sampler(CommonSampler sampler) const {
    // The parameter named sampler hides the member function, so this-> is needed to reach the
    // descriptor overload.
    return this->sampler(samplerDescriptor(sampler));
}

Made<std::shared_ptr<gpu::SamplerState>> SceneKit::sampler(
    const gpu::SamplerDescriptor& descriptor) const {
    auto sampler = device_->makeSamplerState(descriptor);
    if (!sampler) return Unexpected(SceneError::resource(descriptor.label));
    return *sampler;
}

Made<std::shared_ptr<gpu::DepthStencilState>> SceneKit::depthState(
    const gpu::DepthStencilDescriptor& descriptor) const {
    auto state = device_->makeDepthStencilState(descriptor);
    if (!state) return Unexpected(SceneError::resource(descriptor.label));
    return *state;
}

Made<std::shared_ptr<gpu::Buffer>> SceneKit::buffer(const void* bytes, std::size_t length,
                                                    const std::string& label) const {
    auto buffer = device_->makeBufferWithBytes(bytes, length, label);
    if (!buffer) return Unexpected(SceneError::resource(label));
    return *buffer;
}

Made<MeshBuffers> SceneKit::mesh(const Mesh& mesh, const std::string& label) const {
    // Vertices are uploaded first; if the indices then fail, the vertex buffer is dropped with the
    // error. The index count is the number of indices, cast to int.
    auto vertices = buffer(std::span<const MeshVertex>(mesh.vertices), label);
    if (!vertices) return Unexpected(vertices.error());
    auto indices = buffer(std::span<const std::uint32_t>(mesh.indices), label + " indices");
    if (!indices) return Unexpected(indices.error());
    return MeshBuffers{*vertices, *indices, static_cast<int>(mesh.indices.size())};
}

}  // namespace quill
