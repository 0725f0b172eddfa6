#pragma once
// What the grove renderer draws in each of its passes, as a plain list of draws that the renderer
// then encodes one by one: the sun-shadow pass, the world drawing the reflection and main passes
// share (leaf cards culled by view sector, fewer and larger in the reflection and in low power),
// and what only the main pass adds (water, floating leaves, falling particles).
//
// With the world's layout (GroveCulling.h) each pass also leaves out the pieces its sight cannot
// reach: of the solids, the ground, the leaf cards, fallen leaves and grass it draws only the
// chunks the sight sees, in the layout's order. Without a layout, or with a sight that sees
// everything, every piece is drawn whole.
//
// Bindings the encoder keeps for every draw of a world pass: the uniforms at vertex and fragment
// buffer 1, the shadow map at vertex and fragment texture 0; each draw binds its source at vertex
// buffer 0 and, when it has one, its parameter vector at vertex buffer 2 (a draw without one keeps
// the previous vector: the grass reads none).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/Math.h"
#include "scenes/grove/GroveCulling.h"
#include "scenes/grove/GroveWorld.h"

namespace quill {

// `ground` is the solids' pipeline with the terrain's own fragment shader; `bark`, `stone`,
// `wood` and `glow` those with a fragment shader for one material of the solids each.
enum class GrovePipeline {
    sky,
    solid,
    bark,
    stone,
    wood,
    glow,
    ground,
    leaf,
    blade,
    water,
    fall,
    shadowSolid,
    shadowLeaf
};

// What vertex buffer 0 holds for a draw.
enum class GroveSource { none, solid, ground, mover, leaves, litter, blades, floats };

enum class GroveDepth { keep, write, read };

struct GroveDraw {
    enum class Shape { mesh, strip, triangle };

    GrovePipeline pipeline = GrovePipeline::solid;
    GroveSource source = GroveSource::none;
    Shape shape = Shape::mesh;
    int vertices = 0;      // per instance (strips of records: per record), for strips and the sky
    int baseInstance = 0;  // strips of records: the first record
    int count = 1;         // instances (strips of records: records)
    std::optional<float4> parameter = std::nullopt;
    GroveDepth depth = GroveDepth::keep;
    int firstIndex = 0;  // meshes: the indices drawn, first..<first + indexCount; all when 0
    int indexCount = 0;
    // Triangles facing away from the eye are not drawn: those wound clockwise on the screen, or
    // with `clockwise` those wound counter-clockwise.
    bool cullBack = false;
    bool clockwise = false;

    friend bool operator==(const GroveDraw&, const GroveDraw&) = default;
};

// What the draw lists read of the world and the frame.
struct GroveDrawInputs {
    int leafCount = 0, litterCount = 0, bladeCount = 0, floatCount = 0;
    std::span<const LeafRange> sectors;
    float variant =
        0;  // below 0.5 leaf cards of 6 vertices, else 4; above 1.5 the ground casts shadow
    bool hasMover = false;
    std::optional<float3> moverOffset;  // the mover is drawn only with an offset
    bool lowPower = false;
    bool reduceMotion = false;
    int fallingCount = 0;
    const GroveLayout* layout = nullptr;  // the world's chunks, for culling; none: all drawn whole
    bool cullsBark = false;  // the main pass culls the runs cullsBackFaces names
};

namespace GrovePasses {

inline constexpr int bladeVertices = 5;
inline constexpr int fallVertices = 4;
int leafVertices(float variant);

// A strip of records (leaf cards, fallen and floating leaves, grass) is sent to the GPU as one
// indexed triangle list rather than as instances: a software rasteriser pays for every instance
// as for a draw of its own, which for a few hundred thousand cards of two or four triangles costs
// far more than their vertices. Record k's corners are the vertices k x `vertices` ... of the
// list, which the shaders split into the record and the corner; the indices spell each card's
// strip as separate triangles in the strip's order, each with the strip's first (provoking)
// vertex first and its winding.
int cardIndexCount(int vertices);  // indices per record: 3 x (vertices - 2)
// The indices of `cards` records of strips of `vertices` (at least 3), record after record.
std::vector<std::uint32_t> cardIndices(int vertices, std::size_t cards);

// The pipeline that draws solids of `material` (GroveMaterial) in a world pass: the material's own
// where it has one, else `solid`, which reads the material from each vertex.
GrovePipeline solidPipeline(float material);
// Whether a world pass draws any run of `solids` (the layout's runs of the solids) with
// `pipeline`: a material's own pipeline is wanted only where the world has solids of it.
bool drawsMaterial(const GroveMeshLayout& solids, GrovePipeline pipeline);

// Whether the main pass leaves out the back faces of a run of the solids of `material` wound
// `winding`: the bark's, the trees' tubes, whose insides show only through their open ends, at
// the tips of branches and under the ground, where no view looks in. (Other solids may be open
// shells, a lantern's foot or a roof, whose insides are seen.)
bool cullsBackFaces(float material, GroveWinding winding);

// The share of each sector's leaves a pass draws, and the size factor that keeps their coverage.
float leafFraction(bool mirror, bool lowPower);
float leafScale(bool mirror, bool lowPower);
// The share of the fallen leaves the main pass draws: half of them in low power.
float litterFraction(bool lowPower);

// What a pass drawn through `viewProjection` can see; the reflection (`mirror`, whose matrix
// already mirrors the world) also never shows what lies lower than `mirrorFloor`, where its
// fragments are thrown away under the water.
inline constexpr float mirrorFloor = -0.02f;
GroveSight sight(const float4x4& viewProjection, bool mirror);

// How the renderer uploads and culls `world`: each leaf sector cut at every share of it a pass
// draws (the leaves in no sector, which only the shadow pass draws, in one group after them), the
// fallen leaves cut at their low-power half, the grass whole, chunks ordered from the world's eye
// outward; the solids in runs, the ground in tiles.
GroveLayout layout(const GroveWorld& world);

// The sun-shadow pass: solids, the ground for the wide landscapes, and every leaf card (the
// thinned remainder included), of them what the light's box `sight` holds.
std::vector<GroveDraw> shadowDraws(const GroveDrawInputs& in, const GroveSight& sight = {});

// The world of a reflection (`mirror`) or main pass for a camera `bearing` with a horizontal half
// angle `half` (radians): solids (with a layout, each run by its material's pipeline, in their
// order), the mover, the leaves of the visible sectors, the ground,
// (main pass only) fallen leaves and grass, and the sky last; of them what `sight` sees. The
// first draw sets the depth state that writes depth. The main pass leaves out the ground's
// triangles that face away from the eye (a height field seen from above hides each of them
// behind one that faces the eye), and with `cullsBark` those of the solids' runs cullsBackFaces
// names. The reflection looks at the banks from under the water and draws both faces.
std::vector<GroveDraw> worldDraws(const GroveDrawInputs& in, bool mirror, float bearing, float half,
                                  const GroveSight& sight = {});

// The main pass: the world, then the water (with a written reflection only) spanning (far z,
// near z), the floating leaves and the falling particles.
std::vector<GroveDraw> mainDraws(const GroveDrawInputs& in, float bearing, float half, bool water,
                                 float2 waterSpan, const GroveSight& sight = {});

}  // namespace GrovePasses

}  // namespace quill
