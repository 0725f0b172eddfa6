// The apply step against fake displays and windows, the real host and driver on the null GPU
// device, and probe scenes.

#include "tests/QuillmereApp/model/AppFakes.h"

#include <QSignalSpy>

namespace quill::testing {
namespace {

class ApplyTest : public ModelTest {};

// The three spies and the cleared probe record and log are set up after start, so they count only
// what the two applies do. The second apply, with nothing changed in between, must also make no
// scene, log nothing and emit no signal.
TEST_F(ApplyTest, ASecondApplyWithNothingChangedDoesNothing) {
    AppModel& m = started();
    QSignalSpy current(&m, &AppModel::currentChanged);
    QSignalSpy statuses(&m, &AppModel::statusesChanged);
    QSignalSpy drawn(&m, &AppModel::sceneDrawnChanged);
    ProbeScene::made().clear();
    log.clear();
    m.apply();
    m.apply();
    EXPECT_TRUE(ProbeScene::made().empty());
    // The streamed message is built only when the check fails, so front() is reached only when
    // there is at least one message.
    EXPECT_TRUE(log.messages().empty()) << log.messages().front();
    // A total of zero means none of the three signals fired.
    EXPECT_EQ(current.count() + statuses.count() + drawn.count(), 0);
}

// Each case sets a scene developer switch (the override), the shuffle flag and a stored chosen
// scene. The checks show the order: a known override wins even over the shuffle. An unknown
// override is ignored, so the shuffle or the chosen scene decides. An unknown chosen scene falls
// back to alpha.
TEST_F(ApplyTest, ResolvesOverrideThenShuffleThenChosenSceneThenFallback) {
    struct Case {
        const char* name;
        std::optional<std::string> override;
        bool shuffle;
        std::string chosen;
        std::optional<std::string> expected;  // none: the day's pick
    };
    const std::vector<Case> cases = {
        {"override wins over the shuffle", "gamma", true, "beta", "gamma"},
        {"unknown override, shuffle on", "nowhere", true, "beta", std::nullopt},
        {"unknown override, shuffle off", "nowhere", false, "beta", "beta"},
        {"chosen scene", std::nullopt, false, "gamma", "gamma"},
        {"unknown chosen scene", std::nullopt, false, "removed", "alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh model over one display (11) and fresh defaults, so no stored
        // value or loaded scene leaks from the previous case.
        model.reset();
        system = std::make_unique<FakeWindowSystem>();
        system->list = {screen(11)};
        defaults = std::make_shared<MemoryDefaults>();
        if (c.override) defaults->setString("scene", *c.override);
        QuillSettings s;
        s.shuffleDaily = c.shuffle;
        s.scene = SceneID(c.chosen);
        // The settings are written as the encoded record under settingsKey, just as a saved record
        // would be stored.
        const std::string text = *s.encoded();
        defaults->setData(AppModel::settingsKey, DefaultsData(text.begin(), text.end()));
        AppModel& m = started();
        const SceneID expected =
            c.expected ? SceneID(*c.expected) : m.catalog().dailyPick(date, TimeZone::utc())->id;
        EXPECT_EQ(m.current().id, expected);
        // The model's current scene and the scene the host actually loaded must agree.
        EXPECT_EQ(m.host()->info().id, expected);
    }
}

// A scene that cannot be made: the fallback shows in its place, the status says so, the choice
// stays as the user made it, and only choosing it again tries again.
TEST_F(ApplyTest, AFailedSceneIsToldKeptAsChosenAndTriedAgainOnlyWhenChosenAgain) {
    // The AppBrokenScene class fails to make its scene, which the log reports as "couldn't make
    // probe".
    scenes.push_back(probe("broken", "AppBrokenScene"));
    AppModel& m = started();
    log.clear();
    m.select(*m.catalog().info("broken"));
    // The host shows alpha in place of the broken scene. Only current follows it; chosen and the
    // stored setting keep the user's pick.
    EXPECT_EQ(m.host()->info().id, SceneID("alpha"));
    EXPECT_EQ(m.current().id, SceneID("alpha"));
    EXPECT_EQ(m.chosen().id, SceneID("broken"));
    EXPECT_EQ(m.settings().scene, SceneID("broken"));
    EXPECT_TRUE(m.failedScenes().count(SceneID("broken")));
    EXPECT_EQ(m.statusLine(), "Probe broken couldn\u2019t be shown; Probe alpha instead");
    EXPECT_EQ(log.messagesStartingWith("scene"),
              (std::vector<std::string>{"scene broken failed: couldn't make probe",
                                        "scene alpha ready in 0 ms", "scene: alpha"}));
    // Toggling pause twice is a settings change, yet no scene is made, so a remembered failure is
    // not retried by other changes.
    ProbeScene::made().clear();
    m.togglePause();
    m.togglePause();
    EXPECT_TRUE(ProbeScene::made().empty());

    log.clear();
    // Selecting the failed scene again is the one thing that retries it, logged as "trying again".
    // It fails again and stays in failedScenes.
    m.select(*m.catalog().info("broken"));
    EXPECT_EQ(log.messagesStartingWith("scene"),
              (std::vector<std::string>{"scene broken: trying again",
                                        "scene broken failed: couldn't make probe",
                                        "scene alpha ready in 0 ms", "scene: alpha"}));
    EXPECT_TRUE(m.failedScenes().count(SceneID("broken")));
}

// Only reef and beta exist and reef's class fails, so start ends with no scene drawn.
TEST_F(ApplyTest, WhenTheFallbackFailsTooItIsNotReloadedAtEveryApply) {
    scenes = {probe("reef", "AppBrokenScene"), probe("beta")};
    AppModel& m = make();
    QSignalSpy drawn(&m, &AppModel::sceneDrawnChanged);
    m.start();
    EXPECT_FALSE(m.sceneDrawn());
    // sceneDrawnChanged fires once during start even though the drawn state ends false.
    EXPECT_EQ(drawn.count(), 1);
    EXPECT_EQ(m.statusLine(), AppModel::noSceneStatus);
    EXPECT_EQ(ProbeScene::made()["reef"], 1);  // the start-up rebuild and apply try once

    // Window, power and idle changes reach no load, no log line, no quality reset.
    SceneSurfaceView& s = surfaceOf(11);
    // The auto quality is replaced with a marked cost, so any rebuild would show as a difference
    // at the end.
    const AutoQuality quality = *s.autoQuality();
    s.setAutoQuality(AutoQuality(SceneCost(50, 50), quality.pixels(), 30));
    const AutoQuality marked = *s.autoQuality();
    log.clear();
    // A window change, an unchanged power callback and a plain apply follow. None may touch reef
    // again.
    fakeSystem->setCovered(22, true);
    m.powerMonitor().onChange(m.power());
    m.apply();
    EXPECT_EQ(ProbeScene::made()["reef"], 1);
    EXPECT_TRUE(log.messagesStartingWith("scene").empty());
    EXPECT_EQ(*s.autoQuality(), marked);

    // A settings change tries again; choosing a scene that loads ends it.
    m.togglePause();
    // Pausing is a settings change, and it retries the failed scene once: reef's make count goes
    // from 1 to 2.
    EXPECT_EQ(ProbeScene::made()["reef"], 2);
    m.select(*m.catalog().info("beta"));
    EXPECT_TRUE(m.sceneDrawn());
    EXPECT_EQ(m.current().id, SceneID("beta"));
    // rfind with position 0 checks that the status line starts with "Probe beta".
    EXPECT_EQ(m.statusLine().rfind("Probe beta", 0), 0u);
}

TEST_F(ApplyTest, CrossFadesOnlyFromAnAnimatedDisplayWithoutReducedMotion) {
    struct Case {
        const char* name;
        bool paused;
        bool reduce;
        bool fades;
    };
    for (const Case& c :
         {Case{"animating", false, false, true}, Case{"every display paused", true, false, false},
          Case{"reduce motion", false, true, false}}) {
        SCOPED_TRACE(c.name);
        model.reset();
        system = std::make_unique<FakeWindowSystem>();
        system->list = {screen(11)};
        reduceMotion = c.reduce;
        AppModel& m = started();
        if (c.paused) m.togglePause();
        SceneSurfaceView& s = surfaceOf(11);
        // Reporting a shown frame of 64×36 makes the display count as having drawn, which the fade
        // needs.
        SceneView view;
        view.id = s.id();
        view.width = 64;
        view.height = 36;
        s.frameShown(view);  // as if a frame had been shown
        m.select(*m.catalog().info("beta"));
        EXPECT_EQ(m.host()->info().id, SceneID("beta"));
        // Only the animating case starts a fade. A paused display or reduced motion switches
        // scenes without one.
        EXPECT_EQ(m.host()->fadeStart().has_value(), c.fades);
    }
}

TEST_F(ApplyTest, ANewSceneRebuildsAutomaticQualityWithItsOwnCost) {
    // 3840×2160 at scale 2 is 7680×4320 = 33,177,600 pixels.
    system->list = {screen(11, 0, 3840, 2160, 2)};  // 33 megapixels
    // The light scene stays at full scale on this display. The costly one forces half scale.
    scenes = {probe("light", "AppProbeScene", false, SceneCost(0.05, 0.01)),
              probe("costly", "AppProbeScene", false, SceneCost(2, 3))};
    AppModel& m = started();
    EXPECT_EQ(surfaceOf(11).autoQuality()->scale(), 1.0f);
    EXPECT_EQ(surfaceOf(11).decision(), RenderDecision::render(30, 1.0f));
    m.select(*m.catalog().info("costly"));
    ASSERT_TRUE(surfaceOf(11).autoQuality());
    // The rebuilt auto quality uses the costly scene's own cost, the display's full pixel count
    // and 30 fps.
    EXPECT_EQ(*surfaceOf(11).autoQuality(),
              AutoQuality(SceneCost(2, 3), surfaceOf(11).fullPixelCount(), 30));
    EXPECT_EQ(surfaceOf(11).decision(), RenderDecision::render(30, 0.5f));
}

TEST_F(ApplyTest, WhileTheIdleSceneShowsWallpapersAreCoveredAndIdleWindowsDrawAtFullScale) {
    // Battery power with runOnBattery set keeps the wallpaper rendering, but at 15 fps and half
    // scale.
    battery = true;
    AppModel& m = make();
    m.updateSettings([](QuillSettings& s) { s.runOnBattery = true; });
    m.start();
    EXPECT_EQ(surfaceOf(11).decision(), RenderDecision::render(15, 0.5f));
    m.idle()->show();
    EXPECT_TRUE(m.idleShowing());
    // While the idle scene shows, both wallpapers pause as covered.
    for (std::uint32_t id : {11u, 22u})
        EXPECT_EQ(surfaceOf(id).decision(), RenderDecision::paused(PauseReason::covered));
    // The idle scene has one window per display. Each renders at the battery rate, 15 fps, but at
    // full scale.
    ASSERT_EQ(m.idle()->windowCount(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(m.idle()->window(i).surface().decision(), RenderDecision::render(15, 1.0f));
    // Input on a shown window dismisses the idle scene and the wallpaper returns to its battery
    // decision.
    fakeSystem->windows(true).front()->onInput();
    EXPECT_FALSE(m.idleShowing());
    EXPECT_EQ(surfaceOf(11).decision(), RenderDecision::render(15, 0.5f));
}

TEST_F(ApplyTest, APreviewShowsWhileDisabledAndOnlyTheSettingTurningOffEndsAShownScene) {
    AppModel& m = started();
    // The idle scene setting is off here, so show() acts as a preview.
    ASSERT_FALSE(m.settings().idleSceneEnabled);
    m.idle()->show();
    m.apply();
    EXPECT_TRUE(m.idle()->showing());  // the preview stays through applies
    fakeSystem->windows(true).front()->onInput();
    EXPECT_FALSE(m.idle()->showing());

    m.updateSettings([](QuillSettings& s) {
        s.idleSceneEnabled = true;
        s.idleMinutes = 2;
    });
    // 200 idle seconds exceed the 2 configured minutes (120 s), so firing the timer shows the idle
    // scene.
    idleSeconds = 200;
    ASSERT_TRUE(timers.fire());
    ASSERT_TRUE(m.idle()->showing());
    // Turning the setting off hides the shown scene and leaves no timer running.
    m.updateSettings([](QuillSettings& s) { s.idleSceneEnabled = false; });
    EXPECT_FALSE(m.idle()->showing());
    EXPECT_EQ(timers.activeCount(), 0);
}

TEST_F(ApplyTest, CoveredAndSimulatedCoveredDisplaysPause) {
    AppModel& m = started();
    // Covering display 11 pauses only that display. Uncovering it resumes rendering. Both status
    // rows remain throughout.
    fakeSystem->setCovered(11, true);
    EXPECT_EQ(surfaceOf(11).decision(), RenderDecision::paused(PauseReason::covered));
    EXPECT_TRUE(surfaceOf(22).decision().isRendering());
    fakeSystem->setCovered(11, false);
    EXPECT_TRUE(surfaceOf(11).decision().isRendering());
    EXPECT_EQ(m.statuses().size(), 2u);

    model.reset();
    system = std::make_unique<FakeWindowSystem>();
    system->list = {screen(11)};
    // The simulateCovered developer switch pauses a display that no window covers.
    defaults->setBool("simulateCovered", true);
    started();
    EXPECT_EQ(surfaceOf(11).decision(), RenderDecision::paused(PauseReason::covered));
}

TEST_F(ApplyTest, SecondaryDisplaysAndDisplaysWithoutIdCountAsSecondary) {
    // The first screen has no id and sits first in the list. Display 22 still gets index 1 and the
    // secondary frame rate.
    system->list = {DisplayScreen{std::nullopt, "No id", DisplayFrame{0, 0, 800, 600}, 1},
                    screen(22, 800)};
    started();
    EXPECT_EQ(surfaceOf(22).displayIndex(), 1);
    EXPECT_EQ(surfaceOf(22).decision(), RenderDecision::render(RenderPolicy::secondaryFPS, 1.0f));
}

TEST_F(ApplyTest, HostStateFollowsPowerOptionsAndMotion) {
    // The sceneOption switch is parsed into the options the host's frame snapshot carries.
    defaults->setString("sceneOption", "speed=fast");
    AppModel& m = started();
    EXPECT_EQ(m.host()->snapshotFrame().options["speed"], "fast");
    struct Case {
        int thermal;
        bool lowPower;
    };
    // Serious and critical thermal states set lowPower in the snapshot. Fair and nominal clear it.
    // The system's low power mode sets it on its own.
    for (Case c : {Case{thermalFair, false}, Case{thermalSerious, true},
                   Case{thermalCritical, true}, Case{thermalNominal, false}}) {
        session->thermal = c.thermal;
        session->send(SessionChange::thermal, "test");
        EXPECT_EQ(m.host()->snapshotFrame().lowPower, c.lowPower) << c.thermal;
    }
    session->lowPower = true;
    session->send(SessionChange::lowPowerMode, "test");
    EXPECT_TRUE(m.host()->snapshotFrame().lowPower);

    EXPECT_TRUE(surfaceOf(11).parallaxEnabled());
    reduceMotion = true;
    // Reduced motion turns off parallax and pointer reactions on every display and reaches the
    // host snapshot.
    m.reduceMotionChanged();
    for (std::uint32_t id : {11u, 22u}) {
        EXPECT_FALSE(surfaceOf(id).parallaxEnabled());
        EXPECT_FALSE(surfaceOf(id).pointerReacts());
    }
    EXPECT_TRUE(m.host()->snapshotFrame().reduceMotion);
}

TEST_F(ApplyTest, TheWeatherOverrideKeepsTheServiceOffAndIsDrawn) {
    // The third argument marks storm as the probe whose selection turns the weather service on, as
    // the checks below show.
    scenes = {probe("alpha"), probe("storm", "AppProbeScene", true)};
    AppModel& m = started();
    EXPECT_FALSE(m.weather().active());
    m.select(*m.catalog().info("storm"));
    EXPECT_TRUE(m.weather().active());

    model.reset();
    system = std::make_unique<FakeWindowSystem>();
    system->list = {screen(11)};
    // With the weather switch set, selecting storm leaves the service off. The snapshot carries
    // the fixed thunder condition instead.
    defaults->setString("weather", "thunder");
    AppModel& fixed = started();
    fixed.select(*fixed.catalog().info("storm"));
    EXPECT_FALSE(fixed.weather().active());
    const auto weather = fixed.host()->snapshotFrame().weather;
    ASSERT_TRUE(weather);
    EXPECT_EQ(weather->condition, WeatherCondition::thunder);
}

TEST_F(ApplyTest, StatusRowsNameTheDisplaysInIndexOrder) {
    // Display 22 is listed first, so it takes index 0 and the primary rate. 2560×1440 at scale 2
    // gives 5120×2880.
    system->list = {screen(22, 0, 2560, 1440, 2, "Left"), screen(11, 2560, 1920, 1080, 1, "Right")};
    AppModel& m = started();
    ASSERT_EQ(m.statuses().size(), 2u);
    // 14.7 megapixels: the probe's cost starts it at half resolution.
    EXPECT_EQ(m.statuses()[0], (DisplayStatus{22, "Left", "5120\u00D72880",
                                              "Animating at 30 fps, half resolution"}));
    // Display 11 is secondary, at scale 1, and runs at 15 fps with no resolution note.
    EXPECT_EQ(m.statuses()[1],
              (DisplayStatus{11, "Right", "1920\u00D71080", "Animating at 15 fps"}));
}

}  // namespace
}  // namespace quill::testing
