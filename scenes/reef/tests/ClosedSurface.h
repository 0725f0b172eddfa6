#pragma once
// How a run of a mesh's triangles closes and turns: vertices at the same place (within 1e-4,
// as a lump's seam and poles repeat them) count as one, triangles that collapse are left out, and
// each other triangle turns counter-clockwise about its corners' normals or clockwise.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

#include "core/Mesh.h"

namespace quill {

struct SurfaceTurns {
    // Edges not met exactly once in each direction: 0 for a closed, consistently wound surface.
    int openEdges = 0;
    // The height of the highest end of such an edge (-infinity without any).
    float openTop = -INFINITY;
    int counterClockwise = 0, clockwise = 0;
};

inline SurfaceTurns surfaceTurns(const Mesh& mesh, std::uint32_t first, std::uint32_t end) {
    std::vector<std::uint32_t> same(mesh.vertices.size());
    std::iota(same.begin(), same.end(), 0u);
    std::vector<std::uint32_t> byX = same;
    const auto at = [&](std::uint32_t v) { return mesh.vertices[v].position.xyz(); };
    std::sort(byX.begin(), byX.end(), [&](auto a, auto b) { return at(a).x < at(b).x; });
    const auto root = [&](std::uint32_t v) {
        while (same[v] != v) v = same[v] = same[same[v]];
        return v;
    };
    for (std::size_t i = 0; i < byX.size(); ++i)
        for (std::size_t j = i + 1; j < byX.size() && at(byX[j]).x - at(byX[i]).x < 1e-4f; ++j)
            if (length(at(byX[j]) - at(byX[i])) < 1e-4f) same[root(byX[j])] = root(byX[i]);
    for (std::uint32_t v = 0; v < same.size(); ++v) same[v] = root(v);
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    SurfaceTurns turns;
    for (std::uint32_t t = first; t + 2 < end; t += 3) {
        const std::uint32_t v[3] = {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]};
        const std::uint32_t w[3] = {same[v[0]], same[v[1]], same[v[2]]};
        if (w[0] == w[1] || w[1] == w[2] || w[0] == w[2]) continue;
        for (int k = 0; k < 3; ++k) ++edges[{w[k], w[(k + 1) % 3]}];
        float3 normal;
        for (const std::uint32_t i : v) normal += mesh.vertices[i].normal.xyz();
        const float turn = dot(cross(at(v[1]) - at(v[0]), at(v[2]) - at(v[0])), normal);
        (turn > 0 ? turns.counterClockwise : turns.clockwise) += 1;
    }
    for (const auto& [edge, count] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        if (count == 1 && back != edges.end() && back->second == 1) continue;
        ++turns.openEdges;
        for (const std::uint32_t v : {edge.first, edge.second})
            turns.openTop = std::max(turns.openTop, at(v).y);
    }
    return turns;
}

}  // namespace quill
