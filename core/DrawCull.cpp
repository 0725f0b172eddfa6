#include "core/DrawCull.h"

#include <cmath>
#include <limits>

namespace quill {

Box vertexBounds(const Mesh& mesh, std::size_t from, std::size_t to, float margin) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    Box box(float3(inf, inf, inf), float3(-inf, -inf, -inf));
    for (std::size_t i = from; i < to && i < mesh.vertices.size(); ++i) {
        const float4& p = mesh.vertices[i].position;
        box = Box(float3(std::fmin(box.min.x, p.x), std::fmin(box.min.y, p.y), std::fmin(box.min.z, p.z)),
                  float3(std::fmax(box.max.x, p.x), std::fmax(box.max.y, p.y), std::fmax(box.max.z, p.z)));
    }
    if (box.min.x > box.max.x) return box;
    const float3 m(margin, margin, margin);
    return Box(box.min - m, box.max + m);
}

bool CullVolume::intersects(const Box& box) const {
    if (clip) {
        const float4& p = *clip;
        const float3 far(p.x >= 0 ? box.max.x : box.min.x, p.y >= 0 ? box.max.y : box.min.y, p.z >= 0 ? box.max.z : box.min.z);
        if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0) return false;
    }
    return frustum.intersects(box);
}

bool CullVolume::intersectsSphere(float3 center, float radius) const {
    if (clip) {
        const float3 n = clip->xyz();
        const float d = dot(n, center) + clip->w;
        if (d < 0 && d * d > radius * radius * dot(n, n)) return false;
    }
    return frustum.intersectsSphere(center, radius);
}

void appendVisibleSpans(const CullVolume& volume, std::span<const BoundedSpan> pieces, std::vector<IndexSpan>& out) {
    const std::size_t start = out.size();
    for (const BoundedSpan& piece : pieces) {
        if (piece.span.end <= piece.span.first || !volume.intersects(piece.bounds)) continue;
        if (out.size() > start && out.back().end == piece.span.first)
            out.back().end = piece.span.end;
        else
            out.push_back(piece.span);
    }
}

}  // namespace quill
