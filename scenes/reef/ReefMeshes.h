#pragma once
// ReefMeshes: the reef's two static meshes, built once from the reef layout when the scene is
// made: the sand floor, and the reef, every placed piece merged into one mesh and shaded against
// the floor. Also the builders of every piece (rocks, boulders, clams, mushrooms, sea stars,
// pinnacles and the ten coral kinds) and the lump surfaces they use.
//
// Every builder appends to a mesh and draws its random values from the item's own generator in a
// fixed order, with 32-bit float arithmetic throughout: the same layout gives the same meshes,
// vertex for vertex.
//
// The fourth lanes of every vertex, as the reef and sand shaders read them:
//   position w  sway weight: how far the vertex follows the water (0 on rocks, floor and bases)
//   normal w    sway phase in radians, per piece or per vertex
//   colour w    glow weight, 0 unless a builder says otherwise
//
// Windings are mixed: lumps and grid surfaces turn counter-clockwise about their normals, tubes
// and the floor clockwise, so the reef is drawn without face culling but for the pieces that are
// closed above the floor (facing()).
//
// Sources: ReefMeshes.cpp (floor, assembly, shared helpers), ReefSolids.cpp (solid pieces and
// their surfaces), Coral.cpp (coral builders).

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/DrawCull.h"
#include "core/Math.h"
#include "core/Mesh.h"
#include "core/SeededRandom.h"
#include "scenes/reef/ReefLayout.h"

namespace quill {

// The coral colour table shared by several coral builders: (base, tip) pairs, picked by a coral's
// palette modulo the table's length.
struct Palette {
    struct Pair {
        float3 base;
        float3 tip;
    };
    static constexpr std::array<Pair, 7> coral = {{
        {{0.26f, 0.02f, 0.18f}, {0.95f, 0.24f, 0.72f}},
        {{0.5f, 0.08f, 0.01f}, {1.0f, 0.5f, 0.1f}},
        {{0.55f, 0.06f, 0.1f}, {1.0f, 0.42f, 0.42f}},
        {{0.24f, 0.3f, 0.02f}, {0.85f, 0.92f, 0.2f}},
        {{0.08f, 0.05f, 0.36f}, {0.48f, 0.4f, 1.0f}},
        {{0.02f, 0.2f, 0.25f}, {0.22f, 0.86f, 0.92f}},
        {{0.42f, 0.32f, 0.18f}, {0.96f, 0.88f, 0.68f}},
    }};
};

// How a part of the reef is drawn: from both sides, or as a surface closed above the floor whose
// faces turned away from the eye may be left out, wound counter-clockwise or clockwise about its
// outward normals.
enum class ReefFacing : std::uint8_t { both, counterClockwise, clockwise };

struct ReefMeshes {
    // Fractions of a turn become angles with this float pi (one step below the float nearest to
    // pi), as the core mesh builders do; some builders use 6.28 for a full turn instead.
    static constexpr float pi = 3.1415925f;

    // ---- The two meshes ----

    // The sea floor: a grid of (rows + 1) x (columns + 1) vertices from z = -90 at the back to
    // z = 20 at the front (rows crowd toward the front) and x from -80 to 80, on the layout's
    // terrain, mottled and darkened around every obstacle. Empty when either count is below 1.
    static Mesh sand(const ReefLayout& layout, int columns, int rows);

    // Every item of the layout, in order, as one mesh; corals are darkened toward their base and
    // every vertex is shaded by its height above the floor. With `pieces`, each item's run of
    // indices is appended to it with the bounds its vertices keep to as the reef shader sways them.
    static Mesh reef(const ReefLayout& layout, std::vector<BoundedSpan>* pieces = nullptr);

    // How far the reef shader moves a vertex of sway weight w along any axis, at most: the swell
    // is below 1 on every axis and the shader scales it by a tenth of the weight.
    static constexpr float swayReach(float w) { return 0.1f * (w < 0 ? -w : w); }

    // ---- Shared helpers ----

    // Triangles for a grid of rows + 1 by columns + 1 vertices laid out row by row from
    // `firstVertex`; with `finish`, the new vertices' normals are recomputed from the new
    // triangles (from `firstIndex` on) and every one pointing down (y < -0.2) is flipped.
    static void grid(Mesh& mesh, std::size_t firstVertex, std::size_t firstIndex, int rows,
                     int columns, bool finish);
    // Turns every vertex from `fromVertex` on (position and normal) about the vertical axis
    // through `center` by `angle` radians.
    static void turn(Mesh& mesh, std::size_t fromVertex, float3 center, float angle);
    // Colour darkening of the vertices from `fromVertex` on toward an item's foot.
    static void darkenBase(Mesh& mesh, std::size_t fromVertex, const ReefItem& item);
    // Shading of every vertex by its height above the floor; downward faces darker still.
    static void shadeContact(Mesh& mesh, const Terrain& terrain);

    // ---- Lump surfaces: (radius factor, colour, colour w) for a unit direction n ----

    static LumpSurfacePoint rockSurface(std::uint32_t seed, float3 n, float3 baseColor);
    static LumpSurfacePoint pinnacleSurface(std::uint32_t seed, float3 n);
    static LumpSurfacePoint boulderSurface(std::uint32_t seed, float3 n, float3 groove,
                                           float3 ridge);
    static LumpSurfacePoint clamShellSurface(float2 nxy);

    // Lumps with the reef's surfaces.
    static void addReefRockLump(Mesh& mesh, int rings, int segments, std::uint32_t seed,
                                float3 center, float3 radii, float extra, float3 baseColor);
    static void addPinnacleLump(Mesh& mesh, int rings, int segments, std::uint32_t seed,
                                float3 center, float3 radii, float extra);
    static void addClamShellLump(Mesh& mesh, int rings, int segments, float3 center, float3 radii,
                                 float extra);

    // ---- Solid pieces ----

    static void rock(Mesh& mesh, int palette, SeededRandom& random, std::uint64_t seed, float3 p,
                     float s);
    // A brain coral: a grooved sphere.
    static void boulder(Mesh& mesh, int palette, std::uint64_t seed, float3 p, float s);
    // A giant clam: ribbed shell and spotted mantle, turned by `yaw`.
    static void clam(Mesh& mesh, int palette, std::uint64_t seed, float3 p, float s, float yaw);
    static void clamMantle(Mesh& mesh, int segments, int rings, std::uint32_t seed, float s,
                           float3 p, float3 a, float3 b);
    static void mushroom(Mesh& mesh, int palette, SeededRandom& random, float3 p, float s,
                         float yaw);
    static void seaStar(Mesh& mesh, int palette, SeededRandom& random, float3 p, float s,
                        float yaw);
    // The rock body of a distant pinnacle of base radius `radius` and height `height`.
    static void pinnacleBody(Mesh& mesh, std::uint64_t seed, float3 p, float radius, float height);

    // ---- Corals ----

    static void branching(Mesh& mesh, int palette, SeededRandom& random, float3 p, float s);
    static void branch(Mesh& mesh, SeededRandom& random, int depth, int maxDepth, float3 start,
                       float3 direction, float length, float radius, float3 base, float3 tip,
                       float phase);
    static void fingers(Mesh& mesh, int palette, SeededRandom& random, float3 p, float s);
    // The rock body with three coral crowns on top.
    static void pinnacle(Mesh& mesh, std::uint64_t seed, SeededRandom& random, float3 p,
                         float radius, float height);
    static void table(Mesh& mesh, int palette, std::uint64_t seed, SeededRandom& random, float3 p,
                      float s, float yaw);
    static void anemone(Mesh& mesh, SeededRandom& random, float3 p, float s);
    // A sea fan: a flat tree of branches in a vertical plane turned by the item's yaw.
    static void fan(Mesh& mesh, const ReefItem& item, SeededRandom& random);
    struct FanStyle {
        float3 p;         // the item's foot
        float s = 0;      // its size
        float yaw = 0;    // the plane's turn
        float3 a, b;      // colours from the foot to the top
        float phase = 0;  // sway phase of every branch
    };
    // One branch from the plane point `q` at `angle` from straight up, then its children.
    static void fanBranch(Mesh& mesh, SeededRandom& random, const FanStyle& style, int depth,
                          float2 q, float angle, float length, float radius);
    static void sponge(Mesh& mesh, int palette, SeededRandom& random, float3 p, float s);
    static void whip(Mesh& mesh, int palette, SeededRandom& random, float3 p, float s);
    static void softCoral(Mesh& mesh, int palette, SeededRandom& random, float3 p, float s);
    struct SoftStyle {
        float s = 0;      // the item's size
        float3 a, b;      // stem colour, polyp colour
        float phase = 0;  // sway phase of every branch
    };
    // One branch, then its two children, or at the last depth three polyps.
    static void softBranch(Mesh& mesh, SeededRandom& random, const SoftStyle& style, int depth,
                           float3 start, float3 direction, float length, float radius);
    static void pillar(Mesh& mesh, int palette, SeededRandom& random, float3 p, float s);
    static void lettuce(Mesh& mesh, int palette, std::uint64_t seed, SeededRandom& random, float3 p,
                        float s);

    // How a kind's piece is drawn. Closed above the floor, so that nothing shows their inner
    // faces: rocks and brain-coral boulders (one lump each, counter-clockwise) and pillar corals
    // (upright tubes capped at their tips whose open feet lie under the floor, clockwise). Every
    // other kind has open surfaces (grids, plates, sponges' mouths, a clam's mantle), tubes whose
    // open ends show (the joints of branching and soft corals and fans, the feet of finger
    // corals, which lean out so far that their rims rise above the floor) or both windings (a
    // pinnacle's rock body under its crowns), and is drawn from both sides.
    static constexpr ReefFacing facing(ReefKind kind) {
        switch (kind) {
            case ReefKind::rock:
            case ReefKind::boulder: return ReefFacing::counterClockwise;
            case ReefKind::pillar: return ReefFacing::clockwise;
            default: return ReefFacing::both;
        }
    }

    // Whether a kind's open pieces may be drawn closed, their holes capped (ReefClosing): kinds
    // whose holes are only the feet, joints and tips of tubes, which the cap of a solid branch
    // would show as well. A sponge's mouth is open to the eye, and plates, leaves and mantles have
    // wide open rims.
    static constexpr bool capsCloseHoles(ReefKind kind) {
        switch (kind) {
            case ReefKind::pinnacle:
            case ReefKind::branching:
            case ReefKind::anemone:
            case ReefKind::fan:
            case ReefKind::fingers:
            case ReefKind::whip:
            case ReefKind::softCoral: return true;
            default: return false;
        }
    }

    // Whether a kind's colours darken toward the item's foot (all but rocks and pinnacles).
    static constexpr bool darkensBase(ReefKind kind) {
        return kind != ReefKind::rock && kind != ReefKind::pinnacle;
    }

    // The low 32 bits of an item's seed, which seed its noise.
    static constexpr std::uint32_t seed32(std::uint64_t seed) {
        return static_cast<std::uint32_t>(seed);
    }

    // The entry of a colour table of `count` entries that `palette` picks (never out of range).
    static constexpr std::size_t pick(int palette, std::size_t count) {
        const int n = static_cast<int>(count);
        return static_cast<std::size_t>((palette % n + n) % n);
    }
};

}  // namespace quill
