/*
 * Makes buffers and meshes straight from the device. A refused allocation becomes a resource error
 * named by its label.
 */
#include "engine/SceneContext.h"

namespace quill {

Expected<std::shared_ptr<gpu::Buffer>, SceneError> SceneContext::makeBuffer(const void* bytes, std::size_t length,
                                                                           const std::string& label) const {
    auto buffer = metal.device()->makeBufferWithBytes(bytes, length, label);
    // The label names the failure, so a refused index buffer reads "couldn't make <label>
    // indices".
    if (!buffer) return Unexpected(SceneError::resource(label));
    return *buffer;
}

Expected<MeshBuffers, SceneError> SceneContext::makeMesh(const Mesh& mesh, const std::string& label) const {
    auto vertices = makeBuffer(std::span<const MeshVertex>(mesh.vertices), label);
    if (!vertices) return Unexpected(vertices.error());
    auto indices = makeBuffer(std::span<const std::uint32_t>(mesh.indices), label + " indices");
    // Vertices are made first; if the indices fail, the vertex buffer is released with its local.
    if (!indices) return Unexpected(indices.error());
    // The index count is narrowed to int for the draw.
    return MeshBuffers{*vertices, *indices, static_cast<int>(mesh.indices.size())};
}

}  // namespace quill
