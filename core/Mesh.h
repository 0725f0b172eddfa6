#pragma once
// Indexed triangle meshes built on the CPU and uploaded once: the vertex record, axis-aligned
// boxes, normal recomputation and the shared primitive builders (tubes along a path, deformed
// spheres called lumps). Builders append to an existing mesh, so a scene's whole static geometry
// can be one mesh.
//
// A builder that cannot honour its arguments (negative or zero counts, per-point lists shorter
// than the path, a mesh that would outgrow 32-bit indices) appends nothing. Indices stay below
// 0xFFFFFFFF, which GPUs may read as a strip restart.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/Math.h"

namespace quill {

// One vertex as the shaders read it. The fourth lanes carry builder-specific values (sway
// weights, material codes, surface coordinates).
struct MeshVertex {
    float4 position;  // xyz in world units
    float4 normal;    // xyz a unit normal
    float4 color;     // rgb linear, 0...1

    friend constexpr bool operator==(const MeshVertex&, const MeshVertex&) = default;
};

static_assert(sizeof(MeshVertex) == 48);
static_assert(offsetof(MeshVertex, position) == 0);
static_assert(offsetof(MeshVertex, normal) == 16);
static_assert(offsetof(MeshVertex, color) == 32);

struct Box {
    float3 min;
    float3 max;

    constexpr Box() = default;
    constexpr Box(float3 min_, float3 max_) : min(min_), max(max_) {}

    constexpr float3 size() const { return max - min; }
    // Bounds included, widened by `margin` on every side.
    constexpr bool contains(float3 p, float margin = 0) const {
        return min.x - margin <= p.x && p.x <= max.x + margin &&  //
               min.y - margin <= p.y && p.y <= max.y + margin &&  //
               min.z - margin <= p.z && p.z <= max.z + margin;
    }

    friend constexpr bool operator==(const Box&, const Box&) = default;
};

// What a lump's surface gives for one unit direction: how far the radius is scaled, the colour
// and the colour's fourth lane.
struct LumpSurfacePoint {
    float factor = 1;
    float3 rgb;
    float w = 0;
};

// A lump's surface: (seed, unit direction, base colour) -> surface point.
using LumpSurface = std::function<LumpSurfacePoint(std::uint32_t seed, float3 n, float3 baseColor)>;

struct Mesh {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle

    // Per axis the smallest and largest vertex position, ignoring NaN. An empty mesh gives the
    // inverted box from +infinity to -infinity.
    Box bounds() const;

    // Smooth normals of the vertices from `fromVertex` on, from the triangles whose indices start
    // at `fromIndex`: each triangle adds its area-weighted face normal to its corners (corners
    // before `fromVertex` are left alone). A vertex whose sum is near zero keeps its normal; the
    // normals' fourth lanes never change. A trailing partial triangle, and a triangle naming a
    // vertex the mesh does not have, are ignored.
    void recomputeNormals(std::size_t fromVertex, std::size_t fromIndex);

    // A tube along a path with frames carried along it without twisting: one ring of `segments`
    // vertices per path point (no seam vertex), side triangles between rings, and with `cap` a
    // tip beyond the last point. The per-point lists give each ring its radius, colour and fourth
    // lanes. Normals are the ring directions. Fewer than two points add nothing.
    void addTube(std::span<const float3> points, std::span<const float> radii,
                 std::span<const float3> colors, std::span<const float> positionW,
                 std::span<const float> colorW, int segments, bool cap, float normalW);

    // A faceted surface of revolution about the vertical axis through `center`. `profile` holds
    // (radius, height) pairs, heights relative to center.y; each pair of consecutive points makes
    // a band of `sides` flat quads (four vertices each, no sharing) from angle `startAngle` on,
    // angles measured from +x toward +z. A facet's normal is the band's slope turned to the
    // facet's middle angle, so it faces outward for bottom-to-top profiles. Colour w is
    // `material`. Fewer than two points or fewer than one side add nothing.
    void addLathe(std::span<const float2> profile, int sides, float3 center, float3 color,
                  float material, float startAngle);

    // A box turned by `yaw` radians about +y (x' = x cos yaw + z sin yaw, z' = z cos yaw -
    // x sin yaw) around `center`, with half extents `half`: six faces of four vertices each.
    // `topScale` scales the x and z extents of the upper corners (1 for a plain box, below 1 for
    // a tapered post); the face normals stay those of the plain box. Colour w is `material`.
    void addBox(float3 center, float3 half, float yaw, float3 color, float material,
                float topScale);

    // A deformed sphere of rings + 1 rows of segments + 1 vertices (the first and last of each
    // row at the same place), shaped and coloured by `surface`, normals recomputed from the
    // deformed shape. Position w is extra * max(cos polar, 0); normal w is 0.7 center.x +
    // 0.3 center.z. Needs at least one ring and one segment.
    void addLump(int rings, int segments, std::uint32_t seed, const LumpSurface& surface,
                 float3 center, float3 radii, float extra, float3 baseColor);

    // The rough stone surface: a noisy radius and a mottled base colour; colour w 1.
    static LumpSurfacePoint stoneSurface(std::uint32_t seed, float3 n, float3 baseColor);

    // Lumps with fixed surfaces.
    // A stone with the stone surface.
    void addStoneLump(int rings, int segments, std::uint32_t seed, float3 center, float3 radii,
                      float extra, float3 baseColor);
    // A smooth sphere, darker towards its underside; colour w 0.55.
    void addShadedLump(int rings, int segments, float3 center, float3 radii, float extra,
                       float3 baseColor);
    // A smooth sphere of one colour; colour w 3.
    void addPlainLump(int rings, int segments, float3 center, float3 radii, float extra,
                      float3 baseColor);
    // A gently noisy dark-green crown; colour w 0.
    void addNoisyLump(int rings, int segments, float3 center, float3 radii, float extra);

    friend bool operator==(const Mesh&, const Mesh&) = default;
};

}  // namespace quill
