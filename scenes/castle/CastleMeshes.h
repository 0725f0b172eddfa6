#pragma once
// CastleMeshes: the Fairytale Castle scene's three static meshes, built once when the scene is
// made: the terrain grid, the castle, and the props (lanterns and the jetty). The castle and the
// props are put together from a small building kit, also here: boxes, bands of revolution, round
// towers, curtain walls with merlons, a glowing gateway, hip and gable roofs, a spire, gilded
// finials, banners and dormers, each appending to one mesh with absolute 32-bit indices.
//
// Lanes of a castle vertex, as the castle shader reads them:
//   position w  0, except on banner cloth: the fraction 0...1 of the way from the pole
//   normal w    u, a running surface coordinate (arc or edge length); on banner cloth the
//               banner's wave phase
//   colour w    the material's raw value (CastleMaterial); 4.5 on the lower edge of banner cloth
// Lanes of a terrain vertex: position (x, height, z, 0), a unit normal with w 0, colour (rgb,
// rock weight 0...1).
//
// Faces of boxes, roofs and the gateway turn counter-clockwise seen from outside; bands of
// revolution turn the other way. Everything is 32-bit float arithmetic in a fixed order, with pi
// as the float 3.1415925: the same arguments give the same meshes, vertex for vertex.
//
// Sources: CastleMeshes.cpp (the three meshes), CastleKit.cpp (the building kit).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/Math.h"
#include "core/Mesh.h"
#include "scenes/castle/CastleLayout.h"
#include "scenes/castle/CastleMaterial.h"
#include "scenes/castle/CastleTerrain.h"

namespace quill {

struct CastleMeshes {
    // ---- The three meshes ----

    // The terrain as a grid: fine spacing `fine` around the castle and the lake's near half,
    // widening by `growth` per step outside it (6 %) out to the far mountains. Deep-water cells
    // are left out.
    static Mesh terrain(const CastleTerrain& terrain, float fine, float growth = 1.06f);
    // The castle built around `origin` (the scene passes CastleTerrain::castleOrigin).
    static Mesh castle(float3 origin);
    // A post, glass and cap for every lantern; then every jetty plank with two posts.
    static Mesh extras(const CastleLayout& layout);

    // ---- Terrain pieces ----

    // One grid axis: fine spacing over lo...hi, spacing growing by `growth` per step outside it,
    // and the bounds LO and HI as its first and last entries.
    static std::vector<float> gridAxis(float lo, float hi, float LO, float HI, float fine,
                                       float growth = 1.06f);
    // The road distance that shades the grid: the true distance inside the road's window
    // (|x - 35| < 70, -420 < z < -320), 99 outside it.
    static float roadShadeDistance(const CastleTerrain& terrain, float x, float z);
    // The colour of the ground at height h with unit normal n and road distance rho; w is the
    // rock weight.
    static float4 terrainColor(float h, float3 n, float rho);
    // Two triangles for each cell of a row-major grid of `heights` with `columns` per row, but
    // for cells whose four corners all lie below -1.5 (deep water).
    static void appendGridTriangles(Mesh& mesh, std::span<const float> heights,
                                    std::size_t columns);

    // ---- Palette ----

    static constexpr float3 wallColor{0.5f, 0.44f, 0.36f};
    static constexpr float3 stoneColor{0.4f, 0.35f, 0.29f};
    static constexpr float3 roofColor{0.04f, 0.095f, 0.115f};
    static constexpr float3 goldColor{0.95f, 0.66f, 0.24f};
    static constexpr float3 bannerColor{0.02f, 0.33f, 0.3f};
    static constexpr float3 ironColor{0.05f, 0.045f, 0.04f};
    static constexpr float3 woodColor{0.16f, 0.1f, 0.06f};
    static constexpr float3 gateColor{1.0f, 0.62f, 0.3f};
    static constexpr float3 lampColor{1.0f, 0.7f, 0.35f};

    // ---- Building kit ----

    // A face of corners p0...p3, counter-clockwise seen from outside (a triangle passes its apex
    // as p2 and p3): u runs from u0 at p0 and p3 to u0 + |p1 - p0| at p1 and p2.
    static void addFace(Mesh& mesh, float3 p0, float3 p1, float3 p2, float3 p3, float3 color,
                        CastleMaterial material, float u0);
    // A box of six faces (24 vertices, 36 indices). Its top and bottom are stone when the
    // material is wall; its bottom is half as bright.
    static void addBox(Mesh& mesh, CastleMaterial material, float3 center, float3 size,
                       float3 color);
    // A band of revolution of n sides around `center` from radius r0 at height y0 to r1 at y1.
    // Its normals lean by (r0 - r1) / divisor, the divisor being y1 - y0 (at least 0.01) unless
    // given.
    static void addBand(Mesh& mesh, float3 center, int n, float r0, float y0, float r1, float y1,
                        float3 color, CastleMaterial material,
                        std::optional<float> divisor = std::nullopt);
    // Turns the vertices from `fromVertex` on about +y by theta (+x goes to (cos, 0, -sin)).
    static void turn(Mesh& mesh, std::size_t fromVertex, float theta);
    // Moves the vertices from `fromVertex` on by `offset`.
    static void move(Mesh& mesh, std::size_t fromVertex, float3 offset);

    // A round tower of n sides, radius R and height H standing on `base`: a plinth (or, when
    // corbelled, a corbel cone under it), the shaft, then a battlemented top when `roof` is
    // absent, else a flared conical roof of that height with a finial and, with `banner`, a
    // banner of wave phase `bannerPhase` above it.
    static void addTower(Mesh& mesh, std::optional<float> roof, int n, bool corbelled, bool banner,
                         float3 base, float R, float H, float bannerPhase);
    // A curtain wall from a to b, h above them and 2 below, of thickness t, with merlons on top.
    static void addWall(Mesh& mesh, float3 a, float3 b, float h, float t);
    // Merlons along a to b: one per 1.8 units, at least two.
    static void addBattlement(Mesh& mesh, float3 a, float3 b);
    // A flat, glowing arched doorway of width w and height h facing +z, its sill centred on p.
    static void addGate(Mesh& mesh, float3 p, float w, float h);
    // A hip roof of width W (x), depth D (z) and height H on `base`, its ridge along x or z, with
    // a gilded ridge cap and a finial at either ridge end.
    static void addHipRoof(Mesh& mesh, bool alongX, float3 base, float W, float D, float H);
    // A gable roof over the full length of its ridge (along x or z), with wall-coloured gables.
    static void addGableRoof(Mesh& mesh, bool alongX, float3 base, float W, float D, float H);
    // A cone of n sides, radius r and height h on `base`, closed below, with a gold band.
    static void addSpire(Mesh& mesh, int n, float3 base, float r, float h);
    // A gold ball with a spike above p, s tall.
    static void addFinial(Mesh& mesh, float3 p, float s);
    // A pole whose top is 0.2 above P and a cloth of length L and height h hanging from P toward
    // +x, drooping and narrowing toward its free end.
    static void addBanner(Mesh& mesh, float3 P, float L, float h, float phase);
    // A small gabled dormer with its front face near p.
    static void addDormer(Mesh& mesh, float3 p);
};

}  // namespace quill
