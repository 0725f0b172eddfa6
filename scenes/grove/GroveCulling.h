#pragma once
// Where the pieces of a grove world lie, worked out once when the renderer uploads the world, so
// that each pass draws only what its view can reach: the main camera, the mirrored camera of the
// reflection (which also never shows what lies under the water) and the sun's shadow box.
//
// Records (leaf cards, fallen leaves, grass) are regrouped for the upload. Each group of an array
// (a leaf sector, the leaves in no sector, a whole array) keeps its place, and within it the
// records are cut at every count a pass may draw of the group (the first n records in the world's
// order: the reflection's and low power's shares), so that a share is a run of whole slices.
// Within a slice, records close together form a chunk with a box around everything the shaders
// may make of them; chunks run from near the world's eye to far, which lets the depth test turn
// away more of what lies behind. A pass that draws the first n records of a group draws the slices
// up to n, chunk by chunk, and leaves out the chunks it cannot see: the same records it would draw
// whole, less those outside its view.
//
// Meshes are cut into chunks of triangles: the solids into runs of their own order (each stone,
// tree or building is built in one piece, so a run stays in one place, and what remains of it is
// drawn in the order it was built), the ground (a height field, whose triangles never cover one
// another at the same depth, so their order never shows) regrouped into tiles.

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/Frustum.h"
#include "core/Math.h"
#include "core/Mesh.h"
#include "scenes/grove/GroveWorld.h"

namespace quill {

// What a pass can see: the frustum of its camera and the lowest height it draws anything at (the
// reflection throws away what lies under the water). A default sight sees everything.
struct GroveSight {
    Frustum frustum{{float4(0, 0, 0, 1), float4(0, 0, 0, 1), float4(0, 0, 0, 1), float4(0, 0, 0, 1),
                     float4(0, 0, 0, 1), float4(0, 0, 0, 1)}};
    float floor = -std::numeric_limits<float>::infinity();

    bool sees(const Box& box) const { return !(box.max.y < floor) && frustum.intersects(box); }
};

// A run of records (instances) or of indices, drawn as one, with a box holding all it draws.
struct GroveChunk {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    Box box;

    friend bool operator==(const GroveChunk&, const GroveChunk&) = default;
};

// A run of records or indices to draw: first..<first + count.
struct GroveRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;

    friend bool operator==(const GroveRun&, const GroveRun&) = default;
};

// The chunks of `chunks` that `sight` sees, neighbours in the buffer joined into one run.
std::vector<GroveRun> visibleRuns(std::span<const GroveChunk> chunks, const GroveSight& sight);
// The same added to `runs`, the first joined to the last run there when they meet.
void appendVisibleRuns(std::span<const GroveChunk> chunks, const GroveSight& sight,
                       std::vector<GroveRun>& runs);

// A record array as the renderer uploads it.
struct GroveRecordLayout {
    // The records of a group from one cut to the next.
    struct Slice {
        std::uint32_t end = 0;  // records of the group (in the world's order) up to the slice's end
        std::uint32_t chunksEnd = 0;  // the group's chunks up to the slice's last
    };
    struct Group {
        std::vector<Slice> slices;
        std::vector<GroveChunk>
            chunks;  // the slices' chunks in order; `first` counts in the whole upload
    };

    std::vector<std::uint32_t> order;  // upload position k holds the world's record order[k]
    std::vector<Group> groups;

    // The chunks holding the first n records of group `group` (the whole group when n is past its
    // end); n must be one of the shares the layout was cut at, or 0.
    std::span<const GroveChunk> firstOf(std::size_t group, std::uint32_t n) const;

    // `records` in upload order.
    std::vector<GroveLeaf> arranged(std::span<const GroveLeaf> records) const;
};

// How far from its record's position anything a shader draws for it may reach: leaf cards at the
// largest size any pass draws them (a reflection in low power, 1.88 times), their corners, the
// sway of the strongest wind; grass blades, bent over; fallen leaves lying still.
float groveRecordReach(const GroveLeaf& record);

// The count of records a pass draws of a group of `count` when it draws the share `fraction`:
// count x fraction, truncated.
std::uint32_t shareOf(std::size_t count, float fraction);

// Lays out `records` in `groups` (consecutive ranges, in order, covering all of them), each group
// cut at its share of every one of `fractions`, its slices gathered into chunks of at most
// `chunkRecords` nearby records, ordered by their distance from `eye`.
GroveRecordLayout layoutRecords(std::span<const GroveLeaf> records,
                                std::span<const LeafRange> groups, std::span<const float> fractions,
                                float3 eye, std::uint32_t chunkRecords = 256);

// Which way a triangle's corners turn seen from the side its corners' normals point to: as the
// boxes and the ground are built (counter-clockwise), as the tubes are (clockwise), or no telling
// (a sliver, normals across its plane, a corner out of range).
enum class GroveWinding : std::uint8_t { unknown, counterClockwise, clockwise };

// A mesh as the renderer uploads it: its indices (regrouped, or as they were) and their chunks.
struct GroveMeshLayout {
    std::vector<std::uint32_t> indices;
    std::vector<GroveChunk> chunks;  // in indices, three per triangle
    // Runs only: each chunk's material (GroveMaterial), which every corner of its triangles
    // carries; NaN where a triangle's corners disagree.
    std::vector<float> materials;
    // Runs only: each chunk's winding, where all its triangles that tell agree (and some tell);
    // unknown otherwise.
    std::vector<GroveWinding> windings;
};

// The material of triangle `t` of `mesh`: the w of its corners' colour, NaN unless all three agree.
float triangleMaterial(const Mesh& mesh, std::size_t t);
// The winding of triangle `t` of `mesh`, by the sum of its corners' normals.
GroveWinding triangleWinding(const Mesh& mesh, std::size_t t);

// The mesh's triangles in their own order, cut into runs of one material whose boxes stay within
// `extent` on every axis and hold at most `runTriangles` triangles.
GroveMeshLayout runsOf(const Mesh& mesh, float extent = 6, std::uint32_t runTriangles = 4096);

// The mesh's triangles regrouped into square tiles of `tile` in the xz plane (by each triangle's
// first corner), each keeping its triangles' order, the tiles ordered by their distance from `eye`.
GroveMeshLayout tilesOf(const Mesh& mesh, float tile, float3 eye);

// Everything of a world the passes cull (GrovePasses::layout makes it): the leaf cards, fallen
// leaves and grass, the solids' runs and the ground's tiles.
struct GroveLayout {
    GroveRecordLayout leaves, litter, blades;
    GroveMeshLayout solid, ground;
};

}  // namespace quill
