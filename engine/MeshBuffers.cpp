/*
 * Binds a mesh's vertices and issues one indexed draw over all of its indices or a sub-range.
 */
#include "engine/MeshBuffers.h"

namespace quill {

void drawMesh(gpu::RenderCommandEncoder& encoder, const MeshBuffers& mesh, int instanceCount,
              std::optional<IndexRange> range) {
    encoder.setVertexBuffer(mesh.vertices, 0, 0);
    const int first = range ? range->first : 0;
    // For example, range {6, 12} draws 6 indices starting at byte 24, since each index takes 4
    // bytes.
    const int count = range ? range->end - range->first : mesh.indexCount;
    encoder.drawIndexedPrimitives(gpu::PrimitiveType::triangle, count, gpu::IndexType::uint32,
                                  mesh.indices, static_cast<std::size_t>(first) * 4, instanceCount);
}

}  // namespace quill
