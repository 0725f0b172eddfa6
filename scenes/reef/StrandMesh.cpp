/*
 * Builds a flat ribbon one unit wide: two vertices per row at t from 0 to 1, joined by two
 * triangles per segment.
 */
#include "scenes/reef/StrandMesh.h"

#include <cstdint>

namespace quill {

Mesh StrandMesh::build(int segments) {
    Mesh mesh;
    if (segments < 0) return mesh;
    for (int i = 0; i <= segments; ++i) {
        // A ribbon without segments is its root row (t 0), not 0 / 0.
        const float t = segments > 0 ? static_cast<float>(i) / static_cast<float>(segments) : 0.0f;
        mesh.vertices.push_back({float4(-0.5f, t, 0, 0), float4(0, 0, 1, 0), float4(t, 0, 0, 0)});
        mesh.vertices.push_back({float4(0.5f, t, 0, 0), float4(0, 0, 1, 0), float4(t, 1, 0, 0)});
    }
    for (std::uint32_t k = 0; k < static_cast<std::uint32_t>(segments); ++k) {
        const std::uint32_t a = 2 * k;
        // Each segment joins rows k and k + 1: the left vertices are a and a + 2, and the right
        // ones a + 1 and a + 3.
        mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
    }
    return mesh;
}

}  // namespace quill
