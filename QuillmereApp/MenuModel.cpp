/*
 * Builds the tray menu's items from a MenuState snapshot, top to bottom, with one small helper per
 * item kind. Each trigger captures only the values it needs (an id, a quality, a frame rate, the
 * shown tick), never the state, and calls MenuActions only when it runs. findMenuItem looks items
 * up by key through submenus.
 */
#include "QuillmereApp/MenuModel.h"

namespace quill {

namespace {

MenuItem separator() {
    MenuItem item;
    item.kind = MenuItem::Kind::separator;
    return item;
}

// An empty shortcut means the item has none.
MenuItem button(std::string key, std::string text, std::function<void(MenuActions&)> trigger,
                std::string shortcut = {}) {
    MenuItem item;
    item.kind = MenuItem::Kind::button;
    item.key = std::move(key);
    item.text = std::move(text);
    item.shortcut = std::move(shortcut);
    item.trigger = std::move(trigger);
    return item;
}

// A checkable item; choosing it writes the opposite of what it shows.
MenuItem toggle(std::string key, std::string text, bool on, void (MenuActions::*write)(bool)) {
    MenuItem item;
    item.kind = MenuItem::Kind::toggle;
    item.key = std::move(key);
    item.text = std::move(text);
    item.checkable = true;
    item.checked = on;
    // on is captured when the menu is built: an item built ticked writes false even if the setting
    // has changed since.
    item.trigger = [write, on](MenuActions& actions) { (actions.*write)(!on); };
    return item;
}

// The trigger runs whether or not the row is ticked, so choosing the ticked row acts again.
MenuItem choice(std::string key, std::string text, bool selected,
                std::function<void(MenuActions&)> trigger) {
    MenuItem item;
    item.kind = MenuItem::Kind::choice;
    item.key = std::move(key);
    item.text = std::move(text);
    item.checkable = true;
    item.checked = selected;
    item.trigger = std::move(trigger);
    return item;
}

// A submenu has no trigger and cannot be ticked; only its rows act.
MenuItem submenu(std::string key, std::string text, std::vector<MenuItem> rows) {
    MenuItem item;
    item.kind = MenuItem::Kind::submenu;
    item.key = std::move(key);
    item.text = std::move(text);
    item.items = std::move(rows);
    return item;
}

}  // namespace

std::string idleSceneText(int minutes) {
    // 10 gives "Idle Scene After 10 Minutes".
    return "Idle Scene After " + std::to_string(minutes) + " Minutes";
}

std::vector<MenuItem> buildMenu(const MenuState& state) {
    const QuillSettings& s = state.settings;
    std::vector<MenuItem> menu;

    MenuItem status;
    status.kind = MenuItem::Kind::status;
    status.key = "status";
    status.text = state.statusLine;
    // Disabled and without a trigger, so it cannot be chosen.
    status.enabled = false;
    menu.push_back(std::move(status));
    // Added only when the snapshot carries one, so the separator follows one or two status lines.
    if (state.settingsStatus) {
        MenuItem settingsStatus;
        settingsStatus.kind = MenuItem::Kind::status;
        settingsStatus.key = "settingsStatus";
        settingsStatus.text = *state.settingsStatus;
        settingsStatus.enabled = false;
        menu.push_back(std::move(settingsStatus));
    }
    menu.push_back(separator());

    // Scene picker: ticks the scene chosen, even one that could not be shown (the status line says
    // so); choosing any row, the ticked one too, selects it (and tries a failed one again).
    std::vector<MenuItem> scenes;
    for (const SceneInfo& info : state.scenes) {
        const SceneID id = info.id;
        // The key is "scene." plus the raw id; the tick compares with state.current, the chosen
        // scene, not with the scene actually shown.
        MenuItem row = choice("scene." + id.rawValue, info.title, id == state.current,
                              [id](MenuActions& actions) { actions.selectScene(id); });
        // Lets the view show that scene's menu thumbnail as the row's icon.
        row.iconScene = id.rawValue;
        scenes.push_back(std::move(row));
    }
    menu.push_back(submenu("scene", "Scene", std::move(scenes)));

    menu.push_back(
        toggle("shuffle", "Shuffle Daily", s.shuffleDaily, &MenuActions::setShuffleDaily));
    menu.push_back(button(
        "pause", s.userPaused ? "Resume" : "Pause",
        [](MenuActions& actions) { actions.togglePause(); }, "Ctrl+P"));
    // The text comes from batterySaverAutomatic, while the tick and the value written come from
    // the setting.
    menu.push_back(toggle("batterySaver",
                          state.batterySaverAutomatic ? "Battery Saver (on while on battery)"
                                                      : "Battery Saver (24 fps)",
                          s.batterySaver, &MenuActions::setBatterySaver));
    menu.push_back(toggle("runOnBattery", "Run on Battery (15 fps, half resolution)",
                          s.runOnBattery, &MenuActions::setRunOnBattery));

    std::vector<MenuItem> qualities;
    // One row per quality in allQualities' order, keyed "quality." plus its raw value, ticked when
    // it equals the current setting.
    for (Quality q : allQualities)
        qualities.push_back(choice("quality." + std::string(rawValue(q)), std::string(title(q)),
                                   q == s.quality,
                                   [q](MenuActions& actions) { actions.setQuality(q); }));
    menu.push_back(submenu("quality", "Quality", std::move(qualities)));

    std::vector<MenuItem> rates;
    // A value of 30 would give the key "fps.30", the text "30 fps" and a tick when the cap is 30.
    for (int fps : QuillSettings::fpsChoices)
        rates.push_back(choice("fps." + std::to_string(fps), std::to_string(fps) + " fps",
                               fps == s.fpsCap,
                               [fps](MenuActions& actions) { actions.setFrameRate(fps); }));
    menu.push_back(submenu("fps", "Frame Rate", std::move(rates)));

    menu.push_back(toggle("idleScene", idleSceneText(s.idleMinutes), s.idleSceneEnabled,
                          &MenuActions::setIdleSceneEnabled));
    // The tick comes from the snapshot's loginItemOn, not from the settings.
    menu.push_back(
        toggle("login", "Launch at Login", state.loginItemOn, &MenuActions::setLaunchAtLogin));
    menu.push_back(separator());

    menu.push_back(button(
        "settings", "Settings\u2026", [](MenuActions& actions) { actions.openSettings(); },
        "Ctrl+,"));
    menu.push_back(button("moreApps", state.moreAppsTitle,
                          [](MenuActions& actions) { actions.openMoreApps(); }));
    menu.push_back(button("updates", "Check for Updates\u2026",
                          [](MenuActions& actions) { actions.checkForUpdates(); }));
    menu.push_back(button(
        "quit", "Quit Quillmere", [](MenuActions& actions) { actions.quit(); }, "Ctrl+Q"));
    return menu;
}

// Depth-first in menu order: an item's own key is checked before its submenu, so the first match
// wins. The pointer refers into items and holds only while that vector is unchanged.
const MenuItem* findMenuItem(const std::vector<MenuItem>& items, std::string_view key) {
    for (const MenuItem& item : items) {
        if (item.key == key) return &item;
        if (const MenuItem* inner = findMenuItem(item.items, key)) return inner;
    }
    return nullptr;
}

}  // namespace quill
