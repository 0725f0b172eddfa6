#pragma once
// The textures shader scenes make once at construction.
//
// Pictures (the Earth's images, the neon atlas): level 0 uploaded from the CPU, the other levels
// made by a blit.
//
// Volumes (the nebula's gas, the cloud sea): 128^3, two channels, made on the scene's device,
// filled by one of the library's kernels (one thread per voxel of the top level) and, when the
// volume has more levels, completed by a blit that makes its mipmaps on the same command buffer,
// which is committed without waiting.

#include <memory>
#include <string>

#include "engine/SceneContext.h"
#include "engine/SceneKit.h"

namespace quill {

// A shader-read picture of `width` x `height` pixels with a full mip chain, level 0 from `pixels`
// (`bytesPerRow` apart), its mipmaps encoded into `commandBuffer`. SceneError::resource(label)
// when it cannot be made or filled.
Made<std::shared_ptr<gpu::Texture>> makeMipmappedPicture(
    const SceneKit& kit, gpu::CommandBuffer& commandBuffer, const std::string& label,
    gpu::PixelFormat format, int width, int height, const void* pixels, std::size_t bytesPerRow);

inline constexpr int shaderVolumeSize = 128;

// The volume's texture: 3D rg8Unorm, 128 on each side, `levels` mip levels, labelled `label`.
gpu::TextureDescriptor shaderVolumeDescriptor(const std::string& label, int levels);

// Encodes the fill of `volume` with `kernel` into `commandBuffer`, then its mipmaps. Fails with
// SceneError::resource(volume's label) when the kernel, the compute encoder or (for a volume with
// mipmaps) the blit encoder cannot be had: levels left undefined would still be sampled. A compute
// pipeline the device refuses gives the kit's pipeline error.
Made<void> encodeVolumeFill(gpu::CommandBuffer& commandBuffer, const SceneKit& kit,
                            const gpu::Library& library, const std::string& kernel,
                            const std::shared_ptr<gpu::Texture>& volume);

// The volume made, filled and committed on a command buffer of the context's queue.
Made<std::shared_ptr<gpu::Texture>> makeFilledVolume(SceneContext& context, const SceneKit& kit,
                                                     const gpu::Library& library,
                                                     const std::string& kernel,
                                                     const std::string& label, int levels);

}  // namespace quill
