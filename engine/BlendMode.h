#pragma once
// The six blend settings of scene pipelines, by number.

#include "platform/gpu/GpuTypes.h"

namespace quill {

enum class BlendMode : int {
    opaque = 0,
    additive = 1,
    alpha = 2,
    premultiplied = 3,
    minimum = 4,
    maximum = 5,
};

// Sets the attachment's blending for the mode; any value outside 0...5 blends as premultiplied.
// The alpha operation always matches the rgb operation.
void applyBlending(gpu::ColorAttachmentDescriptor& attachment, BlendMode mode);

}  // namespace quill
