#pragma once
// An uploaded indexed triangle mesh and the one way scenes draw it.

#include <memory>
#include <optional>

#include "platform/gpu/Gpu.h"

namespace quill {

struct MeshBuffers {
    std::shared_ptr<gpu::Buffer> vertices;  // MeshVertex records, 48 bytes each
    std::shared_ptr<gpu::Buffer> indices;   // 32-bit indices
    int indexCount = 0;
};

// Indices first..<end of a mesh.
struct IndexRange {
    int first = 0;
    int end = 0;
};

// Binds the vertices at vertex buffer 0 and draws indexed triangles for `instanceCount`
// instances: all indices, or those of `range` (starting at byte 4 * first).
void drawMesh(gpu::RenderCommandEncoder& encoder, const MeshBuffers& mesh, int instanceCount = 1,
              std::optional<IndexRange> range = std::nullopt);

}  // namespace quill
