/*
 * Builds the application's state object over its services and carries out its reactions and user
 * actions, most of which end in the reconfiguration step apply(). The constructor reads the stored
 * settings (keeping an unreadable record aside), filters the catalogue, reads the developer
 * switches and makes the host and driver when a GPU context exists. start() then makes the
 * wallpaper windows and the idle scene and wires the driver, weather and window callbacks back
 * into the model. Every settings change passes through settingsDidChange, which stores the record,
 * moves the weather place and applies. A midnight timer and an optional performance timer drive
 * the periodic work.
 */
#include "QuillmereApp/AppModel.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "QuillmereApp/PerformanceReport.h"
#include "QuillmereApp/PlaceService.h"
#include "QuillmereApp/PowerMonitor.h"
#include "QuillmereApp/StallMeter.h"
#include "QuillmereApp/ThumbnailStore.h"
#include "QuillmereApp/WallpaperHost.h"
#include "QuillmereApp/WeatherService.h"
#include "engine/FrameDriver.h"
#include "engine/MetalContext.h"
#include "engine/SceneHost.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/http/HttpClient.h"
#include "platform/log/EventLog.h"
#include "platform/loginitem/LoginItem.h"

namespace quill {

namespace {

// Splits at `separator`, leaving out empty pieces, after at most `maxSplits` splits that produced
// a piece; the rest of the text is the last piece.
std::vector<std::string> splitOmittingEmpty(const std::string& text, char separator,
                                            std::size_t maxSplits) {
    // Worked example with '=' and maxSplits 1: "k=v=w" gives "k" and "v=w", and "=v" gives only
    // "v" because the leading empty piece is skipped.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != separator) continue;
        // Only a piece that was actually added counts toward maxSplits; runs of separators add and
        // count nothing.
        const bool appended = i > start;
        if (appended) pieces.push_back(text.substr(start, i - start));
        start = i + 1;
        if (appended && pieces.size() == maxSplits) break;
    }
    // The tail after the last separator is added only when it is not empty.
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

// The words used in the start log line.
std::string yesNo(bool b) { return b ? "true" : "false"; }

// The stored settings record, read key by key. A record that cannot be read whole would lose
// what could not be read at the next write, so it is first kept, as it is, under the first of
// "settings.unreadable", "settings.unreadable.2", ... that is free or already holds it.
QuillSettings readStoredSettings(UserDefaults& defaults) {
    // With nothing stored, the defaults are used and nothing is kept aside.
    const std::optional<DefaultsValue> stored = defaults.value(AppModel::settingsKey);
    if (!stored) return QuillSettings();
    // A stored value that is not data still goes through the keep-aside path below, with its own
    // damage text.
    const std::optional<DefaultsData> data = defaults_conversion::toData(*stored);
    const DecodedSettings decoded =
        data ? QuillSettings::decodeReporting(
                   std::string_view(reinterpret_cast<const char*>(data->data()), data->size()))
             : DecodedSettings{QuillSettings(), "it is not text"};
    if (!decoded.damage) return decoded.settings;

    std::string key = AppModel::unreadableSettingsKey;
    // The search goes past keys that hold a different record. It stops at a free key, or at one
    // that already holds this same record, so a damaged record read at every launch is kept only
    // once.
    for (int n = 2; defaults.contains(key) && *defaults.value(key) != *stored; ++n)
        key = std::string(AppModel::unreadableSettingsKey) + "." + std::to_string(n);
    // When the loop stopped at a key that already holds this record, nothing is written.
    if (!defaults.contains(key)) defaults.setValue(key, *stored);
    logEvent("settings: the stored record could not be read whole (" + *decoded.damage +
             "); what could be read is used, and the record is kept as \"" + key + "\"");
    return decoded.settings;
}

}  // namespace

// Worked example: "a=1,,b=,c=2=3" gives a→"1" and c→"2=3". "b=" splits into one piece and is
// dropped. A key given twice keeps its last value.
std::map<std::string, std::string> AppModel::parseOptionOverrides(const std::string& text) {
    std::map<std::string, std::string> out;
    for (const std::string& piece : splitOmittingEmpty(text, ',', std::string::npos)) {
        const std::vector<std::string> pair = splitOmittingEmpty(piece, '=', 1);
        if (pair.size() == 2) out[pair[0]] = pair[1];
    }
    return out;
}

AppModelServices::AppModelServices() = default;
AppModelServices::~AppModelServices() = default;
AppModelServices::AppModelServices(AppModelServices&&) noexcept = default;
AppModelServices& AppModelServices::operator=(AppModelServices&&) noexcept = default;

AppModel::AppModel(AppModelServices services, bool persist)
    : services_(std::move(services)),
      persist_(persist),
      power_(false, false, ThermalLevel::nominal, false, false, false, false),
      current_(SceneInfo::deepReef()) {
    UserDefaults& defaults = *services_.defaults;
    // The login item's state is read once here; refreshLoginItem reads it again later.
    loginItemOn_ = services_.loginItem->status() == LoginItemStatus::enabled;
    reduceMotion_ = services_.reduceMotion && services_.reduceMotion();
    simulateCovered_ = defaults.boolValue("simulateCovered");

    // Without `persist` the settings start as defaults and are never read from or written to the
    // store.
    if (persist_) {
        settings_ = readStoredSettings(defaults);
        // settingsProblem_ starts as none, so a store that already has a problem is logged and
        // signalled here.
        checkSettingsStore();
    }

    metal_ = services_.metal;
    power_ = services_.powerMonitor->context();
    // Wired now, not at start: a change that comes before start must not be lost. apply() does
    // nothing until the windows exist.
    services_.powerMonitor->onChange = [this](const PowerContext& context) {
        setPower(context);
        apply();
    };

    // Each scene without a class is logged, even one that is not in the catalogue. Any catalogue
    // scene with a matching ID is left out of the offered list.
    std::vector<SceneInfo> offered;
    for (const SceneInfo& missing : services_.scenesWithoutClass)
        logEvent("scene " + missing.id.rawValue + " has no class " + missing.className +
                 "; not offered");
    for (const SceneInfo& info : services_.scenes) {
        bool missing = false;
        for (const SceneInfo& m : services_.scenesWithoutClass)
            missing = missing || m.id == info.id;
        if (!missing) offered.push_back(info);
    }
    catalog_ = SceneCatalog(std::move(offered));

    if (auto scene = defaults.string("scene")) sceneOverride_ = SceneID(*scene);
    optionOverrides_ = parseOptionOverrides(defaults.string("sceneOption").value_or(""));
    // Text that names no known weather condition leaves the weather unfixed.
    if (auto text = defaults.string("weather"))
        if (auto condition = weatherConditionFromRaw(*text))
            weatherOverride_ = WeatherState::fixed(*condition);

    // The host and driver are made only together. With no GPU context or no offered scene neither
    // exists, and start() then logs the reason and does nothing.
    if (metal_ && !catalog_.scenes.empty()) {
        SceneHostOptions hostOptions = services_.hostOptions;
        hostOptions.clock = services_.clock;
        if (!hostOptions.fallback) hostOptions.fallback = catalog_.fallback();
        host_ = std::make_unique<SceneHost>(metal_, catalog_.fallback(), std::move(hostOptions));
        driver_ = std::make_unique<FrameDriver>(
            *host_, FrameDriverOptions{services_.makeLink, services_.clock, services_.pointer});
    }
    // The weather service learns the stored place here; settingsDidChange only tells it of later
    // changes.
    services_.weather->setPlace(settings_.place);

    dayTimer_.setSingleShot(true);
    // The single-shot timer is re-armed in its own timeout, so it fires once after each midnight
    // for as long as the model lives.
    QObject::connect(&dayTimer_, &QTimer::timeout, this, [this] {
        armDayTimer();
        apply();
    });
}

AppModel::~AppModel() {
    // Callbacks into the model are cleared first, so that none runs on a model that is partly
    // destroyed.
    services_.powerMonitor->onChange = nullptr;
    services_.weather->onChange = nullptr;
    perfTimer_.reset();
    stallMeter_.reset();
    // Windows leave the driver before the driver and the host go.
    idle_.reset();
    wallpaper_.reset();
    if (driver_) {
        // The driver is given no way back into the model while it is destroyed.
        driver_->onMeasure = nullptr;
        driver_->onDrawFailure = nullptr;
    }
    driver_.reset();
    // The host goes last because the driver was built over it.
    host_.reset();
}

void AppModel::start() {
    if (started_) return;
    // Without a driver or windows, the model stays unstarted, so a later call checks again.
    if (!driver_ || !services_.windows) {
        logEvent(services_.filesMissing ? filesMissingLog : noVulkanLog);
        return;
    }
    started_ = true;
    // The wallpaper windows and the idle scene are both built over the driver and the window
    // system, which must outlive them; the destructor resets them first.
    wallpaper_ = std::make_unique<WallpaperHost>(*driver_, *services_.windows, *services_.defaults);
    wallpaper_->onChange = [this] { apply(); };
    idle_ = std::make_unique<IdleScene>(*driver_, *services_.windows, services_.idle,
                                        services_.clock, services_.timers);
    idle_->allowed = [this] { return idleAllowed(); };
    idle_->onShowingChanged = [this](bool showing) {
        setIdleShowing(showing);
        apply();
    };
    // Weather changes are wired only at start; pushWeather itself does nothing while there is no
    // host.
    services_.weather->onChange = [this] { pushWeather(); };
    driver_->onMeasure = [this](SceneSurfaceView& surface, double gpuPercent) {
        gpuMeasured(surface, gpuPercent);
        rebuildStatuses();  // the rate frames are really drawn at
    };
    driver_->onDrawFailure = [this](const std::optional<std::string>& reason) {
        if (reason) logEvent("the scene could not be shown: " + *reason);
        else logEvent("the scene is shown again");
        emit statusesChanged();
    };
    armDayTimer();

    wallpaper_->rebuild();  // ends with onChange: the first apply
    apply();
    // The thumbnail store is optional, so preloading is skipped when there is none.
    if (services_.thumbnails) services_.thumbnails->preload(catalog_.scenes);
    if (perfLogEnabled()) startPerfTimer();
    logEvent("started: " + std::to_string(services_.windows->screens().size()) +
             " display(s), scene " + startedScene() + ", battery " + yesNo(power_.onBattery) +
             ", lowPower " + yesNo(power_.lowPowerMode) + ", thermal " +
             std::string(PowerMonitor::thermalName(power_.thermal)));
}

// The scene shown, or the one on its way while it is made on the loading thread.
std::string AppModel::startedScene() const {
    // host_ exists here because start() gets this far only with a driver, and the two are made
    // together.
    if (host_->scene()) return current_.id.rawValue;
    if (const std::optional<SceneInfo> loading = host_->loading()) return loading->id.rawValue;
    return "none";
}

void AppModel::stop() {
    if (idle_) idle_->dismiss();
    if (wallpaper_) wallpaper_->teardown();
    if (driver_) driver_->stop();
}

void AppModel::armDayTimer() {
    // Fires just after the next local midnight; the daily shuffle then picks the new day's scene.
    const QDateTime now = QDateTime::currentDateTime();
    // The wait is the time to the next local midnight plus one second, at least one second and at
    // most 25 hours. At 23:59:59.500 that is 500 + 1000 = 1500 ms.
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    const qint64 ms = std::max<qint64>(1000, now.msecsTo(midnight) + 1000);
    dayTimer_.start(static_cast<int>(std::min<qint64>(ms, 25LL * 3600 * 1000)));
}

bool AppModel::idleAllowed() const {
    // The idle scene is allowed only when the user has not paused and the screen is not locked,
    // the displays are not asleep, no screensaver runs and the system is not sleeping.
    return !settings_.userPaused && !power_.screenLocked && !power_.displaysAsleep &&
           !power_.screensaverRunning && !power_.systemSleeping;
}

void AppModel::setSettings(QuillSettings settings) {
    // The old value is kept so settingsDidChange can compare it and see what changed.
    const QuillSettings old = settings_;
    settings_ = std::move(settings);
    settingsDidChange(old);
}

void AppModel::updateSettings(const std::function<void(QuillSettings&)>& change) {
    // The change is made on a copy and assigned once, so each call leads to one settingsDidChange.
    // Several calls in a row each store the record and apply.
    QuillSettings next = settings_;
    change(next);
    setSettings(std::move(next));
}

void AppModel::settingsDidChange(const QuillSettings& old) {
    // An equal value changes nothing: there is no signal, no write and no apply.
    if (settings_ == old) return;
    emit settingsChanged();
    if (persist_) {
        // A record that cannot be encoded is not written: the stored record stays as it was.
        const Expected<std::string, std::string> encoded = settings_.encoded();
        if (encoded) {
            services_.defaults->setData(settingsKey,
                                        DefaultsData(encoded->begin(), encoded->end()));
            // Checking after each write picks up a store that has just failed or has recovered.
            checkSettingsStore();
        } else {
            logEvent("settings not saved: " + encoded.error());
        }
    }
    // Two places are the same when both are none, or when their names and coordinates all match.
    const auto samePlace = [](const std::optional<Place>& a, const std::optional<Place>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a ||
               (a->name == b->name && a->latitude == b->latitude && a->longitude == b->longitude);
    };
    // The weather service is told only when the place really changed.
    if (!samePlace(old.place, settings_.place)) services_.weather->setPlace(settings_.place);
    apply();
}

void AppModel::checkSettingsStore() {
    std::optional<std::string> problem = services_.defaults->problem();
    // Only a change of problem is logged and signalled; the same problem found again stays quiet.
    if (problem == settingsProblem_) return;
    settingsProblem_ = std::move(problem);
    if (settingsProblem_)
        logEvent("settings: " + *settingsProblem_ + "; changes are kept until Quillmere quits");
    else logEvent("settings: saved again");
    emit settingsProblemChanged();
}

void AppModel::setPower(const PowerContext& power) {
    if (power == power_) return;
    power_ = power;
    emit powerChanged();
}

void AppModel::setIdleShowing(bool showing) {
    if (showing == idleShowing_) return;
    idleShowing_ = showing;
    emit idleShowingChanged();
}

void AppModel::setLoginMessage(std::optional<std::string> message) {
    if (message == loginMessage_) return;
    loginMessage_ = std::move(message);
    emit loginMessageChanged();
}

void AppModel::setLoginItemOn(bool on) {
    if (on == loginItemOn_) return;
    loginItemOn_ = on;
    emit loginItemOnChanged();
}

void AppModel::pushWeather() {
    if (!host_) return;
    // A fixed condition from the "weather" switch wins over the service's current weather.
    host_->setWeather(weatherOverride_ ? weatherOverride_ : services_.weather->current());
}

void AppModel::gpuMeasured(SceneSurfaceView& surface, double gpuPercent) {
    // Only full-scale surfaces under automatic quality are watched, so once a surface drops to
    // half resolution, later measurements are ignored.
    if (settings_.quality != Quality::auto_ || !surface.autoQuality() ||
        surface.autoQuality()->scale() != 1)
        return;
    // The quality is observed on a copy and handed back, since the surface gives out its quality
    // only by value.
    AutoQuality quality = *surface.autoQuality();
    quality.observe(gpuPercent, services_.clock());
    surface.setAutoQuality(quality);
    // The log line and the apply happen only when this measurement moved the scale away from 1.
    if (quality.scale() == 1) return;
    // A longer message is cut to fit the buffer.
    char text[160];
    std::snprintf(text, sizeof text, "auto quality: display %d at %s%% GPU \u2192 half resolution",
                  surface.displayIndex(), PerformanceReport::fixed(gpuPercent, 1).c_str());
    logEvent(text);
    apply();
}

void AppModel::reduceMotionChanged() {
    // With no reduce-motion function given, motion is never reduced.
    reduceMotion_ = services_.reduceMotion && services_.reduceMotion();
    apply();
}

std::string AppModel::statusLine() const {
    // The checks run in order and the first match wins. A missing GPU context comes first, then
    // the idle scene, then no scene at all, then a chosen scene that failed, then a draw failure.
    if (!metalAvailable()) return services_.filesMissing ? filesMissingStatus : noVulkanStatus;
    if (idleShowing_) return idleStatus;
    if (!sceneDrawn_) return noSceneStatus;
    if (const SceneInfo wanted = chosen(); failedScenes_.count(wanted.id))
        return wanted.title + " couldn\u2019t be shown; " + current_.title + " instead";
    if (driver_ && driver_->drawFailure()) return notShownStatus;
    const std::string dot = " \u00B7 ";
    std::set<std::string> labels;
    for (const DisplayStatus& s : statuses_) labels.insert(s.label);
    // When every display shows the same label, one label follows the title, as in "Title · label".
    // Otherwise each display is named, as in "Title · Left: a · Right: b". With no statuses the
    // title stands alone.
    if (labels.size() == 1) return current_.title + dot + *labels.begin();
    std::string line = current_.title;
    for (const DisplayStatus& s : statuses_) line += dot + s.name + ": " + s.label;
    return line;
}

std::optional<std::string> AppModel::settingsStatus() const {
    if (!settingsProblem_) return std::nullopt;
    return unsavedSettingsStatus;
}

bool AppModel::batterySaverIsAutomatic() const {
    // This is true only when the saver is not switched on by hand, the on-battery option is set,
    // and the computer is on battery or in low-power mode.
    return !settings_.batterySaver && settings_.batterySaverOnBattery &&
           (power_.onBattery || power_.lowPowerMode);
}

std::string AppModel::pixelsText(const DisplayScreen& screen) {
    // The casts drop fractions: a width of 1440.5 at scale 2 gives 2881.
    return std::to_string(static_cast<long>(screen.frame.width * screen.backingScale)) + "\u00D7" +
           std::to_string(static_cast<long>(screen.frame.height * screen.backingScale));
}

void AppModel::togglePause() {
    updateSettings([](QuillSettings& s) { s.userPaused = !s.userPaused; });
}

void AppModel::select(const SceneInfo& scene) {
    // erase gives 1 only when the scene had failed, and only that counts as a retry.
    const bool retry = failedScenes_.erase(scene.id) > 0;
    if (retry) logEvent("scene " + scene.id.rawValue + ": trying again");
    updateSettings([&scene](QuillSettings& s) {
        s.shuffleDaily = false;
        s.scene = scene.id;
    });
    // When the settings already named this scene with shuffle off, updateSettings finds nothing
    // new and does not apply, so the retry applies here.
    if (retry) apply();  // the settings may already have named it
}

void AppModel::refreshLoginItem() {
    setLoginItemOn(services_.loginItem->status() == LoginItemStatus::enabled);
}

void AppModel::setLoginItem(bool on) {
    // The service reports both the resulting state and any message to show, and each is published
    // on its own.
    const LoginItemState state = quill::setLoginItem(*services_.loginItem, on);
    setLoginMessage(state.message);
    setLoginItemOn(state.on);
}

void AppModel::lookUpPlace(const QString& text,
                           std::function<void(std::optional<std::string>)> done) {
    services_.places->lookUp(text, [this, done = std::move(done)](PlaceResult result) {
        if (!result) {
            if (done) done(result.error().text());
            return;
        }
        // Two separate assignments: each one stores the record and applies on its own.
        updateSettings([](QuillSettings& s) { s.useLocation = false; });
        updateSettings([&result](QuillSettings& s) { s.place = *result; });
        if (done) done(std::nullopt);
    });
}

void AppModel::useCurrentLocation(std::function<void(std::optional<std::string>)> done) {
    services_.places->currentPlace([this, done = std::move(done)](PlaceResult result) {
        if (!result) {
            // A failed location request also turns location use off.
            updateSettings([](QuillSettings& s) { s.useLocation = false; });
            if (done) done(result.error().text());
            return;
        }
        // The place is stored before location use is turned on, in two separate assignments.
        updateSettings([&result](QuillSettings& s) { s.place = *result; });
        updateSettings([](QuillSettings& s) { s.useLocation = true; });
        if (done) done(std::nullopt);
    });
}

void AppModel::clearPlace() {
    updateSettings([](QuillSettings& s) { s.place.reset(); });
    updateSettings([](QuillSettings& s) { s.useLocation = false; });
}

void AppModel::startPerfTimer() {
    // The first report measures from these baselines.
    lastCPU_ = PerformanceReport::cpuSeconds();
    lastPerf_ = services_.clock();
    perfTimer_ = std::make_unique<QTimer>();
    perfTimer_->setInterval(static_cast<int>(PerformanceReport::intervalSeconds * 1000));
    QObject::connect(perfTimer_.get(), &QTimer::timeout, this, [this] { perfReport(); });
    perfTimer_->start();
    // The stall meter is made along with the timer, so UI stalls are measured only while reports
    // run.
    stallMeter_ = std::make_unique<StallMeter>();
}

void AppModel::perfReport() {
    // Without windows or a driver there is nothing to report. The baselines stay as they were, so
    // the next report covers the longer span.
    if (!wallpaper_ || !driver_) return;
    const double now = services_.clock();
    const double cpu = PerformanceReport::cpuSeconds();
    const double previousCPU = lastCPU_, previousPerf = lastPerf_;
    lastCPU_ = cpu;
    lastPerf_ = now;

    PerfInterval interval;
    interval.driver = driver_->stats.takeTotals();
    if (stallMeter_) interval.uiStallMs = stallMeter_->takeLongestMs();
    // The span is at least 1 ms, so two reports at the same clock reading never give a zero or
    // negative elapsed time.
    interval.elapsed = std::max(now - previousPerf, 0.001);
    interval.scene = current_.id.rawValue;
    interval.cpuSeconds = cpu - previousCPU;
    interval.footprintMB = PerformanceReport::footprintMB();
    interval.thermal = std::string(PowerMonitor::thermalName(power_.thermal));
    // Displays are reported in the wallpaper host's order, and an ID without a window is skipped.
    for (std::uint32_t id : wallpaper_->orderedIDs()) {
        const auto it = wallpaper_->windows().find(id);
        if (it == wallpaper_->windows().end()) continue;
        WallpaperWindow& w = *it->second;
        PerfDisplay d;
        d.displayID = id;
        d.drawableWidth = w.surface().layer().drawableWidth();
        d.drawableHeight = w.surface().layer().drawableHeight();
        d.label = w.surface().decision().label();
        // A window that is not visible is reported as covered.
        d.covered = !w.window().visible();
        d.totals = w.surface().stats().takeTotals();
        interval.displays.push_back(std::move(d));
    }
    writePerfLine(PerformanceReport::line(interval));
}

}  // namespace quill
