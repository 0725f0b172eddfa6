#pragma once
// The targets of a scene's main pass around a colour texture: a multisample colour target (when
// the sample count is 2 or more) resolved into it, and a Depth32Float target cleared to 1. Both
// are transient (memoryless). Kept per surface across frames; made fresh for one-off renders.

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

    // Makes the targets for width x height at `samples` unless they were made for exactly that
    // (and the depth target exists); what cannot be made is left none.
    void fit(gpu::Device& device, int width, int height, int samples);
    // Every target the sample count needs exists.
    bool complete() const { return depth && (sampleCount < 2 || msaaColor); }
};

// The main pass into `target`: colour load action dontCare (the scene covers every pixel), stored
// or resolved; depth cleared to 1 and not stored. None when a needed target is missing.
std::optional<gpu::RenderPassDescriptor> mainPass(const std::shared_ptr<gpu::Texture>& target,
                                                  const MainTargets& targets);

}  // namespace quill
