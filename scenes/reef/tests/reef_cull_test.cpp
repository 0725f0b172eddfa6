// What one reef view draws: the pieces, floor blocks, fish and strands its frustum may see, in
// their order.
#include "scenes/reef/ReefCull.h"

#include <gtest/gtest.h>

#include "scenes/reef/ReefMeshes.h"

namespace quill {
namespace {

// A view from (0, 2, 10) toward (0, 2, 0): it looks down -z.
ReefUniforms viewToward(float3 target) {
    return ReefUniforms::make(WaterLook{}, 0, 960, 540, CameraPose({0, 2, 10}, target), 1, 0);
}

Box around(float3 c, float half) { return Box(c - float3(half), c + float3(half)); }

// The floor: 2 rows of 24 cells (two blocks a row) from x = -12 to 12, z = -1 to 1, at y = 0.
Mesh floorAhead() {
    Mesh sand;
    for (int r = 0; r <= 2; ++r)
        for (int c = 0; c <= 24; ++c)
            sand.vertices.push_back(
                {float4(static_cast<float>(c) - 12, 0, static_cast<float>(r) - 1, 0), {}, {}});
    ReefMeshes::grid(sand, 0, 0, 2, 24, false);
    return sand;
}

StrandInstanceGPU strandAt(float3 root) { return {float4(root, 1), float4(0.1f, 0, 0, 0)}; }
FishInstanceGPU fishAt(float3 p, float length = 0.3f) {
    return {float4(p, length), float4(0, 0, 1, 0), float4(0)};
}

class ReefCulling : public ::testing::Test {
protected:
    ReefCulling()
        : cull({{{0, 30}, around({0, 2, 0}, 1)},            // ahead
                {{30, 60}, around({0, 2, 30}, 1)},          // behind the eye
                {{60, 90}, Box({-40, 0, 0}, {-4, 4, 1})}},  // straddling the left edge
               floorAhead(), 24, 2, {strandAt({0, 0, 0}), strandAt({0, 0, 30})},
               {strandAt({-3, 0, 30}), strandAt({3, 0, 2})}) {}
    ReefCull cull;
    ReefDrawList draws;
};

TEST_F(ReefCulling, AViewDrawsWhatItsFrustumMaySeeInOrder) {
    // The fish at the left edge pokes into the view with its tail only.
    const FishInstanceGPU fish[] = {fishAt({0, 2, 0}), fishAt({0, 2, 30}),
                                    fishAt({-6.4f, 2, 2}, 1)};
    cull.cull(viewToward({0, 2, 0}), fish, draws);
    EXPECT_EQ(draws.reef, (std::vector<IndexSpan>{{0, 30}, {60, 90}}));
    EXPECT_EQ(draws.sand, (std::vector<IndexSpan>{{0, 288}})) << "both rows, whole";
    ASSERT_EQ(draws.fish.size(), 2u);
    EXPECT_EQ(draws.fish[0], fish[0]);
    EXPECT_EQ(draws.fish[1], fish[2]);
    ASSERT_EQ(draws.kelp.size(), 1u);
    EXPECT_EQ(draws.kelp[0].base.z, 0);
    ASSERT_EQ(draws.grass.size(), 1u);
    EXPECT_EQ(draws.grass[0].base.z, 2);
}

TEST_F(ReefCulling, AViewLookingAwayDrawsNoneOfIt) {
    const FishInstanceGPU fish[] = {fishAt({0, 2, 0}), fishAt({0, 2, 30})};
    cull.cull(viewToward({0, 2, 20}), fish, draws);
    EXPECT_EQ(draws.reef, (std::vector<IndexSpan>{{30, 60}}));
    EXPECT_TRUE(draws.sand.empty());
    // 20 m away, the 30 cm fish is drawn from the far template.
    EXPECT_TRUE(draws.fish.empty());
    ASSERT_EQ(draws.farFish.size(), 1u);
    EXPECT_EQ(draws.farFish[0], fish[1]);
    EXPECT_EQ(draws.kelp.size(), 1u);
    EXPECT_EQ(draws.grass.size(), 1u);
}

TEST_F(ReefCulling, AFloorRowSeenInPartDrawsItsVisibleBlock) {
    // Turned to the right: the right half of the floor ahead stays in view, the left half leaves.
    cull.cull(viewToward({9, 2, 3}), {}, draws);
    EXPECT_EQ(draws.sand, (std::vector<IndexSpan>{{72, 144}, {216, 288}}));
}

TEST(ReefCullClosedPieces, RunsDrawnInDifferentWaysNeverMerge) {
    // Four pieces in a row ahead of the eye, their index runs following on from one another, and
    // one behind the eye.
    const auto pieces = [] {
        std::vector<LodPiece> p;
        for (std::uint32_t i = 0; i < 4; ++i)
            p.push_back({{{30 * i, 30 * i + 30}, around({0, 2, -static_cast<float>(i)}, 1)}, {}});
        p.push_back({{{120, 150}, around({0, 2, 30}, 1)}, {}});
        return p;
    };
    using F = ReefFacing;
    constexpr F both = F::both, ccw = F::counterClockwise, cw = F::clockwise;
    struct Case {
        std::vector<ReefFacing> facings;
        std::vector<IndexSpan> runs;
        std::vector<ReefFacing> runFacings;
    };
    const Case cases[] = {
        {{}, {{0, 120}}, {both}},
        {{both, ccw, ccw, both}, {{0, 30}, {30, 90}, {90, 120}}, {both, ccw, both}},
        {{ccw, both, ccw, ccw, ccw}, {{0, 30}, {30, 60}, {60, 120}}, {ccw, both, ccw}},
        {{ccw, ccw}, {{0, 60}, {60, 120}}, {ccw, both}},
        // The two one-sided windings never merge either.
        {{ccw, cw, cw, ccw}, {{0, 30}, {30, 90}, {90, 120}}, {ccw, cw, ccw}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.facings));
        const ReefCull cull(pieces(), Mesh{}, 0, 0, {}, {}, c.facings);
        ReefDrawList draws;
        cull.cull(viewToward({0, 2, 0}), {}, draws);
        EXPECT_EQ(draws.reef, c.runs);
        EXPECT_EQ(draws.reefFacing, c.runFacings);
    }
}

TEST(ReefCullFish, FishSeenOnlyAFewPixelsLongAreDrawnFromTheFarTemplateInOrder) {
    // A view from (0, 2, 10) down -z; its focal length is 270 / tan(fovY / 2) pixels at 540.
    const ReefUniforms u = viewToward({0, 2, 0});
    const float focal540 = 270 / u.up.w;
    struct Case {
        float distance;  // from the eye to the fish's centre
        float length;
        int height;  // of the viewport
        bool far;
    };
    const float l = 0.3f;
    // The fish's nearest point lies 1.6 lengths nearer than its centre (ReefCull::sphere).
    const float at24px = l * focal540 / ReefCull::farFishPixels + 1.6f * l;
    const Case cases[] = {
        {at24px * 1.05f, l, 540, true},
        {at24px * 0.95f, l, 540, false},
        {at24px * 1.05f, -l, 540, true},      // a mirrored length counts by its size
        {at24px * 1.05f, l, 1080, false},     // twice the pixels: still large enough
        {at24px * 0.6f, l, 270, true},        // half the pixels: small at 0.6 of the way
        {at24px * 1.05f, 2 * l, 540, false},  // a fish twice as long
        {0.5f, l, 540, false},                // the eye inside its bounds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.distance << " m, " << c.length << " long, height " << c.height);
        const LodView view = LodView::of(float3(0, 2, 10), u.up.w, c.height);
        EXPECT_EQ(ReefCull::isFar(fishAt({0, 2, 10 - c.distance}, c.length), view), c.far);
    }
    // A list of near and far fish parts in order, and a view of no pixels draws none far.
    const ReefCull cull(std::vector<BoundedSpan>{}, Mesh{}, 0, 0, {}, {});
    const FishInstanceGPU fish[] = {fishAt({0, 2, 5}), fishAt({0.5f, 2, -20}), fishAt({0, 2, 6}),
                                    fishAt({-0.5f, 2, -25})};
    ReefDrawList draws;
    cull.cull(u, fish, draws);
    EXPECT_EQ(draws.fish, (std::vector<FishInstanceGPU>{fish[0], fish[2]}));
    EXPECT_EQ(draws.farFish, (std::vector<FishInstanceGPU>{fish[1], fish[3]}));
    EXPECT_FALSE(ReefCull::isFar(fish[3], LodView::of(float3(0, 2, 10), u.up.w, 0)));
}

TEST(ReefCullLevels, PiecesAreDrawnCoarserTheFewerPixelsTheyCover) {
    // A piece about 9 m ahead of the eye and one about 159 m ahead, each with two coarser levels.
    const ReefCull cull(
        std::vector<LodPiece>{{{{0, 30}, around({0, 2, 0}, 1)}, {{90, 99}, {99, 102}}},
                              {{{30, 60}, around({0, 2, -150}, 1)}, {{102, 108}, {108, 111}}}},
        Mesh{}, 0, 0, {}, {});
    const auto drawn = [&](int width, int height) {
        ReefDrawList draws;
        cull.cull(ReefUniforms::make(WaterLook{}, 0, width, height,
                                     CameraPose({0, 2, 10}, {0, 2, 0}), 1, 0),
                  {}, draws);
        return draws.reef;
    };
    // At 960 x 540 the near piece's finest cells would span more than a pixel: it is drawn whole.
    EXPECT_EQ(drawn(960, 540), (std::vector<IndexSpan>{{0, 30}, {108, 111}}));
    // A third as many pixels: they span less.
    EXPECT_EQ(drawn(320, 180), (std::vector<IndexSpan>{{90, 99}, {108, 111}}));
}

}  // namespace
}  // namespace quill
