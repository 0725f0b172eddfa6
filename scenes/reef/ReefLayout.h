#pragma once
// ReefLayout: the plan of the reef world, built at once from a 64-bit seed. It holds the sea-floor
// height field, every placed reef piece (rocks, corals, the anemone, distant pinnacles, clams and
// the small pieces on the sand), the spheres the fish keep out of, the kelp and seagrass strands,
// the anemone's home point and the box the fish swim in. It is a plain value with no links to
// anything else; meshes, fish and the renderer read it.
//
// Every random value comes from one SeededRandom stream in a fixed order, rejected candidates
// included, and all arithmetic is 32-bit float: the same seed gives the same reef on every build.

#include <array>
#include <cstdint>
#include <vector>

#include "core/Math.h"
#include "core/Mesh.h"

namespace quill {

// The sea-floor height field: a gentle rise toward the back, a central mound and noise.
struct Terrain {
    std::uint32_t seed = 0;           // seed of the floor noise
    float2 moundCenter{0.0f, -5.0f};  // (x, z) of the central mound

    constexpr Terrain() = default;
    constexpr explicit Terrain(std::uint32_t seed_) : seed(seed_) {}

    // Floor height y at (x, z): 1.4 * slope + 0.9 * mound + 0.4 * noise, where the slope rises
    // smoothly from 0 at z = -16 to 1 at z = -46.
    float height(float x, float z) const;

    friend constexpr bool operator==(const Terrain&, const Terrain&) = default;
};

// A sphere the fish keep out of.
struct Obstacle {
    float3 center;
    float radius = 0;

    constexpr Obstacle() = default;
    constexpr Obstacle(float3 center_, float radius_) : center(center_), radius(radius_) {}

    friend constexpr bool operator==(const Obstacle&, const Obstacle&) = default;
};

// The kinds of reef piece; each has its own mesh builder.
enum class ReefKind : std::uint8_t {
    rock,
    pinnacle,
    branching,
    boulder,
    table,
    anemone,
    fan,
    sponge,
    fingers,
    whip,
    softCoral,
    pillar,
    clam,
    lettuce,
    mushroom,
    seaStar,
};

// Every kind, in declaration order.
inline constexpr std::array<ReefKind, 16> allReefKinds = {
    ReefKind::rock,    ReefKind::pinnacle, ReefKind::branching, ReefKind::boulder,
    ReefKind::table,   ReefKind::anemone,  ReefKind::fan,       ReefKind::sponge,
    ReefKind::fingers, ReefKind::whip,     ReefKind::softCoral, ReefKind::pillar,
    ReefKind::clam,    ReefKind::lettuce,  ReefKind::mushroom,  ReefKind::seaStar,
};

// One placed reef piece.
struct ReefItem {
    ReefKind kind = ReefKind::rock;
    float3 position;         // the piece's foot on the floor or on a rock, world coordinates
    float size = 0;          // overall scale in metres; a pinnacle's base radius
    float yaw = 0;           // turn about +y in radians (0...6.28); a pinnacle's height in metres
    int palette = 0;         // corals: coral palette pair 0...6; rocks 0...2; clams, mushrooms,
                             // sea stars 0...3; 0 for pinnacles and the anemone
    std::uint64_t seed = 0;  // the piece's own seed for its mesh builder

    friend constexpr bool operator==(const ReefItem&, const ReefItem&) = default;
};

// One kelp or seagrass ribbon.
struct Strand {
    float3 base;       // root point on the floor
    float height = 0;  // length in metres
    float width = 0;   // ribbon width in metres
    float phase = 0;   // sway phase in radians, 0...6.28
    float tint = 0;    // colour variation, 0...1

    friend constexpr bool operator==(const Strand&, const Strand&) = default;
};

struct ReefLayout {
    // Height of the water surface.
    static constexpr float surfaceY = 14.0f;
    // Number of coral colour pairs a coral's palette indexes.
    static constexpr int coralPaletteCount = 7;

    Terrain terrain;
    std::vector<ReefItem> items;      // every piece, in order of creation
    std::vector<Obstacle> obstacles;  // in order of creation
    std::vector<Strand> kelp;         // 48 strands
    std::vector<Strand> seagrass;     // 870 blades
    float3 anemoneHome;               // where the anemone's fish gather
    Box swimBounds{{-24.0f, 0.3f, -30.0f}, {24.0f, 11.0f, 6.5f}};  // where fish may swim

    // An empty plan: the terrain of seed 0, no pieces, no strands.
    ReefLayout() = default;
    // The whole reef for `seed`. Pure; the same seed always gives an equal layout.
    explicit ReefLayout(std::uint64_t seed);

    friend bool operator==(const ReefLayout&, const ReefLayout&) = default;
};

}  // namespace quill
