#pragma once
// The tray menu as plain data: every item with its text, tick, enabled state, keyboard shortcut
// and action, computed from a snapshot of the application's state. The tray view (TrayMenu)
// turns the items into a QMenu; tests read them directly. Building the items changes nothing;
// an item's action runs only when it is triggered, against a MenuActions.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SceneInfo.h"
#include "core/Settings.h"

namespace quill {

// What the menu shows, taken from the application model at one moment.
struct MenuState {
    std::string statusLine;
    std::optional<std::string>
        settingsStatus;             // a second status line, when the settings can't be saved
    std::vector<SceneInfo> scenes;  // the catalogue, in its order
    SceneID current;  // the scene chosen (after the shuffle), even when another shows in its place
    QuillSettings settings;
    bool batterySaverAutomatic = false;  // battery saver is on by itself right now
    bool loginItemOn = false;
    std::string moreAppsTitle = "More Apps\u2026";  // the more-apps module's localized text
};

// What the menu's items do.
class MenuActions {
public:
    virtual ~MenuActions() = default;
    // Picks a scene by id; an id the catalogue no longer holds does nothing.
    virtual void selectScene(const SceneID& id) = 0;
    virtual void setShuffleDaily(bool on) = 0;
    virtual void togglePause() = 0;
    virtual void setBatterySaver(bool on) = 0;
    virtual void setRunOnBattery(bool on) = 0;
    virtual void setQuality(Quality quality) = 0;
    virtual void setFrameRate(int fps) = 0;
    virtual void setIdleSceneEnabled(bool on) = 0;
    virtual void setLaunchAtLogin(bool on) = 0;
    virtual void openSettings() = 0;
    virtual void openMoreApps() = 0;
    virtual void checkForUpdates() = 0;
    virtual void quit() = 0;
};

struct MenuItem {
    enum class Kind {
        status,  // a line of text that cannot be chosen
        separator,
        submenu,  // a picker: its items are choices, one of them ticked
        toggle,   // a checkable item
        choice,   // one radio row of a picker
        button,
    };

    Kind kind = Kind::button;
    std::string key;  // stable name of the item ("pause", "scene.deepReef", "quality.half", ...)
    std::string text;
    bool checkable = false;
    bool checked = false;
    bool enabled = true;
    std::string shortcut;         // in QKeySequence's portable form ("Ctrl+P"); empty: none
    std::string iconScene;        // a scene row: the id whose menu thumbnail is its icon
    std::vector<MenuItem> items;  // a submenu's rows
    std::function<void(MenuActions&)> trigger;  // none for status lines, separators and submenus
};

// The whole menu, top to bottom.
std::vector<MenuItem> buildMenu(const MenuState& state);

// The item with this key, searching submenus too; none when absent.
const MenuItem* findMenuItem(const std::vector<MenuItem>& items, std::string_view key);

// "Idle Scene After <n> Minutes".
std::string idleSceneText(int minutes);

}  // namespace quill
