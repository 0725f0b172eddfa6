// The floor and the reef pieces on small fixture layouts: grid counts, floor shading around
// obstacles, base darkening and contact shading, yaw, level-of-detail switches, and which way
// the builders' surfaces face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "scenes/reef/ReefLayout.h"
#include "scenes/reef/ReefMeshes.h"
#include "scenes/reef/tests/ClosedSurface.h"

namespace quill {
namespace {

ReefItem makeItem(ReefKind kind, float3 p, float size, float yaw = 0, int palette = 2,
                  std::uint64_t seed = 0x5EED1234ABCDull) {
    ReefItem item;
    item.kind = kind;
    item.position = p;
    item.size = size;
    item.yaw = yaw;
    item.palette = palette;
    item.seed = seed;
    return item;
}

Mesh reefOf(std::initializer_list<ReefItem> items) {
    ReefLayout layout;
    layout.items = items;
    return ReefMeshes::reef(layout);
}

// ---- Floor ----

TEST(ReefFloor, GridSpansTheSceneOnTheTerrain) {
    const ReefLayout layout;
    const Mesh floor = ReefMeshes::sand(layout, 180, 140);
    ASSERT_EQ(floor.vertices.size(), 25521u);
    ASSERT_EQ(floor.indices.size(), 180u * 140u * 2u * 3u);
    EXPECT_EQ(floor.vertices.front().position.z, -90.0f);
    EXPECT_EQ(floor.vertices.back().position.z, 20.0f);
    EXPECT_EQ(floor.vertices.front().position.x, -80.0f);
    EXPECT_EQ(floor.vertices.back().position.x, 80.0f);

    float previousZ = -1000, previousStep = 1000;
    for (int g = 0; g <= 140; ++g) {
        const MeshVertex& v = floor.vertices[static_cast<std::size_t>(g) * 181];
        if (g > 0) {  // rows crowd toward the front
            const float step = v.position.z - previousZ;
            ASSERT_GT(step, 0.0f);
            ASSERT_LE(step, previousStep * 1.0001f);
            previousStep = step;
        }
        previousZ = v.position.z;
    }
    for (const MeshVertex& v : floor.vertices) {
        ASSERT_EQ(v.position.y, layout.terrain.height(v.position.x, v.position.z));
        ASSERT_EQ(v.position.w, 0.0f);
        ASSERT_EQ(v.color.w, 0.0f);
        ASSERT_GT(v.normal.y, 0.0f);
    }
    // First cell: (v, w + 1, w) and (v, v + 1, w + 1) with w one row on.
    const std::vector<std::uint32_t> firstCell(floor.indices.begin(), floor.indices.begin() + 6);
    EXPECT_EQ(firstCell, (std::vector<std::uint32_t>{0, 182, 181, 0, 1, 182}));

    EXPECT_TRUE(ReefMeshes::sand(layout, 0, 140).vertices.empty());
    EXPECT_TRUE(ReefMeshes::sand(layout, 180, 0).vertices.empty());
}

TEST(ReefFloor, DarkensAroundObstaclesDownToAFloor) {
    ReefLayout plain;
    const Mesh base = ReefMeshes::sand(plain, 40, 20);
    const std::size_t target = 10 * 41 + 17;
    const float3 at = base.vertices[target].position.xyz();

    struct Case {
        const char* name;
        std::vector<float> offsets;  // horizontal distances (along x) of obstacles of radius 1
        float factor;
    };
    const std::vector<Case> cases = {
        {"inside the core", {0.0f}, 0.5f},
        {"at the core's edge", {0.55f}, 0.5f},
        {"two cores bottom out at 0.3", {0.0f, 0.3f}, 0.3f},
        {"halfway through the fade", {0.55f + 0.65f}, 0.875f},
        {"beyond the fade", {0.55f + 1.3f + 0.01f}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReefLayout layout;
        for (float d : c.offsets) layout.obstacles.emplace_back(at + float3(d, 5, 0), 1.0f);
        const Mesh floor = ReefMeshes::sand(layout, 40, 20);
        const float3 before = base.vertices[target].color.rgb();
        const float3 after = floor.vertices[target].color.rgb();
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(after[i], before[i] * c.factor, 1e-6f);
        EXPECT_EQ(floor.vertices[target].position, base.vertices[target].position);
    }
}

// ---- Base darkening and contact shading ----

// Colour ratio of the assembled reef to the builder's raw output, per vertex, with the contact
// shading's extra quarter for downward faces taken out.
std::vector<float> shadeRatios(const Mesh& raw, const Mesh& built) {
    std::vector<float> ratios;
    for (std::size_t i = 0; i < raw.vertices.size(); ++i) {
        const float3 a = raw.vertices[i].color.rgb(), b = built.vertices[i].color.rgb();
        const int c = a.x >= a.y ? (a.x >= a.z ? 0 : 2) : (a.y >= a.z ? 1 : 2);  // brightest lane
        const float down = built.vertices[i].normal.y < -0.3f ? 0.75f : 1.0f;
        ratios.push_back(b[c] / a[c] / down);
    }
    return ratios;
}

TEST(ReefAssembly, DarkensCoralsTowardTheirFootButNotRocks) {
    // High above the floor the contact shading leaves colours alone, so only the base darkening
    // shows.
    const float3 p(1.5f, 40.0f, -3.0f);
    using Build = std::function<void(Mesh&, const ReefItem&)>;
    struct Case {
        ReefKind kind;
        float size;
        bool darkens;
        Build build;
    };
    const std::vector<Case> cases = {
        {ReefKind::rock, 1.2f, false,
         [](Mesh& m, const ReefItem& it) {
             SeededRandom r(it.seed);
             ReefMeshes::rock(m, it.palette, r, it.seed, it.position, it.size);
         }},
        {ReefKind::pinnacle, 3.0f, false,
         [](Mesh& m, const ReefItem& it) {
             SeededRandom r(it.seed);
             ReefMeshes::pinnacle(m, it.seed, r, it.position, it.size, it.yaw);
         }},
        {ReefKind::boulder, 0.9f, true,
         [](Mesh& m, const ReefItem& it) {
             ReefMeshes::boulder(m, it.palette, it.seed, it.position, it.size);
         }},
        {ReefKind::mushroom, 0.1f, true,  // small: the fade spans 0.15, not 0.55 x size
         [](Mesh& m, const ReefItem& it) {
             SeededRandom r(it.seed);
             ReefMeshes::mushroom(m, it.palette, r, it.position, it.size, it.yaw);
         }},
        {ReefKind::pillar, 1.3f, true,
         [](Mesh& m, const ReefItem& it) {
             SeededRandom r(it.seed);
             ReefMeshes::pillar(m, it.palette, r, it.position, it.size);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const ReefItem item =
            makeItem(c.kind, p, c.size, c.kind == ReefKind::pinnacle ? 8.0f : 0.4f);
        Mesh raw;
        c.build(raw, item);
        const Mesh built = reefOf({item});
        ASSERT_EQ(built.vertices.size(), raw.vertices.size());
        ASSERT_GT(raw.vertices.size(), 0u);

        const std::vector<float> ratios = shadeRatios(raw, built);
        const float span = std::fmax(0.55f * c.size, 0.15f);
        std::size_t halved = 0, kept = 0;
        std::vector<std::pair<float, float>> byHeight;
        for (std::size_t i = 0; i < ratios.size(); ++i) {
            const float y = raw.vertices[i].position.y;
            EXPECT_EQ(built.vertices[i].position, raw.vertices[i].position);
            EXPECT_EQ(built.vertices[i].color.w, raw.vertices[i].color.w);
            if (!c.darkens) {
                ASSERT_NEAR(ratios[i], 1.0f, 1e-5f) << "vertex " << i;
                continue;
            }
            ASSERT_GE(ratios[i], 0.5f - 1e-5f);
            ASSERT_LE(ratios[i], 1.0f + 1e-5f);
            if (y <= p.y - 0.05f) {
                ASSERT_NEAR(ratios[i], 0.5f, 1e-5f) << "vertex " << i;
                ++halved;
            }
            if (y >= p.y - 0.05f + span) {
                ASSERT_NEAR(ratios[i], 1.0f, 1e-5f) << "vertex " << i;
                ++kept;
            }
            byHeight.emplace_back(y, ratios[i]);
        }
        if (!c.darkens) continue;
        if (c.kind == ReefKind::mushroom) {
            // Its centre stands 0.022 above the foot: (0.022 + 0.05) / 0.15 = 0.48 of the fade.
            EXPECT_NEAR(raw.vertices[0].position.y - p.y, 0.022f, 1e-6f);
            EXPECT_NEAR(ratios[0], 0.5f + 0.5f * 0.48f * 0.48f * (3 - 2 * 0.48f), 1e-5f);
        } else {
            EXPECT_GT(halved, 0u);
            if (c.kind == ReefKind::pillar) {  // a boulder never clears its fade
                EXPECT_GT(kept, 0u);
            }
        }
        std::sort(byHeight.begin(), byHeight.end());
        for (std::size_t i = 1; i < byHeight.size(); ++i)
            ASSERT_GE(byHeight[i].second, byHeight[i - 1].second - 1e-5f);  // brighter upward
    }
}

TEST(ReefAssembly, ShadesByHeightAboveTheFloor) {
    // A rock (no base darkening) half sunk into the floor: below it is halved, well above it kept.
    ReefLayout layout;
    const float x = 2.0f, z = -4.0f, size = 2.0f;
    const float3 p(x, layout.terrain.height(x, z), z);
    const ReefItem item = makeItem(ReefKind::rock, p, size);
    layout.items = {item};
    Mesh raw;
    SeededRandom random(item.seed);
    ReefMeshes::rock(raw, item.palette, random, item.seed, p, size);
    const Mesh built = ReefMeshes::reef(layout);
    ASSERT_EQ(built.vertices.size(), raw.vertices.size());

    const std::vector<float> ratios = shadeRatios(raw, built);
    std::size_t below = 0, above = 0, downward = 0;
    for (std::size_t i = 0; i < ratios.size(); ++i) {
        const float4 v = raw.vertices[i].position;
        const float lift = v.y - layout.terrain.height(v.x, v.z);
        if (built.vertices[i].normal.y < -0.3f) ++downward;
        if (lift <= -0.1f) {
            ASSERT_NEAR(ratios[i], 0.5f, 1e-5f) << "vertex " << i;
            ++below;
        } else if (lift >= 1.3f) {
            ASSERT_NEAR(ratios[i], 1.0f, 1e-5f) << "vertex " << i;
            ++above;
        } else {
            ASSERT_TRUE(ratios[i] > 0.5f - 1e-5f && ratios[i] < 1.0f + 1e-5f) << "vertex " << i;
        }
    }
    EXPECT_GT(below, 0u);
    EXPECT_GT(above, 0u);
    EXPECT_GT(downward, 0u);
}

// ---- Yaw ----

TEST(ReefAssembly, RocksIgnoreYawAndClamsTurnWhole) {
    const float3 p(-2.6f, 1.0f, -1.0f);
    EXPECT_EQ(reefOf({makeItem(ReefKind::rock, p, 1.3f, 0.0f)}),
              reefOf({makeItem(ReefKind::rock, p, 1.3f, 2.5f)}));

    const float yaw = 1.1f;
    const Mesh still = reefOf({makeItem(ReefKind::clam, p, 0.7f, 0.0f)});
    const Mesh turned = reefOf({makeItem(ReefKind::clam, p, 0.7f, yaw)});
    ASSERT_EQ(still.vertices.size(), 19u * 41u + 5u * 33u);  // shell, then mantle
    ASSERT_EQ(turned.vertices.size(), still.vertices.size());
    const float c = std::cos(yaw), s = std::sin(yaw);
    auto spin = [&](float3 d) { return float3(d.x * c - d.z * s, d.y, d.x * s + d.z * c); };
    for (std::size_t i = 0; i < still.vertices.size(); ++i) {
        const MeshVertex &a = still.vertices[i], &b = turned.vertices[i];
        const float3 want = p + spin(a.position.xyz() - p);
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(b.position[k], want[k], 1e-5f) << "vertex " << i;
        const float3 n = spin(a.normal.xyz());
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(b.normal[k], n[k], 1e-5f) << "vertex " << i;
        ASSERT_EQ(b.position.w, a.position.w);
        ASSERT_EQ(b.normal.w, a.normal.w);
    }
}

// ---- Level of detail ----

TEST(ReefPieces, BoulderDetailFollowsItsClampedSize) {
    struct Case {
        float size;
        std::size_t rings, segments;
    };
    for (const Case c : {Case{0.3f, 11, 18}, Case{0.45f, 11, 18}, Case{0.7f, 18, 28},
                         Case{1.0f, 26, 40}, Case{2.0f, 26, 40}}) {
        SCOPED_TRACE(c.size);
        Mesh mesh;
        ReefMeshes::boulder(mesh, 1, 77, float3(0, 0, 0), c.size);
        EXPECT_EQ(mesh.vertices.size(), (c.rings + 1) * (c.segments + 1));
        EXPECT_EQ(mesh.indices.size(), c.rings * c.segments * 6);
    }
}

TEST(ReefPieces, KindsDrawnOneSidedAreClosedAboveTheFloorAndTurnOneWay) {
    // A view leaves out the faces of such a piece turned away from it: a triangle turning the
    // other way (facing in), or an edge not met once each way above the floor, would open a
    // hole in it. Only the feet of tubes may stay open, under the item's foot (y 0.5 here).
    const float3 foot(1, 0.5f, -4);
    std::vector<ReefKind> oneSidedKinds;
    for (const ReefKind kind : allReefKinds) {
        const ReefFacing facing = ReefMeshes::facing(kind);
        if (facing == ReefFacing::both) continue;
        oneSidedKinds.push_back(kind);
        for (const float size : {0.3f, 0.7f, 1.6f}) {
            for (const std::uint64_t seed : {0x5EED1234ABCDull, 7ull}) {
                SCOPED_TRACE(testing::Message() << static_cast<int>(kind) << " size " << size
                                                << " seed " << seed);
                const Mesh mesh = reefOf({makeItem(kind, foot, size, 0.8f, 3, seed)});
                const SurfaceTurns turns =
                    surfaceTurns(mesh, 0, static_cast<std::uint32_t>(mesh.indices.size()));
                EXPECT_LT(turns.openTop, foot.y);
                const bool counter = facing == ReefFacing::counterClockwise;
                EXPECT_EQ(counter ? turns.clockwise : turns.counterClockwise, 0);
                EXPECT_GT(counter ? turns.counterClockwise : turns.clockwise, 100);
            }
        }
    }
    EXPECT_EQ(oneSidedKinds,
              (std::vector<ReefKind>{ReefKind::rock, ReefKind::boulder, ReefKind::pillar}));
}

TEST(ReefPieces, BranchingAndSoftCoralDepthSwitches) {
    // The sway weight along a coral's first tube tells how many levels it has: branching corals
    // weigh their trunks by (t + 0) / (levels + 1), soft corals by (3 - levels) / 3.
    struct Case {
        ReefKind kind;
        float size;
        std::size_t vertex;
        float sway;
    };
    const Case cases[] = {
        {ReefKind::branching, 0.69f, 7, 0.03f * ((1.0f / 3) / 3)},  // 2 levels below the trunk
        {ReefKind::branching, 0.7f, 7, 0.03f * ((1.0f / 3) / 4)},   // 3 levels
        {ReefKind::softCoral, 0.59f, 0, 0.04f + 0.1f / 3},          // 2 levels
        {ReefKind::softCoral, 0.6f, 0, 0.04f},                      // 3 levels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const Mesh mesh = reefOf({makeItem(c.kind, float3(0, 1, -5), c.size)});
        EXPECT_NEAR(mesh.vertices.at(c.vertex).position.w, c.sway, 1e-6f);
    }
}

TEST(ReefPieces, OnlyTheOutermostBranchesGlow) {
    Mesh mesh;
    SeededRandom random(99);
    ReefMeshes::branching(mesh, 3, random, float3(0, 0, 0), 1.2f);  // three levels below the trunks
    std::size_t glowing = 0;
    for (const MeshVertex& v : mesh.vertices) {
        const float glow = v.color.w;
        if (glow == 0) continue;
        ++glowing;
        // Outermost tubes run from 3/4 of the coral's length (sway 0.03 x 3/4) to its tips.
        ASSERT_GE(v.position.w, 0.03f * 0.75f - 1e-6f);
        const bool knownStep = std::fabs(glow - 1.0f / 9) < 1e-6f ||
                               std::fabs(glow - 4.0f / 9) < 1e-6f || glow == 1.0f;
        ASSERT_TRUE(knownStep) << glow;
    }
    EXPECT_GT(glowing, 0u);
}

// ---- Facing ----

// Sign of the agreement between a triangle's winding and its first corner's normal.
float windingAgreement(const Mesh& mesh, std::size_t t) {
    const MeshVertex& a = mesh.vertices[mesh.indices[t]];
    const float3 face = cross(mesh.vertices[mesh.indices[t + 1]].position.xyz() - a.position.xyz(),
                              mesh.vertices[mesh.indices[t + 2]].position.xyz() - a.position.xyz());
    return dot(face, a.normal.xyz());
}

TEST(ReefPieces, SpongeInnerWallIsWoundLikeTheOuterWall) {
    Mesh mesh;
    SeededRandom random(4242);
    ReefMeshes::sponge(mesh, 0, random, float3(0, 0, 0), 1.0f);
    // First tube: outer wall (5 rings of 10), inner wall (2 rings of 10), rim (10 pairs).
    const std::size_t outerTriangles = 4 * 10 * 2, innerTriangles = 1 * 10 * 2;
    const float3 axisTop =
        (mesh.vertices[40].position.xyz() + mesh.vertices[45].position.xyz()) / 2.0f;
    for (std::size_t v = 60; v < 70; ++v)  // inner wall's top ring points toward the axis
        EXPECT_LT(dot(mesh.vertices[v].normal.xyz(), mesh.vertices[v].position.xyz() - axisTop),
                  0.0f);
    for (std::size_t t = 0; t < outerTriangles + innerTriangles; ++t) {
        const float sign = windingAgreement(mesh, 3 * t);
        ASSERT_LT(sign, 0.0f) << "triangle " << t;  // tubes wind clockwise seen from their normals
    }
}

TEST(ReefPieces, GridSurfacesFaceUpAndTablePlatesFaceApart) {
    struct Case {
        const char* name;
        std::function<void(Mesh&, SeededRandom&)> build;
    };
    const float3 p(0.5f, 0.2f, -1.0f);
    const Case upward[] = {
        {"mushroom",
         [&](Mesh& m, SeededRandom& r) { ReefMeshes::mushroom(m, 1, r, p, 0.35f, 0.7f); }},
        {"sea star",
         [&](Mesh& m, SeededRandom& r) { ReefMeshes::seaStar(m, 2, r, p, 0.35f, 0.7f); }},
        {"lettuce",
         [&](Mesh& m, SeededRandom& r) { ReefMeshes::lettuce(m, 3, 1234567, r, p, 1.1f); }},
        {"clam mantle",
         [&](Mesh& m, SeededRandom&) {
             ReefMeshes::clamMantle(m, 32, 4, 8, 0.7f, p, {0.1f, 0.2f, 0.7f}, {0.3f, 0.8f, 0.9f});
         }},
    };
    for (const Case& c : upward) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        SeededRandom random(31);
        c.build(mesh, random);
        ASSERT_GT(mesh.vertices.size(), 0u);
        for (const MeshVertex& v : mesh.vertices) ASSERT_GE(v.normal.y, -0.2f);
    }

    Mesh table;
    SeededRandom random(17);
    ReefMeshes::table(table, 1, 987654321, random, p, 1.0f, 0.3f);
    const std::size_t stem = 3 * 8, plate = 8 * 41;
    ASSERT_EQ(table.vertices.size(), stem + 2 * plate);
    // Away from the centre, where the plate is flat enough, its top faces up and its underside
    // down.
    for (std::size_t i = 41; i < plate; ++i) {
        EXPECT_GT(table.vertices[stem + i].normal.y, 0.5f) << i;
        EXPECT_LT(table.vertices[stem + plate + i].normal.y, -0.5f) << i;
    }
}

}  // namespace
}  // namespace quill
