// The reef renderer's GPU-free rules: the uniform and focus blocks as the shaders read them, when
// the light maps are redrawn, how much the picture blurs and how long the pointer's threat lasts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "scenes/reef/ReefUniforms.h"

namespace quill {
namespace {

WaterLook sampleLook() {
    WaterLook look;
    look.lightDirection = {0.1f, -0.9f, 0.2f};
    look.sunColor = {1.0f, 0.9f, 0.8f};
    look.ambientTop = {0.2f, 0.3f, 0.4f};
    look.ambientBottom = {0.01f, 0.02f, 0.03f};
    look.deepColor = {0.0f, 0.05f, 0.1f};
    look.horizonColor = {0.1f, 0.3f, 0.5f};
    look.surfaceColor = {0.5f, 0.7f, 0.9f};
    look.caustics = 0.8f;
    look.godRays = 0.6f;
    look.bioluminescence = 0.25f;
    look.exposure = 1.2f;
    return look;
}

// The block is read by the shaders as 17 four-float rows; check each row where it lands.
TEST(ReefUniforms, RowsFollowTheLayoutTheShadersRead) {
    const WaterLook look = sampleLook();
    const CameraPose pose({1, 3, 9}, {0, 2, -5});
    const ReefUniforms u = ReefUniforms::make(look, 1840.25, 1920, 1080, pose, 0.5f, 5);

    float rows[17][4];
    static_assert(sizeof rows == sizeof u);
    std::memcpy(rows, &u, sizeof rows);
    auto row = [&](int i) { return float4(rows[i][0], rows[i][1], rows[i][2], rows[i][3]); };

    const float aspect = 1920.0f / 1080.0f;
    const float4x4 vp = Matrices::perspective(0.6632251f, aspect, 0.15f, 220.0f) *
                        Matrices::lookAt(pose.eye, pose.target, pose.up);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(row(c), vp.columns[c]) << "column " << c;
    EXPECT_EQ(row(4), float4(pose.eye, 40.25f)) << "shader time wraps at 1800 s";
    EXPECT_EQ(row(5), float4(look.lightDirection, 14));
    EXPECT_EQ(row(6), float4(look.sunColor, look.caustics));
    EXPECT_EQ(row(7), float4(look.ambientTop, look.godRays));
    EXPECT_EQ(row(8), float4(look.ambientBottom, look.bioluminescence));
    EXPECT_EQ(row(9), float4(look.deepColor, look.exposure));
    EXPECT_EQ(row(10), float4(look.horizonColor, 1.3f));
    EXPECT_EQ(row(11), float4(look.surfaceColor, 0));
    EXPECT_EQ(row(12), float4(1920, 1080, 1 / 1920.0f, 1 / 1080.0f));
    const float3 right = pose.right(), forward = pose.forward();
    EXPECT_EQ(row(13).xyz(), right);
    EXPECT_NEAR(row(13).w, aspect * 0.3443276f, 1e-6);
    EXPECT_EQ(row(14).xyz(), cross(right, forward));
    EXPECT_NEAR(row(14).w, 0.3443276f, 1e-7);
    EXPECT_EQ(row(15), float4(forward, 0));
    EXPECT_EQ(row(16), float4(0.0034906585f, 2600, 0.5f, 5));
}

TEST(ReefUniforms, AZeroHeightViewKeepsAFiniteAspect) {
    const ReefUniforms u =
        ReefUniforms::make(sampleLook(), 40, 16, 0, CameraPose({0, 3, 9}, {0, 2, -5}), 1, 0);
    EXPECT_NEAR(u.right.w, 16 * 0.3443276f, 1e-5);
    for (const float4& column : u.viewProjection.columns)
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(column[i]));
}

TEST(ReefFocusParams, BlockBlurAndFocus) {
    const ReefFocusParams p = ReefFocusParams::make(10.5f, 2.5f, 960, 540);
    EXPECT_EQ(p.focus, float4(10.5f, 2.5f, 0.15f, 220));
    EXPECT_EQ(p.viewport, float4(960, 540, 1 / 960.0f, 1 / 540.0f));

    struct Case {
        int mask;
        int height;
        float radius;
    };
    for (const Case c : {Case{0, 1080, 5}, Case{0, 540, 2.5f}, Case{4, 1080, 0}, Case{5, 1080, 0},
                         Case{3, 1620, 7.5f}}) {
        SCOPED_TRACE(c.mask);
        EXPECT_FLOAT_EQ(ReefFocusParams::blurRadius(c.mask, c.height), c.radius);
    }

    // 0.85 of the distance to the target, never nearer than 4 m.
    EXPECT_FLOAT_EQ(ReefFocusParams::focusDistance(CameraPose({0, 0, 10}, {0, 0, 0})), 8.5f);
    EXPECT_FLOAT_EQ(ReefFocusParams::focusDistance(CameraPose({0, 0, 2}, {0, 0, 0})), 4.0f);
}

TEST(LightMapClock, RedrawsAboutFifteenTimesASecondAndAtOnceAfterTheWrap) {
    LightMapClock clock;
    struct Step {
        float t;
        bool due;
    };
    // First call, too soon, just due, going back (the 1800 s wrap), the same time again.
    for (const Step s : {Step{100.0f, true}, Step{100.06f, false}, Step{100.0f, false},
                         Step{100.065f, true}, Step{0.5f, true}, Step{0.5f, false}}) {
        SCOPED_TRACE(s.t);
        EXPECT_EQ(clock.due(s.t), s.due);
    }
    EXPECT_EQ(clock.mapsTime, 0.5f);
}

class PointerThreatTest : public ::testing::Test {
protected:
    static Threat aimed(float x = 0) {
        return Threat({x, 3, 9}, {0, 0, -1}, PointerThreat::radius);
    }

    // Display `display` drawn at `now` with its pointer state.
    void draw(int display, double now, bool present, bool active, bool reacts = true) {
        rules.view(&displays[display], reacts, present, active, now, threat,
                   [=] { return aimed(float(display)); });
    }

    int displays[2] = {};
    PointerThreat rules;
    std::optional<Threat> threat;
};

TEST_F(PointerThreatTest, AnActivePointerAimsAndARestingOneClears) {
    rules.beginTick(0, threat);
    draw(0, 0, true, true);
    EXPECT_EQ(threat, aimed(0));
    rules.beginTick(0.016, threat);
    draw(0, 0.016, true, false);
    EXPECT_FALSE(threat);
}

// The link ticks at 30 Hz and one display draws every other tick. Whichever of the two holds the
// pointer, the fish (stepped at the start of each tick) see the threat on every tick.
TEST_F(PointerThreatTest, DisplaysAtDifferentRatesKeepTheThreatOnEveryTick) {
    for (const int slow : {0, 1}) {
        for (const int pointerOn : {0, 1}) {
            SCOPED_TRACE(::testing::Message()
                         << "display " << slow << " at 15 fps, pointer on " << pointerOn);
            rules = {};
            threat.reset();
            int seen = 0;
            for (int tick = 0; tick < 30; ++tick) {
                const double now = 100 + tick / 30.0;
                rules.beginTick(now, threat);
                if (tick > 0) seen += threat.has_value();
                for (const int d : {0, 1})
                    if (d != slow || tick % 2 == 0) draw(d, now, d == pointerOn, d == pointerOn);
            }
            EXPECT_EQ(seen, 29);
            EXPECT_EQ(threat, aimed(float(pointerOn)));
        }
    }
}

TEST_F(PointerThreatTest, OnlyTheDisplayThatAimedItForgetsIt) {
    rules.beginTick(0, threat);
    draw(0, 0, true, true);
    draw(1, 0, false, false);
    EXPECT_EQ(threat, aimed(0))
        << "a display without the pointer leaves the threat of the one that has it";

    // The pointer moves to display 1, which aims; display 0, drawn without it, no longer owns it.
    rules.beginTick(0.1, threat);
    draw(1, 0.1, true, true);
    draw(0, 0.1, false, false);
    EXPECT_EQ(threat, aimed(1));

    // The pointer leaves display 1: its next frame forgets the threat.
    rules.beginTick(0.2, threat);
    draw(1, 0.2, false, false);
    EXPECT_FALSE(threat);

    // A view that does not react to the pointer clears it.
    draw(0, 0.3, true, true);
    draw(1, 0.3, false, false, false);
    EXPECT_FALSE(threat);
}

TEST_F(PointerThreatTest, TheThreatLastsTwoAndAHalfSecondsWithoutItsDisplay) {
    // The owner stops drawing (paused) while the link goes on for the others, or every display
    // pauses and the ticks resume later: the threat is dropped once it is older than its lifetime.
    for (const auto& [gap, kept] :
         {std::pair{1.0, true}, std::pair{2.5, true}, std::pair{2.6, false}}) {
        SCOPED_TRACE(gap);
        rules.beginTick(10, threat);
        draw(0, 10, true, true);
        rules.beginTick(10 + gap, threat);
        draw(1, 10 + gap, false, false);
        EXPECT_EQ(threat.has_value(), kept);
    }
}

}  // namespace
}  // namespace quill
