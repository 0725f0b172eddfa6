/*
 * Tests how RenderPolicy chooses between pausing and rendering, and at what rate and scale. Each
 * case builds a PowerContext from the Fact bits, applies an Edit to a default QuillSettings, and
 * passes both to decide. It then checks the decision, its label, its fps and whether it renders.
 * Separate tests cover when the battery saver counts as active, how the label reports a measured
 * frame rate, and the raw-value round trips of the enums.
 */
#include "core/RenderPolicy.h"

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace quill {
namespace {

// Bit flags that power() turns into PowerContext booleans; OR them together to describe several
// conditions at once, for example locked | sleeping.
enum Fact : unsigned {
    battery = 1,
    lowPower = 2,
    locked = 4,
    displaysAsleep = 8,
    screensaver = 16,
    sleeping = 32,
};

// Passes each bit as a bool in the order battery, low power, thermal, locked, displays asleep,
// screen saver, sleeping. With the default nominal thermal level, power(0) describes a machine on
// mains with nothing in the way.
PowerContext power(unsigned facts, ThermalLevel thermal = ThermalLevel::nominal) {
    return PowerContext((facts & battery) != 0, (facts & lowPower) != 0, thermal,
                        (facts & locked) != 0, (facts & displaysAsleep) != 0,
                        (facts & screensaver) != 0, (facts & sleeping) != 0);
}

using Edit = std::function<void(QuillSettings&)>;
// asIs keeps the default record. full pins quality so that the automatic scale argument cannot
// change the case's result.
const Edit asIs = [](QuillSettings&) {};
const Edit full = [](QuillSettings& s) { s.quality = Quality::full; };

// The pause cases are listed from the highest-ranking reason down. Each one sets a lower-ranking
// condition as well, so a wrong precedence order shows up as a different PauseReason.
TEST(RenderPolicy, Decisions) {
    struct Case {
        const char* name;
        PowerContext power;
        bool occluded;
        Edit settings;  // applied to the default record (quality auto, cap 30)
        bool secondary;
        // Automatic resolution scale fed to decide. The cases below show it clamped to [0.5, 1]:
        // 0.3 gives 0.5, 1.7 gives 1, 0.75 stays, and NaN gives 0.5.
        float autoScale;
        // Whether the scene is heavy. Per the saver cases, it lowers the scale to half only when
        // the saver is active and quality is automatic.
        bool heavy;
        RenderDecision expected;
        // Expected label() with no measured rate. Note that 0.75 scale is also labelled half
        // resolution, so any scale below 1 reads that way.
        const char* label;
    };
    using R = RenderDecision;
    const ThermalLevel fair = ThermalLevel::fair, serious = ThermalLevel::serious,
                       critical = ThermalLevel::critical;
    // Checks that a NaN automatic scale falls back to half resolution rather than passing through.
    const float nan = std::nanf("");
    // Precedence shown here: user, system sleep, locked, display asleep, screen saver, covered,
    // critical heat, battery, low power. Covered outranks critical heat because occluded is true
    // in that case. Battery pauses unless runOnBattery is set, and then the result is 15 fps at
    // half scale. The saver gives 24 fps, fair heat 24 and serious heat 15. A secondary display
    // gets 15 unless secondaryFullRate is set. An fpsCap of 15 is honoured, while 60 and 24 both
    // read as 30.
    const Case cases[] = {
        {"nothing in the way", power(0), false, full, false, 1, false, R::render(30, 1),
         "Animating at 30 fps"},
        // Pauses, in precedence order.
        {"user pause outranks all", power(locked | sleeping, critical), true,
         [](QuillSettings& s) { s.userPaused = true; }, false, 1, false,
         R::paused(PauseReason::user), "Paused"},
        {"system sleep", power(sleeping | locked | battery), true, asIs, false, 1, false,
         R::paused(PauseReason::systemSleep), "Paused while the computer sleeps"},
        {"locked and display asleep", power(locked | displaysAsleep), false, asIs, false, 1, false,
         R::paused(PauseReason::locked), "Paused while the screen is locked"},
        {"display asleep and screen saver", power(displaysAsleep | screensaver), false, asIs, false,
         1, false, R::paused(PauseReason::displayAsleep), "Paused while the display sleeps"},
        {"screen saver", power(screensaver), true, asIs, false, 1, false,
         R::paused(PauseReason::screensaver), "Paused during the screen saver"},
        {"covered", power(0, critical), true, asIs, false, 1, false,
         R::paused(PauseReason::covered), "Paused while covered"},
        {"critical heat outranks battery", power(battery, critical), false, asIs, false, 1, false,
         R::paused(PauseReason::thermal), "Paused: the computer is very hot"},
        {"battery", power(battery), false, asIs, false, 1, false, R::paused(PauseReason::battery),
         "Still frame on battery"},
        {"low power", power(lowPower), false, asIs, false, 1, false,
         R::paused(PauseReason::lowPower), "Still frame in power saver mode"},
        {"battery and low power", power(battery | lowPower), false, asIs, false, 1, false,
         R::paused(PauseReason::battery), "Still frame on battery"},
        // Running on battery.
        {"run on battery, full", power(battery), false,
         [](QuillSettings& s) {
             // runOnBattery turns the battery pause into rendering. Even with full quality the
             // result is half scale, so quality does not override this.
             s.runOnBattery = true;
             s.quality = Quality::full;
         },
         false, 1, false, R::render(15, 0.5f), "Animating at 15 fps, half resolution"},
        {"run in low power (saver active too)", power(lowPower), false,
         [](QuillSettings& s) { s.runOnBattery = true; }, false, 1, true, R::render(15, 0.5f),
         "Animating at 15 fps, half resolution"},
        // Quality and the automatic scale.
        {"auto below range", power(0), false, asIs, false, 0.3f, false, R::render(30, 0.5f),
         "Animating at 30 fps, half resolution"},
        {"auto above range", power(0), false, asIs, false, 1.7f, false, R::render(30, 1),
         "Animating at 30 fps"},
        {"auto between", power(0), false, asIs, false, 0.75f, false, R::render(30, 0.75f),
         "Animating at 30 fps, half resolution"},
        {"auto not a number", power(0), false, asIs, false, nan, false, R::render(30, 0.5f),
         "Animating at 30 fps, half resolution"},
        {"half ignores auto scale", power(0), false,
         [](QuillSettings& s) { s.quality = Quality::half; }, false, 1, false, R::render(30, 0.5f),
         "Animating at 30 fps, half resolution"},
        // Battery saver.
        {"saver, auto, heavy", power(0), false, [](QuillSettings& s) { s.batterySaver = true; },
         false, 1, true, R::render(24, 0.5f), "Animating at 24 fps, half resolution"},
        {"saver, full, heavy", power(0), false,
         [](QuillSettings& s) {
             // With full quality the heavy scene keeps scale 1 under the saver; only the rate
             // drops to 24.
             s.batterySaver = true;
             s.quality = Quality::full;
         },
         false, 1, true, R::render(24, 1), "Animating at 24 fps"},
        {"saver, auto, light scene", power(0), false,
         [](QuillSettings& s) { s.batterySaver = true; }, false, 1, false, R::render(24, 1),
         "Animating at 24 fps"},
        {"saver on battery only, on mains", power(0), false, asIs, false, 1, true, R::render(30, 1),
         "Animating at 30 fps"},
        // Heat, secondary displays and caps.
        {"thermal fair", power(0, fair), false, asIs, false, 1, false, R::render(24, 1),
         "Animating at 24 fps"},
        {"thermal serious", power(0, serious), false, asIs, false, 1, false, R::render(15, 1),
         "Animating at 15 fps"},
        {"cap 15 at fair", power(0, fair), false, [](QuillSettings& s) { s.fpsCap = 15; }, false, 1,
         false, R::render(15, 1), "Animating at 15 fps"},
        {"secondary display", power(0), false, asIs, true, 1, false, R::render(15, 1),
         "Animating at 15 fps"},
        {"secondary at full rate", power(0), false,
         [](QuillSettings& s) { s.secondaryFullRate = true; }, true, 1, false, R::render(30, 1),
         "Animating at 30 fps"},
        {"cap 60 read as 30", power(0), false, [](QuillSettings& s) { s.fpsCap = 60; }, false, 1,
         false, R::render(30, 1), "Animating at 30 fps"},
        {"cap 24 read as 30", power(0), false, [](QuillSettings& s) { s.fpsCap = 24; }, false, 1,
         false, R::render(30, 1), "Animating at 30 fps"},
    };
    for (const Case& c : cases) {
        // A fresh default record per case keeps one case's edits from leaking into the next.
        QuillSettings settings;
        c.settings(settings);
        const RenderDecision d =
            RenderPolicy::decide(c.power, c.occluded, settings, c.secondary, c.autoScale, c.heavy);
        // Relies on RenderDecision equality, which compares rate, scale and pause reason; the
        // label is printed to make failures readable.
        EXPECT_EQ(d, c.expected) << c.name << ": got " << d.label();
        EXPECT_EQ(d.label(), c.label) << c.name;
        // Paused decisions report 0 fps, so this also covers the pause cases.
        EXPECT_EQ(d.fps(), c.expected.fps()) << c.name;
        // Rendering is expected exactly when the expected rate is positive.
        EXPECT_EQ(d.isRendering(), c.expected.fps() > 0) << c.name;
    }
}

// The saver is active when batterySaver is set, or when batterySaverOnBattery is set and the
// machine is on battery or in low power mode.
TEST(RenderPolicy, SaverActive) {
    // The on-battery option is switched off here to show that batterySaver alone is enough, even
    // on mains.
    QuillSettings always;
    always.batterySaver = true;
    always.batterySaverOnBattery = false;
    QuillSettings onBattery;  // batterySaverOnBattery is on by default
    QuillSettings never;
    never.batterySaverOnBattery = false;
    EXPECT_TRUE(RenderPolicy::saverActive(power(0), always));
    // The default record on mains leaves the saver inactive.
    EXPECT_FALSE(RenderPolicy::saverActive(power(0), onBattery));
    EXPECT_TRUE(RenderPolicy::saverActive(power(battery), onBattery));
    EXPECT_TRUE(RenderPolicy::saverActive(power(lowPower), onBattery));
    // With both switches off, neither battery nor low power activates it.
    EXPECT_FALSE(RenderPolicy::saverActive(power(battery | lowPower), never));
}

TEST(RenderPolicy, TheLabelSaysTheRealRateOnlyWhenFarBelowTheChosenOne) {
    struct Case {
        RenderDecision decision;
        // Measured drawing rate; nullopt means no measurement, so the chosen rate alone is shown.
        std::optional<double> drawn;
        const char* label;
    };
    const Case cases[] = {
        {RenderDecision::render(30, 1), std::nullopt, "Animating at 30 fps"},
        {RenderDecision::render(30, 1), 15.0, "Animating at 30 fps"},  // half is not far below
        {RenderDecision::render(30, 1), 14.96, "Animating at 15 of 30 fps"},
        {RenderDecision::render(30, 1), 0.44, "Animating at 0.4 of 30 fps"},
        {RenderDecision::render(30, 1), 9.96, "Animating at 10 of 30 fps"},
        {RenderDecision::render(30, 0.5f), 0.0, "Animating at 0.0 of 30 fps, half resolution"},
        {RenderDecision::paused(PauseReason::user), 0.0, label(PauseReason::user).data()},
    };
    // A paused decision keeps its reason's label whatever rate is passed.
    for (const Case& c : cases) EXPECT_EQ(c.decision.label(c.drawn), c.label);
}

TEST(RenderPolicy, ValueTypes) {
    // Nine reasons, matching the nine PauseReason values used in Decisions.
    ASSERT_EQ(allPauseReasons.size(), 9u);
    for (PauseReason r : allPauseReasons) {
        // The raw string of each reason parses back to the same reason, and every paused decision
        // has 0 fps and no scale change of reason.
        EXPECT_EQ(pauseReasonFromRawValue(rawValue(r)), r);
        EXPECT_EQ(RenderDecision::paused(r).label(), label(r));
        EXPECT_EQ(RenderDecision::paused(r).fps(), 0);
        EXPECT_EQ(RenderDecision::paused(r).pauseReason(), r);
    }
    EXPECT_EQ(rawValue(PauseReason::displayAsleep), "displayAsleep");
    // Parsing is case-sensitive: "Locked" is rejected, while the raw value is "locked"-style camel
    // case.
    EXPECT_EQ(pauseReasonFromRawValue("Locked"), std::nullopt);

    // Raw thermal integers 0 to 3 map to allThermalLevels in order; anything outside, such as -1
    // or 4, gives nullopt.
    for (int raw = 0; raw < 4; ++raw) {
        EXPECT_EQ(thermalLevelFromRawValue(raw), allThermalLevels[static_cast<std::size_t>(raw)]);
    }
    EXPECT_EQ(thermalLevelFromRawValue(-1), std::nullopt);
    EXPECT_EQ(thermalLevelFromRawValue(4), std::nullopt);
    // Levels compare by severity, so code can test thresholds with < and >.
    EXPECT_LT(ThermalLevel::fair, ThermalLevel::serious);

    // Decisions differing only in scale, only in rate, or only in pause reason are unequal.
    EXPECT_NE(RenderDecision::render(30, 1), RenderDecision::render(30, 0.5f));
    EXPECT_NE(RenderDecision::render(24, 1), RenderDecision::render(30, 1));
    EXPECT_NE(RenderDecision::paused(PauseReason::user),
              RenderDecision::paused(PauseReason::locked));
    EXPECT_EQ(RenderDecision::render(24, 0.5f).scale(), 0.5f);
    // Only rendering decisions carry a scale; paused ones return nullopt.
    EXPECT_EQ(RenderDecision::paused(PauseReason::user).scale(), std::nullopt);
}

}  // namespace
}  // namespace quill
