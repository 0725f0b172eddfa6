#include "scenes/reef/ReefLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/Noise.h"
#include "tests/support/GeometryChecks.h"

namespace quill {
namespace {

using test::Fingerprint;

std::uint64_t fingerprint(const ReefLayout& layout) {
    Fingerprint f;
    for (const ReefItem& i : layout.items) {
        f.add(static_cast<std::uint64_t>(i.kind));
        f.add(i.position), f.add(i.size), f.add(i.yaw);
        f.add(static_cast<std::uint64_t>(i.palette)), f.add(i.seed);
    }
    for (const Obstacle& o : layout.obstacles) f.add(o.center), f.add(o.radius);
    for (const auto* strands : {&layout.kelp, &layout.seagrass})
        for (const Strand& s : *strands)
            f.add(s.base), f.add(s.height), f.add(s.width), f.add(s.phase), f.add(s.tint);
    f.add(layout.anemoneHome);
    return f.value();
}

int countKind(const ReefLayout& layout, ReefKind kind) {
    return static_cast<int>(std::count_if(layout.items.begin(), layout.items.end(),
                                          [kind](const ReefItem& i) { return i.kind == kind; }));
}

TEST(ReefLayout, Seed2026GivesTheKnownReef) {
    const ReefLayout layout(2026);
    EXPECT_EQ(layout.items.size(), 621u);
    EXPECT_EQ(layout.obstacles.size(), 202u);
    EXPECT_EQ(layout.kelp.size(), 48u);
    EXPECT_EQ(layout.seagrass.size(), 870u);
    EXPECT_EQ(layout.terrain.seed, 2026u);

    const ReefItem& first = layout.items.front();
    EXPECT_EQ(first.kind, ReefKind::rock);
    EXPECT_NEAR(first.position.x, -0.62107f, 1e-5f);
    EXPECT_NEAR(first.position.z, -5.21419f, 1e-5f);
    EXPECT_NEAR(first.size, 2.56694f, 1e-5f);
    EXPECT_EQ(first.palette, 0);

    // Items are laid down in a fixed order: 14 table rocks and their 64 corals, the anemone, 80
    // sand corals, the 10 hero pieces, the 9 outer rocks with 34 corals, 365 encrusting pieces,
    // then the pinnacles.
    EXPECT_EQ(layout.items[14 + 64].kind, ReefKind::anemone);
    const std::size_t hero = 14 + 64 + 1 + 80;
    EXPECT_EQ(layout.items[hero].kind, ReefKind::rock);
    EXPECT_EQ(layout.items[hero].size, 1.4f);
    EXPECT_EQ(layout.items[hero + 4].kind, ReefKind::whip);
    EXPECT_EQ(layout.items[hero + 10].kind, ReefKind::rock);
    EXPECT_EQ(layout.items[hero + 10].size, 2.0f);
    const std::size_t encrusting = hero + 10 + 9 + 34;
    EXPECT_EQ(layout.items[encrusting + 365].kind, ReefKind::pinnacle);
    EXPECT_NE(layout.items[encrusting + 364].kind, ReefKind::pinnacle);
    EXPECT_NE(layout.items[encrusting - 1].kind, ReefKind::rock);
    for (std::size_t i = 14; i < 14 + 64; ++i) EXPECT_NE(layout.items[i].kind, ReefKind::rock) << i;
}

// Every bit of the seed-2026 reef, as every build must make it (debug, sanitised, optimised).
TEST(ReefLayout, Seed2026IsBitIdenticalAcrossBuilds) {
    const std::uint64_t print = fingerprint(ReefLayout(2026));
    EXPECT_EQ(print, 0x7ebda672897bbe20ull) << std::hex << print;
}

TEST(ReefLayout, SameSeedSameReefAndSeedsDiffer) {
    const ReefLayout a(2026), b(2026), c(7);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.items, c.items);
    EXPECT_NE(a.kelp, c.kelp);
}

TEST(ReefLayout, FixedCountsHoldForAnySeed) {
    for (std::uint64_t seed : {0ull, 1ull, 2026ull, 0xFFFFFFFFFFFFFFFFull, 0x123456789ABCDEFull}) {
        SCOPED_TRACE(seed);
        const ReefLayout layout(seed);
        EXPECT_EQ(countKind(layout, ReefKind::rock), 25);
        EXPECT_EQ(countKind(layout, ReefKind::anemone), 1);
        EXPECT_EQ(countKind(layout, ReefKind::pinnacle), 7);
        EXPECT_EQ(countKind(layout, ReefKind::clam), 4);
        EXPECT_EQ(countKind(layout, ReefKind::seaStar), 9);
        EXPECT_EQ(countKind(layout, ReefKind::mushroom), 17);
        EXPECT_EQ(layout.kelp.size(), 48u);
        EXPECT_EQ(layout.seagrass.size(), 870u);
        EXPECT_EQ(layout.terrain.seed, static_cast<std::uint32_t>(seed));

        // Value ranges the mesh builders rely on.
        for (const ReefItem& item : layout.items) {
            if (item.kind == ReefKind::pinnacle) {
                EXPECT_EQ(item.palette, 0);
                continue;
            }
            EXPECT_GE(item.yaw, 0.0f);
            EXPECT_LT(item.yaw, 6.28f);
            const int paletteLimit =
                item.kind == ReefKind::rock ? 3
                : (item.kind == ReefKind::clam || item.kind == ReefKind::mushroom ||
                   item.kind == ReefKind::seaStar)
                    ? 4
                    : 7;
            EXPECT_GE(item.palette, 0);
            EXPECT_LT(item.palette, paletteLimit);
        }
        for (const Strand& s : layout.kelp) {
            EXPECT_GE(s.height, 8.0f);
            EXPECT_LT(s.height, 13.2f);
        }
    }
}

// Which pieces add an obstacle: rocks, clams and the corals that stand up; never a whip,
// mushroom, sea star, encrusting piece, pinnacle or the anemone.
TEST(ReefLayout, ObstaclesFollowTheirPieces) {
    const ReefLayout layout(2026);
    // 25 rocks + 64 table corals + 80 sand corals + 5 hero corals (whip excluded) + 2 free pieces +
    // 34 outer corals + 7 foreground corals + 4 clams, minus the whips among the random corals.
    int randomWhips = 0;
    for (std::size_t i = 0; i < 14 + 64 + 1 + 80; ++i)
        randomWhips += layout.items[i].kind == ReefKind::whip;
    for (std::size_t i = 14 + 64 + 1 + 80 + 10; i < 14 + 64 + 1 + 80 + 10 + 9 + 34; ++i)
        randomWhips += layout.items[i].kind == ReefKind::whip;
    EXPECT_EQ(static_cast<int>(layout.obstacles.size()),
              25 + 64 + 80 + 5 + 2 + 34 + 7 + 4 - randomWhips);

    // The first rock's sphere sits just above its anchor.
    const ReefItem& rock = layout.items.front();
    EXPECT_EQ(layout.obstacles.front(),
              Obstacle(rock.position + float3(0.0f, 0.12f * rock.size, 0.0f), 0.92f * rock.size));
    // The last obstacle is the last clam's.
    const auto lastClam = std::find_if(layout.items.rbegin(), layout.items.rend(),
                                       [](const ReefItem& i) { return i.kind == ReefKind::clam; });
    EXPECT_EQ(layout.obstacles.back(),
              Obstacle(lastClam->position + float3(0.0f, 0.45f * lastClam->size, 0.0f),
                       0.55f * lastClam->size));
}

TEST(ReefLayout, AnemoneSitsOnTheTenthTableRock) {
    const ReefLayout layout(2026);
    const ReefItem& rock = layout.items[9];
    ASSERT_EQ(rock.kind, ReefKind::rock);
    const auto anemone =
        std::find_if(layout.items.begin(), layout.items.end(),
                     [](const ReefItem& i) { return i.kind == ReefKind::anemone; });
    const float dx = anemone->position.x - rock.position.x;
    const float dz = anemone->position.z - rock.position.z;
    EXPECT_LE(std::sqrt(dx * dx + dz * dz), 0.05f * rock.size + 1e-5f);
    // Near the top: the rock's centre plus 0.12 s + 0.7 s, less 0.08, give or take the spread.
    EXPECT_NEAR(anemone->position.y, rock.position.y + 0.82f * rock.size - 0.08f, 0.01f);
    EXPECT_EQ(anemone->size, 0.9f);
    EXPECT_EQ(layout.anemoneHome, anemone->position + float3(0.0f, 0.6f, 0.0f));
}

TEST(ReefLayout, TerrainMoundAndBackSlope) {
    const Terrain terrain(2026);
    EXPECT_EQ(terrain.moundCenter, float2(0.0f, -5.0f));
    const float n0 = Noise::fbm(float3(0.0f, 0.3f, 0.05f * -5.0f), 3, 2026);
    EXPECT_FLOAT_EQ(terrain.height(0.0f, -5.0f), 0.9f + 0.4f * n0);

    // Far back the slope is complete and the mound has faded away.
    const float x = 3.0f, z = -60.0f;
    const float n = Noise::fbm(float3(0.05f * x, 0.3f, 0.05f * z), 3, 2026);
    EXPECT_NEAR(terrain.height(x, z), 1.4f + 0.4f * n, 1e-6f);
    // In front of z = -16 there is no slope: far to the side only the noise is left.
    const float nf = Noise::fbm(float3(0.05f * 40.0f, 0.3f, 0.0f), 3, 2026);
    EXPECT_NEAR(terrain.height(40.0f, 0.0f), 0.4f * nf, 1e-6f);
}

}  // namespace
}  // namespace quill
