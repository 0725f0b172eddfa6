/*
 * Builds a closed, consistently wound copy of one run of a triangle list. The run's triangles are
 * rewound clockwise about their vertex normals, and nearby vertices are welded into shared places.
 * Boundary edges, met one way only, are chained into rims, and each rim gets a fan around a new
 * centre vertex. Directed edges packed by edge() and counted by directedEdges() carry every check:
 * before capping no edge may repeat, and afterwards each edge must be met exactly once in each
 * direction. On failure close() trims the vertices it appended and leaves the index list
 * untouched.
 */
#include "scenes/reef/ReefClosing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quill {

namespace {

using Edge = std::uint64_t;
// Key of the directed edge from a to b, with a in the high 32 bits and b in the low, so edge(1, 2)
// is 2^32 + 2 while edge(2, 1) is 2^33 + 1 and the two directions stay apart.
Edge edge(std::uint32_t a, std::uint32_t b) { return (static_cast<Edge>(a) << 32) | b; }

// One id per place: the vertices of `used` within 1e-4 of each other share the smallest of them.
std::unordered_map<std::uint32_t, std::uint32_t> weld(const Mesh& mesh,
                                                      std::vector<std::uint32_t> used) {
    const auto at = [&](std::uint32_t v) { return mesh.vertices[v].position.xyz(); };
    // Sorting by x lets the pair sweep below stop at the first vertex more than 1e-4 further along
    // x instead of testing every pair.
    std::sort(used.begin(), used.end(), [&](auto a, auto b) { return at(a).x < at(b).x; });
    std::vector<std::size_t> parent(used.size());
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    const auto root = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (std::size_t i = 0; i < used.size(); ++i)
        for (std::size_t j = i + 1; j < used.size() && at(used[j]).x - at(used[i]).x < 1e-4f; ++j)
            if (length(at(used[j]) - at(used[i])) < 1e-4f) {
                const std::size_t a = root(i), b = root(j);
                // Roots join toward the lower position in x order, so a group's representative is
                // its member earliest in the sort. Links chain transitively, so two vertices more
                // than 1e-4 apart can share a place through a third.
                if (a != b) parent[std::max(a, b)] = std::min(a, b);
            }
    std::unordered_map<std::uint32_t, std::uint32_t> id;
    id.reserve(used.size());
    // Every vertex of `used` gets an entry, a lone one mapping to itself, so the id.at lookups
    // made later on the run's triangles find each index.
    for (std::size_t i = 0; i < used.size(); ++i) id.emplace(used[i], used[root(i)]);
    return id;
}

// Directed edges of the triangles between welded places, counted; collapsed triangles left out.
std::unordered_map<Edge, int> directedEdges(
    std::span<const std::uint32_t> triangles,
    const std::unordered_map<std::uint32_t, std::uint32_t>& id) {
    std::unordered_map<Edge, int> edges;
    for (std::size_t t = 0; t + 3 <= triangles.size(); t += 3) {
        const std::array<std::uint32_t, 3> w = {id.at(triangles[t]), id.at(triangles[t + 1]),
                                                id.at(triangles[t + 2])};
        // A triangle with two corners welded to one place has no area and would add self or
        // doubled edges; close() skips the same triangles, keeping both passes in step.
        if (w[0] == w[1] || w[1] == w[2] || w[0] == w[2]) continue;
        // Edges run w0 to w1, w1 to w2 and w2 to w0, so a neighbour wound the same way meets a
        // shared edge in the opposite direction.
        for (int k = 0; k < 3; ++k) ++edges[edge(w[k], w[(k + 1) % 3])];
    }
    return edges;
}

}  // namespace

std::optional<IndexSpan> ReefClosing::close(Mesh& mesh, IndexSpan run) {
    // A run outside the index list fails before anything is touched.
    if (run.first > run.end || run.end > mesh.indices.size()) return std::nullopt;
    const auto at = [&](std::uint32_t v) { return mesh.vertices[v].position.xyz(); };

    // The run's triangles, each turned clockwise about its corners' normals.
    std::vector<std::uint32_t> triangles;
    triangles.reserve(run.count() + run.count() / 4);
    for (std::uint32_t t = run.first; t + 3 <= run.end; t += 3) {
        std::array<std::uint32_t, 3> v = {mesh.indices[t], mesh.indices[t + 1],
                                          mesh.indices[t + 2]};
        // A corner index past the vertex list also fails early, while the mesh is still unchanged.
        if (std::any_of(v.begin(), v.end(), [&](auto i) { return i >= mesh.vertices.size(); }))
            return std::nullopt;
        float3 normal;
        for (const std::uint32_t i : v) normal += mesh.vertices[i].normal.xyz();
        // cross(v1 - v0, v2 - v0) points along the summed corner normals when the triangle turns
        // counter-clockwise seen from them; swapping two corners then makes it turn clockwise.
        if (dot(cross(at(v[1]) - at(v[0]), at(v[2]) - at(v[0])), normal) > 0) std::swap(v[1], v[2]);
        triangles.insert(triangles.end(), v.begin(), v.end());
    }
    std::vector<std::uint32_t> used(triangles);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::unordered_map<std::uint32_t, std::uint32_t> id = weld(mesh, used);

    // A hole's rim, walked the way its cap turns: the edges met one way only, reversed.
    std::unordered_map<std::uint32_t, std::uint32_t> capNext;
    const std::unordered_map<Edge, int> edges = directedEdges(triangles, id);
    std::vector<std::uint32_t> rimStarts;  // in the order of the triangles, so caps come in order
    for (const auto& [e, count] : edges)
        if (count != 1) return std::nullopt;
    for (std::size_t t = 0; t + 3 <= triangles.size(); t += 3) {
        const std::array<std::uint32_t, 3> w = {id.at(triangles[t]), id.at(triangles[t + 1]),
                                                id.at(triangles[t + 2])};
        if (w[0] == w[1] || w[1] == w[2] || w[0] == w[2]) continue;  // collapsed, as counted
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = w[k], b = w[(k + 1) % 3];
            if (edges.contains(edge(b, a))) continue;
            // The rim edge a to b is stored reversed, as b to a, so walking capNext follows the
            // direction the cap needs to meet each rim edge the other way.
            if (!capNext.emplace(b, a).second) return std::nullopt;  // two holes touch at b
            rimStarts.push_back(b);
        }
    }

    // Resizing back to this count removes every centre vertex appended by earlier caps.
    const std::size_t firstVertex = mesh.vertices.size();
    std::unordered_set<std::uint32_t> walked;
    for (const std::uint32_t start : rimStarts) {
        if (walked.contains(start)) continue;
        std::vector<std::uint32_t> rim;
        // The walk stops back at start, at a vertex with no successor, or once it holds one more
        // corner than largestHole, so a long rim is never walked in full.
        for (std::uint32_t v = start; rim.size() <= largestHole;) {
            rim.push_back(v);
            walked.insert(v);
            const auto next = capNext.find(v);
            if (next == capNext.end()) break;
            v = next->second;
            if (v == start) break;
        }
        if (rim.size() < 3 || rim.size() > largestHole || capNext.at(rim.back()) != start) {
            mesh.vertices.resize(firstVertex);
            return std::nullopt;
        }
        // The cap's centre: the rim's mean place, colour and sway, facing the way the cap turns.
        MeshVertex centre{{}, {}, {}};
        float3 turn;
        for (std::size_t i = 0; i < rim.size(); ++i) {
            const MeshVertex& v = mesh.vertices[rim[i]];
            centre.position = centre.position + v.position;
            centre.color = centre.color + v.color;
            // Summing cross(p_i, p_i+1) gives twice the rim's vector area, along the normal about
            // which it turns counter-clockwise; a unit square walked (0,0,0), (1,0,0), (1,0,1),
            // (0,0,1) sums to (0, -2, 0).
            turn += cross(at(rim[i]), at(rim[(i + 1) % rim.size()]));
        }
        const float n = static_cast<float>(rim.size());
        centre.position = centre.position / n;
        centre.color = centre.color / n;
        const float size = length(turn);
        // The fan turns the way the rim does, so its normal is -turn to keep the cap clockwise
        // about it; the square above gets (0, 1, 0). A rim with no area falls back to straight up.
        centre.normal =
            float4(size > 0 ? -turn / size : float3(0, 1, 0), mesh.vertices[rim[0]].normal.w);
        const auto c = static_cast<std::uint32_t>(mesh.vertices.size());
        mesh.vertices.push_back(centre);
        // The centre maps to itself so the final directedEdges pass can look it up.
        id.emplace(c, c);
        // Fan triangle (c, rim[i], rim[i+1]) meets each rim edge opposite to how the run's
        // triangles met it.
        for (std::size_t i = 0; i < rim.size(); ++i)
            triangles.insert(triangles.end(), {c, rim[i], rim[(i + 1) % rim.size()]});
    }

    // Closed only if every edge is now met once each way.
    const std::unordered_map<Edge, int> closed = directedEdges(triangles, id);
    for (const auto& [e, count] : closed) {
        const auto back =
            closed.find(edge(static_cast<std::uint32_t>(e), static_cast<std::uint32_t>(e >> 32)));
        if (count != 1 || back == closed.end() || back->second != 1) {
            mesh.vertices.resize(firstVertex);
            return std::nullopt;
        }
    }
    const auto first = static_cast<std::uint32_t>(mesh.indices.size());
    // Indices change only after every check has passed; the new run starts where the list ended.
    mesh.indices.insert(mesh.indices.end(), triangles.begin(), triangles.end());
    return IndexSpan{first, static_cast<std::uint32_t>(mesh.indices.size())};
}

}  // namespace quill
