#include "scenes/alpine/AlpineForest.h"

#include <cmath>
#include <utility>

#include "core/SeededRandom.h"
#include "scenes/alpine/AlpineTerrain.h"

namespace quill::AlpineForest {

namespace {

// Row and column spacing at a row's z: denser near the camera.
float stepAt(float z) {
    const float d = std::fabs(z);
    return d < 400 ? 8.0f : (d < 1200 ? 12.0f : 17.0f);
}

// sin 5 degrees: a tree must stand more than 5 degrees forward of the camera's side line.
constexpr float sinFiveDegrees = 0.087155804f;

// The spruce's colours, and its needle tiers (base height, radius, height).
const float3 bark{0.09f, 0.06f, 0.04f};
const float3 needles{0.013f, 0.03f, 0.02f};
constexpr float tiers[4][3] = {
    {0.08f, 0.40f, 0.36f}, {0.32f, 0.30f, 0.33f}, {0.55f, 0.20f, 0.28f}, {0.75f, 0.10f, 0.25f}};

}  // namespace

std::vector<Tree> place(std::uint64_t seed, float radius, int limit, const HeightFunction& height) {
    SeededRandom random(seed);
    auto u = [&random] { return random.nextFloat(0, 1); };

    std::vector<Tree> trees;
    for (float z = 60; z > -radius;) {
        const float step = stepAt(z);
        for (float x = -radius; x < radius; x += step) {
            const float px = x + step * (0.9f * u() - 0.45f);
            const float pz = z + step * (0.9f * u() - 0.45f);
            const float d = length(float2(px, pz));
            if (!(d > 25 && d < radius && d * sinFiveDegrees < -pz)) continue;
            if (!(AlpineTerrain::shoreDistance(px, pz) > 6)) continue;

            const float h = height(px, pz);
            const float line = treeLine + 160 * AlpineTerrain::fbm(px / 700, pz / 700);
            if (!(h < line)) continue;
            // Clearings from the noise, and thinning over the last 250 m below the tree line.
            const float density = 0.55f + 0.6f * AlpineTerrain::fbm(px / 240 + 3, pz / 240 - 5) -
                                  0.6f * smoothCurve(saturate((h - (line - 250)) / 250));
            if (!(u() < density)) continue;
            const float dx = height(px - 3, pz) - height(px + 3, pz);
            const float dz = height(px, pz - 3) - height(px, pz + 3);
            if (!(6 / std::sqrt(dx * dx + 36 + dz * dz) > 0.62f)) continue;

            // Up to 35 % shorter near the tree line.
            const float a = saturate((h - (line - 400)) / 400);
            Tree tree;
            tree.position = float3(px, h - 0.3f, pz);
            tree.height = (13 + 14 * u()) * (1 - 0.35f * smoothCurve(a));
            tree.width = (0.24f + 0.08f * u()) * tree.height;
            tree.tint = u();
            tree.phase = 6.28f * u();
            trees.push_back(tree);
        }
        z -= step;
    }

    const std::size_t keep = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    if (trees.size() > keep) {
        for (std::size_t i = trees.size(); i >= 2; --i)
            std::swap(trees[i - 1], trees[random.next() % i]);
        trees.resize(keep);
    }
    return trees;
}

Mesh spruce(int sides) {
    Mesh mesh;
    if (sides < 1) return mesh;
    auto add = [&mesh](float3 p, float pw, float3 n, float nw, float3 rgb, float cw) {
        mesh.vertices.push_back({float4(p, pw), float4(n, nw), float4(rgb, cw)});
    };
    auto triangle = [&mesh](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        mesh.indices.insert(mesh.indices.end(), {a, b, c});
    };

    // Trunk: five segments tapering from 0.03 to a point at 0.3, the sixth vertex closing the seam.
    for (const auto& [radius, y] : {std::pair{0.03f, 0.0f}, std::pair{0.0f, 0.3f}}) {
        for (int i = 0; i <= 5; ++i) {
            const float theta = 2 * floatPi * static_cast<float>(i) / 5;
            const float c = std::cos(theta), sn = std::sin(theta);
            add({radius * c, y, radius * sn}, 0, normalize(float3(c, 0.1f, sn)), 0.03f * theta,
                bark, 1);
        }
    }
    for (std::uint32_t n = 0; n < 5; ++n) {
        triangle(n, n + 7, n + 1);
        triangle(n, n + 6, n + 7);
    }
    const auto trunkCap = static_cast<std::uint32_t>(mesh.vertices.size());
    add({0, 0, 0}, 0, {0, -1, 0}, 0, 0.6f * bark, 1);
    for (std::uint32_t i = 1; i <= 5; ++i) triangle(trunkCap, i - 1, i);

    // Needle tiers: cones with their apex ring gathered at the tip.
    const auto s = static_cast<std::uint32_t>(sides);
    for (const auto& [y0, r, h] : tiers) {
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        for (const bool apex : {false, true}) {
            for (std::uint32_t j = 0; j <= s; ++j) {
                const float theta = 2 * floatPi * static_cast<float>(j) / static_cast<float>(sides);
                const float c = std::cos(theta), sn = std::sin(theta);
                const float3 p = apex ? float3(0, y0 + h, 0) : float3(r * c, y0, r * sn);
                add(p, apex ? y0 + 0.35f : y0, normalize(float3(c, r / h, sn)), r * theta, needles,
                    0);
            }
        }
        for (std::uint32_t b = base; b < base + s; ++b) {
            const std::uint32_t t = b + s + 1;
            triangle(b, t + 1, b + 1);
            triangle(b, t, t + 1);
        }
        const auto underside = static_cast<std::uint32_t>(mesh.vertices.size());
        add({0, y0, 0}, y0, {0, -1, 0}, 0, 0.6f * needles, 0);
        for (std::uint32_t b = base; b < base + s; ++b) triangle(underside, b, b + 1);
    }
    return mesh;
}

Mesh plainSpruce() {
    Mesh mesh;
    // A cone of `sides` triangles from a rim of `radius` at `y0` to a tip `height` above it. The
    // normals lean out as the whole spruce's (`slope` is its tier's radius over height).
    const auto cone = [&mesh](int sides, float y0, float radius, float height, float slope,
                              float tipW, float3 rgb, float barkLane) {
        const auto rim = static_cast<std::uint32_t>(mesh.vertices.size());
        const auto n = static_cast<std::uint32_t>(sides);
        const auto at = [&](float turns) {
            const float theta = 2 * floatPi * turns / static_cast<float>(sides);
            return std::pair{theta, float3(std::cos(theta), slope, std::sin(theta))};
        };
        for (std::uint32_t j = 0; j < n; ++j) {
            const auto [theta, d] = at(static_cast<float>(j));
            mesh.vertices.push_back({float4(radius * d.x, y0, radius * d.z, y0),
                                     float4(normalize(d), radius * theta), float4(rgb, barkLane)});
        }
        for (std::uint32_t j = 0; j < n; ++j) {
            const auto [theta, d] = at(static_cast<float>(j) + 0.5f);
            mesh.vertices.push_back({float4(0, y0 + height, 0, tipW),
                                     float4(normalize(d), radius * theta), float4(rgb, barkLane)});
            mesh.indices.insert(mesh.indices.end(), {rim + j, rim + n + j, rim + (j + 1) % n});
        }
    };
    cone(3, 0, 0.03f, 0.3f, 0.1f, 0, bark, 1);
    // 6 sin(pi/6) / (4 sin(pi/4)): the mean width of a square over that of a hexagon.
    const float wider = 3 / (2 * std::sqrt(2.0f));
    for (const auto& [y0, r, h] : tiers) cone(4, y0, r * wider, h, r / h, y0 + 0.35f, needles, 0);
    return mesh;
}

}  // namespace quill::AlpineForest
