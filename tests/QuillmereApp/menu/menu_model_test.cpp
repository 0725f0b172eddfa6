// The tray menu's items computed from snapshots of the application state, without a tray.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuillmereApp/MenuModel.h"

namespace quill {
namespace {

// Records every action as text.
class RecordingActions final : public MenuActions {
public:
    void selectScene(const SceneID& id) override { calls.push_back("select " + id.rawValue); }
    void setShuffleDaily(bool on) override { calls.push_back(flag("shuffle", on)); }
    void togglePause() override { calls.push_back("togglePause"); }
    void setBatterySaver(bool on) override { calls.push_back(flag("batterySaver", on)); }
    void setRunOnBattery(bool on) override { calls.push_back(flag("runOnBattery", on)); }
    void setQuality(Quality q) override { calls.push_back("quality " + std::string(rawValue(q))); }
    void setFrameRate(int fps) override { calls.push_back("fps " + std::to_string(fps)); }
    void setIdleSceneEnabled(bool on) override { calls.push_back(flag("idleScene", on)); }
    void setLaunchAtLogin(bool on) override { calls.push_back(flag("login", on)); }
    void openSettings() override { calls.push_back("openSettings"); }
    void openMoreApps() override { calls.push_back("openMoreApps"); }
    void checkForUpdates() override { calls.push_back("checkForUpdates"); }
    void quit() override { calls.push_back("quit"); }

    // Builds strings such as "shuffle on". Each toggle's menu key matches the name used here, so
    // the toggle test can build its expected call with flag(key, !on).
    static std::string flag(const std::string& name, bool on) {
        return name + (on ? " on" : " off");
    }
    // Calls in the order they were made, one entry per action.
    std::vector<std::string> calls;
};

// Only the id and title vary between the tests' scenes; the remaining constructor arguments are
// held fixed.
SceneInfo scene(const std::string& id, const std::string& title) {
    return SceneInfo(SceneID(id), title, "", "X", {}, false, 12.0f, SceneCost(1, 1), false);
}

// Baseline snapshot with three scenes, deepReef shown, and default settings otherwise. Tests copy
// it and change single fields.
MenuState running() {
    MenuState state;
    state.statusLine = "Deep Reef \u00B7 30 fps";
    state.scenes = {scene("deepReef", "Deep Reef"), scene("alpineLake", "Alpine Lake"),
                    scene("earthOrbit", "Earth from Orbit")};
    state.current = "deepReef";
    return state;
}

// Throws instead of returning null, so a missing key fails the test with the key's name rather
// than dereferencing null.
const MenuItem& item(const std::vector<MenuItem>& menu, const std::string& key) {
    const MenuItem* found = findMenuItem(menu, key);
    if (!found) throw std::runtime_error("no menu item " + key);
    return *found;
}

// Runs one item's action against a fresh recorder and returns what it called. An item without an
// action records a failure and returns an empty list.
std::vector<std::string> trigger(const std::vector<MenuItem>& menu, const std::string& key) {
    RecordingActions actions;
    const MenuItem& it = item(menu, key);
    EXPECT_TRUE(it.trigger) << key << " has no action";
    if (it.trigger) it.trigger(actions);
    return actions.calls;
}

TEST(MenuModel, RunningMenuListsEveryItemInOrderWithShortcuts) {
    const std::vector<MenuItem> menu = buildMenu(running());
    struct Row {
        MenuItem::Kind kind;
        std::string key, text, shortcut;
    };
    using K = MenuItem::Kind;
    // The full running menu, top to bottom, as (kind, key, text, shortcut). Separators have empty
    // keys.
    const std::vector<Row> expected = {
        {K::status, "status", "Deep Reef \u00B7 30 fps", ""},
        {K::separator, "", "", ""},
        {K::submenu, "scene", "Scene", ""},
        {K::toggle, "shuffle", "Shuffle Daily", ""},
        {K::button, "pause", "Pause", "Ctrl+P"},
        {K::toggle, "batterySaver", "Battery Saver (24 fps)", ""},
        {K::toggle, "runOnBattery", "Run on Battery (15 fps, half resolution)", ""},
        {K::submenu, "quality", "Quality", ""},
        {K::submenu, "fps", "Frame Rate", ""},
        {K::toggle, "idleScene", "Idle Scene After 10 Minutes", ""},
        {K::toggle, "login", "Launch at Login", ""},
        {K::separator, "", "", ""},
        {K::button, "settings", "Settings\u2026", "Ctrl+,"},
        {K::button, "moreApps", "More Apps\u2026", ""},
        {K::button, "updates", "Check for Updates\u2026", ""},
        {K::button, "quit", "Quit Quillmere", "Ctrl+Q"},
    };
    // ASSERT rather than EXPECT, so the loop below never indexes past the end of either vector.
    ASSERT_EQ(menu.size(), expected.size());
    for (std::size_t i = 0; i < menu.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(menu[i].kind, expected[i].kind);
        EXPECT_EQ(menu[i].key, expected[i].key);
        EXPECT_EQ(menu[i].text, expected[i].text);
        EXPECT_EQ(menu[i].shortcut, expected[i].shortcut);
        // Only the status line is disabled; only choosable items carry an action.
        EXPECT_EQ(menu[i].enabled, menu[i].kind != K::status);
        // Submenus, separators and the status line carry no trigger; choosing in a submenu goes
        // through its child rows.
        const bool acts = menu[i].kind == K::toggle || menu[i].kind == K::button;
        EXPECT_EQ(static_cast<bool>(menu[i].trigger), acts);
    }
    // Each button maps to exactly one call on MenuActions.
    EXPECT_EQ(trigger(menu, "settings"), std::vector<std::string>{"openSettings"});
    EXPECT_EQ(trigger(menu, "moreApps"), std::vector<std::string>{"openMoreApps"});
    EXPECT_EQ(trigger(menu, "updates"), std::vector<std::string>{"checkForUpdates"});
    EXPECT_EQ(trigger(menu, "quit"), std::vector<std::string>{"quit"});
    EXPECT_EQ(trigger(menu, "pause"), std::vector<std::string>{"togglePause"});
}

TEST(MenuModel, PausedMenuOffersResumeThroughTheSameAction) {
    MenuState state = running();
    state.settings.userPaused = true;
    state.statusLine = "Deep Reef \u00B7 Paused";
    const auto menu = buildMenu(state);
    EXPECT_EQ(item(menu, "pause").text, "Resume");
    EXPECT_EQ(item(menu, "status").text, "Deep Reef \u00B7 Paused");
    // Resume uses the same togglePause call as Pause; only the text follows userPaused.
    EXPECT_EQ(trigger(menu, "pause"), std::vector<std::string>{"togglePause"});
}

// Settings that cannot be saved add a second status line under the first.
TEST(MenuModel, ASettingsStatusFollowsTheStatusLine) {
    MenuState state = running();
    // With settingsStatus unset, no such item exists at all.
    EXPECT_EQ(findMenuItem(buildMenu(state), "settingsStatus"), nullptr);
    state.settingsStatus = "Settings can\u2019t be saved; changes last until you quit";
    const auto menu = buildMenu(state);
    // The second status line sits at index 1, directly under the first status line and before the
    // separator.
    ASSERT_EQ(menu[1].key, "settingsStatus");
    EXPECT_EQ(menu[1].kind, MenuItem::Kind::status);
    EXPECT_EQ(menu[1].text, *state.settingsStatus);
    EXPECT_FALSE(menu[1].enabled);
}

TEST(MenuModel, TogglesShowTheirValueAndWriteItsOpposite) {
    struct Case {
        std::string key;
        // A plain function pointer; captureless lambdas convert to it.
        void (*set)(MenuState&, bool);
    };
    const std::vector<Case> cases = {
        {"shuffle", [](MenuState& s, bool on) { s.settings.shuffleDaily = on; }},
        {"batterySaver", [](MenuState& s, bool on) { s.settings.batterySaver = on; }},
        {"runOnBattery", [](MenuState& s, bool on) { s.settings.runOnBattery = on; }},
        {"idleScene", [](MenuState& s, bool on) { s.settings.idleSceneEnabled = on; }},
        {"login", [](MenuState& s, bool on) { s.loginItemOn = on; }},
    };
    // Each toggle is built once off and once on. The checkmark must mirror the state, and
    // triggering must write the opposite: shuffle on yields the call "shuffle off".
    for (const Case& c : cases) {
        for (bool on : {false, true}) {
            SCOPED_TRACE(c.key + (on ? " on" : " off"));
            MenuState state = running();
            c.set(state, on);
            const auto menu = buildMenu(state);
            EXPECT_TRUE(item(menu, c.key).checkable);
            EXPECT_EQ(item(menu, c.key).checked, on);
            EXPECT_EQ(trigger(menu, c.key),
                      std::vector<std::string>{RecordingActions::flag(c.key, !on)});
        }
    }
}

TEST(MenuModel, BatterySaverTextFollowsTheAutomaticRule) {
    // On battery with the automatic rule on and the saver itself off: the saver runs by itself,
    // the toggle stays off, and switching it on stores the saver.
    MenuState state = running();
    // Automatic rule on, stored saver off: the text changes to the automatic wording, the toggle
    // stays unchecked, and triggering writes the saver on.
    state.batterySaverAutomatic = true;
    auto menu = buildMenu(state);
    EXPECT_EQ(item(menu, "batterySaver").text, "Battery Saver (on while on battery)");
    EXPECT_FALSE(item(menu, "batterySaver").checked);
    EXPECT_EQ(trigger(menu, "batterySaver"), std::vector<std::string>{"batterySaver on"});

    // With the rule off and the saver stored on, the text returns to the fixed wording and the
    // item is checked.
    state.batterySaverAutomatic = false;
    state.settings.batterySaver = true;
    menu = buildMenu(state);
    EXPECT_EQ(item(menu, "batterySaver").text, "Battery Saver (24 fps)");
    EXPECT_TRUE(item(menu, "batterySaver").checked);
}

TEST(MenuModel, ScenePickerTicksTheSceneShownNotTheStoredChoice) {
    MenuState state = running();
    state.settings.scene = "deepReef";
    state.settings.shuffleDaily = true;
    // The stored choice is deepReef with shuffle on, but alpineLake is shown. The tick must follow
    // `current`, not settings.scene.
    state.current = "alpineLake";  // the day's scene
    const auto menu = buildMenu(state);
    const MenuItem& picker = item(menu, "scene");
    ASSERT_EQ(picker.items.size(), 3u);
    std::vector<std::string> titles, ticked;
    for (const MenuItem& row : picker.items) {
        EXPECT_EQ(row.kind, MenuItem::Kind::choice);
        // Row keys are "scene." plus the id. substr(6) strips that six-character prefix, so
        // "scene.alpineLake" must carry iconScene "alpineLake".
        EXPECT_EQ(row.iconScene, row.key.substr(6));
        titles.push_back(row.text);
        if (row.checked) ticked.push_back(row.key);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Deep Reef", "Alpine Lake", "Earth from Orbit"}));
    EXPECT_EQ(ticked, std::vector<std::string>{"scene.alpineLake"});
    // Every row selects, the ticked one too.
    EXPECT_EQ(trigger(menu, "scene.alpineLake"), std::vector<std::string>{"select alpineLake"});
    EXPECT_EQ(trigger(menu, "scene.earthOrbit"), std::vector<std::string>{"select earthOrbit"});
}

TEST(MenuModel, QualityAndFrameRatePickers) {
    MenuState state = running();
    state.settings.quality = Quality::half;
    // The frame-rate picker has two rows, 15 and 30, and 15 must be the ticked one.
    state.settings.fpsCap = 15;
    const auto menu = buildMenu(state);
    std::vector<std::pair<std::string, bool>> quality, fps;
    for (const MenuItem& row : item(menu, "quality").items)
        quality.emplace_back(row.text, row.checked);
    for (const MenuItem& row : item(menu, "fps").items) fps.emplace_back(row.text, row.checked);
    EXPECT_EQ(quality,
              (std::vector<std::pair<std::string, bool>>{
                  {"Auto", false}, {"Full resolution", false}, {"Half resolution", true}}));
    EXPECT_EQ(fps,
              (std::vector<std::pair<std::string, bool>>{{"15 fps", true}, {"30 fps", false}}));
    // Picker row keys are the picker key plus the value, as in "quality.auto" and "fps.30".
    EXPECT_EQ(trigger(menu, "quality.auto"), std::vector<std::string>{"quality auto"});
    EXPECT_EQ(trigger(menu, "fps.30"), std::vector<std::string>{"fps 30"});
}

TEST(MenuModel, IdleMinutesAndMoreAppsTextComeFromTheState) {
    MenuState state = running();
    // The idle item's minutes come from settings.idleMinutes, and moreAppsTitle replaces the More
    // Apps text as given.
    state.settings.idleMinutes = 15;
    state.moreAppsTitle = "M\u00E1s apps\u2026";
    const auto menu = buildMenu(state);
    EXPECT_EQ(item(menu, "idleScene").text, "Idle Scene After 15 Minutes");
    EXPECT_EQ(item(menu, "moreApps").text, "M\u00E1s apps\u2026");
}

TEST(MenuModel, WithoutAGpuTheMenuIsCompleteAndShowsWhy) {
    MenuState state = running();
    state.statusLine = "Vulkan isn\u2019t available on this computer";
    const auto gpuless = buildMenu(state);
    const auto normal = buildMenu(running());
    // Item for item, keys and enabled flags must match the normal menu: lacking Vulkan removes and
    // disables nothing, and only the status text differs.
    ASSERT_EQ(gpuless.size(), normal.size());
    for (std::size_t i = 0; i < gpuless.size(); ++i) {
        EXPECT_EQ(gpuless[i].key, normal[i].key);
        EXPECT_EQ(gpuless[i].enabled, normal[i].enabled);
    }
    EXPECT_EQ(item(gpuless, "status").text, "Vulkan isn\u2019t available on this computer");
    // Scene rows still route to selectScene when no GPU is available.
    EXPECT_EQ(trigger(gpuless, "scene.earthOrbit"), std::vector<std::string>{"select earthOrbit"});
}

}  // namespace
}  // namespace quill
