#pragma once
// Rings of revolution shared by the castle's building kit and its trees: cones, spikes, poles and
// roofs are stacks of rings joined by triangles, closed below by a cap.
//
// A ring of n segments has n + 1 vertices, the seam duplicated; column i stands at the angle
// a = 2 pi i / n, with pi as the float 3.1415925, at (cos a, sin a) in the xz plane.

#include <cstdint>

#include "core/Math.h"
#include "core/Mesh.h"

namespace quill::castle {

inline constexpr float pi = 3.1415925f;

// The angle of column i of n.
inline float ringAngle(int i, int n) {
    return 2.0f * pi * static_cast<float>(i) / static_cast<float>(n);
}

// Appends a ring of n segments of `radius` around `center` at the centre's height. Each vertex
// gets the normal normalize(cos a, slope, sin a) with u = uScale * a in its fourth lane, the
// colour `color` and position w `positionW`. Returns the ring's first vertex.
std::uint32_t addRing(Mesh& mesh, float3 center, int n, float radius, float slope, float uScale,
                      float4 color, float positionW);

// Joins the ring of n segments starting at `lower` to the ring appended right after it. Its
// triangles face outward when the upper ring is the higher or the narrower one.
void joinRings(Mesh& mesh, std::uint32_t lower, int n);

// Joins the ring of n segments starting at `lower` to a ring of radius 0 appended right after it
// (a cone's point): one triangle a segment, leaving out the ones joinRings would add with no area.
void joinToPoint(Mesh& mesh, std::uint32_t lower, int n);

// Closes the ring of n segments starting at `ring` with a fan around `center`, facing down:
// normal (0, -1, 0), colour 0.6 times `ringColor`'s (the fourth lane kept).
void addCap(Mesh& mesh, float3 center, std::uint32_t ring, int n, float4 ringColor,
            float positionW);

}  // namespace quill::castle
