#pragma once
// The targets of a scene's main pass around a colour texture: a multisample colour target (when
// the sample count is 2 or more) resolved into it, and a Depth32Float target cleared to 1. Both
// are transient (memoryless). Shared by the surfaces, the fade capture and off-screen renders.

#include <memory>
#include <optional>

#include "platform/gpu/Gpu.h"

namespace quill {

struct MainTargets {
    std::shared_ptr<gpu::Texture> msaaColor;  // only when samples >= 2
    std::shared_ptr<gpu::Texture> depth;
    int sampleCount = 0;
    int width = 0;
    int height = 0;

    // Makes what is missing is left none.
    static MainTargets make(gpu::Device& device, int width, int height, int samples);
    // Every target the sample count needs exists.
    bool complete() const { return depth && (sampleCount < 2 || msaaColor); }
};

// The main pass into `target`: colour load action dontCare (the scene covers every pixel), stored
// or resolved; depth cleared to 1 and not stored. None when a needed target is missing.
std::optional<gpu::RenderPassDescriptor> mainPass(const std::shared_ptr<gpu::Texture>& target,
                                                  const MainTargets& targets);

}  // namespace quill
