#include "core/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/GeometryChecks.h"

namespace quill {
namespace {

using test::bitIdentical;
using test::expectNear;

// Whole triangles, every index naming a vertex, every lane finite, every normal a unit vector.
void expectWellFormed(const Mesh& mesh) { test::expectWellFormed(mesh, 1e-5f); }

struct TubeInput {
    std::vector<float3> points;
    std::vector<float> radii;
    std::vector<float3> colors;
    std::vector<float> positionW, colorW;

    explicit TubeInput(std::vector<float3> path) : points(std::move(path)) {
        const std::size_t n = points.size();
        for (std::size_t j = 0; j < n; ++j) {
            radii.push_back(0.5f + 0.1f * static_cast<float>(j));
            colors.push_back({0.2f, 0.3f, 0.1f * static_cast<float>(j)});
            positionW.push_back(static_cast<float>(j));
            colorW.push_back(10.0f + static_cast<float>(j));
        }
    }
    void addTo(Mesh& mesh, int segments, bool cap, float normalW = 0.25f) const {
        mesh.addTube(points, radii, colors, positionW, colorW, segments, cap, normalW);
    }
};

TEST(MeshVertex, LayoutMatchesTheShaders) {
    const MeshVertex v{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    float raw[12];
    static_assert(sizeof raw == sizeof v);
    std::memcpy(raw, &v, sizeof raw);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(raw[i], static_cast<float>(i + 1));
}

TEST(Box, SizeAndContains) {
    const Box box({-1, 0, 2}, {3, 1, 4});
    EXPECT_EQ(box.size(), float3(4, 1, 2));
    EXPECT_TRUE(box.contains({3, 1, 4}, 0));  // bounds included
    EXPECT_TRUE(box.contains({-1, 0, 2}, 0));
    EXPECT_FALSE(box.contains({3.01f, 0.5f, 3}, 0));
    EXPECT_TRUE(box.contains({3.01f, 0.5f, 3}, 0.02f));
    EXPECT_FALSE(box.contains({0, -0.5f, 3}, 0.4f));
}

TEST(Mesh, BoundsIgnoreNaNAndStartInverted) {
    Mesh mesh;
    constexpr float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(mesh.bounds(), Box(float3(inf), float3(-inf)));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    mesh.vertices.push_back({{1, nan, -2, 0}, {}, {}});
    mesh.vertices.push_back({{-3, 5, 4, 0}, {}, {}});
    mesh.vertices.push_back({{0, -1, nan, 99}, {}, {}});
    EXPECT_EQ(mesh.bounds(), Box({-3, -1, -2}, {1, 5, 4}));
}

TEST(Mesh, RecomputeNormals) {
    auto triangle = [] {
        Mesh m;
        m.vertices = {{{0, 0, 0, 0}, {1, 0, 0, 7}, {}},
                      {{1, 0, 0, 0}, {1, 0, 0, 8}, {}},
                      {{0, 1, 0, 0}, {1, 0, 0, 9}, {}}};
        m.indices = {0, 1, 2};
        return m;
    };

    Mesh one = triangle();
    one.recomputeNormals(0, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(one.vertices[i].normal, float4(0, 0, 1, 7.0f + i));

    // Corners before the first vertex are left alone.
    Mesh partial = triangle();
    partial.recomputeNormals(1, 0);
    EXPECT_EQ(partial.vertices[0].normal, float4(1, 0, 0, 7));
    EXPECT_EQ(partial.vertices[2].normal, float4(0, 0, 1, 9));

    // Larger triangles weigh more: a shared vertex leans towards the bigger face.
    Mesh shared;
    shared.vertices = {{{0, 0, 0, 0}, {}, {}},
                       {{1, 0, 0, 0}, {}, {}},
                       {{0, 1, 0, 0}, {}, {}},
                       {{0, 0, 0, 0}, {}, {}},
                       {{0, 0, 10, 0}, {}, {}}};
    shared.indices = {0, 1, 2, 0, 3,
                      0, 0, 4, 1};  // xy face (area 0.5), degenerate, xz face (area 5)
    shared.recomputeNormals(0, 0);
    const float3 n0 = shared.vertices[0].normal.xyz();
    expectNear(n0, normalize(float3(0, 10, 1)), 1e-6f);
    // A vertex touched only by degenerate triangles keeps its normal.
    EXPECT_EQ(shared.vertices[3].normal, float4());

    // Triangles before the first index, a trailing partial triangle and triangles naming
    // missing vertices are ignored.
    Mesh odd = triangle();
    odd.indices = {0, 2, 1, 0, 1, 2, 0, 1, 7, 2, 1};
    odd.recomputeNormals(0, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(odd.vertices[i].normal.xyz(), float3(0, 0, 1));
    odd.recomputeNormals(5, 0);
    odd.recomputeNormals(0, 1000);
    EXPECT_EQ(odd.vertices[0].normal.xyz(), float3(0, 0, 1));
}

TEST(MeshTube, StraightTubeRingsAndCounts) {
    const TubeInput input({{0, 0, 0}, {0, 0, 2}});
    Mesh open;
    input.addTo(open, 4, false);
    ASSERT_EQ(open.vertices.size(), 8u);
    EXPECT_EQ(open.indices.size(), 8u * 3);
    expectWellFormed(open);

    // The frame starts from (-1, 0, 0) and turns towards (0, -1, 0).
    const float3 directions[] = {{-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int ring = 0; ring < 2; ++ring) {
        for (int k = 0; k < 4; ++k) {
            const MeshVertex& v = open.vertices[ring * 4 + k];
            expectNear(v.normal.xyz(), directions[k], 1e-6f);
            expectNear(v.position.xyz(), input.points[ring] + input.radii[ring] * directions[k],
                       1e-6f);
            EXPECT_EQ(v.position.w, input.positionW[ring]);
            EXPECT_EQ(v.normal.w, 0.25f);
            EXPECT_EQ(v.color, float4(input.colors[ring], input.colorW[ring]));
        }
    }
    EXPECT_EQ(std::vector<std::uint32_t>(open.indices.begin(), open.indices.begin() + 6),
              (std::vector<std::uint32_t>{0, 4, 5, 0, 5, 1}));
    // The last quad closes the ring without a seam vertex.
    EXPECT_EQ(std::vector<std::uint32_t>(open.indices.end() - 6, open.indices.end()),
              (std::vector<std::uint32_t>{3, 7, 4, 3, 4, 0}));

    Mesh capped;
    input.addTo(capped, 4, true);
    ASSERT_EQ(capped.vertices.size(), 9u);
    EXPECT_EQ(capped.indices.size(), 12u * 3);
    expectWellFormed(capped);
    const MeshVertex& tip = capped.vertices[8];
    expectNear(tip.position.xyz(), {0, 0, 2 + 0.9f * 0.6f}, 1e-6f);
    EXPECT_EQ(tip.normal, float4(0, 0, 1, 0.25f));
    EXPECT_EQ(tip.color, float4(input.colors[1], input.colorW[1]));
    EXPECT_EQ(std::vector<std::uint32_t>(capped.indices.end() - 3, capped.indices.end()),
              (std::vector<std::uint32_t>{7, 8, 4}));
}

TEST(MeshTube, VerticalStartUsesTheXAxisAsReference) {
    const TubeInput input({{0, 0, 0}, {0, 3, 0}});
    Mesh mesh;
    input.addTo(mesh, 6, false);
    // N = normalize(cross((0, 1, 0), (1, 0, 0))) = (0, 0, -1).
    expectNear(mesh.vertices[0].normal.xyz(), {0, 0, -1}, 1e-6f);
    expectWellFormed(mesh);
}

TEST(MeshTube, FramesFollowABendWithoutTwisting) {
    // A quarter circle in the xz plane: the frame turns with the path about +y, so the binormal
    // (the direction a quarter turn round each ring) stays (0, -1, 0) and the rings stay
    // perpendicular to the path.
    std::vector<float3> path;
    for (int j = 0; j <= 12; ++j) {
        const float a = static_cast<float>(j) / 12 * 1.5707963f;
        path.push_back({4 - 4 * std::cos(a), 0, 4 * std::sin(a)});
    }
    const TubeInput input(path);
    Mesh mesh;
    input.addTo(mesh, 8, true);
    ASSERT_EQ(mesh.vertices.size(), 13u * 8 + 1);
    EXPECT_EQ(mesh.indices.size(), (12u * 8 * 2 + 8) * 3);
    expectWellFormed(mesh);
    for (std::size_t j = 0; j < path.size(); ++j) {
        SCOPED_TRACE(j);
        expectNear(mesh.vertices[j * 8 + 2].normal.xyz(), {0, -1, 0}, 1e-5f);
        const float3 tangent =
            normalize(path[std::min(j + 1, path.size() - 1)] - path[j == 0 ? 0 : j - 1]);
        EXPECT_NEAR(dot(mesh.vertices[j * 8].normal.xyz(), tangent), 0.0f, 1e-5f);
    }
    // The frame's first direction has turned with the path, from (-1, 0, 0) to about (0, 0, 1)
    // where the last chord runs along about +x.
    const float3 lastTangent = normalize(path[12] - path[11]);
    expectNear(mesh.vertices[12 * 8].normal.xyz(), cross(float3(0, -1, 0), lastTangent), 1e-5f);
    EXPECT_GT(mesh.vertices[12 * 8].normal.z, 0.99f);
}

TEST(MeshTube, ArgumentsItCannotHonourAddNothing) {
    const TubeInput good({{0, 0, 0}, {0, 0, 1}, {0, 1, 2}});
    struct Case {
        std::string name;
        std::function<void(Mesh&)> add;
    };
    const std::vector<Case> cases = {
        {"one point",
         [](Mesh& m) {
             TubeInput({{1, 2, 3}}).addTo(m, 6, true);
         }},
        {"no points", [](Mesh& m) { TubeInput({}).addTo(m, 6, true); }},
        {"no sides", [&](Mesh& m) { good.addTo(m, 0, true); }},
        {"negative sides", [&](Mesh& m) { good.addTo(m, -3, true); }},
        {"short radii",
         [&](Mesh& m) {
             m.addTube(good.points, {good.radii.data(), 2}, good.colors, good.positionW,
                       good.colorW, 6, true, 0);
         }},
        {"short colours",
         [&](Mesh& m) {
             m.addTube(good.points, good.radii, {good.colors.data(), 1}, good.positionW,
                       good.colorW, 6, true, 0);
         }},
        {"short position w",
         [&](Mesh& m) {
             m.addTube(good.points, good.radii, good.colors, {}, good.colorW, 6, true, 0);
         }},
        {"short colour w",
         [&](Mesh& m) {
             m.addTube(good.points, good.radii, good.colors, good.positionW,
                       {good.colorW.data(), 2}, 6, true, 0);
         }},
    };
    for (const Case& c : cases) {
        Mesh mesh;
        c.add(mesh);
        EXPECT_TRUE(mesh.vertices.empty()) << c.name;
        EXPECT_TRUE(mesh.indices.empty()) << c.name;
    }
}

TEST(MeshLump, LayoutOfASmallLump) {
    Mesh mesh;
    const float3 center(2, 1, -4), radii(1, 2, 3);
    mesh.addPlainLump(2, 4, center, radii, 0.5f, {0.9f, 0.8f, 0.7f});
    ASSERT_EQ(mesh.vertices.size(), 15u);
    EXPECT_EQ(mesh.indices.size(), 16u * 3);
    expectWellFormed(mesh);

    // Top and bottom rows collapse onto the poles.
    for (int k = 0; k < 5; ++k) {
        expectNear(mesh.vertices[k].position.xyz(), center + float3(0, 2, 0), 1e-6f);
        expectNear(mesh.vertices[10 + k].position.xyz(), center - float3(0, 2, 0), 1e-5f);
    }
    // Each row's first and last vertex meet.
    expectNear(mesh.vertices[5].position.xyz(), mesh.vertices[9].position.xyz(), 1e-5f);
    expectNear(mesh.vertices[5].position.xyz(), center + float3(1, 0, 0), 1e-6f);

    for (std::size_t i = 0; i < 15; ++i) {
        const MeshVertex& v = mesh.vertices[i];
        EXPECT_EQ(v.normal.w, 0.7f * center.x + 0.3f * center.z);
        EXPECT_EQ(v.color, float4(0.9f, 0.8f, 0.7f, 3));
    }
    // Position w: extra at the top, fading to nothing from the equator down.
    EXPECT_EQ(mesh.vertices[0].position.w, 0.5f);
    EXPECT_NEAR(mesh.vertices[5].position.w, 0.0f, 1e-7f);
    EXPECT_EQ(mesh.vertices[12].position.w, 0.0f);

    // Normals come from the shape: outward everywhere, straight up on the equator's top.
    for (const MeshVertex& v : mesh.vertices)
        EXPECT_GT(dot(v.normal.xyz(), v.position.xyz() - center), 0.0f);

    EXPECT_EQ(std::vector<std::uint32_t>(mesh.indices.begin(), mesh.indices.begin() + 6),
              (std::vector<std::uint32_t>{0, 6, 5, 0, 1, 6}));
}

TEST(MeshLump, AppendsAfterExistingGeometry) {
    Mesh mesh;
    const TubeInput tube({{0, 0, 0}, {0, 0, 1}});
    tube.addTo(mesh, 5, false);
    const Mesh before = mesh;

    mesh.addShadedLump(3, 6, {0, 0, 0.5f}, {0.4f, 0.4f, 0.4f}, 0.25f, {1, 0.5f, 0.25f});
    ASSERT_EQ(mesh.vertices.size(), 10u + 4 * 7);
    ASSERT_EQ(mesh.indices.size(), 10u * 3 + 3 * 6 * 6);
    // The tube is untouched although the lump overlaps it, and the lump indexes its own vertices.
    EXPECT_TRUE(std::equal(before.vertices.begin(), before.vertices.end(), mesh.vertices.begin()));
    EXPECT_TRUE(std::equal(before.indices.begin(), before.indices.end(), mesh.indices.begin()));
    for (std::size_t i = before.indices.size(); i < mesh.indices.size(); ++i)
        EXPECT_GE(mesh.indices[i], 10u);
    expectWellFormed(mesh);

    // Shaded: full colour on top, three quarters from the equator down.
    EXPECT_EQ(mesh.vertices[10].color, float4(1, 0.5f, 0.25f, 0.55f));
    EXPECT_EQ(mesh.vertices.back().color, float4(0.75f, 0.375f, 0.1875f, 0.55f));
}

TEST(MeshLump, EveryFixedSurface) {
    struct Member {
        std::string name;
        std::function<void(Mesh&)> add;
        float colorW;
    };
    const float3 c(1, 2, 3), r(0.5f, 0.4f, 0.6f), base(0.5f, 0.4f, 0.3f);
    const std::vector<Member> members = {
        {"stone", [&](Mesh& m) { m.addStoneLump(14, 20, 60, c, r, 0, base); }, 1},
        {"shaded", [&](Mesh& m) { m.addShadedLump(5, 8, c, r, 0.25f, base); }, 0.55f},
        {"plain", [&](Mesh& m) { m.addPlainLump(5, 8, c, r, 0, base); }, 3},
        {"noisy", [&](Mesh& m) { m.addNoisyLump(9, 12, c, r, 0.6f); }, 0},
    };
    for (const Member& member : members) {
        SCOPED_TRACE(member.name);
        Mesh first, second;
        member.add(first);
        member.add(second);
        EXPECT_FALSE(first.vertices.empty());
        expectWellFormed(first);
        EXPECT_TRUE(bitIdentical(first, second));
        for (const MeshVertex& v : first.vertices) EXPECT_EQ(v.color.w, member.colorW);
        // The surfaces stay close to the unit sphere they deform.
        const Box b = first.bounds();
        EXPECT_TRUE(Box(c - 1.5f * r, c + 1.5f * r).contains(b.min, 0));
        EXPECT_TRUE(Box(c - 1.5f * r, c + 1.5f * r).contains(b.max, 0));
    }
}

TEST(MeshLump, StoneSurface) {
    Mesh a, b;
    a.addStoneLump(14, 20, 60, {0, 0, 0}, {1, 1, 1}, 0, {0.2f, 0.2f, 0.19f});
    b.addStoneLump(14, 20, 61, {0, 0, 0}, {1, 1, 1}, 0, {0.2f, 0.2f, 0.19f});
    EXPECT_FALSE(bitIdentical(a, b));  // the seed shapes the stone

    // Radius factor 1 + 0.28 a - 0.16 |b|: within 0.56...1.28 of the radius; colour within
    // 0.85...1.15 of the base.
    for (const MeshVertex& v : a.vertices) {
        const float radius = length(v.position.xyz());
        EXPECT_GE(radius, 0.56f);
        EXPECT_LE(radius, 1.28f);
        EXPECT_GE(v.color.x, 0.2f * 0.85f - 1e-6f);
        EXPECT_LE(v.color.x, 0.2f * 1.15f + 1e-6f);
    }
    const LumpSurfacePoint top = Mesh::stoneSurface(60, {0, 1, 0}, {1, 1, 1});
    EXPECT_NE(top.factor, 1.0f);
    EXPECT_EQ(top.rgb.x, top.rgb.y);
    EXPECT_EQ(top.w, 1.0f);
}

TEST(MeshLump, CustomSurfaceAndInvalidCounts) {
    // The surface sees the lump's seed, unit directions and base colour.
    std::vector<float3> seen;
    const LumpSurface probe = [&](std::uint32_t seed, float3 n, float3 baseColor) {
        EXPECT_EQ(seed, 77u);
        EXPECT_EQ(baseColor, float3(0.1f, 0.2f, 0.3f));
        seen.push_back(n);
        return LumpSurfacePoint{2, {n.x, n.y, n.z}, 0.125f};
    };
    Mesh mesh;
    mesh.addLump(4, 6, 77, probe, {0, 0, 0}, {1, 1, 1}, 0, {0.1f, 0.2f, 0.3f});
    ASSERT_EQ(seen.size(), 5u * 7);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_NEAR(length(seen[i]), 1.0f, 1e-6f);
        expectNear(mesh.vertices[i].position.xyz(), 2.0f * seen[i], 1e-6f);
        EXPECT_EQ(mesh.vertices[i].color.w, 0.125f);
    }

    for (auto [rings, segments] :
         {std::pair{0, 8}, std::pair{-1, 8}, std::pair{4, 0}, std::pair{4, -2}}) {
        Mesh empty;
        empty.addLump(rings, segments, 1, probe, {0, 0, 0}, {1, 1, 1}, 0, {0.1f, 0.2f, 0.3f});
        EXPECT_TRUE(empty.vertices.empty() && empty.indices.empty()) << rings << " " << segments;
    }
}

// A box is six faces of four vertices; the yaw turns corners and normals alike, and a top scale
// narrows only the upper corners while every face keeps the plain box's normal.
TEST(MeshBox, FacesCornersYawAndTaper) {
    const float3 center(1, 2, 3), half(0.5f, 1, 2);
    Mesh plain, tapered, turned;
    plain.addBox(center, half, 0, float3(0.3f), 2, 1);
    tapered.addBox(center, half, 0, float3(0.3f), 2, 0.86f);
    turned.addBox(center, half, 3.1415925f / 2, float3(0.3f), 2, 1);
    expectWellFormed(plain);
    ASSERT_EQ(plain.vertices.size(), 24u);
    ASSERT_EQ(plain.indices.size(), 36u);
    EXPECT_EQ((std::vector<std::uint32_t>(plain.indices.begin(), plain.indices.begin() + 6)),
              (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));

    for (std::size_t i = 0; i < 24; ++i) {
        const float3 p = plain.vertices[i].position.xyz() - center;
        const float3 t = tapered.vertices[i].position.xyz() - center;
        EXPECT_EQ(plain.vertices[i].color, float4(0.3f, 0.3f, 0.3f, 2));
        EXPECT_EQ(std::fabs(p.x), half.x);
        EXPECT_EQ(std::fabs(p.z), half.z);
        EXPECT_EQ(t.y, p.y);
        const float scale = p.y > 0 ? 0.86f : 1.0f;  // 86 % of the width and depth at the top
        EXPECT_NEAR(t.x, p.x * scale, 1e-6f);
        EXPECT_NEAR(t.z, p.z * scale, 1e-6f);
        EXPECT_EQ(tapered.vertices[i].normal, plain.vertices[i].normal);
        // A quarter turn about +y takes x to -z and z to x.
        const float3 q = turned.vertices[i].position.xyz() - center;
        expectNear(q, float3(p.z, p.y, -p.x), 1e-6f);
        expectNear(turned.vertices[i].normal.xyz(),
                   float3(plain.vertices[i].normal.z, plain.vertices[i].normal.y,
                          -plain.vertices[i].normal.x),
                   1e-6f);
    }
    // The first face faces +x, the third up.
    EXPECT_EQ(plain.vertices[0].normal, float4(1, 0, 0, 0));
    EXPECT_EQ(plain.vertices[8].normal, float4(0, 1, 0, 0));
}

TEST(MeshLathe, BandsOfFlatFacetsFacingOutward) {
    const float3 c(1, 0.5f, -1);
    const float2 cylinder[] = {{0.5f, 0}, {0.5f, 1}};
    Mesh mesh;
    mesh.addLathe(cylinder, 8, c, float3(0.2f), 3, 0.25f);
    expectWellFormed(mesh);
    ASSERT_EQ(mesh.vertices.size(), 32u);
    ASSERT_EQ(mesh.indices.size(), 48u);
    EXPECT_NEAR(mesh.vertices[0].position.x, c.x + 0.5f * std::cos(0.25f),
                1e-6f);  // from the start angle
    EXPECT_NEAR(mesh.vertices[0].position.z, c.z + 0.5f * std::sin(0.25f), 1e-6f);
    for (const MeshVertex& v : mesh.vertices) {
        const float3 radial = v.position.xyz() - c;
        EXPECT_NEAR(std::hypot(radial.x, radial.z), 0.5f, 1e-6f);
        EXPECT_TRUE(radial.y == 0 || radial.y == 1);
        EXPECT_NEAR(v.normal.y, 0.0f, 1e-4f);
        EXPECT_GT(v.normal.x * radial.x + v.normal.z * radial.z, 0.0f);
        EXPECT_EQ(v.color, float4(0.2f, 0.2f, 0.2f, 3));
    }

    // A band narrowing upward faces up and out; one point or no side adds nothing.
    const float2 cone[] = {{1, 0}, {0, 1}};
    Mesh roof;
    roof.addLathe(cone, 6, c, float3(1), 1, 0);
    for (const MeshVertex& v : roof.vertices) EXPECT_NEAR(v.normal.y, std::sqrt(0.5f), 1e-4f);
    const float2 point[] = {{1, 0}};
    roof.addLathe(point, 6, c, float3(1), 1, 0);
    roof.addLathe(cone, 0, c, float3(1), 1, 0);
    EXPECT_EQ(roof.vertices.size(), 24u);
}

}  // namespace
}  // namespace quill
