/*
 * Checks the castle's firework model on the CPU alone, with no device. The scheduler is built from
 * a seed and a start time and moved forward only through update(now, pace, lowPower), which
 * appends shells to its public list, counts volleys and sets nextVolley; the tests drive that
 * clock forward and read those fields back. FireworkMath turns one shell into star directions,
 * flight positions, brightness and burst light, and its results are pinned by exact recorded
 * values or traced numbers. Pace names are parsed and round-tripped as well.
 */
#include "scenes/castle/Fireworks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quill {
namespace {

using P = FireworkPace;
using Palette = std::array<float3, 9>;
// A reference to the scheduler's own palette, so that expected shell colours are read by index and
// never copied.
constexpr const Palette& palette = FireworkScheduler::palette;

// The shells that the update at `now` launched (earlier volleys launched before `now`).
std::vector<Shell> launchedBy(FireworkScheduler& scheduler, double now, P pace, bool lowPower) {
    // Shells from earlier volleys stay in the list, so the new volley is picked out by launch
    // time; a shell launched at exactly `now` counts as new.
    scheduler.update(now, pace, lowPower);
    std::vector<Shell> fresh;
    for (const Shell& s : scheduler.shells)
        if (s.launchTime >= now) fresh.push_back(s);
    return fresh;
}

// Parsing is exact and case-sensitive: "Often" and the empty string give no pace, and each pace in
// allFireworkPaces survives rawValue and back.
TEST(FireworkPace, ReadsItsThreeNames) {
    EXPECT_EQ(fireworkPaceFromRaw("often"), P::often);
    EXPECT_EQ(fireworkPaceFromRaw("sometimes"), P::sometimes);
    EXPECT_EQ(fireworkPaceFromRaw("off"), P::off);
    EXPECT_EQ(fireworkPaceFromRaw("Often"), std::nullopt);
    EXPECT_EQ(fireworkPaceFromRaw(""), std::nullopt);
    for (P pace : allFireworkPaces) EXPECT_EQ(fireworkPaceFromRaw(rawValue(pace)), pace);
}

// Every field is compared with exact equality, so any change to the order or number of random
// draws in the scheduler changes these values and fails this test.
TEST(FireworkScheduler, Seed1888FirstVolley) {
    // The castle's scheduler: seed 1888, started at 0, its first update at 5 s, now and then.
    FireworkScheduler scheduler(1888, 0);
    // One update at 5 s fires the first volley, queues all six of its shells with launch times
    // from about 5.3 to 13.1 s, and schedules the next volley.
    scheduler.update(5, P::sometimes, false);
    EXPECT_EQ(scheduler.volleys, 1);
    EXPECT_DOUBLE_EQ(scheduler.nextVolley, 86.3819771707058);

    const float3 pink = palette[7], white = palette[8], silver = FireworkScheduler::silver;
    const std::vector<Shell> golden = {
        {5.278391927480698,
         {-117.65338134765625f, 0, -478.4116516113281f},
         {-103.8839111328125f, 124.90261840820312f, -470.501220703125f},
         1.7537481784820557f,
         ShellKind::peony,
         pink,
         pink,
         148,
         37.16427993774414f,
         1.25f,
         2.1748242378234863f,
         0.28f,
         3519187973u},
        {7.1240595281124115,
         {50.09100341796875f, 0, -504.2517395019531f},
         {41.37896728515625f, 96.27436828613281f, -493.9532470703125f},
         2.194434881210327f,
         ShellKind::willow,
         FireworkScheduler::willowGold,
         FireworkScheduler::willowAmber,
         111,
         30.63460922241211f,
         1.55f,
         3.6119704246520996f,
         1.5f,
         2756621857u},
        {8.764322370290756,
         {26.571807861328125f, 0, -488.2655029296875f},
         {41.196083068847656f, 100.62049865722656f, -492.00152587890625f},
         2.3261196613311768f,
         ShellKind::chrysanthemum,
         pink,
         pink,
         139,
         40.83852005004883f,
         1.1f,
         2.2379519939422607f,
         0.75f,
         4141604314u},
        {9.784240812063217,
         {-90.56603240966797f, 0, -522.6869506835938f},
         {-87.90611267089844f, 83.3924560546875f, -502.8164978027344f},
         1.6283940076828003f,
         ShellKind::crackle,
         silver,
         silver,
         123,
         38.65479278564453f,
         1.3f,
         1.88421630859375f,
         0.3f,
         163849335u},
        {11.69725975394249,
         {83.36871337890625f, 0, -517.4931640625f},
         {64.50894927978516f, 87.11935424804688f, -519.5096435546875f},
         2.15960693359375f,
         ShellKind::peony,
         white,
         white,
         127,
         38.99238586425781f,
         1.25f,
         2.266889810562134f,
         0.28f,
         4269016722u},
        {13.090733140707016,
         {-57.46046447753906f, 0, -532.0579223632812f},
         {-66.77224731445312f, 108.6580810546875f, -534.91162109375f},
         2.025778293609619f,
         ShellKind::crackle,
         silver,
         silver,
         130,
         38.338706970214844f,
         1.3f,
         1.660990595817566f,
         0.3f,
         4003169612u},
    };
    // The volley's shells are checked in list order, field by field, in the order of Shell's
    // aggregate initialiser above.
    ASSERT_EQ(scheduler.shells.size(), golden.size());
    for (std::size_t i = 0; i < golden.size(); ++i) {
        SCOPED_TRACE(i);
        const Shell& s = scheduler.shells[i];
        const Shell& g = golden[i];
        EXPECT_EQ(s.launchTime, g.launchTime);
        EXPECT_EQ(s.origin, g.origin);
        EXPECT_EQ(s.burst, g.burst);
        EXPECT_EQ(s.riseDuration, g.riseDuration);
        EXPECT_EQ(s.kind, g.kind);
        EXPECT_EQ(s.colorA, g.colorA);
        EXPECT_EQ(s.colorB, g.colorB);
        EXPECT_EQ(s.starCount, g.starCount);
        EXPECT_EQ(s.speed, g.speed);
        EXPECT_EQ(s.drag, g.drag);
        EXPECT_EQ(s.life, g.life);
        EXPECT_EQ(s.trail, g.trail);
        EXPECT_EQ(s.seed, g.seed);
    }
}

TEST(FireworkScheduler, FirstVolleyFiveSecondsAfterTheStart) {
    // Built at 100 s, so nothing may fire before 105 s, however often update is called in between.
    FireworkScheduler scheduler(9, 100);
    for (double t = 100; t < 105; t += 0.25) scheduler.update(t, P::often, false);
    EXPECT_TRUE(scheduler.shells.empty());
    EXPECT_EQ(scheduler.volleys, 0);

    scheduler.update(105, P::often, false);
    EXPECT_EQ(scheduler.volleys, 1);
    ASSERT_FALSE(scheduler.shells.empty());
    // The first shell of a volley leaves within 0.4 s of the volley's time.
    EXPECT_GE(scheduler.shells.front().launchTime, 105);
    EXPECT_LT(scheduler.shells.front().launchTime, 105.4);
}

TEST(FireworkScheduler, AClockThatJumpedWaitsTwoSeconds) {
    // An update 50 s after the due time (150 s) fires nothing and moves the volley to 200 + 2 =
    // 202 s, while one exactly 30 s late (180 s) still fires.
    FireworkScheduler scheduler(9, 145);  // next volley at 150
    scheduler.update(200, P::sometimes, false);
    EXPECT_EQ(scheduler.nextVolley, 202);
    EXPECT_TRUE(scheduler.shells.empty());
    scheduler.update(201.9, P::sometimes, false);
    EXPECT_EQ(scheduler.volleys, 0);
    scheduler.update(202, P::sometimes, false);
    EXPECT_EQ(scheduler.volleys, 1);

    // 30 s late exactly still fires.
    FireworkScheduler onTime(9, 145);
    onTime.update(180, P::sometimes, false);
    EXPECT_EQ(onTime.volleys, 1);
}

// Twenty volleys for each pace and power mode. Regular volleys hold 3 to 7 shells spaced 0.7 to
// 2.6 s apart (1 to 3 shells on low power); every 5th volley when often and every 4th when
// sometimes is a finale of 12 to 17 shells spaced 0.22 to 0.55 s. Low power never has a finale.
TEST(FireworkScheduler, VolleysFinalesAndGaps) {
    struct Case {
        P pace;
        bool lowPower;
        int finaleEvery;   // 0: never
        int fewest, most;  // shells of a regular volley
    };
    const Case cases[] = {
        {P::often, false, 5, 3, 7},
        {P::sometimes, false, 4, 3, 7},
        {P::often, true, 0, 1, 3},
        {P::sometimes, true, 0, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.pace)) + (c.lowPower ? " on low power" : ""));
        const Bounds<double> gap = FireworkScheduler::pause(c.pace, c.lowPower);
        FireworkScheduler scheduler(2024, 0);
        for (int volley = 1; volley <= 20; ++volley) {
            SCOPED_TRACE(volley);
            // Updating exactly at nextVolley fires the next volley, so each pass of the loop adds
            // one.
            const double now = scheduler.nextVolley;
            const std::vector<Shell> shells = launchedBy(scheduler, now, c.pace, c.lowPower);
            ASSERT_EQ(scheduler.volleys, volley);
            const bool finale = c.finaleEvery > 0 && volley % c.finaleEvery == 0;
            const auto count = static_cast<int>(shells.size());
            EXPECT_GE(count, finale ? 12 : c.fewest);
            EXPECT_LE(count, finale ? 17 : c.most);
            EXPECT_LT(shells.front().launchTime, now + 0.4);
            for (std::size_t i = 1; i < shells.size(); ++i) {
                const double spacing = shells[i].launchTime - shells[i - 1].launchTime;
                EXPECT_GE(spacing, (finale ? 0.22 : 0.7) - 1e-6);
                EXPECT_LT(spacing, (finale ? 0.55 : 2.6) + 1e-6);
            }
            // The pause is measured from the last launch and includes one more shell spacing, so
            // it lies between gap.lower plus the smallest spacing and gap.upper plus the largest.
            const double rest = scheduler.nextVolley - shells.back().launchTime;
            EXPECT_GE(rest, gap.lower + (finale ? 0.22 : 0.7) - 1e-6);
            EXPECT_LT(rest, gap.upper + (finale ? 0.55 : 2.6) + 1e-6);
        }
    }
    EXPECT_EQ(FireworkScheduler::pause(P::often, false), (Bounds<double>{7, 16}));
    // Low power stretches the pause; off shares the pause of sometimes.
    EXPECT_EQ(FireworkScheduler::pause(P::sometimes, true), (Bounds<double>{80, 187.5}));
    EXPECT_EQ(FireworkScheduler::pause(P::off, false),
              FireworkScheduler::pause(P::sometimes, false));
}

TEST(FireworkScheduler, OffDropsQueuedShellsAndHoldsFourSeconds) {
    FireworkScheduler scheduler(7, 0);
    scheduler.update(5, P::often, false);
    ASSERT_GE(scheduler.shells.size(), 3u);
    const double firstLaunch = scheduler.shells.front().launchTime;
    // Every shell after the first is still waiting to launch at this point.
    const std::size_t queued = scheduler.shells.size() - 1;

    // Just after the first launch: the shell in the air stays, the queued ones go.
    const double now = firstLaunch + 0.01;
    // Switching off keeps the shell already launched, drops those not yet launched, and holds the
    // next volley at least 4 s away.
    scheduler.update(now, P::off, false);
    ASSERT_EQ(scheduler.shells.size(), 1u) << queued << " were queued";
    EXPECT_EQ(scheduler.shells.front().launchTime, firstLaunch);
    EXPECT_GE(scheduler.nextVolley, now + 4);

    // Even with the pace back to often, no volley comes inside those 4 s.
    for (double t = now; t < now + 4; t += 0.1) scheduler.update(t, P::often, false);
    EXPECT_EQ(scheduler.volleys, 1);
    // The shell in the air finishes: it is gone once it has ended.
    const double end = scheduler.shells.front().endTime();
    // A shell is kept at its end time itself and dropped only once the clock passes it, as the
    // next representable double shows.
    scheduler.update(end, P::off, false);
    EXPECT_EQ(scheduler.shells.size(), 1u);
    scheduler.update(std::nextafter(end, 1e9), P::off, false);
    EXPECT_TRUE(scheduler.shells.empty());
}

TEST(FireworkScheduler, AShellIsActiveFromLaunchUntilItsTrailsHaveGone) {
    FireworkScheduler scheduler(7, 0);
    scheduler.update(5, P::sometimes, false);
    const Shell shell = scheduler.shells.front();
    // endTime is the burst time plus life plus trail plus a further 0.2 s.
    EXPECT_EQ(shell.burstTime(), shell.launchTime + shell.riseDuration);
    EXPECT_DOUBLE_EQ(shell.endTime(),
                     shell.burstTime() + static_cast<double>(shell.life + shell.trail) + 0.2);

    auto includes = [&](double t) {
        for (const Shell& s : scheduler.active(t))
            if (s == shell) return true;
        return false;
    };
    // active(t) is half-open: it includes the launch instant and excludes the end instant, as the
    // neighbouring doubles on each side show.
    EXPECT_FALSE(includes(std::nextafter(shell.launchTime, 0.0)));
    EXPECT_TRUE(includes(shell.launchTime));
    EXPECT_TRUE(includes(std::nextafter(shell.endTime(), 0.0)));
    EXPECT_FALSE(includes(shell.endTime()));
    // In launch order.
    const std::vector<Shell> later = scheduler.active(scheduler.shells.back().launchTime);
    for (std::size_t i = 1; i < later.size(); ++i)
        EXPECT_LT(later[i - 1].launchTime, later[i].launchTime);
}

// The hash is exact: every result is an integer over 2^24 (16777216), so it lies in [0, 1), and
// zero maps to zero.
TEST(FireworkMath, HashTakesTheLow24Bits) {
    EXPECT_EQ(FireworkMath::hash(0), 0.0f);
    EXPECT_EQ(FireworkMath::hash(1), 9015488.0f / 16777216.0f);
    EXPECT_EQ(FireworkMath::hash(0xFFFFFFFFu), 6849098.0f / 16777216.0f);
    EXPECT_EQ(FireworkMath::hash(1888), 9122843.0f / 16777216.0f);
}

TEST(FireworkMath, StarsFlyUnderGravityAndDrag) {
    const float3 p0{0.5f, 1, -2}, v0{12, 30, -8};
    for (const float drag : {0.95f, 1.25f, 1.55f}) {
        SCOPED_TRACE(drag);
        EXPECT_EQ(FireworkMath::position(p0, v0, drag, 0), p0);
        // Leaves with its initial velocity...
        const float h = 1e-3f;
        // A forward difference over 1 ms approximates the starting velocity to within 0.05 in each
        // axis.
        const float3 start = (FireworkMath::position(p0, v0, drag, h) - p0) / h;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(start[c], v0[c], 0.05f);
        // ...and ends falling straight down at the terminal speed.
        const float3 late =
            FireworkMath::position(p0, v0, drag, 41) - FireworkMath::position(p0, v0, drag, 40);
        EXPECT_NEAR(late.x, 0, 1e-4f);
        EXPECT_NEAR(late.z, 0, 1e-4f);
        EXPECT_NEAR(late.y, -FireworkMath::gravity / drag, 1e-3f);
    }
}

// For each kind, counts of 1, 2, 9 and 150 and three seeds, every star gets a unit direction and a
// speed factor within 0.86 to 1.14; palm fronds also always point upward.
TEST(FireworkMath, StarDirectionsAreUnitVectorsForEveryKind) {
    for (ShellKind kind : allShellKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        for (const int count : {1, 2, 9, 150}) {
            for (const std::uint32_t seed : {0u, 17u, 0xDEADBEEFu}) {
                for (int i = 0; i < count; ++i) {
                    const StarLaunch star = FireworkMath::starDirection(
                        kind, static_cast<std::uint32_t>(i), count, seed);
                    ASSERT_NEAR(length(star.direction), 1, 1e-6f);
                    ASSERT_GE(star.speedFactor, 0.86f);
                    ASSERT_LE(star.speedFactor, 1.14f);
                    if (kind == ShellKind::palm) {
                        ASSERT_GT(star.direction.y, 0.15f);  // fronds rise
                    }
                }
            }
        }
        // No stars counts as one.
        EXPECT_EQ(FireworkMath::starDirection(kind, 0, 0, 5),
                  FireworkMath::starDirection(kind, 0, 1, 5));
        EXPECT_EQ(FireworkMath::starDirection(kind, 3, -2, 5),
                  FireworkMath::starDirection(kind, 3, 1, 5));
    }
    // A single peony star sits on the sphere's equator, give or take its jitter.
    EXPECT_LT(std::fabs(FireworkMath::starDirection(ShellKind::peony, 0, 1, 99).direction.y),
              0.09f);
    // Every star of a ring lies on one plane through the burst.
    const float3 a = FireworkMath::starDirection(ShellKind::ring, 0, 60, 4).direction;
    const float3 b = FireworkMath::starDirection(ShellKind::ring, 13, 60, 4).direction;
    const float3 axis = normalize(cross(a, b));
    for (std::uint32_t i = 0; i < 60; ++i)
        EXPECT_NEAR(dot(FireworkMath::starDirection(ShellKind::ring, i, 60, 4).direction, axis), 0,
                    1e-5f);
}

// A shell that launches at 10 s and bursts at 12 s (riseDuration 2), with life 2 and trail 0.3;
// the tests below trace their numbers from these values.
Shell testShell() {
    Shell s;
    s.launchTime = 10;
    s.origin = {0, 0, -500};
    s.burst = {20, 100, -520};
    s.riseDuration = 2;
    s.colorA = {1, 0.2f, 0.1f};
    s.colorB = {0.2f, 0.4f, 1};
    s.starCount = 140;
    s.life = 2;
    s.trail = 0.3f;
    return s;
}

TEST(FireworkMath, RiseBrightnessAndBurstLight) {
    const Shell s = testShell();
    // risePosition takes a fraction of the rise clamped to [0, 1]: at or below 0 it gives the
    // origin, at or above 1 the burst point.
    EXPECT_EQ(FireworkMath::risePosition(s, 0), s.origin);
    EXPECT_EQ(FireworkMath::risePosition(s, -1), s.origin);
    EXPECT_EQ(FireworkMath::risePosition(s, 1), s.burst);
    EXPECT_EQ(FireworkMath::risePosition(s, 3), s.burst);
    // From (0,0,-500) to (20,100,-520) the offset is (20,100,-20); three quarters of it gives
    // (15,75,-515), so halfway in time is already 75% of the way up.
    EXPECT_EQ(FireworkMath::risePosition(s, 0.5f),
              float3(15, 75, -515));  // three quarters of the way

    struct Case {
        float age, brightness;
    };
    // With life 2, brightness is 0 before birth, 2.4 at the burst, 1 at age 1.1, and then fades to
    // 0 by age 2.
    for (const Case c :
         {Case{-0.01f, 0}, Case{0, 2.4f}, Case{1.1f, 1}, Case{1.9999f, 0}, Case{2, 0}}) {
        EXPECT_NEAR(FireworkMath::starBrightness(s, c.age), c.brightness, 1e-3f) << c.age;
    }
    // Halfway between 1.1 and 2 is 1.55, hence 0.5.
    EXPECT_NEAR(FireworkMath::starBrightness(s, 1.55f), 0.5f, 1e-3f);  // halfway through the fade

    // The burst light: the mean colour lifted by 0.15, 2.55 times at the burst, gone after life.
    EXPECT_EQ(FireworkMath::light(s, 11.999), float3());
    // At the burst (12 s) the colour mean ((1+0.2)/2, (0.2+0.4)/2, (0.1+1)/2) = (0.6, 0.3, 0.55),
    // plus 0.15, gives (0.75, 0.45, 0.7); times 2.55 is the flash. By 14 s (burst plus life) it is
    // gone.
    const float3 flash = FireworkMath::light(s, 12);
    EXPECT_NEAR(flash.x, 0.75f * 2.55f, 1e-5f);
    EXPECT_NEAR(flash.z, 0.7f * 2.55f, 1e-5f);
    EXPECT_EQ(FireworkMath::light(s, 14), float3());
}

TEST(FireworkMath, LightsKeepTheBrightestInOrder) {
    // Five bursts at the same moment; brightness scales with the star count.
    std::vector<Shell> shells;
    for (const int stars : {50, 200, 120, 200, 10}) {
        Shell s = testShell();
        s.starCount = stars;
        // Burst positions are made distinct by star count and list index, so each light can be
        // traced back to its shell.
        s.burst.x = static_cast<float>(stars);
        s.burst.z = static_cast<float>(shells.size());
        shells.push_back(s);
    }
    Shell dim = testShell();
    dim.starCount = 0;
    shells.push_back(dim);
    const double t = 13.5;  // late in the stars' life

    // Sorted brightest first; the two 200-star shells tie and keep list order, then comes the
    // 120-star shell.
    const std::vector<BurstLight> top = FireworkMath::lights(shells, t, 3);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].position, shells[1].burst);  // the equal pair in shell order
    EXPECT_EQ(top[1].position, shells[3].burst);
    EXPECT_EQ(top[2].position, shells[2].burst);
    EXPECT_EQ(top[0].color, FireworkMath::light(shells[1], t));

    // Only lights above 0.01 in some channel count.
    EXPECT_EQ(FireworkMath::lights(shells, t, 10).size(), 4u);
    EXPECT_TRUE(FireworkMath::lights(shells, t, 0).empty());
    EXPECT_TRUE(FireworkMath::lights(shells, 20, 3).empty());
}

}  // namespace
}  // namespace quill
