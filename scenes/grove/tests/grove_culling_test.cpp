// What each grove pass leaves out: chunks a sight cannot reach, and only those; the layout the
// world goes up in (each share of a group still the same records, every record inside its chunk's
// box, the solids in their own order, the ground's triangles all there); and the passes' draw
// lists for the main camera, the mirrored camera of the reflection and the sun's shadow box.

#include "scenes/grove/GroveCulling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <vector>

#include "core/Camera.h"
#include "scenes/grove/GroveFrame.h"
#include "scenes/grove/GrovePasses.h"

namespace quill {
namespace {

// A camera at (0, 2, 10) looking at `target`, 60 degrees high, 16:9.
GroveSight sightToward(float3 target, float far = 100) {
    const float4x4 vp = Matrices::perspective(1.047f, 16.0f / 9, 0.1f, far) *
                        Matrices::lookAt({0, 2, 10}, target, {0, 1, 0});
    return GroveSight{Frustum::fromViewProjection(vp)};
}

Box cube(float3 centre, float half) { return Box(centre - float3(half), centre + float3(half)); }

TEST(GroveSight, DrawsAChunkUnlessItLiesWhollyOutsideTheView) {
    const GroveSight ahead = sightToward({0, 2, -10});
    struct Case {
        const char* what;
        Box box;
        bool seen;
    };
    const Case cases[] = {
        {"ahead", cube({0, 2, -10}, 1), true},
        {"behind the camera", cube({0, 2, 20}, 1), false},
        {"far to the left", cube({-60, 2, -10}, 1), false},
        {"high above", cube({0, 40, -10}, 1), false},
        {"beyond the far plane", cube({0, 2, -95}, 1), false},
        {"straddling the left edge", Box({-30, 1, -12}, {-5, 3, -8}), true},
        {"straddling the near plane", Box({-1, 1, 9}, {1, 3, 11}), true},
    };
    for (const Case& c : cases) EXPECT_EQ(ahead.sees(c.box), c.seen) << c.what;
    EXPECT_FALSE(sightToward({0, 2, 30}).sees(cube({0, 2, -10}, 1))) << "looking away";
    EXPECT_TRUE(GroveSight{}.sees(cube({0, -500, 900}, 1))) << "the default sight sees everything";

    GroveSight reflection = ahead;
    reflection.floor = -0.02f;
    EXPECT_FALSE(reflection.sees(Box({-1, -2, -11}, {1, -0.5f, -9}))) << "wholly under the water";
    EXPECT_TRUE(reflection.sees(Box({-1, -2, -11}, {1, 0.5f, -9}))) << "partly above it";
}

TEST(GroveSight, VisibleChunksNextToEachOtherBecomeOneRun) {
    const std::vector<GroveChunk> chunks{{0, 4, cube({0, 2, -10}, 1)},
                                         {4, 3, cube({1, 2, -10}, 1)},
                                         {7, 5, cube({0, 2, 30}, 1)},
                                         {12, 2, cube({-1, 2, -10}, 1)},
                                         {14, 0, cube({0, 2, -10}, 1)}};
    EXPECT_EQ(visibleRuns(chunks, sightToward({0, 2, -10})),
              (std::vector<GroveRun>{{0, 7}, {12, 2}}));
    EXPECT_TRUE(visibleRuns(chunks, sightToward({0, 2, 30})).size() == 1u)
        << "only the chunk behind";
}

// Leaves on a ring around an eye, in sectors, with a remainder; 2000 records at random places.
GroveWorld ringWorld() {
    GroveWorld w;
    w.eye = {0, 2, 10};
    SeededRandom random(5);
    for (int i = 0; i < 2000; ++i) {
        const float bearing = (r01(random) * 2 - 1) * 2.2f, distance = 3 + 30 * r01(random);
        const float3 p(w.eye.x + distance * std::sin(bearing), 1 + 12 * r01(random),
                       w.eye.z - distance * std::cos(bearing));
        w.leaves.emplace_back(p, 0.05f + 0.2f * r01(random), float3(0, 1, 0), 0, float3(0.5f),
                              0.5f);
    }
    w.sortLeaves(random);
    for (int i = 0; i < 301; ++i)
        w.litter.emplace_back(float3(20 * r01(random) - 10, 0.1f, -20 * r01(random)), 0.05f,
                              float3(0, 1, 0), 0, float3(0.4f), 1);
    return w;
}

TEST(GroveLayout, EveryShareAPassDrawsHoldsTheSameRecordsInBoxesAroundThem) {
    const GroveWorld w = ringWorld();
    const GroveLayout layout = GrovePasses::layout(w);
    ASSERT_EQ(layout.leaves.groups.size(), w.sectors.size() + 1)
        << "the sectors, then the leaves in none";

    std::vector<std::uint32_t> sorted = layout.leaves.order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::uint32_t> all(w.leaves.size());
    std::iota(all.begin(), all.end(), 0u);
    EXPECT_EQ(sorted, all) << "every leaf uploaded once";

    const std::vector<GroveLeaf> uploaded = layout.leaves.arranged(w.leaves);
    for (std::size_t s = 0; s < w.sectors.size(); ++s) {
        const LeafRange range = w.sectors[s];
        for (const bool mirror : {false, true})
            for (const bool lowPower : {false, true}) {
                const std::uint32_t n =
                    shareOf(range.count(), GrovePasses::leafFraction(mirror, lowPower));
                std::multiset<std::uint32_t> drawn;
                for (const GroveChunk& chunk : layout.leaves.firstOf(s, n)) {
                    ASSERT_GE(chunk.first, range.lower) << "a sector keeps its place";
                    ASSERT_LE(chunk.first + chunk.count, range.upper);
                    for (std::uint32_t k = chunk.first; k < chunk.first + chunk.count; ++k) {
                        drawn.insert(layout.leaves.order[k]);
                        const float3 p = uploaded[k].position.xyz();
                        const float reach = groveRecordReach(uploaded[k]);
                        ASSERT_TRUE(chunk.box.contains(p - float3(reach)) &&
                                    chunk.box.contains(p + float3(reach)))
                            << "record " << k << " outside its chunk's box";
                    }
                }
                std::multiset<std::uint32_t> expected;
                for (std::uint32_t k = 0; k < n; ++k)
                    expected.insert(static_cast<std::uint32_t>(range.lower + k));
                EXPECT_EQ(drawn, expected)
                    << "sector " << s << ", mirror " << mirror << ", low power " << lowPower;
            }
    }
    // 301 fallen leaves: low power draws the first 150 of them.
    std::multiset<std::uint32_t> half;
    for (const GroveChunk& chunk :
         layout.litter.firstOf(0, shareOf(301, GrovePasses::litterFraction(true))))
        for (std::uint32_t k = chunk.first; k < chunk.first + chunk.count; ++k)
            half.insert(layout.litter.order[k]);
    ASSERT_EQ(half.size(), 150u);
    EXPECT_EQ(*half.rbegin(), 149u);
}

// Triangles as sorted corner lists, each triangle's corners in its own order.
std::multiset<std::vector<std::uint32_t>> trianglesOf(const std::vector<std::uint32_t>& indices) {
    std::multiset<std::vector<std::uint32_t>> out;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
        out.insert({indices[t], indices[t + 1], indices[t + 2]});
    return out;
}

void expectChunksCoverInOrder(const Mesh& mesh, const GroveMeshLayout& layout) {
    std::uint32_t next = 0;
    for (const GroveChunk& chunk : layout.chunks) {
        ASSERT_EQ(chunk.first, next) << "chunks follow one another";
        for (std::uint32_t k = chunk.first; k < chunk.first + chunk.count; ++k)
            ASSERT_TRUE(chunk.box.contains(mesh.vertices[layout.indices[k]].position.xyz()))
                << "corner " << k;
        next += chunk.count;
    }
    EXPECT_EQ(next, layout.indices.size());
}

TEST(GroveLayout, SolidsKeepTheirOrderInRunsAndTheGroundKeepsEveryTriangleInTiles) {
    Mesh solid;
    for (int i = 0; i < 30; ++i)
        solid.addBox({static_cast<float>(i % 6) * 5, 1, -static_cast<float>(i / 6) * 5},
                     {0.5f, 1, 0.5f}, 0, float3(0.5f), 0, 1);
    const GroveMeshLayout runs = runsOf(solid, 6, 20);
    EXPECT_EQ(runs.indices, solid.indices) << "the solids' own order";
    expectChunksCoverInOrder(solid, runs);
    for (const GroveChunk& chunk : runs.chunks) {
        EXPECT_LE(chunk.count, 60u);
        const float3 size = chunk.box.size();
        EXPECT_LE(std::fmax(size.x, std::fmax(size.y, size.z)), 6.0f);
    }

    GroveWorld w;
    w.addGround({21, 17, 10, 40, 20, float3(0.3f)},
                [](float x, float z) { return 0.1f * x - 0.05f * z; });
    const GroveMeshLayout tiles = tilesOf(w.ground, 5, {0, 2, 12});
    EXPECT_EQ(trianglesOf(tiles.indices), trianglesOf(w.ground.indices))
        << "every triangle, each as it was";
    expectChunksCoverInOrder(w.ground, tiles);
    EXPECT_GT(tiles.chunks.size(), 20u);
    EXPECT_GT(tiles.chunks.front().box.min.z, tiles.chunks.back().box.max.z) << "near tiles first";
}

TEST(GroveLayout, SolidRunsHoldOneMaterialEach) {
    // Boxes side by side, each of twelve triangles, in the order built: a run is cut wherever the
    // material changes, however close the boxes stand, and never between boxes of one material.
    const float materials[] = {GroveMaterial::bark, GroveMaterial::bark, GroveMaterial::stone,
                               GroveMaterial::glow, GroveMaterial::glow, GroveMaterial::bark};
    Mesh solid;
    for (std::size_t i = 0; i < std::size(materials); ++i)
        solid.addBox({0.5f * static_cast<float>(i), 1, 0}, {0.2f, 0.2f, 0.2f}, 0, float3(0.5f),
                     materials[i], 1);
    // A last triangle whose corners disagree (a bark corner, two stone ones) is a run of its own.
    const auto corner = static_cast<std::uint32_t>(solid.vertices.size());
    for (const float w : {GroveMaterial::bark, GroveMaterial::stone, GroveMaterial::stone})
        solid.vertices.push_back(
            {float4(1, 1, 0, 1), float4(0, 1, 0, 0), float4(0.5f, 0.5f, 0.5f, w)});
    solid.indices.insert(solid.indices.end(), {corner, corner + 1, corner + 2});

    const GroveMeshLayout runs = runsOf(solid);
    expectChunksCoverInOrder(solid, runs);
    ASSERT_EQ(runs.materials.size(), runs.chunks.size());
    const std::vector<std::uint32_t> counts{72, 36, 72, 36, 3};
    std::vector<std::uint32_t> made;
    for (const GroveChunk& chunk : runs.chunks) made.push_back(chunk.count);
    EXPECT_EQ(made, counts);
    const std::vector<float> expected{GroveMaterial::bark, GroveMaterial::stone,
                                      GroveMaterial::glow, GroveMaterial::bark};
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(runs.materials[k], expected[k]) << k;
    EXPECT_TRUE(std::isnan(runs.materials.back())) << "the mixed triangle";
    EXPECT_TRUE(tilesOf(solid, 5, {0, 2, 10}).materials.empty()) << "tiles keep no material";
}

// A tube of bark (the trees' winding) from (x, 0, z) up to (x, 2, z), or a box of `material`
// (the other winding) at (x, 1, z): pieces for the runs' windings.
void addTube(Mesh& mesh, float x, float z) {
    const float3 points[] = {{x, 0, z}, {x, 1, z}, {x, 2, z}};
    const float radii[] = {0.3f, 0.2f, 0.1f};
    const float3 colors[3] = {float3(0.4f), float3(0.4f), float3(0.4f)};
    const float zeros[3] = {};
    const float bark[3] = {GroveMaterial::bark, GroveMaterial::bark, GroveMaterial::bark};
    mesh.addTube(points, radii, colors, zeros, bark, 5, false, 0);
}
void addBox(Mesh& mesh, float x, float z, float material = GroveMaterial::bark) {
    mesh.addBox({x, 1, z}, {0.3f, 0.3f, 0.3f}, 0, float3(0.5f), material, 1);
}

// A triangle of bark at y 1 whose corners' normals are `normal`: with an upward normal a sliver
// (three corners on one line), with a sideways one a triangle whose normals lie in its plane.
void addOdd(Mesh& mesh, float4 normal) {
    const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
    for (const float x : {0.0f, 0.5f, 1.0f})
        mesh.vertices.push_back({float4(x, 1, 0, 0), normal, float4(0.4f, 0.4f, 0.4f, 0)});
    if (normal.y == 0) mesh.vertices[first + 1].position.y = 1.5f;
    mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2});
}

TEST(GroveLayout, ARunOfTheSolidsKnowsWhichWayItsTrianglesTurnWhereAllOfThemAgree) {
    using W = GroveWinding;
    struct Case {
        const char* what;
        void (*build)(Mesh&);
        std::vector<W> windings;  // of the runs, in order
    };
    const Case cases[] = {
        {"a box", [](Mesh& m) { addBox(m, 0, 0); }, {W::counterClockwise}},
        {"a tube", [](Mesh& m) { addTube(m, 0, 0); }, {W::clockwise}},
        {"two tubes side by side, one run", [](Mesh& m) { addTube(m, 0, 0), addTube(m, 1, 0); },
         {W::clockwise}},
        {"a tube and a box of bark in one run", [](Mesh& m) { addTube(m, 0, 0), addBox(m, 1, 0); },
         {W::unknown}},
        {"a tube, then a box of stone: a run each",
         [](Mesh& m) { addTube(m, 0, 0), addBox(m, 1, 0, GroveMaterial::stone); },
         {W::clockwise, W::counterClockwise}},
        {"a tube, then far off a box: a run each",
         [](Mesh& m) { addTube(m, 0, 0), addBox(m, 20, 0); },
         {W::clockwise, W::counterClockwise}},
        {"a tube with a sliver in it",
         [](Mesh& m) { addTube(m, 0, 0), addOdd(m, float4(0, 1, 0, 0)); },
         {W::clockwise}},
        {"a sliver alone", [](Mesh& m) { addOdd(m, float4(0, 1, 0, 0)); }, {W::unknown}},
        {"normals in the triangle's plane", [](Mesh& m) { addOdd(m, float4(1, 0, 0, 0)); },
         {W::unknown}},
        {"a box with one such triangle",
         [](Mesh& m) { addBox(m, 0, 0), addOdd(m, float4(1, 0, 0, 0)); },
         {W::counterClockwise}},
    };
    for (const Case& c : cases) {
        Mesh mesh;
        c.build(mesh);
        EXPECT_EQ(runsOf(mesh).windings, c.windings) << c.what;
    }
    Mesh box;
    addBox(box, 0, 0);
    EXPECT_TRUE(tilesOf(box, 5, {0, 2, 10}).windings.empty()) << "tiles keep no winding";
}

// ---- The passes
// ----------------------------------------------------------------------------------

// Three clusters of 30 leaves 20 before the eye (0, 2, 10), each in a sector of its own: low (y 1)
// to the left, middle (y 9) ahead, high (y 14) to the right, all above the water; a box far to the
// right; a ground strip.
struct Scene {
    GroveWorld world;
    GroveLayout layout;
    GroveDrawInputs in;

    Scene() {
        world.eye = {0, 2, 10};
        for (int i = 0; i < 90; ++i) {
            const int cluster = i / 30;
            const float y = cluster == 0 ? 1 : (cluster == 1 ? 9 : 14);
            const float x =
                5.4f * static_cast<float>(cluster - 1) + 0.7f + 0.01f * static_cast<float>(i % 30);
            world.leaves.emplace_back(float3(x, y, -10), 0.1f, float3(0, 0, 1), 0, float3(0.5f),
                                      0.5f);
        }
        SeededRandom random(3);
        world.sortLeaves(random);
        world.solid.addBox({60, 1, -10}, {1, 1, 1}, 0, float3(0.5f), 0, 1);
        world.addGround({4, 4, 0, 20, 4, float3(0.3f)}, [](float, float) { return 0.2f; });
        layout = GrovePasses::layout(world);
        in.leafCount = static_cast<int>(world.leaves.size());
        in.sectors = world.sectors;
        in.variant = 1;
        in.layout = &layout;
    }

    // The leaf instances a draw list draws, each a position of the uploaded array.
    static int leaves(const std::vector<GroveDraw>& draws,
                      GroveSource source = GroveSource::leaves) {
        int n = 0;
        for (const GroveDraw& d : draws)
            if (d.source == source) n += d.count;
        return n;
    }
    static int meshDraws(const std::vector<GroveDraw>& draws, GroveSource source) {
        return static_cast<int>(std::count_if(
            draws.begin(), draws.end(), [&](const GroveDraw& d) { return d.source == source; }));
    }
};

GroveUniforms uniformsFrom(float3 eye, float3 target, bool mirror) {
    GroveFrameLook look;
    return GroveFrame::makeUniforms(AutumnStreamRules::values, look, 320, 180, mirror,
                                    CameraPose(eye, target));
}

TEST(GrovePassesCulling, TheMainCameraDrawsOnlyWhatItFacesAndTheFirstDrawStillWritesDepth) {
    Scene s;
    // Looking level ahead (24 degrees up and down): the low and middle clusters and the ground; the
    // box stands far off to the right.
    const GroveUniforms ahead = uniformsFrom(s.world.eye, {0, 2, -10}, false);
    const auto draws = GrovePasses::mainDraws(s.in, 0, 0.7f, false, {-44, 9.5f},
                                              GrovePasses::sight(ahead.viewProjection, false));
    EXPECT_EQ(Scene::leaves(draws), 60) << "the high cluster is above the view";
    EXPECT_EQ(Scene::meshDraws(draws, GroveSource::solid), 0) << "the box is off to the side";
    EXPECT_EQ(Scene::meshDraws(draws, GroveSource::ground), 1);
    EXPECT_EQ(draws.front().source, GroveSource::leaves);
    EXPECT_EQ(draws.front().depth, GroveDepth::write) << "the first draw left sets the depth state";

    // Looking away (behind the eye): nothing of the world, the sky still.
    const GroveUniforms away = uniformsFrom(s.world.eye, {0, 2, 30}, false);
    const auto none = GrovePasses::worldDraws(s.in, false, 0, 0.7f,
                                              GrovePasses::sight(away.viewProjection, false));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].pipeline, GrovePipeline::sky);
}

TEST(GrovePassesCulling, TheReflectionCullsWithTheMirroredCamerasPlanes) {
    Scene s;
    // The heights of the leaves a sight sees, from every record of the layout.
    auto heightsSeen = [&](const GroveSight& sight) {
        std::vector<GroveRun> runs;
        for (std::size_t g = 0; g < s.layout.leaves.groups.size(); ++g)
            appendVisibleRuns(s.layout.leaves.firstOf(g, 90), sight, runs);
        std::set<float> heights;
        const std::vector<GroveLeaf> uploaded = s.layout.leaves.arranged(s.world.leaves);
        for (const GroveRun& run : runs)
            for (std::uint32_t k = run.first; k < run.first + run.count; ++k)
                heights.insert(uploaded[k].position.y);
        return heights;
    };
    auto sightsOf = [&](float3 target) {
        return std::pair{
            GrovePasses::sight(uniformsFrom(s.world.eye, target, false).viewProjection, false),
            GrovePasses::sight(uniformsFrom(s.world.eye, target, true).viewProjection, true)};
    };
    // Level: the mirrored camera sees the world upside down, so the middle cluster's reflection
    // (9 below the water, 11 below the eye) falls below its view.
    const auto [level, levelMirror] = sightsOf({0, 2, -10});
    EXPECT_EQ(heightsSeen(level), (std::set<float>{1, 9}));
    EXPECT_EQ(heightsSeen(levelMirror), (std::set<float>{1}));
    // Looking down at the water: the middle and high clusters show only in the reflection.
    const auto [down, downMirror] = sightsOf({0, -5, -10});
    EXPECT_EQ(heightsSeen(down), (std::set<float>{1}));
    EXPECT_EQ(heightsSeen(downMirror), (std::set<float>{1, 9, 14}));
    EXPECT_EQ(downMirror.floor, GrovePasses::mirrorFloor);
}

TEST(GrovePassesCulling, EachRunOfTheSolidsIsDrawnByItsMaterialsPipelineInTheSolidsOrder) {
    Scene s;
    // Before the eye, in the order built: bark, bark, stone, wood, a material of no pipeline of its
    // own (the terrain's), glow, bark; one box far to the right, stone, out of view.
    struct Piece {
        float x, material;
    };
    const Piece pieces[] = {{-3, GroveMaterial::bark},  {-2, GroveMaterial::bark},
                            {-1, GroveMaterial::stone}, {0, GroveMaterial::wood},
                            {1, GroveMaterial::ground}, {2, GroveMaterial::glow},
                            {60, GroveMaterial::stone}, {3, GroveMaterial::bark}};
    s.world.solid = Mesh();
    for (const Piece& p : pieces)
        s.world.solid.addBox({p.x, 2, -10}, {0.3f, 0.3f, 0.3f}, 0, float3(0.5f), p.material, 1);
    s.layout = GrovePasses::layout(s.world);
    const GroveUniforms ahead = uniformsFrom(s.world.eye, {0, 2, -10}, false);
    const GroveSight sight = GrovePasses::sight(ahead.viewProjection, false);

    std::vector<GroveDraw> solids;
    for (const GroveDraw& d : GrovePasses::mainDraws(s.in, 0, 0.7f, false, {-44, 9.5f}, sight))
        if (d.source == GroveSource::solid) solids.push_back(d);
    const std::vector<GrovePipeline> expected{GrovePipeline::bark, GrovePipeline::stone,
                                              GrovePipeline::wood, GrovePipeline::solid,
                                              GrovePipeline::glow, GrovePipeline::bark};
    ASSERT_EQ(solids.size(), expected.size());
    int next = 0;
    for (std::size_t k = 0; k < solids.size(); ++k) {
        EXPECT_EQ(solids[k].pipeline, expected[k]) << k;
        EXPECT_EQ(solids[k].firstIndex, next) << "in the order built, draw " << k;
        EXPECT_EQ(solids[k].parameter.has_value(), k == 0) << "the solids' vector, set once";
        next = solids[k].firstIndex + solids[k].indexCount + (k == 4 ? 36 : 0);
    }
    EXPECT_EQ(solids[0].indexCount, 72) << "the two bark boxes in one draw";

    // The shadow pass draws every material with its one pipeline: the runs it sees join up.
    GroveSceneValues wide;
    wide.shadowHalfExtent = 80;
    const auto shadow = GrovePasses::shadowDraws(
        s.in, GrovePasses::sight(GroveFrame::shadowMatrix(wide, float3(0, 1, 0)), false));
    EXPECT_EQ(Scene::meshDraws(shadow, GroveSource::solid), 1);
}

TEST(GrovePassesCulling, TheMainPassLeavesOutTheBackFacesOfTheBarksRunsOnly) {
    // Before the eye, in the order built: a tube, a box of bark, a box of stone, a tube and a box
    // of bark in one run, and a tube; each piece a run of its own (10 apart) but the pair.
    Scene s;
    s.world.solid = Mesh();
    addTube(s.world.solid, -20, -30);
    addBox(s.world.solid, -10, -30);
    addBox(s.world.solid, 0, -30, GroveMaterial::stone);
    addTube(s.world.solid, 10, -30);
    addBox(s.world.solid, 10.5f, -30);
    addTube(s.world.solid, 20, -30);
    s.layout = GrovePasses::layout(s.world);
    s.in.cullsBark = true;
    using Drawn = std::pair<bool, bool>;  // back faces left out; front faces clockwise
    auto solidsOf = [](const std::vector<GroveDraw>& draws) {
        std::vector<Drawn> made;
        int next = 0;
        for (const GroveDraw& d : draws) {
            if (d.source != GroveSource::solid) continue;
            EXPECT_EQ(d.firstIndex, next) << "in the order built";
            next = d.firstIndex + d.indexCount;
            made.push_back({d.cullBack, d.clockwise});
        }
        return made;
    };
    const GroveUniforms ahead = uniformsFrom(s.world.eye, {0, 1, -30}, false);
    const auto main = GrovePasses::mainDraws(s.in, 0, 0.7f, false, {-44, 9.5f},
                                             GrovePasses::sight(ahead.viewProjection, false));
    EXPECT_EQ(solidsOf(main), (std::vector<Drawn>{
                                  {true, true}, {true, false}, {false, false}, {false, false},
                                  {true, true}}));
    // A class that keeps its bark two-sided, and the reflection, draw both faces: the runs of one
    // material join up again.
    s.in.cullsBark = false;
    EXPECT_EQ(solidsOf(GrovePasses::mainDraws(s.in, 0, 0.7f, false, {-44, 9.5f},
                                              GrovePasses::sight(ahead.viewProjection, false))),
              (std::vector<Drawn>(3, {false, false})));
    s.in.cullsBark = true;
    const GroveUniforms mirrored = uniformsFrom(s.world.eye, {0, 1, -30}, true);
    const auto mirror = GrovePasses::worldDraws(
        s.in, true, 0, 0.7f, GrovePasses::sight(mirrored.viewProjection, true));
    EXPECT_EQ(solidsOf(mirror), (std::vector<Drawn>(3, {false, false})));
}

TEST(GrovePassesCulling, AMaterialsPipelineIsWantedWhereverTheSolidsHaveARunOfIt) {
    // Whatever any view sees: a material whose only box stands far behind the eye still wants its
    // pipeline (another display or the sway may turn toward it); the terrain's material and a
    // run of mixed corners want only the shared one.
    using M = GroveMaterial;
    const float mixed = std::nanf("");
    struct Case {
        std::vector<float> materials;
        std::set<GrovePipeline> wanted;
    };
    const Case cases[] = {
        {{}, {}},
        {{M::bark, M::bark}, {GrovePipeline::bark}},
        {{M::bark, M::stone, M::wood, M::glow},
         {GrovePipeline::bark, GrovePipeline::stone, GrovePipeline::wood, GrovePipeline::glow}},
        {{M::ground, mixed}, {}},
        {{M::stone, M::ground, M::glow}, {GrovePipeline::stone, GrovePipeline::glow}},
    };
    const GrovePipeline own[] = {GrovePipeline::bark, GrovePipeline::stone, GrovePipeline::wood,
                                 GrovePipeline::glow};
    for (const Case& c : cases) {
        Mesh solid;
        float z = 200;  // the first box behind the eye, the others ahead of it
        for (const float material : c.materials) {
            if (std::isnan(material)) {
                const auto corner = static_cast<std::uint32_t>(solid.vertices.size());
                for (const float w : {M::bark, M::stone, M::stone})
                    solid.vertices.push_back(
                        {float4(1, 1, z, 1), float4(0, 1, 0, 0), float4(0.5f, 0.5f, 0.5f, w)});
                solid.indices.insert(solid.indices.end(), {corner, corner + 1, corner + 2});
            } else {
                solid.addBox({0, 2, z}, {0.3f, 0.3f, 0.3f}, 0, float3(0.5f), material, 1);
            }
            z = -10;
        }
        const GroveMeshLayout runs = runsOf(solid);
        for (const GrovePipeline pipeline : own)
            EXPECT_EQ(GrovePasses::drawsMaterial(runs, pipeline), c.wanted.count(pipeline) > 0)
                << c.materials.size() << " pieces, pipeline " << static_cast<int>(pipeline);
        EXPECT_FALSE(GrovePasses::drawsMaterial(tilesOf(solid, 5, {0, 2, 10}), GrovePipeline::bark))
            << "a layout without materials draws no run by a material's pipeline";
    }
}

TEST(GrovePassesCulling, TheShadowPassDrawsWhatTheLightsBoxHolds) {
    Scene s;
    s.in.variant = 3;  // the ground casts shadow too
    // A box of half width 17 around (0, 2, -4): the box at x = 60 lies outside it.
    const float4x4 light =
        GroveFrame::shadowMatrix(GroveSceneValues{}, normalize(float3(0.3f, 1, 0.2f)));
    const auto draws = GrovePasses::shadowDraws(s.in, GrovePasses::sight(light, false));
    EXPECT_EQ(Scene::meshDraws(draws, GroveSource::solid), 0);
    EXPECT_EQ(Scene::meshDraws(draws, GroveSource::ground), 1);
    EXPECT_EQ(Scene::leaves(draws), 90) << "every cluster casts shadow";

    GroveSceneValues wide;
    wide.shadowHalfExtent = 80;
    const auto all = GrovePasses::shadowDraws(
        s.in, GrovePasses::sight(GroveFrame::shadowMatrix(wide, float3(0, 1, 0)), false));
    EXPECT_EQ(Scene::meshDraws(all, GroveSource::solid), 1) << "a box wide enough holds it";
}

}  // namespace
}  // namespace quill
