#pragma once
// AlpineGrid: the polar grid on which the Alpine Lake terrain is drawn (the vertex shader lifts
// each vertex to the baked height). Fine angular steps in the front 210 degrees the camera can
// look into, coarse ones behind; geometric rings, so that triangles keep about the same size on
// screen from a few metres to the horizon.

#include <cstdint>
#include <vector>

#include "core/Math.h"

namespace quill {

struct AlpineGridMesh {
    std::vector<float2> vertices;        // horizontal positions (x, z)
    std::vector<std::uint32_t> indices;  // triangle list

    friend bool operator==(const AlpineGridMesh&, const AlpineGridMesh&) = default;
};

namespace AlpineGrid {

inline constexpr int frontAngles = 760;  // over the front 210 degrees, about 0.28 degrees apart
inline constexpr int rearAngles = 60;    // over the rear 150 degrees, 2.5 degrees apart
inline constexpr int angles = frontAngles + rearAngles;

// The centre (0, 0), then `rings` rings of `angles` vertices from `firstRadius` out to
// `maxRadius`, angle 0 straight ahead (-z) and 90 degrees to the right (+x); a fan joins the
// centre to the first ring and two triangles join each cell of neighbouring rings. Fewer than one
// ring, or more than 32-bit indices can address, give an empty mesh.
AlpineGridMesh build(int rings, float maxRadius, float firstRadius);

// A coarser triangle list over the vertices of build(rings, ...): every other angle of every ring
// (dropping rings too would flatten the far summits, which are only a few rings deep), laid out as
// build's, a fan and then each ring's cells, with half its triangles.
std::vector<std::uint32_t> coarseIndices(int rings);

}  // namespace AlpineGrid

}  // namespace quill
