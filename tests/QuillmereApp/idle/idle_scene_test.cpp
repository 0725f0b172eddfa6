// The idle scene's state machine, with a fake clock, idle source and timers.

#include "tests/QuillmereApp/model/AppFakes.h"

namespace quill::testing {
namespace {

class IdleSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        system.list = {screen(1), screen(2, 1920)};
        idle = std::make_unique<IdleScene>(
            *rig.driver, system,
            IdleSource{[this] { return idleSeconds; }, [this] { return displayAwake; }},
            [this] { return rig.now; }, timers.factory());
        idle->onShowingChanged = [this](bool showing) { shownEvents.push_back(showing); };
    }
    void TearDown() override { idle.reset(); }

    // Advances the clock and the user's idle time together, then fires the check.
    void wait(double seconds) {
        rig.now += seconds;
        if (idleSeconds) *idleSeconds += seconds;
        ASSERT_TRUE(timers.fire());
    }

    EngineRig rig;
    FakeWindowSystem system;
    FakeTimers timers;
    std::optional<double> idleSeconds = 0.0;
    bool displayAwake = false;
    std::unique_ptr<IdleScene> idle;
    std::vector<bool> shownEvents;
    EventLogCapture log;
};

TEST_F(IdleSceneTest, ShowsAtTheFirstCheckPastTheThresholdAndLeavesOnLaterInput) {
    idle->configure(true, 10);
    ASSERT_EQ(idle->timerInterval(), 5.0);
    EXPECT_DOUBLE_EQ(timers.active()->tolerance, 1.0);
    idleSeconds = 595;
    wait(4.9);
    EXPECT_FALSE(idle->showing());
    wait(0.1);  // 600 s without input
    ASSERT_TRUE(idle->showing());
    EXPECT_EQ(shownEvents, std::vector<bool>{true});
    EXPECT_EQ(idle->timerInterval(), 0.25);
    EXPECT_TRUE(log.contains("idle scene shown"));
    EXPECT_EQ(system.cursorHides, 1);
    ASSERT_EQ(idle->windowCount(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SceneSurfaceView& s = idle->window(i).surface();
        EXPECT_EQ(s.displayIndex(), static_cast<int>(i));
        EXPECT_EQ(s.decision(), RenderDecision::render(30, 1.0f));
        EXPECT_FALSE(s.interactive() || s.parallaxEnabled() || s.pointerReacts());
    }
    EXPECT_EQ(rig.driver->surfaces().size(), 2u);

    // Input within the grace period after showing is not counted.
    idleSeconds = 0.0;
    rig.now += 0.25;
    ASSERT_TRUE(timers.fire());
    EXPECT_TRUE(idle->showing());
    // Input after it (the mouse moved) ends the scene at the next check.
    rig.now += 0.25;
    idleSeconds = 0.1;
    ASSERT_TRUE(timers.fire());
    EXPECT_FALSE(idle->showing());
    EXPECT_EQ(shownEvents, (std::vector<bool>{true, false}));
    EXPECT_TRUE(log.contains("idle scene dismissed"));
    EXPECT_EQ(idle->timerInterval(), 5.0);
    EXPECT_TRUE(rig.driver->surfaces().empty());
    EXPECT_TRUE(system.windows(true).empty());
}

TEST_F(IdleSceneTest, AKeyInAnIdleWindowDismissesAtOnceAndGivesTheKeyboardBack) {
    system.foreign = 0x4200007;
    idle->configure(true, 2);
    idle->show();
    ASSERT_TRUE(idle->showing());
    system.windows(true).back()->onInput();
    EXPECT_FALSE(idle->showing());
    EXPECT_EQ(system.activated, std::vector<std::uint64_t>{0x4200007});

    system.foreign.reset();  // our own window had the keyboard: nothing to give back
    idle->show();
    system.windows(true).front()->onInput();
    EXPECT_EQ(system.activated.size(), 1u);
}

TEST_F(IdleSceneTest, DoesNotShowByItselfWhenNotAllowedOrKeptAwake) {
    idle->configure(true, 1);
    idleSeconds = 3600;
    idle->allowed = [] { return false; };
    wait(5);
    EXPECT_FALSE(idle->showing());
    idle->allowed = [] { return true; };
    displayAwake = true;
    wait(5);
    EXPECT_FALSE(idle->showing());
    idleSeconds.reset();  // an unknown idle time never counts as idle
    displayAwake = false;
    wait(5);
    EXPECT_FALSE(idle->showing());
    idle->show();  // the preview shows anyway
    EXPECT_TRUE(idle->showing());
}

TEST_F(IdleSceneTest, APreviewWhileDisabledShowsClosesOnInputAndLeavesNoTimer) {
    idle->configure(false, 10);
    EXPECT_EQ(timers.activeCount(), 0);
    idle->show();
    ASSERT_TRUE(idle->isPreview());
    EXPECT_EQ(idle->timerInterval(), 0.25);
    idle->configure(false, 10);  // what every apply does: a preview stays
    EXPECT_TRUE(idle->showing());
    rig.now += 1;
    idleSeconds = 0.0;
    ASSERT_TRUE(timers.fire());
    EXPECT_FALSE(idle->showing());
    EXPECT_EQ(timers.activeCount(), 0);
}

TEST_F(IdleSceneTest, DisablingEndsAShownSceneAndTheTimer) {
    idle->configure(true, 1);
    idleSeconds = 61;
    wait(5);
    ASSERT_TRUE(idle->showing());
    idle->configure(false, 1);
    EXPECT_FALSE(idle->showing());
    EXPECT_EQ(timers.activeCount(), 0);

    // Turning the setting off during a preview ends it too.
    idle->configure(true, 1);
    idle->show();
    idle->configure(false, 1);
    EXPECT_FALSE(idle->showing());
}

TEST_F(IdleSceneTest, DismissWhileHiddenDoesNothing) {
    idle->configure(true, 10);
    const auto timer = timers.active();
    idle->dismiss();
    EXPECT_TRUE(shownEvents.empty());
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(timers.active(), timer);
}

}  // namespace
}  // namespace quill::testing
