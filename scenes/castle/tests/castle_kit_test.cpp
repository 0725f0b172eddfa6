// The castle's building kit, piece by piece.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "scenes/castle/CastleMeshes.h"
#include "tests/support/GeometryChecks.h"

namespace quill {
namespace {

using M = CastleMeshes;

// The kit keeps a vertex's material code in the colour's fourth component: 0 on a wall box's
// sides, 1 on its top and bottom, 2 on roof slopes, 3 for gold.
float material(const MeshVertex& v) { return v.color.w; }

// Every triangle from `firstIndex` on whose corners pass `keep` (all of them by default): its
// winding agrees with its first corner's normal (a fan's centre: the rim is shared with the
// sides), which points away from `inside(p)`, a point within the solid near p. Degenerate
// triangles (at a cone's point) are passed over.
void expectOutward(const Mesh& mesh, std::size_t firstIndex,
                   const std::function<float3(float3)>& inside,
                   const std::function<bool(const MeshVertex&)>& keep = {}) {
    // Counts the triangles actually tested, so a filter or start index that leaves nothing to
    // check fails the test instead of passing it.
    int checked = 0;
    // Steps one triangle at a time; the t + 2 bound stops before a trailing partial triple of
    // indices.
    for (std::size_t t = firstIndex; t + 2 < mesh.indices.size(); t += 3) {
        const MeshVertex& a = mesh.vertices[mesh.indices[t]];
        const MeshVertex& b = mesh.vertices[mesh.indices[t + 1]];
        const MeshVertex& c = mesh.vertices[mesh.indices[t + 2]];
        // A triangle is checked only when all three corners pass the filter; an empty filter
        // checks every triangle.
        if (keep && !(keep(a) && keep(b) && keep(c))) continue;
        const float3 winding =
            cross(b.position.xyz() - a.position.xyz(), c.position.xyz() - a.position.xyz());
        // A zero-area triangle, such as one meeting at a cone's point, has no winding direction to
        // compare with a normal.
        if (length(winding) < 1e-6f) continue;
        const float3 centroid = (a.position.xyz() + b.position.xyz() + c.position.xyz()) / 3.0f;
        // The cross product of the edges from a must point along a's stored normal, so the face
        // the winding makes front agrees with the one the lighting sees.
        ASSERT_GT(dot(winding, a.normal.xyz()), 0.0f) << "triangle " << t / 3;
        // The centroid must also lie on the normal's side of the interior point: for the unit
        // box's +z face the centroid (0, 0, 1) minus the origin gives (0, 0, 1), whose dot with
        // the normal is 1.
        ASSERT_GT(dot(centroid - inside(centroid), a.normal.xyz()), 0.0f) << "triangle " << t / 3;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(CastleKit, BoxFacesMaterialsAndCoordinates) {
    Mesh mesh;
    M::addBox(mesh, CastleMaterial::wall, float3(0.0f), float3(2.0f), float3(0.4f, 0.6f, 0.8f));
    // Six faces with four corners of their own each, so every face keeps a flat normal, and two
    // triangles per face: 6 × 4 = 24, 6 × 6 = 36.
    ASSERT_EQ(mesh.vertices.size(), 24u);
    ASSERT_EQ(mesh.indices.size(), 36u);
    test::expectWellFormed(mesh);
    expectOutward(mesh, 0, [](float3) { return float3(0.0f); });

    // +z first: u runs from -1 to 1 along x.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mesh.vertices[i].normal.xyz(), float3(0, 0, 1));
    // The normal's fourth component carries u, which reads -1, 1, 1, -1 round the +z face's
    // corners.
    EXPECT_EQ(mesh.vertices[0].normal.w, -1.0f);
    EXPECT_EQ(mesh.vertices[1].normal.w, 1.0f);
    EXPECT_EQ(mesh.vertices[2].normal.w, 1.0f);
    EXPECT_EQ(mesh.vertices[3].normal.w, -1.0f);
    // Walls are stone on top and below; the bottom is half as bright.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(material(mesh.vertices[i]), 0.0f) << i;
    // Vertices 16 to 23 are the top and bottom faces, which carry material 1.
    for (int i = 16; i < 24; ++i) EXPECT_EQ(material(mesh.vertices[i]), 1.0f) << i;
    EXPECT_EQ(mesh.vertices[16].color.rgb(), float3(0.4f, 0.6f, 0.8f));
    // The bottom face's colour is the given one halved: (0.4, 0.6, 0.8) becomes (0.2, 0.3, 0.4).
    EXPECT_EQ(mesh.vertices[20].color.rgb(), float3(0.2f, 0.3f, 0.4f));
    EXPECT_EQ(mesh.vertices[20].normal.xyz(), float3(0, -1, 0));

    Mesh gold;
    M::addBox(gold, CastleMaterial::gold, float3(5.0f), float3(1.0f), M::goldColor);
    for (const MeshVertex& v : gold.vertices) EXPECT_EQ(material(v), 3.0f);
    EXPECT_EQ(gold.indices.front(), 0u);
    // Indices are absolute: a second box starts after the first.
    M::addBox(gold, CastleMaterial::gold, float3(0.0f), float3(1.0f), M::goldColor);
    // The second box's first index is offset by the first box's 24 vertices.
    EXPECT_EQ(gold.indices[36], 24u);
}

// Merlons along a run: one per 1.8 units (at least two), each turned so that its 2.4-unit depth
// crosses the run.
TEST(CastleKit, BattlementsCountAndTurnTheirMerlons) {
    struct Case {
        float3 a, b;
        std::size_t merlons;
    };
    // A 10-unit run gets 5 merlons (10 / 1.8 is about 5.6); 3 units and 0.5 units both get the
    // minimum of 2.
    for (const Case& c : {Case{{0, 0, 0}, {10, 0, 0}, 5}, Case{{0, 0, 0}, {3, 0, 0}, 2},
                          Case{{4, 1, 0}, {4, 1, -10}, 5}, Case{{0, 0, 0}, {0.5f, 0, 0}, 2}}) {
        SCOPED_TRACE(testing::Message() << "run to (" << c.b.x << ", " << c.b.z << ")");
        Mesh mesh;
        M::addBattlement(mesh, c.a, c.b);
        ASSERT_EQ(mesh.vertices.size(), 24 * c.merlons);
        test::expectWellFormed(mesh);
        // The first 24 vertices are the first merlon alone, one box.
        const Box first = [&] {
            Mesh one;
            one.vertices.assign(mesh.vertices.begin(), mesh.vertices.begin() + 24);
            return one.bounds();
        }();
        // The run's axis decides which horizontal size is the 2.4 depth and which the 0.95 width.
        const bool alongX = c.b.x != c.a.x;
        EXPECT_NEAR(alongX ? first.size().z : first.size().x, 2.4f, 1e-4f);
        EXPECT_NEAR(alongX ? first.size().x : first.size().z, 0.95f, 1e-4f);
        EXPECT_NEAR(first.min.y, c.a.y, 1e-5f);
    }
}

TEST(CastleKit, BattlementedTowerHasItsMerlonsRoundTheParapet) {
    struct Case {
        float radius;
        int merlons;
    };
    // Radii 1.0, 3.3 and 5.4 give 6, 13 and 21 merlons.
    for (const Case& c : {Case{3.3f, 13}, Case{1.0f, 6}, Case{5.4f, 21}}) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius);
        Mesh mesh;
        const float3 base(10.0f, 34.0f, -5.0f);
        const float H = 15.0f;
        M::addTower(mesh, std::nullopt, 20, false, false, base, c.radius, H, 0.0f);
        test::expectWellFormed(mesh);
        // Only merlons rise above the parapet (1.2 over the top); 12 corners of each do.
        int above = 0;
        for (const MeshVertex& v : mesh.vertices) {
            // 1.3 sits just above the parapet's 1.2, so the parapet's own top corners are not
            // counted.
            if (v.position.y > base.y + H + 1.3f) {
                ++above;
                const float r = length(float2(v.position.x - base.x, v.position.z - base.z));
                // Each merlon stands about 1.06 times the tower's radius from its axis.
                EXPECT_NEAR(r, 1.06f * c.radius, 0.5f);
            }
        }
        // Twelve of a box's 24 vertices lie on its top: the top face's four and two on each of the
        // four sides.
        EXPECT_EQ(above, 12 * c.merlons);
    }
}

TEST(CastleKit, RoofedTowerFlaresAtTheEaveAndClosesAtTheApex) {
    Mesh mesh;
    const float3 base(-4.0f, 20.0f, 3.0f);
    const float R = 3.8f, H = 37.0f, h = 16.0f;
    M::addTower(mesh, h, 26, false, true, base, R, H, 0.7f);
    test::expectWellFormed(mesh);
    const auto isRoof = [](const MeshVertex& v) { return v.color.w == 2.0f; };
    float eave = 0.0f, apex = std::numeric_limits<float>::max();
    for (const MeshVertex& v : mesh.vertices) {
        if (!isRoof(v)) continue;
        const float r = length(float2(v.position.x - base.x, v.position.z - base.z));
        // At eave height the widest roof vertex is the flare; at 3.8 it reaches 1.632 × 3.8, about
        // 6.2.
        if (std::fabs(v.position.y - (base.y + H)) < 1e-4f) eave = std::fmax(eave, r);
        // At the apex height the narrowest roof vertex must sit on the axis, closing the roof to a
        // point.
        if (std::fabs(v.position.y - (base.y + H + h)) < 1e-4f) apex = std::fmin(apex, r);
        EXPECT_LE(v.position.y, base.y + H + h + 1e-4f);
    }
    EXPECT_NEAR(eave, 1.632f * R, 1e-4f);
    EXPECT_EQ(apex, 0.0f);
    // Roof and underside face away from the axis (the underside down).
    expectOutward(
        mesh, 0,
        [&](float3 p) {
            // Above the eave the interior point is the axis at the same height, so slopes face
            // away from it; at or below, it lies one unit higher, so the underside must face down.
            return p.y > base.y + H + 1e-3f ? float3(base.x, p.y, base.z) : p + float3(0, 1, 0);
        },
        isRoof);
}

TEST(CastleKit, BannerDroopsAndNarrowsTowardItsFreeEnd) {
    Mesh mesh;
    const float3 P(1.0f, 50.0f, -2.0f);
    const float L = 9.0f, h = 1.8f;
    M::addBanner(mesh, P, L, h, 0.3f);
    test::expectWellFormed(mesh);
    const MeshVertex* top = nullptr;
    const MeshVertex* bottom = nullptr;
    for (const MeshVertex& v : mesh.vertices) {
        // Only vertices with position.w of 1, the free end, are kept; material 4 marks its top
        // corner and 4.5 its bottom.
        if (v.position.w != 1.0f) continue;
        (v.color.w == 4.0f ? top : bottom) = &v;
    }
    ASSERT_TRUE(top && bottom);
    EXPECT_EQ(bottom->color.w, 4.5f);
    EXPECT_NEAR(top->position.x, P.x + L, 1e-5f);
    // The free end droops 0.12 × 9 = 1.08 below the attachment.
    EXPECT_NEAR(top->position.y, P.y - 0.12f * L, 1e-5f);
    // The cloth narrows to 0.15 of its height there: 0.15 × 1.8 = 0.27.
    EXPECT_NEAR(top->position.y - bottom->position.y, 0.15f * h, 1e-5f);
    // The last argument of addBanner comes back in the normal's fourth component.
    EXPECT_EQ(top->normal, float4(0, 0, 1, 0.3f));
    // The cloth faces +z, its pole stands 0.2 above the attachment.
    expectOutward(
        mesh, 0, [](float3 p) { return p - float3(0, 0, 1); },
        [](const MeshVertex& v) { return v.color.w >= 4.0f && v.color.w <= 4.5f; });
    EXPECT_NEAR(mesh.bounds().max.y, P.y + 0.2f, 1e-5f);
}

TEST(CastleKit, GateAndRoofsFaceOutward) {
    Mesh gate;
    const float3 p(-2.1f, 34.0f, 22.35f);
    M::addGate(gate, p, 4.2f, 6.4f);
    EXPECT_EQ(gate.vertices.size(), 16u);
    EXPECT_EQ(gate.indices.size(), 42u);
    EXPECT_NEAR(gate.bounds().max.y, p.y + 6.4f, 1e-5f);
    // Every gate vertex shares one colour and material code 6.
    for (const MeshVertex& v : gate.vertices) EXPECT_EQ(v.color, float4(1.0f, 0.62f, 0.3f, 6.0f));
    expectOutward(gate, 0, [](float3 q) { return q - float3(0, 0, 1); });

    for (const bool alongX : {true, false}) {
        SCOPED_TRACE(alongX ? "ridge along x" : "ridge along z");
        const float3 base(3.0f, 10.0f, -4.0f);
        const auto isSlope = [](const MeshVertex& v) { return v.color.w == 2.0f; };
        // A point well inside, below the ridge.
        const auto inside = [&](float3) { return base + float3(0, 2, 0); };
        Mesh hip;
        // The long side runs along the ridge.
        M::addHipRoof(hip, alongX, base, alongX ? 24.8f : 16.8f, alongX ? 16.8f : 24.8f, 13.5f);
        test::expectWellFormed(hip);
        expectOutward(hip, 0, inside, isSlope);
        Mesh gable;
        M::addGableRoof(gable, alongX, base, 16.6f, 11.6f, 8.0f);
        EXPECT_EQ(gable.vertices.size(), 16u);
        test::expectWellFormed(gable);
        expectOutward(gable, 0, inside);
    }
}

// Codes 0 to 8 round-trip through their raw float; a fraction, a negative, 9 or NaN gives no
// material.
TEST(CastleMaterial, RawValues) {
    for (int i = 0; i <= 8; ++i) {
        const std::optional<CastleMaterial> m = castleMaterialFromRawValue(static_cast<float>(i));
        ASSERT_TRUE(m.has_value()) << i;
        EXPECT_EQ(rawValue(*m), static_cast<float>(i));
    }
    EXPECT_EQ(castleMaterialFromRawValue(4.0f), CastleMaterial::banner);
    for (const float raw : {4.5f, -1.0f, 9.0f, 0.25f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_FALSE(castleMaterialFromRawValue(raw).has_value()) << raw;
}

}  // namespace
}  // namespace quill
