#pragma once
// A view's frustum as six planes, taken from the view-projection matrix that draws it (clip space
// with depth 0..1, as every pass of ours uses), so that world pieces a pass cannot see are left
// out before they are drawn. A mirrored camera (the view-projection times a reflection) gives its
// own planes the same way.

#include "core/Math.h"
#include "core/Mesh.h"

namespace quill {

struct Frustum {
    // Inward planes: a point p is inside a plane when dot(plane.xyz, p) + plane.w >= 0. Order:
    // left, right, bottom, top, near, far.
    float4 planes[6];

    static Frustum fromViewProjection(const float4x4& viewProjection);

    // Conservative tests: false only when the bounds lie wholly outside one plane, so a piece
    // that straddles the frustum (or a corner region near it) is always drawn.
    bool intersects(const Box& box) const;
    bool intersectsSphere(float3 center, float radius) const;
};

// The smallest box holding both.
Box unionOf(const Box& a, const Box& b);

}  // namespace quill
