#include "core/Frustum.h"

namespace quill {

Frustum Frustum::fromViewProjection(const float4x4& m) {
    // Row r of the column-major matrix: clip.<r> = dot(row(r), (p, 1)).
    auto row = [&m](int r) { return float4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    const float4 x = row(0), y = row(1), z = row(2), w = row(3);
    // -w <= x <= w, -w <= y <= w, 0 <= z <= w.
    return Frustum{{w + x, w - x, w + y, w - y, z, w - z}};
}

bool Frustum::intersects(const Box& box) const {
    for (const float4& p : planes) {
        // The box's corner farthest along the plane's normal.
        const float3 far(p.x >= 0 ? box.max.x : box.min.x, p.y >= 0 ? box.max.y : box.min.y,
                         p.z >= 0 ? box.max.z : box.min.z);
        if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0) return false;
    }
    return true;
}

bool Frustum::intersectsSphere(float3 center, float radius) const {
    for (const float4& p : planes) {
        const float3 n = p.xyz();
        const float d = dot(n, center) + p.w;
        if (d < 0 && d * d > radius * radius * dot(n, n)) return false;
    }
    return true;
}

Box unionOf(const Box& a, const Box& b) {
    return Box(float3(std::fmin(a.min.x, b.min.x), std::fmin(a.min.y, b.min.y),
                      std::fmin(a.min.z, b.min.z)),
               float3(std::fmax(a.max.x, b.max.x), std::fmax(a.max.y, b.max.y),
                      std::fmax(a.max.z, b.max.z)));
}

}  // namespace quill
