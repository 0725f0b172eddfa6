// The castle's building kit: boxes, bands of revolution, towers, walls, battlements, the gateway,
// roofs, the spire, finials, banners and dormers.
#include <algorithm>
#include <cmath>

#include "scenes/castle/CastleMeshes.h"
#include "scenes/castle/CastleRings.h"

namespace quill {

using castle::pi;
using castle::ringAngle;

namespace {

// The index the next appended vertex will get. Builders read it before pushing so that their
// indices point at their own new vertices.
std::uint32_t nextIndex(const Mesh& mesh) {
    return static_cast<std::uint32_t>(mesh.vertices.size());
}

}  // namespace

// Appends a quad as triangles (p0, p1, p2) and (p0, p2, p3) with one flat normal from the edges
// p0→p1 and p0→p3, so the corners' order decides which way it faces. The normal's w carries a
// coordinate along p0→p1: u0 at p0 and p3, and u0 plus that edge's length at p1 and p2. The
// material's raw value rides in the colour's w.
void CastleMeshes::addFace(Mesh& mesh, float3 p0, float3 p1, float3 p2, float3 p3, float3 color,
                           CastleMaterial material, float u0) {
    const std::uint32_t first = nextIndex(mesh);
    const float3 n = normalize(cross(p1 - p0, p3 - p0));
    const float u1 = u0 + length(p1 - p0);
    const float4 c(color, rawValue(material));
    mesh.vertices.insert(mesh.vertices.end(), {{float4(p0, 0.0f), float4(n, u0), c},
                                               {float4(p1, 0.0f), float4(n, u1), c},
                                               {float4(p2, 0.0f), float4(n, u1), c},
                                               {float4(p3, 0.0f), float4(n, u0), c}});
    mesh.indices.insert(mesh.indices.end(),
                        {first, first + 1, first + 2, first, first + 2, first + 3});
}

void CastleMeshes::addBox(Mesh& mesh, CastleMaterial material, float3 center, float3 size,
                          float3 color) {
    const float x0 = center.x - size.x / 2, x1 = center.x + size.x / 2;
    const float y0 = center.y - size.y / 2, y1 = center.y + size.y / 2;
    const float z0 = center.z - size.z / 2, z1 = center.z + size.z / 2;
    // A wall box puts stone on its top and bottom only. Any other material is kept on all six
    // faces.
    const CastleMaterial caps = material == CastleMaterial::wall ? CastleMaterial::stone : material;
    addFace(mesh, {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, color, material, x0);
    // Each side takes its u0 from the box's own position, offset by the constants 0, 100, 200 and
    // 300 in turn.
    addFace(mesh, {x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, color, material,
            center.z + 100);
    addFace(mesh, {x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, color, material,
            200 - x1);
    addFace(mesh, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, color, material,
            300 - center.z);
    addFace(mesh, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}, color, caps, 0);
    // The bottom face is drawn at half the colour.
    addFace(mesh, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, color * 0.5f, caps, 0);
}

// A band of revolution between radius r0 at y0 and r1 at y1. It pushes n+1 columns of two vertices
// each, one column per ring angle, for n quads. The normals lean by slope = (r0 - r1) / divisor,
// and the divisor defaults to the height, floored at 0.01. Example: the corbel in addTower with R
// = 4 gives (1 - 4) / 2.2 ≈ -1.36, tilting the normals down under the overhang. The normal's w is
// the angle times the mean radius.
void CastleMeshes::addBand(Mesh& mesh, float3 center, int n, float r0, float y0, float r1, float y1,
                           float3 color, CastleMaterial material, std::optional<float> divisor) {
    const std::uint32_t first = nextIndex(mesh);
    const float slope = (r0 - r1) / divisor.value_or(std::fmax(y1 - y0, 0.01f));
    const float4 c(color, rawValue(material));
    for (int i = 0; i <= n; ++i) {
        const float a = ringAngle(i, n);
        const float ca = std::cos(a), sa = std::sin(a);
        const float4 normal(normalize(float3(ca, slope, sa)), a * (r0 + r1) / 2);
        mesh.vertices.push_back(
            {float4(center.x + r0 * ca, y0, center.z + r0 * sa, 0.0f), normal, c});
        mesh.vertices.push_back(
            {float4(center.x + r1 * ca, y1, center.z + r1 * sa, 0.0f), normal, c});
    }
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(n); ++i) {
        const std::uint32_t k = first + 2 * i;
        // Quad i joins column i (k, k+1) to column i+1 (k+2, k+3).
        mesh.indices.insert(mesh.indices.end(), {k, k + 3, k + 1, k, k + 2, k + 3});
    }
}

// Rotates every vertex from fromVertex to the end about the +y axis through the origin, positions
// and normals alike, keeping both w values. A part must therefore be built at the origin and
// turned before move places it, as addMerlon and addWall do.
void CastleMeshes::turn(Mesh& mesh, std::size_t fromVertex, float theta) {
    // The quaternion (0, sin(theta/2), 0, cos(theta/2)) applied as v + w t + q x t, t = 2 q x v.
    const float3 q(0.0f, std::sin(theta / 2), 0.0f);
    const float w = std::cos(theta / 2);
    const auto rotate = [&](float3 v) {
        const float3 t = 2.0f * cross(q, v);
        return v + w * t + cross(q, t);
    };
    for (std::size_t i = fromVertex; i < mesh.vertices.size(); ++i) {
        MeshVertex& v = mesh.vertices[i];
        v.position = float4(rotate(v.position.xyz()), v.position.w);
        v.normal = float4(rotate(v.normal.xyz()), v.normal.w);
    }
}

// Only positions shift; a translation leaves normals unchanged.
void CastleMeshes::move(Mesh& mesh, std::size_t fromVertex, float3 offset) {
    for (std::size_t i = fromVertex; i < mesh.vertices.size(); ++i) {
        float4& p = mesh.vertices[i].position;
        p = float4(p.xyz() + offset, p.w);
    }
}

namespace {

// A merlon built at the origin, turned by theta and moved to `at`.
void addMerlon(Mesh& mesh, float3 size, float theta, float3 at) {
    // Recorded before the box is added, so turn and move touch only this merlon's vertices.
    const std::size_t first = mesh.vertices.size();
    CastleMeshes::addBox(mesh, CastleMaterial::stone, float3(0.0f), size, CastleMeshes::wallColor);
    CastleMeshes::turn(mesh, first, theta);
    CastleMeshes::move(mesh, first, at);
}

// The heading of a run from a to b about +y, so that a turned box's +x runs along it.
float heading(float3 a, float3 b) { return std::atan2(-(b.z - a.z), b.x - a.x); }

// Horizontal length of the run; the difference in y is ignored.
float runLength(float3 a, float3 b) { return length(float2(b.x - a.x, b.z - a.z)); }

// A battlemented top at `top`: machicolations, a parapet (outside, then inside facing in), the
// deck, and merlons round the parapet.
void addBattlementedTop(Mesh& mesh, int n, float3 c, float R, float top) {
    using M = CastleMeshes;
    // The parapet stands at 1.13 R. The first band is the corbelled machicolation flaring out from
    // R, 0.9 below the top, to that radius.
    const float outer = 1.13f * R;
    M::addBand(mesh, c, n, R, top - 0.9f, outer, top, M::stoneColor, CastleMaterial::stone);
    M::addBand(mesh, c, n, outer, top, outer, top + 1.2f, M::wallColor, CastleMaterial::stone);
    // The inner face is built like the outer one and its normals are negated afterwards, so it
    // faces in toward the deck.
    const std::size_t inner = mesh.vertices.size();
    M::addBand(mesh, c, n, 0.98f * R, top, 0.98f * R, top + 1.2f, M::stoneColor,
               CastleMaterial::stone);
    for (std::size_t i = inner; i < mesh.vertices.size(); ++i) {
        float4& normal = mesh.vertices[i].normal;
        normal = float4(-normal.xyz(), normal.w);
    }

    // The deck is a fan at 0.05 above the top, from the centre to n+1 rim vertices at the
    // parapet's outer radius, as triangles (centre, j+2, j+1).
    const std::uint32_t deck = nextIndex(mesh);
    const float deckY = top + 0.05f;
    const float4 up(0.0f, 1.0f, 0.0f, 0.0f);
    const float4 deckColor(0.7f * M::stoneColor, rawValue(CastleMaterial::stone));
    mesh.vertices.push_back({float4(c.x, deckY, c.z, 0.0f), up, deckColor});
    for (int j = 0; j <= n; ++j) {
        const float a = ringAngle(j, n);
        mesh.vertices.push_back(
            {float4(c.x + outer * std::cos(a), deckY, c.z + outer * std::sin(a), 0.0f), up,
             deckColor});
    }
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(n); ++j)
        mesh.indices.insert(mesh.indices.end(), {deck, deck + 2 + j, deck + 1 + j});

    // Merlons with their long side tangent to the parapet; rounded half away from zero.
    const int merlons = std::max(6, static_cast<int>(std::lround(2.0f * pi * 1.13f * R / 1.8f)));
    // Example: R = 5 gives 2π·5.65/1.8 ≈ 19.7, rounded to 20 merlons. Each sits half a step off
    // the ring angles, at 1.06 R, between the parapet's faces.
    for (int k = 0; k < merlons; ++k) {
        const float a = 2.0f * pi * (static_cast<float>(k) + 0.5f) / static_cast<float>(merlons);
        addMerlon(mesh, {0.95f, 1.1f, 0.5f}, pi / 2 - a,
                  {c.x + 1.06f * R * std::cos(a), top + 1.75f, c.z + 1.06f * R * std::sin(a)});
    }
}

// A flared conical roof of height h at `top`, with its underside, finial and perhaps a banner.
void addRoofedTop(Mesh& mesh, int n, bool banner, float3 c, float R, float H, float top, float h,
                  float bannerPhase) {
    using M = CastleMeshes;
    // The eave course flares from R to 1.07 R over the 0.4 below the top.
    M::addBand(mesh, c, n, R, top - 0.4f, 1.07f * R, top, M::stoneColor, CastleMaterial::stone);

    // Seven rings from the eave (flaring to 1.632 R) up to the apex.
    const float4 color(M::roofColor, rawValue(CastleMaterial::roof));
    std::uint32_t rings[7];
    // k = 0 is the eave, at radius 1.2 R·1.36 = 1.632 R. k = 6 is the apex at top + h, with radius
    // 0. At k = 3, u = 0.5 gives 1.2 R·0.420·1.045 ≈ 0.527 R. The floor on u keeps the apex ring's
    // slope from reaching zero.
    for (int k = 0; k <= 6; ++k) {
        const float t = static_cast<float>(k) / 6.0f;
        const float u = 1.0f - t;
        const float radius = 1.2f * R * std::pow(u, 1.25f) * (1.0f + 0.36f * (u * u * u));
        const float slope = 1.25f * 1.2f * R * std::pow(std::fmax(u, 0.01f), 0.25f) / h;
        rings[k] =
            castle::addRing(mesh, {c.x, top + t * h, c.z}, n, radius, slope, 1.2f * R, color, 0.0f);
    }
    for (int k = 0; k < 6; ++k) castle::joinRings(mesh, rings[k], n);
    // The cap on the eave ring, at eave height, closes the roof from below.
    castle::addCap(mesh, {c.x, top, c.z}, rings[0], n, color, 0.0f);

    // The finial is 0.16 h tall, but never under 1.2. c.y + H + h is the apex because addTower
    // passes top = base.y + H. The banner's pole then stands s + 1.6 higher.
    const float s = std::fmax(0.16f * h, 1.2f);
    M::addFinial(mesh, c + float3(0.0f, H + h - 0.15f, 0.0f), s);
    if (banner)
        M::addBanner(mesh, c + float3(0.0f, H + h + s + 1.6f, 0.0f), 0.9f * R + 4.0f,
                     0.12f * R + 0.9f, bannerPhase);
}

}  // namespace

void CastleMeshes::addTower(Mesh& mesh, std::optional<float> roof, int n, bool corbelled,
                            bool banner, float3 base, float R, float H, float bannerPhase) {
    const float y = base.y;
    const float top = y + H;
    if (corbelled) {
        addBand(mesh, base, n, 0.25f * R, y - 2.2f, R, y, stoneColor, CastleMaterial::stone, 2.2f);
        addBand(mesh, base, n, R, y, R, top, wallColor, CastleMaterial::stone);
    } else {
        addBand(mesh, base, n, 1.1f * R, y - 2.0f, R, y + 2.6f, stoneColor, CastleMaterial::stone,
                4.6f);
        addBand(mesh, base, n, R, y + 2.6f, R, top - 1.6f, wallColor, CastleMaterial::wall);
        addBand(mesh, base, n, R, top - 1.6f, R, top, wallColor, CastleMaterial::stone);
    }
    if (roof) addRoofedTop(mesh, n, banner, base, R, H, top, *roof, bannerPhase);
    else addBattlementedTop(mesh, n, base, R, top);
}

// The box is as long as the run and h + 2 tall, centred h/2 - 1 above the ends' midpoint. It
// therefore reaches from 2 below the ends to h above them, where the battlement starts. It is
// built at the origin, turned to the run's heading, then moved.
void CastleMeshes::addWall(Mesh& mesh, float3 a, float3 b, float h, float t) {
    const std::size_t first = mesh.vertices.size();
    addBox(mesh, CastleMaterial::stone, float3(0.0f), {runLength(a, b), h + 2.0f, t}, wallColor);
    turn(mesh, first, heading(a, b));
    move(mesh, first, (a + b) / 2.0f + float3(0.0f, h / 2 - 1.0f, 0.0f));
    addBattlement(mesh, a + float3(0.0f, h, 0.0f), b + float3(0.0f, h, 0.0f));
}

// Merlons are spaced about 1.8 apart, with at least 2. Example: a run of 10 gives 5, at fractions
// 0.1, 0.3 … 0.9. Each is raised 0.55, half its 1.1 height, so it stands on the line.
void CastleMeshes::addBattlement(Mesh& mesh, float3 a, float3 b) {
    const float theta = heading(a, b);
    const int count = std::max(2, static_cast<int>(runLength(a, b) / 1.8f));
    for (int i = 0; i < count; ++i) {
        const float f = (static_cast<float>(i) + 0.5f) / static_cast<float>(count);
        addMerlon(mesh, {0.95f, 1.1f, 2.4f}, theta, a + (b - a) * f + float3(0.0f, 0.55f, 0.0f));
    }
}

// A flat panel facing +z, fanned from p at the bottom centre. The outline runs bottom left, left
// springing, 11 arc points, right springing, bottom right: 16 vertices and 14 triangles. spring =
// h - w/2, so the semicircle of radius w/2 peaks at h. The arc steps 15° from 165° down to 15°.
void CastleMeshes::addGate(Mesh& mesh, float3 p, float w, float h) {
    const float hw = w / 2, spring = h - hw;
    const std::uint32_t center = nextIndex(mesh);
    const float4 normal(0.0f, 0.0f, 1.0f, 0.0f);
    const float4 color(gateColor, rawValue(CastleMaterial::gate));
    const auto add = [&](float3 q) { mesh.vertices.push_back({float4(q, 0.0f), normal, color}); };
    add(p);
    add(p + float3(-hw, 0.0f, 0.0f));
    add(p + float3(-hw, spring, 0.0f));
    for (int k = 1; k <= 11; ++k) {
        const float a = pi - static_cast<float>(k) * pi / 12.0f;
        add(p + float3(hw * std::cos(a), spring + hw * std::sin(a), 0.0f));
    }
    add(p + float3(hw, spring, 0.0f));
    add(p + float3(hw, 0.0f, 0.0f));
    for (std::uint32_t i = 0; i < 14; ++i)
        mesh.indices.insert(mesh.indices.end(), {center, center + i + 2, center + i + 1});
}

// Eaves at ±W/2 and ±D/2 around base, and a ridge at height H along x or z. The ridge is shortened
// to ±(W/2 - 0.8·D/2) to leave hips; W = 10, D = 6 gives e = 2.6. A hip end is a quad with a
// repeated ridge corner, so it draws as one triangle. A gold box 0.3 longer than the ridge caps
// it, with finials at both ends.
void CastleMeshes::addHipRoof(Mesh& mesh, bool alongX, float3 base, float W, float D, float H) {
    const float c = W / 2, d = D / 2;
    const float3 p1 = base + float3(-c, 0.0f, d), p2 = base + float3(c, 0.0f, d);
    const float3 p3 = base + float3(c, 0.0f, -d), p4 = base + float3(-c, 0.0f, -d);
    const float3 color = roofColor;
    constexpr CastleMaterial roof = CastleMaterial::roof;
    float3 r1, r2;
    if (alongX) {
        const float e = c - 0.8f * d;
        r1 = base + float3(-e, H, 0.0f);
        r2 = base + float3(e, H, 0.0f);
        addFace(mesh, p1, p2, r2, r1, color, roof, 0.0f);
        addFace(mesh, p3, p4, r1, r2, color, roof, 0.0f);
        addFace(mesh, p2, p3, r2, r2, color, roof, 0.0f);
        addFace(mesh, p4, p1, r1, r1, color, roof, 0.0f);
    } else {
        const float e = d - 0.8f * c;
        r1 = base + float3(0.0f, H, -e);
        r2 = base + float3(0.0f, H, e);
        addFace(mesh, p2, p3, r1, r2, color, roof, 0.0f);
        addFace(mesh, p4, p1, r2, r1, color, roof, 0.0f);
        addFace(mesh, p1, p2, r2, r2, color, roof, 0.0f);
        addFace(mesh, p3, p4, r1, r1, color, roof, 0.0f);
    }
    const float ridge = length(r2 - r1) + 0.3f;
    addBox(mesh, CastleMaterial::gold, (r1 + r2) / 2.0f + float3(0.0f, 0.12f, 0.0f),
           alongX ? float3(ridge, 0.3f, 0.3f) : float3(0.3f, 0.3f, ridge), goldColor);
    addFinial(mesh, r1, 1.6f);
    addFinial(mesh, r2, 1.6f);
}

// As addHipRoof but the ridge runs the full length. The two gable ends are wall-coloured stone
// triangles, made by repeating a ridge corner.
void CastleMeshes::addGableRoof(Mesh& mesh, bool alongX, float3 base, float W, float D, float H) {
    const float c = W / 2, d = D / 2;
    const auto at = [base](float x, float y, float z) { return base + float3(x, y, z); };
    constexpr CastleMaterial roof = CastleMaterial::roof, gable = CastleMaterial::stone;
    if (alongX) {
        const float3 r1 = at(-c, H, 0.0f), r2 = at(c, H, 0.0f);
        addFace(mesh, at(-c, 0.0f, d), at(c, 0.0f, d), r2, r1, roofColor, roof, 0.0f);
        addFace(mesh, at(c, 0.0f, -d), at(-c, 0.0f, -d), r1, r2, roofColor, roof, 0.0f);
        addFace(mesh, at(c, 0.0f, d), at(c, 0.0f, -d), r2, r2, wallColor, gable, 0.0f);
        addFace(mesh, at(-c, 0.0f, -d), at(-c, 0.0f, d), r1, r1, wallColor, gable, 0.0f);
    } else {
        const float3 r1 = at(0.0f, H, -d), r2 = at(0.0f, H, d);
        addFace(mesh, at(c, 0.0f, d), at(c, 0.0f, -d), r1, r2, roofColor, roof, 0.0f);
        addFace(mesh, at(-c, 0.0f, -d), at(-c, 0.0f, d), r2, r1, roofColor, roof, 0.0f);
        addFace(mesh, at(-c, 0.0f, d), at(c, 0.0f, d), r2, r2, wallColor, gable, 0.0f);
        addFace(mesh, at(c, 0.0f, -d), at(-c, 0.0f, -d), r1, r1, wallColor, gable, 0.0f);
    }
}

// A cone of n sides: a ring of radius r at base joined to a zero-radius ring h above, with slope
// r/h. The base is capped and girdled by a gold band at 1.02 r from 0.4 below to 0.15 above.
void CastleMeshes::addSpire(Mesh& mesh, int n, float3 base, float r, float h) {
    const float4 color(roofColor, rawValue(CastleMaterial::roof));
    const float slope = r / h;
    const std::uint32_t ring = castle::addRing(mesh, base, n, r, slope, r, color, 0.0f);
    castle::addRing(mesh, base + float3(0.0f, h, 0.0f), n, 0.0f, slope, r, color, 0.0f);
    castle::joinRings(mesh, ring, n);
    castle::addCap(mesh, base, ring, n, color, 0.0f);
    addBand(mesh, base, n, 1.02f * r, base.y - 0.4f, 1.02f * r, base.y + 0.15f, goldColor,
            CastleMaterial::gold);
}

void CastleMeshes::addFinial(Mesh& mesh, float3 p, float s) {
    mesh.addPlainLump(5, 8, p + float3(0.0f, 0.25f * s, 0.0f), float3(0.16f * s), 0.0f, goldColor);
    const float4 color(goldColor, rawValue(CastleMaterial::gold));
    const float3 spikeBase = p + float3(0.0f, 0.3f * s, 0.0f);
    const float slope = 1.0f / 14.0f;
    const std::uint32_t ring =
        castle::addRing(mesh, spikeBase, 6, 0.05f * s, slope, 0.05f * s, color, 0.0f);
    castle::addRing(mesh, p + float3(0.0f, s, 0.0f), 6, 0.0f, slope, 0.05f * s, color, 0.0f);
    castle::joinRings(mesh, ring, 6);
    castle::addCap(mesh, spikeBase, ring, 6, color, 0.0f);
}

// The iron pole is 2.8 tall, from 2.6 below P, so its tip stands 0.2 above the cloth's top corner.
void CastleMeshes::addBanner(Mesh& mesh, float3 P, float L, float h, float phase) {
    // The pole.
    const float3 foot = P - float3(0.0f, 2.6f, 0.0f);
    const float4 iron(ironColor, rawValue(CastleMaterial::iron));
    const std::uint32_t ring = castle::addRing(mesh, foot, 5, 0.07f, 0.025f, 0.07f, iron, 0.0f);
    castle::addRing(mesh, foot + float3(0.0f, 2.8f, 0.0f), 5, 0.0f, 0.025f, 0.07f, iron, 0.0f);
    castle::joinRings(mesh, ring, 5);
    castle::addCap(mesh, foot, ring, 5, iron, 0.0f);

    // The cloth: eleven columns streaming toward +x, drooping and narrowing to the free end.
    const std::uint32_t first = nextIndex(mesh);
    const float4 normal(0.0f, 0.0f, 1.0f, phase);
    const float4 upper(bannerColor, rawValue(CastleMaterial::banner));
    const float4 lower(bannerColor, 4.5f);
    // Column l sits at f = l/10 along L. Its top droops 0.12 L·f² and its depth shrinks from h to
    // 0.15 h at f = 1. f is also stored in the position's w and phase in the normal's w.
    for (int l = 0; l <= 10; ++l) {
        const float f = static_cast<float>(l) / 10.0f;
        const float x = P.x + L * f;
        const float topY = P.y - 0.12f * L * (f * f);
        mesh.vertices.push_back({float4(x, topY, P.z, f), normal, upper});
        mesh.vertices.push_back({float4(x, topY - (1.0f - 0.85f * f) * h, P.z, f), normal, lower});
    }
    for (std::uint32_t l = 0; l < 10; ++l) {
        const std::uint32_t d = first + 2 * l;
        // Strip between columns l and l + 1: (d, d+1, d+3) and (d, d+3, d+2).
        mesh.indices.insert(mesh.indices.end(), {d, d + 1, d + 3, d, d + 3, d + 2});
    }
}

// The dormer body is 2.6 wide, 3.2 tall and 3.2 deep, centred 1.2 behind p. Its gable roof starts
// 1.6 up, at the body's top, and is 3.0 × 3.6, overhanging by 0.2 across and 0.2 at each end along
// z.
void CastleMeshes::addDormer(Mesh& mesh, float3 p) {
    addBox(mesh, CastleMaterial::wall, p + float3(0.0f, 0.0f, -1.2f), {2.6f, 3.2f, 3.2f},
           wallColor);
    addGableRoof(mesh, false, p + float3(0.0f, 1.6f, -1.2f), 3.0f, 3.6f, 1.6f);
}

}  // namespace quill
