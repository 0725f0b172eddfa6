/*
 * Makes the textures shader scenes build once. Pictures get level 0 from the CPU, and a blit
 * encoded into the caller's command buffer fills the lower levels; they exist only once the caller
 * commits that buffer. Volumes go through makeFilledVolume, which makes the texture, takes a
 * buffer from the context's queue and calls encodeVolumeFill (kernel, then mipmaps). It then
 * commits without waiting. Each failure returns the kit's error or SceneError::resource with the
 * label.
 */
#include "scenes/shader/ShaderTextures.h"

namespace quill {

Made<std::shared_ptr<gpu::Texture>> makeMipmappedPicture(
    const SceneKit& kit, gpu::CommandBuffer& commandBuffer, const std::string& label,
    gpu::PixelFormat format, int width, int height, const void* pixels, std::size_t bytesPerRow) {
    gpu::TextureDescriptor d = renderTarget(label, format, width, height, 1, fullMipChain);
    // The descriptor comes from renderTarget, but usage is narrowed to shader reads only.
    d.usage = gpu::TextureUsage::shaderRead;
    auto texture = kit.texture(d);
    if (!texture) return Unexpected(texture.error());
    if (!(*texture)->replaceRegion({0, 0, 0, width, height, 1}, 0, pixels, bytesPerRow))
        return Unexpected(SceneError::resource(label));
    // The blit is encoded after level 0 is uploaded, so the mipmaps are derived from the uploaded
    // pixels.
    gpu::BlitCommandEncoder* blit = commandBuffer.makeBlitCommandEncoder();
    if (!blit) return Unexpected(SceneError::resource(label));
    blit->generateMipmaps(*texture);
    blit->endEncoding();
    return *texture;
}

gpu::TextureDescriptor shaderVolumeDescriptor(const std::string& label, int levels) {
    return computeTexture(label, gpu::PixelFormat::rg8Unorm, shaderVolumeSize, shaderVolumeSize,
                          shaderVolumeSize, levels);
}

Made<void> encodeVolumeFill(gpu::CommandBuffer& commandBuffer, const SceneKit& kit,
                            const gpu::Library& library, const std::string& kernel,
                            const std::shared_ptr<gpu::Texture>& volume) {
    const auto refused = [&] { return Unexpected(SceneError::resource(volume->label())); };
    // The kernel's presence is checked first, so a missing function gives the resource error, not
    // the kit's pipeline error.
    if (!library.function(kernel)) return refused();
    auto pipeline = kit.computePipeline(library, kernel);
    if (!pipeline) return Unexpected(pipeline.error());
    gpu::ComputeCommandEncoder* compute = commandBuffer.makeComputeCommandEncoder();
    if (!compute) return refused();
    compute->setComputePipelineState(*pipeline);
    compute->setTexture(volume, 0);
    // 8 x 8 x 4 threads a group, one thread per voxel.
    compute->dispatchThreadgroups(
        {shaderVolumeSize / 8, shaderVolumeSize / 8, shaderVolumeSize / 4}, {8, 8, 4});
    compute->endEncoding();
    // A single-level volume needs no blit.
    if (volume->mipmapLevelCount() > 1) {
        gpu::BlitCommandEncoder* blit = commandBuffer.makeBlitCommandEncoder();
        if (!blit) return refused();
        blit->generateMipmaps(volume);
        blit->endEncoding();
    }
    return {};
}

Made<std::shared_ptr<gpu::Texture>> makeFilledVolume(SceneContext& context, const SceneKit& kit,
                                                     const gpu::Library& library,
                                                     const std::string& kernel,
                                                     const std::string& label, int levels) {
    auto volume = kit.texture(shaderVolumeDescriptor(label, levels));
    if (!volume) return Unexpected(volume.error());
    auto commandBuffer = context.metal.queue()->makeCommandBuffer();
    if (!commandBuffer) return Unexpected(SceneError::resource(label));
    commandBuffer->setLabel(label);
    if (auto encoded = encodeVolumeFill(*commandBuffer, kit, library, kernel, *volume); !encoded)
        return Unexpected(encoded.error());
    commandBuffer->commit();
    return *volume;
}

}  // namespace quill
