/*
 * Builds each pass's list of draws for the grove renderer from plain inputs, with no GPU calls.
 * The small helpers mesh and strips fill a GroveDraw; addMesh and addRecords use the world's
 * layout to cut solids, ground and record groups into the runs a sight sees. layout builds that
 * GroveLayout from the world once. shadowDraws, worldDraws and mainDraws assemble the lists, and
 * mainDraws appends to the reflection-shared world list. Order is part of the result: the encoder
 * keeps the last parameter vector, so a group's parameter rides only on its first draw; the first
 * world draw writes depth, and the sky follows the world.
 */
#include "scenes/grove/GrovePasses.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace quill::GrovePasses {

namespace {

using Shape = GroveDraw::Shape;

// A whole mesh: firstIndex and indexCount stay 0, which the draw reads as all indices, with one
// instance.
GroveDraw mesh(GrovePipeline pipeline, GroveSource source,
               std::optional<float4> parameter = std::nullopt) {
    return {pipeline, source, Shape::mesh, 0, 0, 1, parameter};
}

// The brace order follows GroveDraw's fields (vertices, baseInstance, count), so `base` comes
// before `count` there although the arguments take them the other way round.
GroveDraw strips(GrovePipeline pipeline, GroveSource source, int vertices, int count, int base = 0,
                 std::optional<float4> parameter = std::nullopt) {
    return {pipeline, source, Shape::strip, vertices, base, count, parameter};
}

// A mesh: whole without a layout, else the runs of its chunks that `sight` sees. With
// `byMaterial` (and a layout that knows its chunks' materials) each run of one material is drawn
// by solidPipeline(its material) instead of `pipeline`, and with `cull` (and the runs' windings)
// the runs cullsBackFaces names are drawn without their back faces. `parameter` goes with the
// first draw; the later ones keep it.
void addMesh(std::vector<GroveDraw>& draws, GrovePipeline pipeline, GroveSource source,
             const GroveMeshLayout* layout, const GroveSight& sight,
             std::optional<float4> parameter = std::nullopt, bool byMaterial = false,
             bool cull = false) {
    if (!layout) {
        draws.push_back(mesh(pipeline, source, parameter));
        return;
    }
    const std::span<const GroveChunk> chunks(layout->chunks);
    // Splitting needs a material for every chunk, and culling also needs a winding for every
    // chunk; otherwise the loop below runs once over all chunks with `pipeline`.
    const bool split = byMaterial && layout->materials.size() == chunks.size();
    const bool culled = split && cull && layout->windings.size() == chunks.size();
    // How chunk k is drawn: its pipeline, and the winding of its front faces when culled.
    auto drawing = [&](std::size_t k) {
        const float material = layout->materials[k];
        const GroveWinding winding = culled ? layout->windings[k] : GroveWinding::unknown;
        return std::pair(solidPipeline(material), cullsBackFaces(material, winding)
                                                      ? winding
                                                      : GroveWinding::unknown);
    };
    // Groups the longest stretch of neighbouring chunks with the same pipeline and front winding.
    // For example, materials bark, bark, stone give chunks 0–1 by the bark pipeline and chunk 2 by
    // the stone one.
    for (std::size_t from = 0; from < chunks.size();) {
        std::size_t to = chunks.size();
        GrovePipeline drawnBy = pipeline;
        GroveWinding front = GroveWinding::unknown;
        if (split) {
            std::tie(drawnBy, front) = drawing(from);
            to = from + 1;
            while (to < chunks.size() && drawing(to) == std::pair(drawnBy, front)) ++to;
        }
        // A stretch may yield several visible runs or none; each run becomes one indexed draw over
        // its own indices.
        for (const GroveRun& run : visibleRuns(chunks.subspan(from, to - from), sight)) {
            GroveDraw d = mesh(drawnBy, source, parameter);
            d.firstIndex = static_cast<int>(run.first);
            d.indexCount = static_cast<int>(run.count);
            d.cullBack = front != GroveWinding::unknown;
            d.clockwise = front == GroveWinding::clockwise;
            draws.push_back(d);
            // Only the first emitted draw carries the parameter, and the later ones keep it in the
            // encoder. If nothing is visible, the parameter stays unsent.
            parameter.reset();
        }
        from = to;
    }
}

// Instanced strips of records: the first n of group `group`, which holds `range` of the records
// (whole without a layout, else the runs `sight` sees). `parameter` goes with the first draw and
// is then used up.
void addRecords(std::vector<GroveDraw>& draws, GrovePipeline pipeline, GroveSource source,
                int vertices, const GroveRecordLayout* layout, std::size_t group, LeafRange range,
                std::uint32_t n, const GroveSight& sight, std::optional<float4>& parameter) {
    // `parameter` is the caller's, so a group that emits nothing leaves it for the next group's
    // first draw.
    if (n < 1) return;
    if (!layout) {
        // Without a layout the first n records from range.lower go out as one draw.
        draws.push_back(strips(pipeline, source, vertices, static_cast<int>(n),
                               static_cast<int>(range.lower), parameter));
        parameter.reset();
        return;
    }
    // The group's chunks are limited to its first n records, and only the runs the sight sees are
    // drawn.
    for (const GroveRun& run : visibleRuns(layout->firstOf(group, n), sight)) {
        draws.push_back(strips(pipeline, source, vertices, static_cast<int>(run.count),
                               static_cast<int>(run.first), parameter));
        parameter.reset();
    }
}

// Records in a chunk at most: smaller chunks fit a view more closely but cost more draws.
constexpr std::uint32_t chunkRecords = 256;

// The fractions of a record group that some pass draws.
constexpr float leafShares[] = {0.25f, 0.36f, 0.7f, 1.0f};
// Fallen leaves are cut at the low-power half, and the grass (next) is kept whole, so each pass's
// share ends on a chunk boundary. The leaf shares above match leafFraction's four values.
constexpr float litterShares[] = {0.5f, 1.0f};
constexpr float wholeShare[] = {1.0f};

}  // namespace

// Below 0.5, cards have 6 vertices (4 triangles); otherwise 4 (2 triangles).
int leafVertices(float variant) { return variant < 0.5f ? 6 : 4; }

// Exact comparisons against the GroveMaterial values; any other material goes to `solid`, which
// reads the material per vertex.
GrovePipeline solidPipeline(float material) {
    if (material == GroveMaterial::bark) return GrovePipeline::bark;
    if (material == GroveMaterial::stone) return GrovePipeline::stone;
    if (material == GroveMaterial::wood) return GrovePipeline::wood;
    if (material == GroveMaterial::glow) return GrovePipeline::glow;
    return GrovePipeline::solid;
}

bool drawsMaterial(const GroveMeshLayout& solids, GrovePipeline pipeline) {
    // Without a material for every run, the solids go whole through one pipeline.
    if (solids.materials.size() != solids.chunks.size()) return false;
    return std::any_of(solids.materials.begin(), solids.materials.end(),
                       [&](float material) { return solidPipeline(material) == pipeline; });
}

// Only bark is ever culled, and only when its winding is known.
bool cullsBackFaces(float material, GroveWinding winding) {
    return material == GroveMaterial::bark && winding != GroveWinding::unknown;
}

// For example, 6 vertices give 12 indices and 4 give 6; fewer than 3 vertices give none.
int cardIndexCount(int vertices) { return 3 * std::max(vertices - 2, 0); }

std::vector<std::uint32_t> cardIndices(int vertices, std::size_t cards) {
    std::vector<std::uint32_t> indices;
    indices.reserve(static_cast<std::size_t>(cardIndexCount(vertices)) * cards);
    // A negative vertex count becomes stride 0, so the inner loop adds nothing and the result is
    // empty.
    const auto stride = static_cast<std::uint32_t>(std::max(vertices, 0));
    for (std::size_t card = 0; card < cards; ++card) {
        const auto first = static_cast<std::uint32_t>(card) * stride;
        // Triangle t of a strip: (t, t + 1, t + 2), the last two swapped for odd t.
        for (std::uint32_t t = 0; t + 2 < stride; ++t) {
            // For a 4-vertex card at first 0: t = 0 gives (0, 1, 2) and t = 1 gives (1, 3, 2).
            // Each triangle starts at vertex t and keeps the strip's winding.
            const std::uint32_t odd = t % 2;
            indices.insert(indices.end(), {first + t, first + t + 1 + odd, first + t + 2 - odd});
        }
    }
    return indices;
}

// The reflection draws 36 % (25 % in low power) and the main pass all of each sector (70 % in low
// power).
float leafFraction(bool mirror, bool lowPower) {
    if (mirror) return lowPower ? 0.25f : 0.36f;
    return lowPower ? 0.7f : 1.0f;
}

float leafScale(bool mirror, bool lowPower) {
    // Scaling by sqrt(1 / fraction) keeps the covered area: a fraction of 0.25 gives 2, times 0.94
    // in the mirror gives 1.88; low-power main gives about 1.195.
    return (mirror ? 0.94f : 1.0f) * std::sqrt(1 / leafFraction(mirror, lowPower));
}

float litterFraction(bool lowPower) { return lowPower ? 0.5f : 1.0f; }

GroveSight sight(const float4x4& viewProjection, bool mirror) {
    GroveSight made{Frustum::fromViewProjection(viewProjection)};
    if (mirror) made.floor = mirrorFloor;
    return made;
}

GroveLayout layout(const GroveWorld& world) {
    // The sectors, then the leaves in none.
    std::vector<LeafRange> groups = world.sectors;
    // The leaves past the last sector's upper end form one extra group, which only the shadow pass
    // draws. If the sectors reach the end, none is added.
    const std::size_t sorted = groups.empty() ? 0 : groups.back().upper;
    if (sorted < world.leaves.size()) groups.push_back({sorted, world.leaves.size()});
    const std::vector<LeafRange> litter{{0, world.litter.size()}}, blades{{0, world.blades.size()}};

    GroveLayout made;
    made.leaves = layoutRecords(world.leaves, groups, leafShares, world.eye, chunkRecords);
    made.litter = layoutRecords(world.litter, litter, litterShares, world.eye, chunkRecords);
    made.blades = layoutRecords(world.blades, blades, wholeShare, world.eye, chunkRecords);
    made.solid = runsOf(world.solid);
    // About 24 tiles across the ground's larger side.
    const float3 size = world.ground.vertices.empty() ? float3(1) : world.ground.bounds().size();
    const float tile = std::fmax(std::fmax(size.x, size.z) / 24, 1.0f);
    made.ground = tilesOf(world.ground, std::isfinite(tile) ? tile : 1.0f, world.eye);
    return made;
}

std::vector<GroveDraw> shadowDraws(const GroveDrawInputs& in, const GroveSight& sight) {
    const GroveLayout* layout = in.layout;
    std::vector<GroveDraw> draws;
    // The shadow pass ignores materials and culling: every visible solid run goes through
    // shadowSolid.
    addMesh(draws, GrovePipeline::shadowSolid, GroveSource::solid,
            layout ? &layout->solid : nullptr, sight);
    if (in.variant > 1.5f)
        addMesh(draws, GrovePipeline::shadowSolid, GroveSource::ground,
                layout ? &layout->ground : nullptr, sight);
    // With no leaves the shadow pass holds only solids (and ground).
    if (in.leafCount < 1) return draws;
    const int cardVertices = leafVertices(in.variant);
    if (!layout) {
        draws.push_back(
            strips(GrovePipeline::shadowLeaf, GroveSource::leaves, cardVertices, in.leafCount));
        return draws;
    }
    // Every group is taken, the sectorless remainder included, each up to leafCount records. The
    // runs are gathered first and drawn without a parameter.
    std::vector<GroveRun> runs;
    for (std::size_t g = 0; g < layout->leaves.groups.size(); ++g)
        appendVisibleRuns(layout->leaves.firstOf(g, static_cast<std::uint32_t>(in.leafCount)),
                          sight, runs);
    for (const GroveRun& run : runs)
        draws.push_back(strips(GrovePipeline::shadowLeaf, GroveSource::leaves, cardVertices,
                               static_cast<int>(run.count), static_cast<int>(run.first)));
    return draws;
}

std::vector<GroveDraw> worldDraws(const GroveDrawInputs& in, bool mirror, float bearing, float half,
                                  const GroveSight& sight) {
    const GroveLayout* layout = in.layout;
    const int cardVertices = leafVertices(in.variant);
    std::vector<GroveDraw> draws;
    // The solids carry a zero parameter on their first draw, are split by material, and are culled
    // only in the main pass with cullsBark.
    addMesh(draws, GrovePipeline::solid, GroveSource::solid, layout ? &layout->solid : nullptr,
            sight, float4(0), true, !mirror && in.cullsBark);
    // The mover's parameter is its offset with w = 1.
    if (in.hasMover && in.moverOffset)
        draws.push_back(mesh(GrovePipeline::solid, GroveSource::mover, float4(*in.moverOffset, 1)));

    const float fraction = leafFraction(mirror, in.lowPower);
    // x is the card scale. The vector waits through sectors that emit nothing until the first leaf
    // draw.
    std::optional<float4> leafParameter = float4(leafScale(mirror, in.lowPower), 0, 0, 0);
    if (!in.sectors.empty()) {
        // The span can run past the sectors given, so the loop also stops at in.sectors.size().
        const SectorSpan span = GroveWorld::visible(bearing, half);
        for (int s = span.first; s <= span.last && static_cast<std::size_t>(s) < in.sectors.size();
             ++s) {
            const auto sector = static_cast<std::size_t>(s);
            const LeafRange& range = in.sectors[sector];
            addRecords(draws, GrovePipeline::leaf, GroveSource::leaves, cardVertices,
                       layout ? &layout->leaves : nullptr, sector, range,
                       shareOf(range.count(), fraction), sight, leafParameter);
        }
    }
    // Marks where the ground's draws begin, so only they get cullBack below. Without `clockwise`
    // they cull the triangles wound clockwise on screen.
    const std::size_t ground = draws.size();
    addMesh(draws, GrovePipeline::ground, GroveSource::ground, layout ? &layout->ground : nullptr,
            sight, float4(0));
    if (!mirror)
        for (std::size_t k = ground; k < draws.size(); ++k) draws[k].cullBack = true;

    if (!mirror) {
        std::optional<float4> litterParameter = float4(1, 1, 0, 0);
        const auto litter = static_cast<std::size_t>(std::max(in.litterCount, 0));
        addRecords(draws, GrovePipeline::leaf, GroveSource::litter, cardVertices,
                   layout ? &layout->litter : nullptr, 0, {0, litter},
                   shareOf(litter, litterFraction(in.lowPower)), sight, litterParameter);
        // The grass sends no parameter and keeps whatever vector the litter left bound.
        std::optional<float4> none;
        const auto blades = static_cast<std::size_t>(std::max(in.bladeCount, 0));
        addRecords(draws, GrovePipeline::blade, GroveSource::blades, bladeVertices,
                   layout ? &layout->blades : nullptr, 0, {0, blades},
                   static_cast<std::uint32_t>(blades), sight, none);
    }
    // The world's first draw, whatever its sight left of it, writes depth.
    if (!draws.empty()) draws.front().depth = GroveDepth::write;

    // Three vertices with no source, depth read only, after every world draw.
    GroveDraw sky{GrovePipeline::sky, GroveSource::none, Shape::triangle, 3};
    sky.depth = GroveDepth::read;
    draws.push_back(sky);
    return draws;
}

std::vector<GroveDraw> mainDraws(const GroveDrawInputs& in, float bearing, float half, bool water,
                                 float2 waterSpan, const GroveSight& sight) {
    std::vector<GroveDraw> draws = worldDraws(in, false, bearing, half, sight);
    if (water) {
        // The third value is max(-0.6 far, 34): far = -100 gives 60, and far = -20 gives 34.
        const float far = waterSpan.x, near = waterSpan.y;
        GroveDraw quad = strips(GrovePipeline::water, GroveSource::none, 4, 1, 0,
                                float4(far, near, std::fmax(-0.6f * far, 34.0f), 0));
        quad.depth = GroveDepth::write;
        draws.push_back(quad);
    }
    if (in.floatCount >= 1)
        draws.push_back(strips(GrovePipeline::leaf, GroveSource::floats, leafVertices(in.variant),
                               in.floatCount, 0, float4(1, 2, 0, 0)));
    // Reduce motion wins over low power: 100 falling gives 33, else 50 in low power, else 100.
    const int falling = in.reduceMotion ? in.fallingCount / 3
                                        : (in.lowPower ? in.fallingCount / 2 : in.fallingCount);
    if (falling >= 1) {
        GroveDraw fall = strips(GrovePipeline::fall, GroveSource::none, fallVertices, falling);
        fall.depth = GroveDepth::read;
        draws.push_back(fall);
    }
    return draws;
}

}  // namespace quill::GrovePasses
