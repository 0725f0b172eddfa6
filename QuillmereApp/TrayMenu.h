#pragma once
// The tray icon and its menu: a QSystemTrayIcon whose QMenu shows the items of the menu model
// (MenuModel.h). The menu is rebuilt from a fresh snapshot whenever the state it shows changes
// (coalesced to one rebuild per turn of the event loop, and held back while the menu is open).
//
// AppMenu binds it to the application model: snapshots come from AppModel, actions go to
// AppModel or to the hooks for the windows, the update check and quitting. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QIcon>
#include <QImage>
#include <QObject>

#include "QuillmereApp/MenuModel.h"

class QMenu;
class QStyle;
class QSystemTrayIcon;

namespace quill {

class AppModel;

class TrayMenu final : public QObject {
public:
    using StateSource = std::function<MenuState()>;
    // A scene's menu picture; none while there is none yet.
    using SceneIcon = std::function<std::optional<QImage>(const SceneInfo&)>;

    // `actions` must outlive the menu.
    TrayMenu(StateSource state, MenuActions& actions, SceneIcon sceneIcon = {},
             QObject* parent = nullptr);
    ~TrayMenu() override;

    // The state changed: rebuild at the next turn of the event loop (or when the menu closes).
    void invalidate();
    // Rebuilds the menu now from a fresh snapshot.
    void rebuild();

    // Shows the tray icon. Where there is no system tray this is logged once; the icon appears
    // by itself if a tray starts later.
    void show();

    QMenu* menu() const { return menu_.get(); }
    const std::vector<MenuItem>& items() const { return items_; }

private:
    void fill(QMenu& menu, const std::vector<MenuItem>& items);

    StateSource state_;
    MenuActions& actions_;
    SceneIcon sceneIcon_;
    MenuState shown_;  // the snapshot of the last rebuild
    std::vector<MenuItem> items_;
    std::unique_ptr<QStyle> thumbnailStyle_;  // outlives the menus that use it
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    bool rebuildQueued_ = false;
    bool dirtyWhileOpen_ = false;
};

// The menu's actions on the application model; the hooks open windows, check for updates, quit.
class ModelMenuActions final : public MenuActions {
public:
    struct Hooks {
        std::function<void()> openSettings;
        std::function<void()> openMoreApps;
        std::function<void()> checkForUpdates;
        std::function<void()> quit;
    };
    ModelMenuActions(AppModel& model, Hooks hooks) : model_(model), hooks_(std::move(hooks)) {}

    void selectScene(const SceneID& id) override;
    void setShuffleDaily(bool on) override;
    void togglePause() override;
    void setBatterySaver(bool on) override;
    void setRunOnBattery(bool on) override;
    void setQuality(Quality quality) override;
    void setFrameRate(int fps) override;
    void setIdleSceneEnabled(bool on) override;
    void setLaunchAtLogin(bool on) override;
    void openSettings() override { run(hooks_.openSettings); }
    void openMoreApps() override { run(hooks_.openMoreApps); }
    void checkForUpdates() override { run(hooks_.checkForUpdates); }
    void quit() override { run(hooks_.quit); }

private:
    static void run(const std::function<void()>& hook) {
        if (hook) hook();
    }
    AppModel& model_;
    Hooks hooks_;
};

// The snapshot of the application model that the menu shows.
MenuState menuState(const AppModel& model, std::string moreAppsTitle);

// The tray menu over the application model: rebuilt on every change of the model's published
// state and whenever a scene's thumbnail arrives.
class AppMenu final : public QObject {
public:
    AppMenu(AppModel& model, ModelMenuActions::Hooks hooks, std::string moreAppsTitle,
            QObject* parent = nullptr);
    ~AppMenu() override;

    TrayMenu& tray() { return *tray_; }
    ModelMenuActions& actions() { return actions_; }

private:
    ModelMenuActions actions_;
    std::unique_ptr<TrayMenu> tray_;
};

}  // namespace quill
