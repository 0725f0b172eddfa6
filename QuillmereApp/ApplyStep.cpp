// AppModel::apply: the one place where the application turns its state into what is on screen.
// It runs after every settings, power, window, coverage, idle-scene, accessibility, day and
// automatic-quality change. Running it twice with nothing changed loads nothing, logs nothing and
// notifies nobody.

#include <algorithm>
#include <memory>

#include "QuillmereApp/AppModel.h"
#include "QuillmereApp/WallpaperHost.h"
#include "QuillmereApp/WeatherService.h"
#include "core/AutoQuality.h"
#include "engine/FrameDriver.h"
#include "engine/SceneHost.h"
#include "platform/log/EventLog.h"

namespace quill {

SceneInfo AppModel::chosen() const {
    if (catalog_.scenes.empty()) return current_;
    std::optional<SceneInfo> resolved;
    if (sceneOverride_) resolved = catalog_.info(*sceneOverride_);
    if (!resolved && settings_.shuffleDaily)
        resolved = catalog_.dailyPick(Date(services_.now()), services_.timeZone());
    if (!resolved) resolved = catalog_.info(settings_.scene);
    if (!resolved) resolved = catalog_.fallback();
    return *resolved;
}

// A scene that could not be shown in this run is not asked for again at every apply; the user
// choosing it again lifts that (select).
SceneInfo AppModel::resolveScene() const {
    const SceneInfo wanted = chosen();
    return failedScenes_.count(wanted.id) ? catalog_.fallback() : wanted;
}

void AppModel::loadScene(const SceneInfo& resolved) {
    SceneHost& host = *host_;
    if (const std::optional<SceneInfo> loading = host.loading();
        loading && loading->id == resolved.id)
        return;
    if (host.scene() && host.info().id == resolved.id) {
        // Back to the scene shown: the one on its way, if any, is dropped when it is ready.
        if (host.loading()) host.load(resolved, {}, false, nullptr);
        return;
    }
    // Nothing could be loaded for this scene and these settings: do not try again, log again or
    // reset the displays' quality at every apply.
    if (!host.scene() && nothingLoaded_ && nothingLoaded_->scene == resolved.id &&
        nothingLoaded_->settings == settings_)
        return;

    bool anyRendering = false;
    for (SceneSurfaceView* s : driver_->surfaces())
        anyRendering = anyRendering || s->decision().isRendering();
    const bool fade = host.scene() != nullptr && anyRendering && !reduceMotion_;

    // Put in place now, or (when the host makes scenes on its own thread) later from the event
    // loop, while the scene shown so far keeps drawing.
    auto nested = std::make_shared<bool>(true);
    host.load(
        resolved, [this] { return driver_->surfaces(); }, fade,
        [this, nested, id = resolved.id, settings = settings_](bool loaded) {
            SceneHost& h = *host_;
            if (!loaded) failedScenes_.insert(id);
            for (SceneSurfaceView* s : driver_->surfaces()) s->setAutoQuality(std::nullopt);
            if (h.scene()) {
                nothingLoaded_.reset();
                logEvent("scene: " + h.info().id.rawValue);
            } else {
                nothingLoaded_ = NothingLoaded{id, settings};
                logEvent("scene: none");
            }
            if (!*nested) apply();
        });
    *nested = false;
}

void AppModel::apply() {
    if (!host_ || !driver_ || !wallpaper_) return;
    SceneHost& host = *host_;

    // The scene.
    loadScene(resolveScene());
    // A scene on its way counts as drawn: the status does not say that nothing could be loaded.
    const bool drawn = host.scene() != nullptr || host.loading();
    if (drawn != sceneDrawn_) {
        sceneDrawn_ = drawn;
        emit sceneDrawnChanged();
    }
    if (drawn && !(current_ == host.info())) {
        current_ = host.info();
        emit currentChanged();
    }

    // What every frame needs.
    SceneOptionValues options = settings_.options(host.info());
    for (const auto& [key, value] : optionOverrides_) options.values[key] = value;
    host.setOptions(std::move(options));
    host.setLowPower(power_.onBattery || power_.lowPowerMode ||
                     power_.thermal >= ThermalLevel::serious);
    host.setReduceMotion(reduceMotion_);
    host.setPlace(settings_.place);

    services_.weather->setActive(host.info().usesWeather && !weatherOverride_);
    pushWeather();

    // Pointer reactions, by id: a window may go while this runs.
    const bool parallax = settings_.parallax && !reduceMotion_;
    const bool pointer = settings_.pointerReacts && !reduceMotion_;
    for (std::uint32_t id : wallpaper_->orderedIDs()) {
        const auto it = wallpaper_->windows().find(id);
        if (it == wallpaper_->windows().end()) continue;
        it->second->surface().setParallaxEnabled(parallax);
        it->second->surface().setPointerReacts(pointer);
    }

    // One snapshot for the decisions: callbacks reached from here may change the model.
    const PowerContext power = power_;
    const QuillSettings settings = settings_;
    const bool idleShowing = idleShowing_;
    decideDisplays(power, settings, idleShowing);

    if (idle_) idle_->configure(settings.idleSceneEnabled, settings.idleMinutes);

    if (idleShowing && idle_) {
        RenderDecision decision = RenderPolicy::decide(power, false, settings, false, 1.0f, false);
        if (decision.isRendering()) decision = RenderDecision::render(decision.fps(), 1.0f);
        // By index, checked each time: applying a decision may end the idle scene.
        for (std::size_t i = 0; idle_ && i < idle_->windowCount(); ++i)
            idle_->window(i).surface().apply(decision);
    }

    rebuildStatuses();
}

void AppModel::decideDisplays(const PowerContext& power, const QuillSettings& settings,
                              bool idleShowing) {
    SceneHost& host = *host_;
    std::optional<std::uint32_t> mainID;
    const std::vector<DisplayScreen> screens = services_.windows->screens();
    if (!screens.empty()) mainID = screens.front().displayID;
    const SceneInfo& info = host.info();
    const bool heavyScene = info.heavy || AutoQuality::predictedPercent(
                                              info.cost, static_cast<std::int64_t>(referencePixels),
                                              referenceFPS) > AutoQuality::budgetPercent;

    for (std::uint32_t id : wallpaper_->orderedIDs()) {
        const auto it = wallpaper_->windows().find(id);
        if (it == wallpaper_->windows().end()) continue;
        WallpaperWindow& window = *it->second;
        SceneSurfaceView& surface = window.surface();
        const long pixels = surface.fullPixelCount();
        if (!surface.autoQuality() || surface.autoQuality()->pixels() != pixels)
            surface.setAutoQuality(AutoQuality(info.cost, pixels, settings.fpsCap));
        const bool occluded = !window.window().visible() || idleShowing ? true : simulateCovered_;
        const bool secondary = !mainID || window.displayID() != *mainID;
        const float autoScale = surface.autoQuality() ? surface.autoQuality()->scale() : 1.0f;
        surface.apply(
            RenderPolicy::decide(power, occluded, settings, secondary, autoScale, heavyScene));
    }
}

void AppModel::rebuildStatuses() {
    std::vector<DisplayStatus> rows;
    for (std::uint32_t id : wallpaper_->orderedIDs()) {
        const auto it = wallpaper_->windows().find(id);
        if (it == wallpaper_->windows().end()) continue;
        WallpaperWindow& window = *it->second;
        DisplayStatus row;
        row.id = id;
        if (const std::optional<DisplayScreen> screen = window.window().screen()) {
            row.name = screen->name;
            row.pixels = pixelsText(*screen);
        } else {
            row.name = "Display";
        }
        row.label = window.surface().decision().label(driver_->drawnRate(window.surface()));
        rows.push_back(std::move(row));
    }
    if (rows != statuses_) {
        statuses_ = std::move(rows);
        emit statusesChanged();
    }
}

}  // namespace quill
