/*
 * Builds the bounds that passes test, and tests them against a pass's cull volume. Boxes start
 * from emptyBounds and grow point by point through including; vertexBounds and triangleRuns bound
 * vertex ranges and runs of whole triangles that way. CullVolume rejects against its optional clip
 * plane first and then defers to the frustum. appendVisibleSpans keeps the runs that survive in
 * order and joins touching ones.
 */
#include "core/DrawCull.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quill {

Box emptyBounds() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return Box(float3(inf, inf, inf), float3(-inf, -inf, -inf));
}

Box including(const Box& box, float3 p) {
    return Box(
        float3(std::fmin(box.min.x, p.x), std::fmin(box.min.y, p.y), std::fmin(box.min.z, p.z)),
        float3(std::fmax(box.max.x, p.x), std::fmax(box.max.y, p.y), std::fmax(box.max.z, p.z)));
}

Box vertexBounds(const Mesh& mesh, std::size_t from, std::size_t to, float margin) {
    Box box = emptyBounds();
    for (std::size_t i = from; i < to && i < mesh.vertices.size(); ++i)
        box = including(box, mesh.vertices[i].position.xyz());
    // A run with no vertices keeps the inverted box and gets no margin, so it stays empty.
    if (box.min.x > box.max.x) return box;
    const float3 m(margin, margin, margin);
    return Box(box.min - m, box.max + m);
}

CullVolume CullVolume::of(const float4x4& viewProjection, bool waterMirror) {
    if (!waterMirror) return CullVolume(Frustum::fromViewProjection(viewProjection));
    float4x4 mirror = float4x4::identity();
    // Negating y mirrors the world in the plane y = 0; the plane (0, 1, 0, 0) then keeps y >= 0.
    mirror[1][1] = -1;
    return CullVolume(Frustum::fromViewProjection(viewProjection * mirror), float4(0, 1, 0, 0));
}

bool CullVolume::intersects(const Box& box) const {
    if (clip) {
        const float4& p = *clip;
        // This corner lies furthest along the plane's normal; if even it is behind the plane, the
        // whole box is.
        const float3 far(p.x >= 0 ? box.max.x : box.min.x, p.y >= 0 ? box.max.y : box.min.y,
                         p.z >= 0 ? box.max.z : box.min.z);
        if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0) return false;
    }
    return frustum.intersects(box);
}

bool CullVolume::intersectsSphere(float3 center, float radius) const {
    if (clip) {
        const float3 n = clip->xyz();
        const float d = dot(n, center) + clip->w;
        // Comparing squares tests distance |d| / |n| > radius without a square root or a unit
        // normal.
        if (d < 0 && d * d > radius * radius * dot(n, n)) return false;
    }
    return frustum.intersectsSphere(center, radius);
}

std::vector<BoundedSpan> triangleRuns(const Mesh& mesh, IndexSpan span,
                                      std::uint32_t trianglesPerRun) {
    std::vector<BoundedSpan> runs;
    const std::uint32_t end =
        std::min<std::uint32_t>(span.end, static_cast<std::uint32_t>(mesh.indices.size()));
    // Counted in indices; at least one triangle, so the loop always advances.
    const std::uint32_t step = 3 * std::max<std::uint32_t>(trianglesPerRun, 1);
    for (std::uint32_t first = span.first; first + 3 <= end; first += step) {
        // Runs are cut to whole triangles: span 0..<10 with 2 per run gives 0..<6 and 6..<9, and
        // the last index is dropped.
        const std::uint32_t last = std::min(first + step, end - (end - span.first) % 3);
        Box box = emptyBounds();
        for (std::uint32_t i = first; i < last; ++i)
            if (mesh.indices[i] < mesh.vertices.size())
                box = including(box, mesh.vertices[mesh.indices[i]].position.xyz());
        runs.push_back({{first, last}, box});
    }
    return runs;
}

void appendVisibleSpans(const CullVolume& volume, std::span<const BoundedSpan> pieces,
                        std::vector<IndexSpan>& out) {
    const std::size_t start = out.size();
    for (const BoundedSpan& piece : pieces) {
        if (piece.span.end <= piece.span.first || !volume.intersects(piece.bounds)) continue;
        // Only spans added by this call are extended, so earlier contents of out stay as they
        // were.
        if (out.size() > start && out.back().end == piece.span.first)
            out.back().end = piece.span.end;
        else out.push_back(piece.span);
    }
}

}  // namespace quill
