/*
 * Builds the autumn brook valley from a brook centre line, its half width and a noise-roughened
 * ground height, then grows trees by kind and distance ring, places stones, fallen leaves, grass
 * and floating leaves, and returns the finished world. world() makes one seeded stream and uses it
 * in a fixed order: tree placement, leaf sorting, stones, litter, grass, floats. Adding, removing
 * or reordering a single draw shifts everything after it. Each tree gets its own seed from its
 * placement. ground() is shared by tree bases, stones, litter, grass and the ground grid, so all
 * of them sit on one surface.
 */
#include "scenes/grove/AutumnWoods.h"

#include <cmath>
#include <optional>

#include "core/Noise.h"

namespace quill {

// Any value other than the two names falls back to 0.6, an empty string included.
float AutumnStreamLook::leafDensity(std::string_view value) {
    if (value == "many") return 1.0f;
    if (value == "few") return 0.3f;
    return 0.6f;
}

namespace AutumnWoods {

namespace {

constexpr std::uint64_t worldSeed = 1015;

// The table has four entries, with scarlet repeated at index 3, so `kind` must already be 0 to 3.
// broadTree guarantees this by reducing modulo 4 first.
const std::array<float3, 3>& kindPalette(int kind) {
    static constexpr const std::array<float3, 3>* palettes[4] = {&amber, &scarlet, &crimson,
                                                                 &scarlet};
    return *palettes[kind];
}

// Every tree shares three branch levels with 10, 5 and 3 children and the same ratios, start
// points and wander. Only the trunk size, the spread, the palette, the bark colours and the
// distance-dependent leaf settings vary. `rise` carries four values while the other per-level
// lists carry three.
GroveTreeSpec sharedRecipe(float trunkLength, float trunkRadius, std::vector<float> spread,
                           const std::array<float3, 3>& palette, float3 bark, float3 barkLight,
                           int leavesPerPoint, int drawn, float leafSize) {
    GroveTreeSpec spec;
    spec.trunkLength = trunkLength;
    spec.trunkRadius = trunkRadius;
    spec.levels = 3;
    spec.children = {10, 5, 3};
    spec.ratio = {0.4f, 0.55f, 0.55f};
    spec.spread = std::move(spread);
    spec.from = {0.42f, 0.25f, 0.2f};
    spec.rise = {0.05f, 0.25f, 0, -0.2f};
    spec.wander = 0.12f;
    spec.leavesPerPoint = leavesPerPoint;
    spec.clusterRadius = 0.34f;
    spec.leafSize = leafSize;
    spec.palette.assign(palette.begin(), palette.end());
    spec.bark = bark;
    spec.barkLight = barkLight;
    spec.drawn = drawn;
    return spec;
}

// The recipe of a tree of `kind` standing in `ring`.
GroveTreeSpec recipe(int kind, TreeRing ring) {
    struct Leafage {
        int broadLeaves, paleLeaves, drawn;
        float broadSize, paleSize;
    };
    // Indexed by the TreeRing value, so the rows must stay in the enum's order: placed, near,
    // middle, far. Farther rings get fewer but larger leaves and a smaller drawn count. For
    // example, a far pale tree becomes paleTree(2, 1, 0.24).
    static constexpr Leafage byRing[4] = {
        {24, 22, 3, 0.07f, 0.066f},  // placed
        {7, 7, 2, 0.115f, 0.105f},   // near
        {4, 4, 2, 0.16f, 0.15f},     // middle
        {2, 2, 1, 0.25f, 0.24f},     // far
    };
    const Leafage& l = byRing[static_cast<int>(ring)];
    // Only kind 4 takes the pale recipe. Every other kind goes to broadTree, which folds it modulo
    // 4.
    return kind == 4 ? paleTree(l.paleLeaves, l.drawn, l.paleSize)
                     : broadTree(kind, l.broadLeaves, l.drawn, l.broadSize);
}

// One ring of trees placed by rejection: candidates x = x0 + xSpan r1 (mirrored to negative x
// while the number of trees is odd when `alternate`), z = z0 + zSpan r2.
struct Ring {
    TreeRing ring;
    std::size_t until;  // place trees while fewer than this many stand
    int attempts;
    float x0, xSpan;
    bool alternate;
    float z0, zSpan;
    std::optional<float> brookMargin;  // clearance beyond the brook's half width, if any
    float spacing;                     // distance kept from every tree, in the xz plane
    float scale0, scaleSpan;
    std::uint64_t seedBase;
};

// The rings run in this order, and each limit counts all trees so far, the six placed ones
// included. Near fills up to 20 trees (14 more), middle up to 38 and far up to 66, unless the ring
// runs out of attempts first. The middle ring alternates: x = 11 + 16 r is negated whenever the
// count is odd, so it plants both sides without a brook check.
const Ring ringLayouts[3] = {
    {TreeRing::near, 20, 900, -13, 26, false, -17, 12, 1.3f, 2.6f, 0.9f, 0.4f, 900},
    {TreeRing::middle, 38, 3000, 11, 16, true, -15, 18, std::nullopt, 3, 0.95f, 0.35f, 3000},
    {TreeRing::far, 66, 3000, -34, 68, false, -36, 19, 0.8f, 2.6f, 1, 0.4f, 5000},
};

// Written as !(d > spacing), so a distance exactly equal to spacing also blocks the spot, and so
// does a NaN distance.
bool isClear(const std::vector<TreePlacement>& trees, float2 place, float spacing) {
    for (const TreePlacement& tree : trees)
        if (!(distance(tree.place, place) > spacing)) return false;
    return true;
}

}  // namespace

float center(float z) {
    // Two sines plus a drift of -0.06 per unit of z. At z = 0 this gives 1.5 sin 0.4 + 0.2 ≈ 0.78.
    return 1.5f * std::sin(0.2f * z + 0.4f) + 0.2f + 0.5f * std::sin(0.47f * z) - 0.06f * z;
}

// The fmax holds the linear term at -0.6 for every z below -12. At z = 0 the half width is 1.15.
float width(float z) { return 0.05f * std::fmax(z, -12.0f) + 0.28f * std::sin(0.6f * z) + 1.15f; }

float ground(float x, float z) {
    const float n = Noise::fbm(float3(0.45f * x, 1, 0.45f * z), 4, 14);
    // Noise moves the bank edge in or out by up to 0.35 n.
    const float e = std::fabs(x - center(z)) - width(z) + 0.35f * n;  // how far outside the bank
    // `a` runs from 0 at e = -0.35 to 1 at e = 0.8. The smoothstep 0.78 a²(3 - 2a) then lifts the
    // bed at -0.42 to about 0.36 on the bank. Mid-stream everything else is zero too, giving
    // exactly -0.42.
    const float a = clamp((e + 0.35f) / 1.15f, 0.0f, 1.0f);
    const float g = e - 0.6f;
    // Beyond 0.6 outside the bank the land climbs 0.1 per unit, capped at 1.5 when g = 15. The
    // quadratic term is capped at 2, reached near gp ≈ 22.4.
    const float k = g <= 0 ? 0.0f : std::fmin(0.1f * g, 1.5f);
    const float gp = std::fmax(g, 0.0f);
    return k + 0.22f * n * a + std::fmin(0.004f * gp * gp, 2.0f) + 0.78f * a * a * (3 - 2 * a) -
           0.42f;
}

GroveTreeSpec broadTree(int kind, int leavesPerPoint, int drawn, float leafSize) {
    // The cast through unsigned makes negative kinds wrap before the modulo. For example, -1
    // becomes 2³² - 1, which is 3 mod 4, so it takes scarlet.
    return sharedRecipe(7, 0.21f, {1, 0.75f, 0.75f},
                        kindPalette(static_cast<int>(static_cast<unsigned>(kind) % 4)),
                        float3(0.045f, 0.036f, 0.03f), float3(0.12f, 0.1f, 0.085f), leavesPerPoint,
                        drawn, leafSize);
}

GroveTreeSpec paleTree(int leavesPerPoint, int drawn, float leafSize) {
    return sharedRecipe(7.8f, 0.13f, {0.75f, 0.7f, 0.8f}, amber, float3(0.34f, 0.33f, 0.31f),
                        float3(0.58f, 0.57f, 0.54f), leavesPerPoint, drawn, leafSize);
}

float3 leafColor(SeededRandom& random) {
    static constexpr const std::array<float3, 3>* palettes[5] = {&amber, &scarlet, &crimson,
                                                                 &scarlet, &amber};
    // The draws always come in the order palette, entry, brightness, three per call. Callers rely
    // on this to keep the stream aligned.
    const std::uint64_t p = random.next() % 5;
    const std::uint64_t c = random.next() % 3;
    const float r = r01(random);
    return (*palettes[p])[c] * (0.5f + 0.45f * r);
}

std::vector<TreePlacement> treePlacements(SeededRandom& random) {
    struct Placed {
        float x, z;
        int kind;
        float scale;
    };
    static constexpr Placed table[6] = {
        {-4.3f, 2.6f, 2, 1.15f}, {4.6f, 1.2f, 1, 1.2f},   {-3.6f, -3.4f, 0, 1.05f},
        {4.2f, -4.6f, 4, 1},     {-6.4f, -1.6f, 4, 1.1f}, {7, -2.2f, 2, 1.15f},
    };
    std::vector<TreePlacement> trees;
    // The placed trees draw nothing from the stream. Their lean points toward x = 0, and their
    // seeds are 41, 58, 75 and so on.
    for (std::uint64_t k = 0; k < 6; ++k) {
        const Placed& t = table[k];
        trees.push_back({TreeRing::placed, float2(t.x, t.z), t.kind,
                         float3(t.x < 0 ? 0.1f : -0.1f, 0, 0.02f), t.scale, 41 + 17 * k});
    }

    for (const Ring& ring : ringLayouts) {
        // Each attempt consumes two draws for x and z, even when the candidate is rejected.
        for (int attempt = 0; attempt < ring.attempts && trees.size() < ring.until; ++attempt) {
            float x = ring.x0 + ring.xSpan * r01(random);
            // Parity is taken from the count before this tree, so consecutive accepted trees land
            // on opposite sides.
            if (ring.alternate && trees.size() % 2 == 1) x = -x;
            const float z = ring.z0 + ring.zSpan * r01(random);
            // The brook test uses the candidate's own z. A candidate exactly at the margin is
            // rejected.
            if (ring.brookMargin && !(std::fabs(x - center(z)) > width(z) + *ring.brookMargin))
                continue;
            if (!isClear(trees, float2(x, z), ring.spacing)) continue;

            // A 1-based index over all trees. For example, the seventh tree overall, the first in
            // the near ring, gets seed 31·7 + 900 = 1117.
            const std::uint64_t count = trees.size() + 1;
            // Drawn only after acceptance, in the order kind, lean, scale. Kind 4, the pale tree,
            // comes up one time in five.
            const int kind = static_cast<int>(random.next() % 5);
            const float r3 = r01(random);
            const float r4 = r01(random);
            trees.push_back({ring.ring, float2(x, z), kind, float3(0.16f * r3 - 0.08f, 0, 0),
                             ring.scale0 + ring.scaleSpan * r4, 31 * count + ring.seedBase});
        }
    }
    return trees;
}

GroveWorld world() {
    GroveWorld world;
    world.eye = float3(0.3f, 1.75f, 8.2f);
    SeededRandom random(worldSeed);

    // Trees draw from streams of their own, so placing them all first keeps the world stream's
    // order.
    for (const TreePlacement& tree : treePlacements(random)) {
        // place.y holds z. The base is sunk 0.08 below the ground so the trunk meets the surface.
        const float3 base(tree.place.x, ground(tree.place.x, tree.place.y) - 0.08f, tree.place.y);
        GroveTrees::grow(recipe(tree.kind, tree.ring), base, tree.lean, tree.scale, tree.seed,
                         world);
    }
    // Takes the world stream, so it must stay after placement and before the stones to keep every
    // later draw in place.
    world.sortLeaves(random);

    // ground is passed in so the grid follows the same surface the trees, stones and litter use.
    world.addGround({151, 151, 9.5f, 53.5f, 30, float3(0.16f, 0.085f, 0.035f)}, ground);

    // Stones: every third on the bank, the others in the brook bed.
    for (std::uint32_t k = 0; k < 64; ++k) {
        const float z = 23 * r01(random) - 16;
        const float c = center(z);
        const float u = r01(random);
        float x, s, y;
        // k = 0, 3, …, 63 gives 22 bank stones; the other 42 lie in the bed.
        if (k % 3 == 0) {
            const float out = width(z) + 1.6f * r01(random);
            // u below 0.5 picks the bank at lower x, otherwise the other bank, out to 1.6 beyond
            // the edge.
            x = u < 0.5f ? c - out : c + out;
            s = 0.14f + 0.41f * r01(random);
            y = ground(x, z) + 0.1f * s;
        } else {
            // Bed stones stay within 0.85 of the half width on either side of the centre and sit
            // at a fixed -0.06 rather than on ground().
            x = c + (2 * u - 1) * 0.85f * width(z);
            s = 0.1f + 0.24f * r01(random);
            y = -0.06f;
        }
        const float m = 0.75f + 0.5f * r01(random);
        world.solid.addStoneLump(14, 20, 60 + k, float3(x, y, z),
                                 float3(1.15f * s, 0.72f * s, 0.95f * s), 0,
                                 float3(0.15f * m, 0.15f * m, 0.145f * m));
    }

    // Fallen leaves, on land only.
    world.litter.reserve(21000);
    // Loops until exactly 21000 leaves are accepted, so the number of draws depends on how many
    // candidates land on water.
    while (world.litter.size() < 21000) {
        // r^1.5 crowds leaves toward the viewer. For example, r = 0.5 gives 0.354·26 ≈ 9.19, so z
        // ≈ -0.69.
        const float z = 8.5f - 26 * std::pow(r01(random), 1.5f);
        const float x = 22 * r01(random) - 11;
        const float h = ground(x, z);
        // Rejects the brook, where ground is not above 0, and also any NaN height.
        if (!(h > 0)) continue;
        const float y = h + 0.014f + 0.02f * r01(random);
        const float size = 0.035f + 0.03f * r01(random);
        const float nx = 1.2f * r01(random) - 0.6f;
        const float nz = 1.2f * r01(random) - 0.6f;
        const float phase = groveTurn * r01(random);
        world.litter.emplace_back(float3(x, y, z), size, normalize(float3(nx, 1, nz)), phase,
                                  leafColor(random), 1);
    }

    // Grass in patches on the banks.
    world.blades.reserve(2600);
    while (world.blades.size() < 2600) {
        const float z = 17 * r01(random) - 10;
        const float x = 16 * r01(random) - 8;
        const float h = ground(x, z);
        // The patch noise is sampled at a fixed layer with no stream draws, so the patches stay in
        // place. A rejected candidate costs only its two position draws.
        if (!(h > 0.05f && Noise::value(float3(0.6f * x, 2, 0.6f * z), 3) > 0.62f)) continue;
        const float size = 0.1f + 0.2f * r01(random);
        const float nx = r01(random) - 0.5f;
        const float nz = r01(random) - 0.5f;
        const float phase = groveTurn * r01(random);
        const float m = 0.6f + 0.7f * r01(random);
        world.blades.emplace_back(float3(x, h - 0.01f, z), size, normalize(float3(nx, 1, nz)),
                                  phase, float3(0.16f * m, 0.15f * m, 0.035f * m), 1);
    }

    // Leaves on the water: x is the offset across the brook, z a place along it in 0...1.
    world.floats.reserve(150);
    for (int i = 0; i < 150; ++i) {
        // The 0.85 span matches the bed stones. Positions here are brook-relative, not world
        // coordinates.
        const float across = 1.7f * r01(random) - 0.85f;
        const float along = r01(random);
        const float size = 0.04f + 0.025f * r01(random);
        const float phase = groveTurn * r01(random);
        // Brightened by 1.1 over the fallen-leaf colours.
        world.floats.emplace_back(float3(across, 0.008f, along), size, float3(0, 1, 0), phase,
                                  leafColor(random) * 1.1f, 1);
    }
    return world;
}

}  // namespace AutumnWoods

}  // namespace quill
