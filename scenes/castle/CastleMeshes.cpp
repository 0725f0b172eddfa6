// The castle scene's three meshes: the terrain grid, the castle, and the lanterns and jetty.
#include "scenes/castle/CastleMeshes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quill {

namespace {

// The terrain's palette.
constexpr float3 grass{0.04f, 0.062f, 0.03f};
constexpr float3 rock{0.15f, 0.14f, 0.13f};
constexpr float3 road{0.3f, 0.26f, 0.19f};
constexpr float3 shore{0.16f, 0.14f, 0.11f};
constexpr float3 snow{0.55f, 0.58f, 0.66f};

// Below this a grid corner counts as deep water.
constexpr float deepWater = -1.5f;

}  // namespace

// ---- Terrain ----

std::vector<float> CastleMeshes::gridAxis(float lo, float hi, float LO, float HI, float fine,
                                          float growth) {
    std::vector<float> axis;
    // A non-positive or NaN fine spacing gives an empty axis, and terrain then returns an empty
    // mesh.
    if (!(fine > 0.0f)) return axis;

    // Outward from the window's low end, recorded from the bound inward.
    float b = lo, s = fine;
    // The first outward step is fine × growth. Example with lo 0, hi 2, LO -5, HI 5, fine 1 and
    // growth 2: the bounds land at -2 and then -6, which is clamped to -5, giving -5, -2 after the
    // reverse. The rest then adds 0, 1, 2, 4 and 5.
    do {
        s *= growth;
        b -= s;
        axis.push_back(std::fmax(b, LO));
    } while (b > LO);
    std::reverse(axis.begin(), axis.end());

    for (int i = 0;; ++i) {
        // Each fine entry is lo + i × fine rather than a running sum, so rounding does not build
        // up across the window.
        const float x = lo + static_cast<float>(i) * fine;
        if (!(x < hi)) break;
        axis.push_back(x);
    }

    float a = hi;
    s = fine;
    // hi is always recorded, so the last fine step may be shorter than fine.
    axis.push_back(a);
    for (;;) {
        s *= growth;
        a += s;
        if (!(a < HI)) break;
        axis.push_back(a);
    }
    axis.push_back(HI);
    return axis;
}

float CastleMeshes::roadShadeDistance(const CastleTerrain& terrain, float x, float z) {
    // pathDistance is queried only inside this window; the 99 outside lies well above the
    // 0.9...1.9 band over which the road colour is blended in.
    if (std::fabs(x - 35.0f) < 70.0f && -420.0f < z && z < -320.0f)
        return terrain.pathDistance(x, z).distance;
    return 99.0f;
}

float4 CastleMeshes::terrainColor(float h, float3 n, float rho) {
    // Ground with n.y below 0.55 is all rock. The layers are mixed in order, each painting over
    // the ones before: sand over grass and rock, road over sand, snow over all.
    const float rockWeight = 1.0f - CastleTerrain::smoothStep(0.55f, 0.82f, n.y);
    const float sandWeight = 1.0f - CastleTerrain::smoothStep(0.4f, 1.8f, h);
    const float roadWeight = CastleTerrain::smoothStep(1.9f, 0.9f, rho);
    // Adding 40 × n.y lets flat ground take snow up to 40 units lower than a cliff face at the
    // same height.
    const float snowWeight = CastleTerrain::smoothStep(430.0f, 560.0f, h + 40.0f * n.y);
    float3 color = mix(grass, rock, rockWeight);
    color = mix(color, shore, sandWeight);
    color = mix(color, road, roadWeight);
    color = mix(color, snow, snowWeight);
    return {color, rockWeight};
}

void CastleMeshes::appendGridTriangles(Mesh& mesh, std::span<const float> heights,
                                       std::size_t columns) {
    if (columns < 2) return;
    const std::size_t rows = heights.size() / columns;
    for (std::size_t r = 0; r + 1 < rows; ++r) {
        for (std::size_t c = 0; c + 1 < columns; ++c) {
            const std::size_t n = r * columns + c;
            // A cell is left out only when all four corners are deep; one shallower corner keeps
            // both triangles, so the water's edge has no gaps.
            if (heights[n] < deepWater && heights[n + 1] < deepWater &&
                heights[n + columns] < deepWater && heights[n + columns + 1] < deepWater)
                continue;
            // Indices are grid positions, so the grid's vertices must be the mesh's first vertices
            // in row-major order, as terrain lays them out.
            const auto a = static_cast<std::uint32_t>(n), w = static_cast<std::uint32_t>(columns);
            mesh.indices.insert(mesh.indices.end(), {a, a + w, a + 1, a + 1, a + w, a + w + 1});
        }
    }
}

Mesh CastleMeshes::terrain(const CastleTerrain& terrain, float fine, float growth) {
    // Fine spacing covers x -180...160 and z -600...-300; the spacing grows out to ±2600 in x and
    // to -5200 and 170 in z.
    const std::vector<float> xs = gridAxis(-180.0f, 160.0f, -2600.0f, 2600.0f, fine, growth);
    const std::vector<float> zs = gridAxis(-600.0f, -300.0f, -5200.0f, 170.0f, fine, growth);
    const std::size_t columns = xs.size(), rows = zs.size();
    Mesh mesh;
    if (columns == 0 || rows == 0) return mesh;

    std::vector<float> heights;
    heights.reserve(rows * columns);
    // Heights go z-major and x-minor, the same row-major order as the vertices and
    // appendGridTriangles' indices.
    for (float z : zs)
        for (float x : xs) heights.push_back(terrain.height(x, z));

    // Normals from the neighbouring samples (one-sided at the edges).
    mesh.vertices.reserve(rows * columns);
    const auto at = [&](std::size_t r, std::size_t c) { return heights[r * columns + c]; };
    for (std::size_t r = 0; r < rows; ++r) {
        // At the edges the sample itself stands in for the missing neighbour, which makes the
        // difference one-sided.
        const std::size_t up = std::min(r + 1, rows - 1), down = r == 0 ? 0 : r - 1;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::size_t right = std::min(c + 1, columns - 1), left = c == 0 ? 0 : c - 1;
            const float dx = (at(r, right) - at(r, left)) / (xs[right] - xs[left]);
            const float dz = (at(up, c) - at(down, c)) / (zs[up] - zs[down]);
            const float3 n = normalize(float3(-dx, 1.0f, -dz));
            const float h = at(r, c);
            mesh.vertices.push_back({float4(xs[c], h, zs[r], 0.0f), float4(n, 0.0f),
                                     terrainColor(h, n, roadShadeDistance(terrain, xs[c], zs[r]))});
        }
    }
    appendGridTriangles(mesh, heights, columns);
    return mesh;
}

// ---- Castle ----

Mesh CastleMeshes::castle(float3 origin) {
    const float3 O = origin;
    constexpr auto wall = CastleMaterial::wall, stone = CastleMaterial::stone;
    Mesh mesh;

    // Curtain walls: the closed ring, then the front again either side of the gate.
    addWall(mesh, O + float3(-32, 0, 18), O + float3(-30, 0, -22), 11, 2.4f);
    addWall(mesh, O + float3(-30, 0, -22), O + float3(36, 0, -22), 11, 2.4f);
    addWall(mesh, O + float3(36, 0, -22), O + float3(31, 0, 20), 11, 2.4f);
    addWall(mesh, O + float3(31, 0, 20), O + float3(-32, 0, 18), 11, 2.4f);
    // The front is drawn again in two pieces that leave x -7...3 open, where the gatehouse box (x
    // -6.6...2.4) and the gate stand.
    addWall(mesh, O + float3(-32, 0, 18), O + float3(-7, 0, 19.5f), 11, 2.4f);
    addWall(mesh, O + float3(3, 0, 19.7f), O + float3(31, 0, 20), 11, 2.4f);

    // Gate towers, gatehouse and gateway.
    addTower(mesh, std::nullopt, 20, false, false, O + float3(-8.6f, 0, 20.5f), 3.3f, 15, 0);
    addTower(mesh, std::nullopt, 20, false, false, O + float3(4.4f, 0, 20.9f), 3.3f, 15, 0);
    addBox(mesh, stone, O + float3(-2.1f, 7, 20.2f), {9, 14, 4.2f}, stoneColor);
    addBattlement(mesh, O + float3(-6.6f, 14, 22.3f), O + float3(2.4f, 14, 22.4f));
    // The gatehouse box's front face is at z 22.3 (20.2 + 2.1); the sill at 22.35 keeps the
    // glowing doorway 0.05 in front of it.
    addGate(mesh, O + float3(-2.1f, 0, 22.35f), 4.2f, 6.4f);

    // The keep.
    const float3 K = O + float3(-6, 0, -3);
    // The keep stacks up as plinth 0...2.8, walls 2.8...27.2, cornice 27.1...27.7, and the roof on
    // top at 27.7.
    addBox(mesh, stone, K + float3(0, 1.4f, 0), {25, 2.8f, 17}, stoneColor);
    addBox(mesh, wall, K + float3(0, 15, 0), {24, 24.4f, 16}, wallColor);
    addBox(mesh, stone, K + float3(0, 27.4f, 0), {24.8f, 0.6f, 16.8f}, stoneColor);
    addHipRoof(mesh, true, K + float3(0, 27.7f, 0), 24.8f, 16.8f, 13.5f);
    addDormer(mesh, K + float3(-5, 31, 6.6f));
    addDormer(mesh, K + float3(5, 31, 6.6f));
    // Corners at ±12.2 and ±8.2 put the turrets 0.2 outside the corners of the 24 × 16 walls.
    for (const float2 corner :
         {float2(-12.2f, 8.2f), float2(12.2f, 8.2f), float2(-12.2f, -8.2f), float2(12.2f, -8.2f)})
        addTower(mesh, 5.5f, 14, true, false, K + float3(corner.x, 21, corner.y), 1.6f, 8.5f, 0);
    addBox(mesh, stone, K + float3(7, 35, -3), {1.6f, 6, 1.6f}, stoneColor);

    // The great tower.
    const float3 M = O + float3(13, 0, -10);
    addBox(mesh, stone, M + float3(0, 1.5f, 0), {10, 3, 10}, stoneColor);
    addBox(mesh, wall, M + float3(0, 24.5f, 0), {9, 44, 9}, wallColor);
    addBox(mesh, stone, M + float3(0, 46.9f, 0), {10.4f, 0.8f, 10.4f}, stoneColor);
    const std::array<float3, 4> parapet = {float3(-5.2f, 47.3f, 5.2f), float3(5.2f, 47.3f, 5.2f),
                                           float3(5.2f, 47.3f, -5.2f), float3(-5.2f, 47.3f, -5.2f)};
    for (std::size_t i = 0; i < parapet.size(); ++i) {
        // The modulo wraps the last corner back to the first and closes the square; each edge
        // changes along one axis only, so each box is 11 long and 0.6 thick.
        const float3 p = parapet[i], q = parapet[(i + 1) % parapet.size()];
        addBox(mesh, stone, M + (p + q) / 2.0f + float3(0, 0.5f, 0),
               {std::fabs(q.x - p.x) + 0.6f, 1, std::fabs(q.z - p.z) + 0.6f}, stoneColor);
        addBattlement(mesh, M + p + float3(0, 1, 0), M + q + float3(0, 1, 0));
    }
    for (const float2 corner :
         {float2(-5.2f, 5.2f), float2(5.2f, 5.2f), float2(-5.2f, -5.2f), float2(5.2f, -5.2f)})
        addTower(mesh, 5.0f, 14, true, false, M + float3(corner.x, 43.5f, corner.y), 1.5f, 7, 0);
    addBox(mesh, wall, M + float3(0, 49.5f, 0), {6.4f, 5, 6.4f}, wallColor);
    addSpire(mesh, 8, M + float3(0, 52, 0), 4.6f, 19);
    addFinial(mesh, M + float3(0, 71, 0), 3.2f);
    addBanner(mesh, M + float3(0, 73.6f, 0), 9, 1.8f, 0.3f);

    // The other towers.
    addTower(mesh, 15.0f, 32, false, true, O + float3(-33, 0, 18.5f), 5.4f, 25, 1.1f);
    addTower(mesh, std::nullopt, 28, false, false, O + float3(32, 0, 20.5f), 4.8f, 19, 0);
    // This turret starts at y 19, the top of the 19-tall battlemented tower at (32, 0, 20.5),
    // offset by 1.4 in x and 1.5 in z.
    addTower(mesh, 6.5f, 16, false, true, O + float3(33.4f, 19, 22), 2, 7, 2);
    addTower(mesh, 16.0f, 26, false, true, O + float3(-27, 0, -16), 3.8f, 37, 0.7f);
    addTower(mesh, 12.0f, 26, false, false, O + float3(36, 0, -21), 4.2f, 29, 0);
    addTower(mesh, std::nullopt, 22, false, false, O + float3(-30.5f, 0, -22.5f), 3.4f, 21, 0);

    // The halls.
    const float3 H1 = O + float3(26, 0, -4);
    addBox(mesh, wall, H1 + float3(0, 8.5f, 0), {16, 17, 11}, wallColor);
    // The roof sits on the hall's top at 17 and overhangs it by 0.3 on every side (16.6 × 11.6
    // over 16 × 11).
    addGableRoof(mesh, true, H1 + float3(0, 17, 0), 16.6f, 11.6f, 8);
    addTower(mesh, 3.8f, 12, false, false, H1 + float3(-2, 21.5f, 0), 1.2f, 4.2f, 0);
    const float3 H2 = O + float3(-23, 0, 2);
    addBox(mesh, wall, H2 + float3(0, 7, 0), {10, 14, 20}, wallColor);
    // The ridge runs along z, the hall's 20-long side.
    addGableRoof(mesh, false, H2 + float3(0, 14, 0), 10.6f, 20.6f, 6.5f);
    return mesh;
}

// ---- Props ----

Mesh CastleMeshes::extras(const CastleLayout& layout) {
    constexpr auto iron = CastleMaterial::iron, wood = CastleMaterial::wood;
    Mesh mesh;
    for (const float3 l : layout.lanterns) {
        // The post runs from 2 below the lamp centre up to it; road lanterns stand 1.9 above the
        // ground, so their posts sink 0.1 into it. The glass spans -0.07...0.43, and the 0.1-thick
        // cap sits on top of it.
        addBox(mesh, iron, l - float3(0, 1, 0), {0.16f, 2, 0.16f}, ironColor);
        addBox(mesh, CastleMaterial::lamp, l + float3(0, 0.18f, 0), {0.42f, 0.5f, 0.42f},
               lampColor);
        addBox(mesh, iron, l + float3(0, 0.48f, 0), {0.55f, 0.1f, 0.55f}, ironColor);
    }
    for (const CastleLayout::Plank& plank : layout.dock) {
        addBox(mesh, wood, plank.center, plank.size, woodColor);
        // The posts stand at ±1.2, inside the plank's 2.8 width, from 2 below its centre to 0.2
        // above, in a darker wood.
        for (const float dx : {-1.2f, 1.2f})
            addBox(mesh, wood, plank.center + float3(dx, -0.9f, 0), {0.3f, 2.2f, 0.3f},
                   0.7f * woodColor);
    }
    return mesh;
}

}  // namespace quill
