#pragma once
// What a surface draws into: the stand-in for a window's presentation layer. It owns the
// drawables (colour textures of the drawable size, bgra8Unorm) and shows a presented drawable on
// the window, scaled to it when the drawable is smaller (half resolution). The platform display
// layer implements it over a window; tests use a fake.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/gpu/Gpu.h"

namespace quill {

struct Drawable {
    std::shared_ptr<gpu::Texture> texture;
    std::uint64_t serial = 0;  // the layer's own tag
};

class SurfaceLayer {
public:
    virtual ~SurfaceLayer() = default;

    virtual int drawableWidth() const = 0;
    virtual int drawableHeight() const = 0;
    virtual void setDrawableSize(int width, int height) = 0;
    virtual void setContentsScale(double scale) = 0;

    // The next free drawable of the drawable size, or none when every drawable is still on its
    // way to the screen (the caller skips the surface for this tick).
    virtual std::optional<Drawable> nextDrawable() = 0;
    // Shows the drawable once the command buffer's work is done. Called before the command buffer
    // is committed, only for drawables that were drawn into.
    virtual void present(const Drawable& drawable, gpu::CommandBuffer& commandBuffer) = 0;
};

}  // namespace quill
