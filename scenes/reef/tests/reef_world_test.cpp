/*
 * Tests for ReefWorld against one shared reef layout. They cover the warmed-up starting state and
 * the fixed-step accumulator. Each step adds 0.1 s to the scene clock and one fishStep to the
 * fish's own time, and the instances drawn in between are interpolated from the previous step to
 * the current one. The tests also check how long, invalid and skipped spans are handled, the
 * forward wrap of the tail phase, the 20 s refresh of the look, and the strand and species records
 * built for the GPU.
 */
#include "scenes/reef/ReefWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quill {
namespace {

// 1/15 is divided in float and then widened. stepsTaken divides a span of fish time by this value
// and rounds to the nearest whole number, so small float drift in the fish clock still counts as a
// whole step.
constexpr double fishStep = static_cast<double>(1.0f / 15.0f);  // simulated seconds per step

// The function-local static builds the layout (argument 2026) on first use, and every test then
// shares it, so each world starts from the same reef.
const ReefLayout& reef() {
    static const ReefLayout layout(2026);
    return layout;
}

long stepsTaken(double fishTime) { return std::lround(fishTime / fishStep); }

TEST(ReefWorld, StartsWarmedUpWithInstancesOfTheCurrentFish) {
    const ReefWorld world(reef());
    EXPECT_EQ(world.clock(), 40.0);
    EXPECT_EQ(world.accumulator(), 0.0);
    EXPECT_FALSE(world.lookDate().has_value());
    EXPECT_TRUE(world.previous().empty());
    // The warm-up has already advanced the fish by 45 steps, yet the scene clock reads exactly 40
    // and nothing is held in the accumulator.
    EXPECT_EQ(stepsTaken(world.fish().time()), 45);
    EXPECT_EQ(world.lengths().size(), 12u);
    EXPECT_EQ(world.maxSpeeds()[4], 0.6f);

    // No step since the warm-up: the instances are the fish themselves.
    const auto& fish = world.fish().fish();
    // No step has happened yet, so nothing is interpolated. Each instance takes position and size
    // times species length, the unit heading and tail phase, and species, seed and speed over the
    // species' maximum speed.
    ASSERT_EQ(world.fishGPU().size(), fish.size());
    for (std::size_t i = 0; i < fish.size(); ++i) {
        const FishInstanceGPU& g = world.fishGPU()[i];
        const Fish& f = fish[i];
        const float speed = length(f.velocity);
        EXPECT_EQ(
            g.posLength,
            float4(f.position, f.size * world.lengths()[static_cast<std::size_t>(f.species)]));
        EXPECT_EQ(g.dirPhase, float4(f.velocity / speed, f.tailPhase));
        EXPECT_EQ(g.info,
                  float4(static_cast<float>(f.species), f.seed,
                         min(speed / world.maxSpeeds()[static_cast<std::size_t>(f.species)], 1.0f),
                         0.0f));
        // The speed ratio is capped with min, so a fish faster than its species' maximum still
        // gives 1.
        EXPECT_LE(g.info.z, 1.0f);
    }
}

// Frames of 1/60 s step the fish about every sixth frame; in between the instances glide from
// the previous step toward the current one by the accumulated fraction.
TEST(ReefWorld, SixtyHertzFramesStepEverySixthFrameAndInterpolate) {
    ReefWorld world(reef());
    const double startTime = world.fish().time();
    int framesSinceStep = 0;
    // 600 frames of 1/60 s make 10 s of scene clock, and each step consumes 0.1 s. A step
    // therefore comes every sixth frame, or every seventh when float sums leave the accumulator
    // just under 0.1. That gives 98 to 100 steps.
    for (int frame = 0; frame < 600; ++frame) {
        const double before = world.fish().time();
        EXPECT_GE(world.advance(1.0 / 60.0), 0.0);
        ASSERT_GE(world.accumulator(), 0.0);
        ASSERT_LE(world.accumulator(), 0.1);
        ++framesSinceStep;
        if (world.fish().time() != before) {
            EXPECT_GE(framesSinceStep, 6);
            EXPECT_LE(framesSinceStep, 7);
            framesSinceStep = 0;
        }
        // previous() stays empty until the first step, so there is nothing to interpolate from
        // yet.
        if (world.previous().empty()) continue;
        // The accumulator is the part of a step already elapsed. With 0.05 held, alpha is 0.5, and
        // fish 7 is drawn midway between its last two positions.
        const float alpha = static_cast<float>(world.accumulator()) / 0.1f;
        const Fish& b = world.previous()[7];
        const Fish& c = world.fish().fish()[7];
        const float4 drawn = world.fishGPU()[7].posLength;
        EXPECT_NEAR(drawn.x, b.position.x + alpha * (c.position.x - b.position.x), 1e-5f);
        EXPECT_NEAR(drawn.z, b.position.z + alpha * (c.position.z - b.position.z), 1e-5f);
    }
    const long steps = stepsTaken(world.fish().time() - startTime);
    EXPECT_GE(steps, 98);
    EXPECT_LE(steps, 100);
    // The scene clock moves by the full frame time it received, 40 + 600/60, even though the last
    // 0.1 is held back as a partial step.
    EXPECT_NEAR(world.clock(), 50.0, 1e-9);
}

TEST(ReefWorld, LongFramesCountAsOneStepAndBadFramesAsNone) {
    ReefWorld world(reef());
    // 0.03 is less than one step, so it only fills the accumulator.
    world.advance(0.03);
    const double held = world.accumulator();
    const double clock = world.clock();
    const double time = world.fish().time();

    // A stalled display: 0.5 s counts as 0.1, one step, the accumulator as it was.
    world.advance(0.5);
    // The 0.5 s frame is capped at 0.1. Added to the 0.03 already held that makes 0.13, which
    // gives one step of 0.1 and leaves the same 0.03.
    EXPECT_EQ(stepsTaken(world.fish().time() - time), 1);
    EXPECT_NEAR(world.accumulator(), held, 1e-12);
    EXPECT_NEAR(world.clock(), clock + 0.1, 1e-12);

    const std::vector<FishInstanceGPU> drawn = world.fishGPU();
    const double clockAfter = world.clock();
    // Zero, negative, NaN and negative infinite frames each return 0 and leave the clock and the
    // drawn instances exactly as they were.
    for (const double dt : {0.0, -0.2, std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(world.advance(dt), 0.0);
        EXPECT_EQ(world.clock(), clockAfter);
        EXPECT_EQ(world.fishGPU(), drawn);
    }
}

TEST(ReefWorld, SkipJumpsInWholeSteps) {
    ReefWorld world(reef());
    struct Case {
        double seconds;
        long steps;
    };
    // skip keeps only whole 0.1 s steps. 12 s gives 120 steps, 0.05 gives none, and 0.35 gives 3.
    // The remainder is dropped and the accumulator is cleared.
    for (const Case c : {Case{12.0, 120}, Case{0.05, 0}, Case{0.35, 3}}) {
        SCOPED_TRACE(c.seconds);
        const double time = world.fish().time();
        const double clock = world.clock();
        world.skip(c.seconds);
        EXPECT_EQ(stepsTaken(world.fish().time() - time), c.steps);
        EXPECT_NEAR(world.clock(), clock + 0.1 * static_cast<double>(c.steps), 1e-9);
        EXPECT_EQ(world.accumulator(), 0.0);
    }
    // After a skip the instances show the current fish.
    EXPECT_EQ(world.fishGPU()[3].posLength.xyz(), world.fish().fish()[3].position);

    // Negative or non-finite spans do nothing at all.
    const std::vector<Fish> fish = world.fish().fish();
    const double clock = world.clock();
    for (const double bad : {-1.0, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()}) {
        // A negative, infinite or NaN span changes neither the fish nor the clock.
        world.skip(bad);
        EXPECT_EQ(world.fish().fish(), fish);
        EXPECT_EQ(world.clock(), clock);
    }
}

TEST(ReefWorld, TailPhaseInterpolatesForwardThroughTheWrap) {
    ReefWorld world(reef());
    // Step until some fish's tail wrapped past 2 pi during the last step.
    for (int k = 0; k < 50; ++k) {
        world.skip(0.1);
        const auto& before = world.previous();
        const auto& now = world.fish().fish();
        for (std::size_t i = 0; i < now.size(); ++i) {
            // A tail phase smaller than the one before means it wrapped past 2 pi during the step.
            if (now[i].tailPhase >= before[i].tailPhase) continue;
            world.updateInstances(0.5f);
            // Going forward through the wrap, a phase of 6.0 before and 0.2 now is about 0.48
            // ahead. At alpha 0.5 the drawn phase is about 6.24, not 3.1 going backward.
            const float forward = now[i].tailPhase + 6.2831855f - before[i].tailPhase;
            EXPECT_FLOAT_EQ(world.fishGPU()[i].dirPhase.w, before[i].tailPhase + 0.5f * forward);
            EXPECT_GT(world.fishGPU()[i].dirPhase.w, before[i].tailPhase);
            return;
        }
    }
    // This is reached only if no fish's tail wrapped in 50 steps.
    FAIL() << "no tail wrapped";
}

TEST(ReefWorld, LookRefreshesEveryTwentySeconds) {
    ReefWorld world(reef());
    const Date noon{1781956800.0};  // 2026-06-20 12:00 UTC
    world.refreshLook(noon);
    ASSERT_EQ(world.lookDate(), noon);
    // The look is computed for the current time zone at the default latitude.
    EXPECT_EQ(world.look(), DayCycle::look(noon, TimeZone::current(), DayCycle::defaultLatitude));

    // Dates less than 20 s from the last refresh, in either direction, keep the look. A date 20 s
    // away replaces it, and going back to noon is 20 s away again.
    world.refreshLook(noon.addingTimeInterval(19.0));
    EXPECT_EQ(world.lookDate(), noon);
    world.refreshLook(noon.addingTimeInterval(-19.0));
    EXPECT_EQ(world.lookDate(), noon);
    world.refreshLook(noon.addingTimeInterval(20.0));
    EXPECT_EQ(world.lookDate(), noon.addingTimeInterval(20.0));
    world.refreshLook(noon);
    EXPECT_EQ(world.lookDate(), noon);
    // Six hours on, the look is recomputed for the new hour.
    world.refreshLook(noon.addingTimeInterval(6 * 3600.0));
    EXPECT_EQ(world.look(), DayCycle::look(noon.addingTimeInterval(6 * 3600.0), TimeZone::current(),
                                           DayCycle::defaultLatitude));
}

TEST(ReefRecords, StrandAndSpeciesRecords) {
    const auto kelp = StrandInstanceGPU::instances(reef().kelp, StrandInstanceGPU::kelpKind);
    const auto grass =
        StrandInstanceGPU::instances(reef().seagrass, StrandInstanceGPU::seagrassKind);
    // There is one record for each kelp strand and for each seagrass strand of the layout.
    ASSERT_EQ(kelp.size(), 48u);
    ASSERT_EQ(grass.size(), 870u);
    const Strand& s = reef().seagrass[5];
    EXPECT_EQ(grass[5].base, float4(s.base, s.height));
    // The last component marks the kind of strand: 1 for seagrass here, 0 for kelp below.
    EXPECT_EQ(grass[5].params, float4(s.width, s.phase, s.tint, 1.0f));
    EXPECT_EQ(kelp[47].params.w, 0.0f);

    // One look per species, in species order.
    const auto& looks = SpeciesLookGPU::table();
    const auto species = FishWorld::reefSpecies(reef());
    ASSERT_EQ(looks.size(), species.size());
    // Each look carries its own species index in shape.w, so the table order must match the
    // species order.
    for (std::size_t i = 0; i < looks.size(); ++i)
        EXPECT_EQ(looks[i].shape.w, static_cast<float>(i));
    EXPECT_EQ(species[4].name, "Clownfish");
    EXPECT_EQ(looks[4].colorA, float4(1.0f, 0.3f, 0.01f, 0.45f));
    EXPECT_EQ(looks[8].form, float4(0.5f, 0.15f, 0.48f, 2.2f));
}

}  // namespace
}  // namespace quill
