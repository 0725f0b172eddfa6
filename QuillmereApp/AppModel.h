#pragma once
// The application's one state object. It owns every long-lived service (weather, place,
// thumbnails, power), the scene host, the frame driver, the wallpaper windows and the idle scene;
// it holds the user's settings and stores them; it connects the services' changes to the one
// reconfiguration step, apply(); and it publishes what the menu and the settings window show:
// the settings, the power facts, one status row per display, whether the idle scene shows, the
// login-item state and the scene being shown. Each published value has a change signal, emitted
// only when a written value differs. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

#include "QuillmereApp/DisplayStatus.h"
#include "QuillmereApp/IdleScene.h"
#include "core/Date.h"
#include "core/RenderPolicy.h"
#include "core/SceneCatalog.h"
#include "core/Settings.h"
#include "core/TimeZone.h"
#include "core/Weather.h"
#include "engine/SceneHostOptions.h"
#include "platform/display/DisplayLink.h"

namespace quill {

class FrameDriver;
class LoginItemService;
class MetalContext;
class PlaceService;
class PowerMonitor;
class SceneHost;
class SceneSurfaceView;
class StallMeter;
class ThumbnailStore;
class UserDefaults;
class WallpaperHost;
class WeatherService;
class WindowSystem;
struct DisplayScreen;
struct ScreenPoint;
namespace http {
class HttpClient;
}

// Everything the model is built over. The application fills it with the real services; tests
// with fakes. Services left empty are made with their defaults where they have them.
struct AppModelServices {
    // Made and ended where the services are complete, so that this header can name them only.
    AppModelServices();
    ~AppModelServices();
    AppModelServices(AppModelServices&&) noexcept;
    AppModelServices& operator=(AppModelServices&&) noexcept;

    std::shared_ptr<UserDefaults> defaults;  // settings and developer switches (required)
    std::shared_ptr<MetalContext> metal;     // none: nothing is drawn
    bool filesMissing = false;      // `metal` is none for want of Quillmere's files, not of a GPU
    std::vector<SceneInfo> scenes;  // the catalogue before classes are checked
    std::vector<SceneInfo> scenesWithoutClass;   // catalogue scenes whose class is missing
    std::unique_ptr<PowerMonitor> powerMonitor;  // required
    std::unique_ptr<http::HttpClient> http;      // the weather service's client (kept for its life)
    std::unique_ptr<WeatherService> weather;     // required
    std::unique_ptr<PlaceService> places;        // required
    std::unique_ptr<LoginItemService> loginItem;  // required
    std::unique_ptr<ThumbnailStore> thumbnails;   // may be none
    std::unique_ptr<WindowSystem> windows;        // required when `metal` is set
    IdleSource idle;
    TimerFactory timers = qtTimers();
    MediaClock clock = systemMediaClock();
    DisplayLinkFactory makeLink;  // the frame driver's display link
    std::function<std::optional<ScreenPoint>()> pointer;
    std::function<Date()> now = &Date::now;
    std::function<TimeZone()> timeZone = &TimeZone::current;
    std::function<bool()> reduceMotion;  // none: motion is never reduced
    SceneHostOptions hostOptions;        // the host's clock is replaced by `clock`
};

class AppModel final : public QObject {
    Q_OBJECT
public:
    static inline const char* const settingsKey = "settings";
    // Where a stored record that could not be read whole is kept before anything writes over it;
    // a later, different one goes to "settings.unreadable.2" and so on.
    static inline const char* const unreadableSettingsKey = "settings.unreadable";
    static inline const char* const noVulkanLog = "Vulkan is not available; nothing to draw";
    static inline const char* const noVulkanStatus = "Vulkan isn\u2019t available on this computer";
    static inline const char* const filesMissingLog =
        "Quillmere's files are missing; nothing to draw";
    static inline const char* const filesMissingStatus = "Quillmere\u2019s files are missing";
    static inline const char* const idleStatus = "Idle scene showing";
    static inline const char* const noSceneStatus = "No scene could be loaded";
    static inline const char* const notShownStatus = "The scene couldn\u2019t be shown";
    static inline const char* const unsavedSettingsStatus =
        "Settings can\u2019t be saved; changes last until you quit";
    static constexpr double referencePixels = 2073600;  // 1920 x 1080
    static constexpr int referenceFPS = 30;

    // Builds the model: reads the settings (from the defaults when `persist`), the developer
    // switches and the catalogue, and makes the host and driver when there is a GPU. Makes no
    // window and runs no apply.
    AppModel(AppModelServices services, bool persist);
    ~AppModel() override;

    // Once, when the application has finished launching.
    void start();
    // Once, at termination: dismisses the idle scene, tears the windows down, stops the driver.
    void stop();
    // The reconfiguration step (ApplyStep.cpp); does nothing before start().
    void apply();

    // ---- published state
    const QuillSettings& settings() const { return settings_; }
    // Every assignment, equal or not, runs settingsDidChange with the previous value.
    void setSettings(QuillSettings settings);
    // One assignment of a changed copy: model.update([](QuillSettings& s) { s.parallax = false; }).
    void updateSettings(const std::function<void(QuillSettings&)>& change);
    const PowerContext& power() const { return power_; }
    const std::vector<DisplayStatus>& statuses() const { return statuses_; }
    bool idleShowing() const { return idleShowing_; }
    bool loginItemOn() const { return loginItemOn_; }
    const SceneInfo& current() const { return current_; }
    // False while no scene could be loaded at all (not even the fallback).
    bool sceneDrawn() const { return sceneDrawn_; }
    // The scene the settings and the developer switches ask for, whether or not it could be
    // shown: the one the menu marks. current() is what is shown in its place (and what this
    // gives while the catalogue is empty).
    SceneInfo chosen() const;
    const std::optional<std::string>& loginMessage() const { return loginMessage_; }

    // ---- fixed parts
    // The store of the settings and developer switches; the settings window keeps its own state
    // there.
    UserDefaults& defaults() { return *services_.defaults; }
    bool metalAvailable() const { return metal_ != nullptr; }
    WeatherService& weather() { return *services_.weather; }
    ThumbnailStore* thumbnails() { return services_.thumbnails.get(); }
    const SceneCatalog& catalog() const { return catalog_; }
    SceneHost* host() { return host_.get(); }
    FrameDriver* driver() { return driver_.get(); }
    WallpaperHost* wallpaper() { return wallpaper_.get(); }
    IdleScene* idle() { return idle_.get(); }
    PowerMonitor& powerMonitor() { return *services_.powerMonitor; }
    PlaceService& places() { return *services_.places; }
    const std::set<SceneID>& failedScenes() const { return failedScenes_; }
    const std::optional<SceneID>& sceneOverride() const { return sceneOverride_; }
    const std::map<std::string, std::string>& optionOverrides() const { return optionOverrides_; }
    const std::optional<WeatherState>& weatherOverride() const { return weatherOverride_; }
    bool simulateCovered() const { return simulateCovered_; }
    bool reduceMotion() const { return reduceMotion_; }

    // ---- reactions
    void settingsDidChange(const QuillSettings& old);
    void pushWeather();
    void gpuMeasured(SceneSurfaceView& surface, double gpuPercent);
    // The platform's reduce-motion preference may have changed: re-read it and apply.
    void reduceMotionChanged();

    // ---- read by the menu and the settings window
    std::string statusLine() const;
    // A second status line: that the settings cannot be saved; none while they can.
    std::optional<std::string> settingsStatus() const;
    bool batterySaverIsAutomatic() const;
    // "<width>×<height>" of the display in device pixels (fractions dropped).
    static std::string pixelsText(const DisplayScreen& screen);

    // ---- user actions
    void togglePause();
    // Shows `scene` from now on and turns the daily shuffle off, in one settings assignment. A
    // scene that could not be shown in this run is tried again.
    void select(const SceneInfo& scene);
    void setLoginItem(bool on);
    // Reads the login-item service's status again (the user may have changed it elsewhere);
    // observers hear of it only when it differs.
    void refreshLoginItem();
    // Look-ups answer later on the main thread: none on success, else the text to show.
    void lookUpPlace(const QString& text, std::function<void(std::optional<std::string>)> done);
    void useCurrentLocation(std::function<void(std::optional<std::string>)> done);
    void clearPlace();

    // ---- performance report
    void startPerfTimer();
    void perfReport();
    bool perfTimerRunning() const { return perfTimer_ != nullptr; }

    // The developer switch "sceneOption": "key=value" pairs separated by commas.
    static std::map<std::string, std::string> parseOptionOverrides(const std::string& text);

signals:
    void settingsChanged();
    void powerChanged();
    void statusesChanged();
    void idleShowingChanged();
    void loginItemOnChanged();
    void currentChanged();
    void sceneDrawnChanged();
    void loginMessageChanged();
    void settingsProblemChanged();

private:
    void setPower(const PowerContext& power);
    void setIdleShowing(bool showing);
    void setLoginMessage(std::optional<std::string> message);
    void setLoginItemOn(bool on);
    bool idleAllowed() const;
    void armDayTimer();
    // Takes up the defaults' problem and logs it when it is new.
    void checkSettingsStore();

    std::string startedScene() const;
    // The apply step's parts (ApplyStep.cpp).
    SceneInfo resolveScene() const;
    void loadScene(const SceneInfo& resolved);
    void decideDisplays(const PowerContext& power, const QuillSettings& settings, bool idleShowing);
    void rebuildStatuses();

    AppModelServices services_;
    bool persist_;
    QuillSettings settings_;
    PowerContext power_;
    std::vector<DisplayStatus> statuses_;
    bool idleShowing_ = false;
    bool loginItemOn_ = false;
    SceneInfo current_;
    bool sceneDrawn_ = true;
    std::optional<std::string> loginMessage_;
    std::optional<std::string> settingsProblem_;

    std::shared_ptr<MetalContext> metal_;
    SceneCatalog catalog_;
    std::optional<SceneID> sceneOverride_;
    std::map<std::string, std::string> optionOverrides_;
    std::optional<WeatherState> weatherOverride_;
    bool simulateCovered_ = false;
    bool reduceMotion_ = false;
    std::set<SceneID> failedScenes_;
    // The scene and settings of the last apply whose load left no scene at all: the same load is
    // not tried again until one of them changes.
    struct NothingLoaded {
        SceneID scene;
        QuillSettings settings;
    };
    std::optional<NothingLoaded> nothingLoaded_;

    std::unique_ptr<SceneHost> host_;
    std::unique_ptr<FrameDriver> driver_;
    std::unique_ptr<WallpaperHost> wallpaper_;
    std::unique_ptr<IdleScene> idle_;

    std::unique_ptr<QTimer> perfTimer_;
    std::unique_ptr<StallMeter> stallMeter_;
    QTimer dayTimer_;
    double lastCPU_ = 0;
    double lastPerf_ = 0;
    bool started_ = false;
};

}  // namespace quill
