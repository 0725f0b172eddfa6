// The application model: settings storage, developer switches, user actions, the status line and
// the idle rule.

#include "tests/QuillmereApp/model/AppFakes.h"

#include <QSignalSpy>

namespace quill::testing {
namespace {

// Returns the raw record stored under key as text, or nullopt when nothing is stored there.
std::optional<std::string> storedSettings(const UserDefaults& d,
                                          const char* key = AppModel::settingsKey) {
    auto data = d.data(key);
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
}

// Pairs are split on commas. Each pair splits at its first "=", so values may contain "=". Pieces
// with an empty key, an empty value or no "=" are dropped. For a repeated key the later value
// wins, as in "k=1,k=2" giving k=2.
TEST(OptionOverrides, ParseLikeTheDeveloperSwitchPromises) {
    using Map = std::map<std::string, std::string>;
    const std::vector<std::pair<std::string, Map>> cases = {
        {"", {}},
        {"speed=2,weather=rain", {{"speed", "2"}, {"weather", "rain"}}},
        {",,a=1,,b=,c=2=3", {{"a", "1"}, {"c", "2=3"}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"a=", {}},
        {"=b", {}},
        {"novalue", {}},
        {"k=1,k=2", {{"k", "2"}}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(AppModel::parseOptionOverrides(text), expected) << text;
}

TEST_F(ModelTest, ReadsStoredSettingsAndDeveloperSwitches) {
    QuillSettings stored;
    stored.scene = "beta";
    // Out-of-range values are clamped on reading, so 500 reads back as 120.
    stored.idleMinutes = 500;  // sanitised to 120
    const std::string text = *stored.encoded();
    defaults->setData(AppModel::settingsKey, DefaultsData(text.begin(), text.end()));
    defaults->setString("scene", "gamma");
    defaults->setString("sceneOption", "speed=2");
    defaults->setString("weather", "snow");
    defaults->setBool("simulateCovered", true);
    // gamma's class "Missing" is not registered. gamma is logged and left out of the catalog, yet
    // the scene switch still records it as the override.
    withoutClass = {probe("gamma", "Missing")};
    AppModel& m = make();
    EXPECT_EQ(m.settings().scene, SceneID("beta"));
    EXPECT_EQ(m.settings().idleMinutes, 120);
    EXPECT_EQ(m.sceneOverride(), SceneID("gamma"));
    EXPECT_EQ(m.optionOverrides().at("speed"), "2");
    ASSERT_TRUE(m.weatherOverride());
    EXPECT_EQ(m.weatherOverride()->condition, WeatherCondition::snow);
    EXPECT_TRUE(m.simulateCovered());
    ASSERT_EQ(m.catalog().scenes.size(), 2u);
    EXPECT_FALSE(m.catalog().info("gamma"));
    EXPECT_TRUE(log.contains("scene gamma has no class Missing; not offered"));
    // The model is only made, never started, and its current scene is deepReef.
    EXPECT_EQ(m.current().id, SceneID::deepReef());
}

TEST_F(ModelTest, UnreadableStoredSettingsGiveDefaultsAndAnUnknownWeatherTextIsIgnored) {
    // A record that is not JSON gives default settings. The weather switch "hail" names no known
    // condition, so no weather override is set.
    const std::string junk = "{not json";
    defaults->setData(AppModel::settingsKey, DefaultsData(junk.begin(), junk.end()));
    defaults->setString("weather", "hail");
    AppModel& m = make();
    EXPECT_EQ(m.settings(), QuillSettings());
    EXPECT_FALSE(m.weatherOverride());
    // Reading leaves the junk in place. The first change copies it under unreadableSettingsKey
    // before writing the new record.
    EXPECT_EQ(storedSettings(*defaults), junk);  // replaced only at the next change
    m.togglePause();
    EXPECT_EQ(storedSettings(*defaults, AppModel::unreadableSettingsKey), junk);
}

// One bad byte in one string: every other stored value is used, and the record is kept beside
// before the first change can write over it, once, however often the program starts with it.
TEST_F(ModelTest, ADamagedRecordKeepsItsReadableKeysAndIsKeptBesideOnce) {
    // The one bad byte sits inside place.name, so only place is dropped. scene, quality and fpsCap
    // are still read.
    const std::string damaged =
        R"({"scene":"beta","quality":"half","fpsCap":15,"place":{"name":"Troms)"
        "\xf8"
        R"(","latitude":69.6,"longitude":18.9}})";
    defaults->setData(AppModel::settingsKey, DefaultsData(damaged.begin(), damaged.end()));
    AppModel& m = make();
    EXPECT_EQ(m.settings().scene, SceneID("beta"));
    EXPECT_EQ(m.settings().quality, Quality::half);
    EXPECT_EQ(m.settings().fpsCap, 15);
    EXPECT_FALSE(m.settings().place);
    // The damaged record is copied aside during make(), before any change. The log names the bad
    // key path and the key it was kept under.
    EXPECT_EQ(storedSettings(*defaults, AppModel::unreadableSettingsKey), damaged);
    const auto kept = log.messagesStartingWith(
        "settings: the stored record could not be read whole (\"place\".\"name\": ");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(kept[0].find("kept as \"settings.unreadable\""), std::string::npos) << kept[0];

    // The first change writes a fresh record that keeps the readable values and leaves the copy
    // untouched.
    m.togglePause();
    const QuillSettings written = QuillSettings::decode(*storedSettings(*defaults));
    EXPECT_TRUE(written.userPaused);
    EXPECT_EQ(written.fpsCap, 15);
    EXPECT_EQ(written.quality, Quality::half);
    EXPECT_EQ(storedSettings(*defaults, AppModel::unreadableSettingsKey), damaged);

    // Read again, the same record adds no copy; another damaged one gets a place of its own.
    defaults->setData(AppModel::settingsKey, DefaultsData(damaged.begin(), damaged.end()));
    make();
    EXPECT_FALSE(defaults->contains("settings.unreadable.2"));
    const std::string other = "{\"scene\": \"\xff\"}";
    defaults->setData(AppModel::settingsKey, DefaultsData(other.begin(), other.end()));
    make();
    EXPECT_EQ(storedSettings(*defaults, AppModel::unreadableSettingsKey), damaged);
    EXPECT_EQ(storedSettings(*defaults, "settings.unreadable.2"), other);
}

// Settings that cannot be read or saved are told once, in the log (naming the file and the
// reason) and in a second status line; what the user changes still takes effect for the run.
TEST_F(ModelTest, SettingsThatCannotBeSavedAreToldAndChangesStillTakeEffect) {
    // The problem text stands for a store that cannot save. It is logged once with the note that
    // changes last until quitting.
    defaults->setProblem(
        "/home/u/.config/Quillmere/Quillmere.conf can't be saved: Read-only file system");
    AppModel& m = started();
    // The spy starts after start has already set the status. Changes made while saving still fails
    // emit no settingsProblemChanged.
    QSignalSpy problem(&m, &AppModel::settingsProblemChanged);
    EXPECT_EQ(log.messagesStartingWith("settings: "),
              std::vector<std::string>{
                  "settings: /home/u/.config/Quillmere/Quillmere.conf can't be saved: Read-only "
                  "file system; changes are kept until Quillmere quits"});
    EXPECT_EQ(m.settingsStatus(), AppModel::unsavedSettingsStatus);
    m.select(*m.catalog().info("beta"));
    EXPECT_EQ(m.current().id, SceneID("beta"));
    EXPECT_EQ(log.messagesStartingWith("settings: ").size(), 1u) << "told once";
    EXPECT_EQ(problem.count(), 0);

    // Once saving works again, the next change clears the status, emits the signal once and logs
    // "saved again".
    defaults->setProblem(std::nullopt);
    m.togglePause();
    EXPECT_EQ(m.settingsStatus(), std::nullopt);
    EXPECT_EQ(problem.count(), 1);
    EXPECT_TRUE(log.contains("settings: saved again"));
}

TEST_F(ModelTest, WritesSettingsOnlyWhenTheyChange) {
    AppModel& m = make();
    QSignalSpy changed(&m, &AppModel::settingsChanged);
    // Setting equal settings neither writes nor emits settingsChanged.
    m.setSettings(m.settings());
    EXPECT_FALSE(storedSettings(*defaults));
    EXPECT_EQ(changed.count(), 0);
    m.togglePause();
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(storedSettings(*defaults));
    EXPECT_TRUE(QuillSettings::decode(*storedSettings(*defaults)).userPaused);
}

TEST_F(ModelTest, NotPersistingNeitherReadsNorWrites) {
    const std::string text = R"({"userPaused":true})";
    defaults->setData(AppModel::settingsKey, DefaultsData(text.begin(), text.end()));
    // With persistence off, the stored userPaused is not read and the toggle does not overwrite
    // the stored text.
    AppModel& m = make(false);
    EXPECT_FALSE(m.settings().userPaused);
    m.togglePause();
    EXPECT_EQ(storedSettings(*defaults), text);
}

TEST_F(ModelTest, ARecordThatCannotBeEncodedLeavesTheStoredOneAndIsLogged) {
    AppModel& m = make();
    m.togglePause();
    const auto before = storedSettings(*defaults);
    // A scene option key with bytes the encoder rejects makes encoding fail. The previous record
    // stays stored and the failure is logged.
    m.updateSettings([](QuillSettings& s) { s.sceneOptions["alpha.\xff\xfe"] = "x"; });
    EXPECT_EQ(storedSettings(*defaults), before);
    EXPECT_FALSE(log.messagesStartingWith("settings not saved: ").empty());
}

TEST_F(ModelTest, APlaceChangeReachesTheWeatherServiceBeforeTheApply) {
    AppModel& m = started();
    const Place oslo("Oslo", 59.9139, 10.7522);
    // The new place reaches both the weather service and the host. clearPlace removes it from the
    // service and turns useLocation off.
    m.updateSettings([&](QuillSettings& s) { s.place = oslo; });
    ASSERT_TRUE(m.weather().place());
    EXPECT_EQ(m.weather().place()->name, "Oslo");
    EXPECT_EQ(m.host()->place()->name, "Oslo");
    m.clearPlace();
    EXPECT_FALSE(m.weather().place());
    EXPECT_FALSE(m.settings().useLocation);
}

TEST_F(ModelTest, SelectTurnsTheShuffleOffInOneWriteAndLoadsOnlyTheChosenScene) {
    AppModel& m = started();
    m.updateSettings([](QuillSettings& s) { s.shuffleDaily = true; });
    ProbeScene::made().clear();
    log.clear();
    QSignalSpy changed(&m, &AppModel::settingsChanged);
    const SceneID shuffled = m.current().id;
    // The chosen scene always differs from the shuffled one, so the select is a real change.
    const SceneInfo chosen = *m.catalog().info(shuffled == SceneID("beta") ? "gamma" : "beta");
    m.select(chosen);
    // Turning the shuffle off and storing the chosen scene happen in one write. Exactly one scene,
    // the chosen one, is made, once.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(m.settings().shuffleDaily);
    EXPECT_EQ(m.current().id, chosen.id);
    EXPECT_EQ(log.messagesStartingWith("scene: "),
              std::vector<std::string>{"scene: " + chosen.id.rawValue});
    EXPECT_EQ(ProbeScene::made(), (std::map<std::string, int>{{chosen.id.rawValue, 1}}));
    EXPECT_FALSE(QuillSettings::decode(*storedSettings(*defaults)).shuffleDaily);
}

TEST_F(ModelTest, APowerChangeBeforeStartIsNotLost) {
    AppModel& m = make();
    // A power change arriving before start is recorded. Start then applies it, pausing display 11
    // for battery.
    session->battery = true;
    session->send(SessionChange::powerSource, "test");
    EXPECT_TRUE(m.power().onBattery);
    m.start();
    EXPECT_EQ(surfaceOf(11).decision(), RenderDecision::paused(PauseReason::battery));
}

TEST_F(ModelTest, AnUnchangedPowerCallbackStillApplies) {
    AppModel& m = started();
    QSignalSpy power(&m, &AppModel::powerChanged);
    // The display is forced into a stale paused decision, so a rerun apply becomes visible.
    surfaceOf(11).apply(
        RenderDecision::paused(PauseReason::thermal));  // stale, to see the apply run
    // The callback reports the same power state: no powerChanged fires, but the apply still runs
    // and restores rendering.
    m.powerMonitor().onChange(m.power());
    EXPECT_EQ(power.count(), 0);
    EXPECT_TRUE(surfaceOf(11).decision().isRendering());
}

TEST_F(ModelTest, IdleRuleFollowsPauseAndPower) {
    AppModel& m = started();
    EXPECT_TRUE(m.idle()->allowed());
    // A user pause forbids the idle scene, and so do a screen lock, a screensaver start or an
    // imminent sleep.
    m.togglePause();
    EXPECT_FALSE(m.idle()->allowed());
    m.togglePause();
    for (SessionChange c : {SessionChange::screenLocked, SessionChange::screensaverStarted,
                            SessionChange::willSleep}) {
        session->send(c, "test");
        EXPECT_FALSE(m.idle()->allowed());
    }
}

TEST_F(ModelTest, StatusLine) {
    AppModel& m = started();
    // The two displays run at different rates, so each is named.
    EXPECT_EQ(
        m.statusLine(),
        "Probe alpha \u00B7 Screen 11: Animating at 30 fps \u00B7 Screen 22: Animating at 15 fps");
    m.updateSettings([](QuillSettings& s) { s.secondaryFullRate = true; });
    // With secondary displays at full rate the rates match and one summary replaces the per-screen
    // parts. Covering display 22 splits them again.
    EXPECT_EQ(m.statusLine(), "Probe alpha \u00B7 Animating at 30 fps");
    fakeSystem->setCovered(22, true);
    EXPECT_EQ(m.statusLine(),
              "Probe alpha \u00B7 Screen 11: Animating at 30 fps \u00B7 Screen 22: " +
                  std::string(label(PauseReason::covered)));
    m.idle()->show();
    // While the idle scene shows, its line replaces everything else.
    EXPECT_EQ(m.statusLine(), "Idle scene showing");
}

TEST_F(ModelTest, WithoutAGpuOrItsFilesNothingStartsButSettingsStillWork) {
    struct Case {
        bool filesMissing;
        std::string log, status;
    };
    // Each case turns off the GPU, and the second also marks the files missing. Each must log
    // exactly one reason, show its status line and create no wallpaper, while a settings change is
    // still stored.
    for (const Case& c : {Case{false, "Vulkan is not available; nothing to draw",
                               "Vulkan isn\u2019t available on this computer"},
                          Case{true, "Quillmere's files are missing; nothing to draw",
                               "Quillmere\u2019s files are missing"}}) {
        model.reset();
        log.clear();
        withMetal = false;
        filesMissing = c.filesMissing;
        AppModel& m = make();
        m.start();
        EXPECT_FALSE(m.metalAvailable());
        EXPECT_EQ(m.wallpaper(), nullptr);
        EXPECT_EQ(log.messages(), std::vector<std::string>{c.log});
        EXPECT_EQ(m.statusLine(), c.status);
        m.togglePause();
        EXPECT_TRUE(storedSettings(*defaults));
    }
}

TEST_F(ModelTest, GpuMeasurementsDropABigDisplayToHalfOnlyOnAuto) {
    // 33 megapixels with this scene's low cost starts at full scale.
    system->list = {screen(11, 0, 3840, 2160, 2)};  // 33 megapixels
    scenes = {probe("alpha", "AppProbeScene", false, SceneCost(0.1, 0.01))};
    AppModel& m = started();
    SceneSurfaceView& s = surfaceOf(11);
    ASSERT_TRUE(s.autoQuality());
    EXPECT_EQ(s.autoQuality()->scale(), 1.0f);
    // An 80% reading held past overrunSeconds drops auto quality to half and logs the display
    // index, the percentage and the new resolution.
    m.gpuMeasured(s, 80);
    now += AutoQuality::overrunSeconds + 1;
    m.gpuMeasured(s, 80);
    EXPECT_EQ(s.autoQuality()->scale(), 0.5f);
    EXPECT_EQ(s.decision(), RenderDecision::render(30, 0.5f));
    EXPECT_TRUE(log.contains("auto quality: display 0 at 80.0% GPU \u2192 half resolution"));
    // Already at half: not observed again.
    const AutoQuality before = *s.autoQuality();
    m.gpuMeasured(s, 80);
    EXPECT_EQ(*s.autoQuality(), before);
}

TEST_F(ModelTest, GpuMeasurementsAreIgnoredAtFixedQuality) {
    system->list = {screen(11, 0, 3840, 2160, 2)};
    AppModel& m = started();
    // With a fixed quality, even 99% readings 20 s apart leave auto quality unchanged.
    m.updateSettings([](QuillSettings& s) { s.quality = Quality::full; });
    SceneSurfaceView& s = surfaceOf(11);
    const AutoQuality before = *s.autoQuality();
    m.gpuMeasured(s, 99);
    now += 20;
    m.gpuMeasured(s, 99);
    EXPECT_EQ(*s.autoQuality(), before);
}

TEST_F(ModelTest, LoginItemApprovalHintAndErrors) {
    AppModel& m = make();
    // Registration that needs approval leaves the login item off and shows the approval hint. A
    // registration failure shows its own text. Success turns the item on and clears the message.
    loginItem->statusAfterRegister = LoginItemStatus::requiresApproval;
    m.setLoginItem(true);
    EXPECT_FALSE(m.loginItemOn());
    EXPECT_EQ(m.loginMessage(), std::string(loginItemApprovalText));
    loginItem->failure = "no autostart folder";
    m.setLoginItem(true);
    EXPECT_EQ(m.loginMessage(), "no autostart folder");
    loginItem->failure.reset();
    loginItem->statusAfterRegister = LoginItemStatus::enabled;
    m.setLoginItem(true);
    EXPECT_TRUE(m.loginItemOn());
    EXPECT_FALSE(m.loginMessage());
}

TEST_F(ModelTest, StopDismissesTearsDownAndStops) {
    AppModel& m = started();
    m.idle()->show();
    // stop dismisses the idle scene, then leaves no wallpaper window, no driver surface and no
    // window in the fake system.
    m.stop();
    EXPECT_FALSE(m.idle()->showing());
    EXPECT_TRUE(m.wallpaper()->windows().empty());
    EXPECT_TRUE(m.driver()->surfaces().empty());
    EXPECT_TRUE(fakeSystem->windows(false).empty());
}

// A scene that cannot be shown is not reported as animating: the status says so, the log says why
// (with the shader compiler's own words), and the frame driver rests instead of ticking.
TEST_F(ModelTest, AFailedSceneSaysSoAndTheDriverRests) {
    // The class asks the context for the "Shared" shader library and returns its error when that
    // fails, so a compile failure becomes the scene's failure.
    SceneClasses::add(
        SceneClass{"AppShaderScene", 1,
                   [](SceneContext& context) -> Expected<std::unique_ptr<QuillScene>, SceneError> {
                       auto library = context.metal.library({"Shared"});
                       if (!library) return Unexpected(library.error());
                       return std::unique_ptr<QuillScene>(new ProbeScene());
                   }});
    scenes = {probe("reef", "AppShaderScene")};
    AppModel& m = make();
    // The cast relies on the fixture's device being the null GPU device. Its compileFailure hook
    // makes every compile fail with the given compiler text.
    auto& nullDevice = static_cast<gpu::NullDevice&>(*device);
    nullDevice.state().compileFailure = [](std::string_view) {
        return std::optional<std::string>("source:12: error: 'sandColour' : undeclared identifier");
    };
    m.start();
    EXPECT_EQ(m.statusLine(), AppModel::noSceneStatus);
    EXPECT_TRUE(
        log.contains("scene reef failed: Shared didn't compile: source:12: error: 'sandColour' : "
                     "undeclared identifier"));
    EXPECT_TRUE(log.contains(
        "started: 2 display(s), scene none, battery false, lowPower false, thermal nominal"));
    // One tick a frame later finds no scene, so the driver pauses its link and logs why.
    now += 1.0 / 30;
    m.driver()->tick(now);
    EXPECT_TRUE(m.driver()->linkPaused());
    EXPECT_TRUE(log.contains("the scene could not be shown: no scene is loaded"));

    // EXPECT checks do not return early, so the class is unregistered and later tests never see
    // it.
    SceneClasses::remove("AppShaderScene");
}

TEST_F(ModelTest, StartLogsTheSummary) {
    // The start summary names the display count, the scene and the power and thermal state.
    started();
    EXPECT_TRUE(log.contains(
        "started: 2 display(s), scene alpha, battery false, lowPower false, thermal nominal"));
}

}  // namespace
}  // namespace quill::testing
