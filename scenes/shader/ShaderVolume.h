#pragma once
// The 128^3 two-channel volumes two shader scenes fill once at construction (the nebula's gas, the
// cloud sea): made on the scene's device, filled by one of the library's kernels (one thread per
// voxel of the top level) and, when the volume has more levels, completed by a blit that makes
// its mipmaps on the same command buffer, which is committed without waiting.

#include <memory>
#include <string>

#include "engine/SceneContext.h"
#include "engine/SceneKit.h"

namespace quill {

inline constexpr int shaderVolumeSize = 128;

// The volume's texture: 3D rg8Unorm, 128 on each side, `levels` mip levels, labelled `label`.
gpu::TextureDescriptor shaderVolumeDescriptor(const std::string& label, int levels);

// Encodes the fill of `volume` with `kernel` into `commandBuffer`, then its mipmaps. Fails with
// SceneError::resource(volume's label) when the kernel, the compute encoder or (for a volume with
// mipmaps) the blit encoder cannot be had: levels left undefined would still be sampled. A compute
// pipeline the device refuses gives the kit's pipeline error.
Made<void> encodeVolumeFill(gpu::CommandBuffer& commandBuffer, const SceneKit& kit, const gpu::Library& library,
                            const std::string& kernel, const std::shared_ptr<gpu::Texture>& volume);

// The volume made, filled and committed on a command buffer of the context's queue.
Made<std::shared_ptr<gpu::Texture>> makeFilledVolume(SceneContext& context, const SceneKit& kit,
                                                     const gpu::Library& library, const std::string& kernel,
                                                     const std::string& label, int levels);

}  // namespace quill
