#pragma once
// GroveWorld: the static content of one grove scene (trees, stones, buildings, terrain, leaf
// cards, fallen leaves, grass, floating leaves and fixed lamps), built once by a scene's world
// builder and uploaded unchanged by the grove renderer.
//
// A builder starts from GroveWorld{}, sets `eye` and `steepest` to its camera, grows its trees
// (GroveTrees.h), calls sortLeaves() once with its own stream, and then adds the rest. Everything
// is a pure function of seeds: 32-bit float arithmetic and draws from SeededRandom in a fixed
// order, so a builder gives the same world bit for bit on every run.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Math.h"
#include "core/Mesh.h"
#include "core/SeededRandom.h"

namespace quill {

// Material codes written into the w lane of a MeshVertex colour; the grove shaders switch on them.
struct GroveMaterial {
    static constexpr float bark = 0;
    static constexpr float stone = 1;
    static constexpr float wood = 2;
    static constexpr float glow = 3;
    static constexpr float ground = 4;
};

// One leaf card, grass blade, fallen or floating leaf, exactly as the shaders read it at vertex
// buffer 0 (one record per card or blade).
struct GroveLeaf {
    float4 position;  // xyz world position, w size
    float4 normal;    // xyz unit normal of the card, w phase (radians) of the shaders' motion
    float4 color;  // rgb linear colour, w "open": how much the card is lit from outside its crown

    constexpr GroveLeaf() = default;
    constexpr GroveLeaf(float3 position_, float size, float3 normal_, float phase, float3 color_,
                        float open)
        : position(position_, size), normal(normal_, phase), color(color_, open) {}

    constexpr float size() const { return position.w; }

    friend constexpr bool operator==(const GroveLeaf&, const GroveLeaf&) = default;
};

static_assert(sizeof(GroveLeaf) == 48);
static_assert(offsetof(GroveLeaf, position) == 0);
static_assert(offsetof(GroveLeaf, normal) == 16);
static_assert(offsetof(GroveLeaf, color) == 32);

// A fixed light in the world. Position w is the lamp's reach.
struct GroveLamp {
    float4 position;
    float3 color;

    friend constexpr bool operator==(const GroveLamp&, const GroveLamp&) = default;
};

// A half-open range [lower, upper) of indices into GroveWorld::leaves.
struct LeafRange {
    std::size_t lower = 0;
    std::size_t upper = 0;

    constexpr std::size_t count() const { return upper - lower; }

    friend constexpr bool operator==(const LeafRange&, const LeafRange&) = default;
};

// A closed range [first, last] of sector numbers.
struct SectorSpan {
    int first = 0;
    int last = 0;

    friend constexpr bool operator==(const SectorSpan&, const SectorSpan&) = default;
};

// The terrain grid the builders share: rows x columns vertices, row i at
// z = nearZ - depth (i / (rows - 1))^1.6 (rows bunch toward the viewer) and column j at
// x = halfWidth v (0.55 v^2 + 0.45) with v = 2 j / (columns - 1) - 1 (columns bunch toward the
// middle).
struct GroundGrid {
    int rows = 0;
    int columns = 0;
    float nearZ = 0;
    float depth = 0;
    float halfWidth = 0;
    float3 color;  // material GroveMaterial::ground
    // Normals from the grid's own triangles (Mesh::recomputeNormals) instead of from the height
    // field's slope; the height is then evaluated once per vertex instead of five times.
    bool faceNormals = false;
};

struct GroveWorld {
    // Leaf cards are grouped by their bearing from `eye` into this many sectors, each spanning
    // 12.5 degrees of the +-100 degree fan around the view direction (-z).
    static constexpr int sectorCount = 16;

    Mesh solid;                      // everything static but the terrain: trunks, stones, buildings
    Mesh ground;                     // the terrain
    std::vector<GroveLeaf> leaves;   // tree leaves, grouped by sortLeaves()
    std::vector<LeafRange> sectors;  // after sortLeaves(): sectorCount ranges into `leaves`
    float3 eye{0, 1.8f, 8};          // the viewpoint the sectors are built for
    float steepest = 0.72f;          // slope limit: steeper above `eye` counts as out of view
    std::vector<GroveLeaf> litter;   // fallen leaves on the ground
    std::vector<GroveLeaf> blades;   // grass blades
    std::vector<GroveLeaf> floats;   // leaves on the water, in values the shaders turn into places
    std::vector<GroveLamp> lamps;    // fixed lamps

    // Whether p lies so steeply above the eye that the view never shows it:
    // steepest * (horizontal distance from the eye) < (height above the eye) - 0.5.
    bool isSteeplyAbove(float3 p) const;

    // Regroups `leaves` by view sector and sets `sectors`. A leaf goes to the sector of its
    // bearing atan2(g.x, -g.z) from the eye (g = position - eye): sector
    // min(floor((bearing / 100 degrees + 1) * 8), 15). Leaves the view never shows (bearing at
    // or beyond +-100 degrees, steeply above the eye, or a position that is not finite) form the
    // remainder. Each sector with more than one leaf is shuffled with `random` (Fisher-Yates from
    // the top: for m = count down to 2, j = next() mod m, swap elements m - 1 and j; one draw per
    // m), so drawing the first n leaves of a sector draws a random share of it; a sector of one
    // or no leaf takes no draw. `leaves` becomes the sectors in order (sectors[s] their ranges,
    // always sectorCount of them, empty ones included), followed by every fifth remainder leaf
    // (remainder positions 0, 5, 10, ...) at 2.1 times its size: in no sector, so the views never
    // draw them, but still casting shadow in the sun-shadow pass, which draws every leaf.
    // Builders call it once, after all trees and before anything else draws from `random`.
    void sortLeaves(SeededRandom& random);

    // The sectors a view looking along `bearing` (radians, atan2(x, -z) as above) with a
    // horizontal half angle `half` (radians) must draw: each end is
    // floor(((bearing -+ (half + 0.1)) / 100 degrees + 1) * 8), clamped to 0...15. Always a valid
    // span, also for inputs that are not finite.
    static SectorSpan visible(float bearing, float half);

    // Fills `ground` with the grid (appending to it), heights from `height`. Each vertex:
    // position (x, height(x, z), z, 0); normal normalize(height(x - 0.06, z) - height(x + 0.06, z),
    // 0.12, height(x, z - 0.06) - height(x, z + 0.06)), w 0, or with faceNormals (0, 1, 0, 0)
    // replaced by the triangles' normals once the grid stands; colour (grid.color, ground). Cell
    // (i, j) with v = columns i + j makes triangles (v, v + columns + 1, v + columns) and
    // (v, v + 1, v + columns + 1). A grid of fewer than two rows or columns adds nothing.
    void addGround(const GroundGrid& grid, float (*height)(float x, float z));

    // The surface of every grove stone (Mesh::addStoneLump): radius factor, mottled colour and
    // material GroveMaterial::stone.
    static LumpSurfacePoint stoneSurface(std::uint32_t seed, float3 direction, float3 color) {
        return Mesh::stoneSurface(seed, direction, color);
    }

    friend bool operator==(const GroveWorld&, const GroveWorld&) = default;
};

// Random angles and phases of the grove worlds are a draw in [0, 1) times this turn (a little
// short of 2 pi, so that a phase never reaches a full turn).
inline constexpr float groveTurn = 6.283f;

// One float draw in [0, 1), the "r" of the builders' recipes.
inline float r01(SeededRandom& random) { return random.nextFloat(0, 1); }

}  // namespace quill
