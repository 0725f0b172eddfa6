#pragma once
// The settings window's tests: the application model over fakes (see the model's tests), a
// Qt Widgets application, the model's in-memory defaults as the process's defaults, a fixed
// locale, and a place service over the real city list with a location provider the test answers.

#include <QApplication>
#include <QComboBox>
#include <QLocale>
#include <QTest>

#include "QuillmereApp/ThumbnailStore.h"
#include "platform/location/FakeLocationProvider.h"
#include "settings/SettingsWindow.h"
#include "tests/QuillmereApp/model/AppFakes.h"

namespace quill::testing {

inline void ensureWidgetApplication() {
    static int argc = 1;
    static char name[] = "quill-settings-tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        // Never destroyed: Qt's own statics may be gone by the time static objects are.
        new QApplication(argc, argv);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
}

// A scene with one option and one that uses the weather.
inline SceneInfo optionScene() {
    return SceneInfo(SceneID("opt"), "Probe opt", "A scene with a speed option.", "AppProbeScene",
                     {SceneOption("speed", "Speed", {{"slow", "Slow"}, {"normal", "Normal"}, {"fast", "Fast"}}, "normal",
                                  std::string("How fast it moves."))},
                     false, 12.0f, SceneCost(1, 1), false);
}
inline SceneInfo weatherScene() { return probe("wet", "AppProbeScene", true); }

class SettingsTest : public ModelTest {
protected:
    void SetUp() override {
        ensureWidgetApplication();
        ModelTest::SetUp();
        UserDefaults::setStandard(defaults);
    }
    void TearDown() override {
        destroySettingsWindowsForTesting();
        setSettingsModel(nullptr);
        ModelTest::TearDown();
    }

    // The model as ModelTest::make builds it, with the real place list and a fake location.
    AppModel& build(bool start = false) {
        // As ModelTest::make, with a place service of our own.
        AppModelServices s;
        s.defaults = defaults;
        s.metal = withMetal ? MetalContext::make(std::make_shared<gpu::NullDevice>(), resourcePath("shaders")) : nullptr;
        s.scenes = scenes;
        auto fakeSession = std::make_unique<FakeSessionMonitor>();
        session = fakeSession.get();
        session->battery = battery;
        s.powerMonitor = std::make_unique<PowerMonitor>(std::move(fakeSession), *defaults);
        auto fakeHttp = std::make_unique<http::FakeHttpClient>();
        http = fakeHttp.get();
        WeatherService::Config wc;
        wc.cacheFile = dir.filePath("weather.json");
        s.weather = std::make_unique<WeatherService>(*fakeHttp, wc);
        s.http = std::move(fakeHttp);
        auto provider = std::make_unique<location::FakeLocationProvider>();
        location = provider.get();
        s.places = std::make_unique<PlaceService>(QString::fromStdString(resourcePath("places/cities.tsv.z").string()),
                                                  std::move(provider));
        s.thumbnails = std::move(thumbnails);
        auto login = std::make_unique<FakeLoginItem>();
        loginItem = login.get();
        s.loginItem = std::move(login);
        auto windows = std::make_unique<FakeWindowSystem>();
        windows->list = {screen(11), screen(22, 1920)};
        fakeSystem = windows.get();
        s.windows = std::move(windows);
        s.idle = IdleSource{[this] { return std::optional<double>(idleSeconds); }, [this] { return displayAwake; }};
        s.timers = timers.factory();
        s.clock = [this] { return now; };
        s.makeLink = [](SurfaceLayer&, DisplayLinkTick) -> std::unique_ptr<DisplayLink> { return nullptr; };
        s.now = [this] { return date; };
        s.timeZone = [] { return TimeZone::utc(); };
        model = std::make_unique<AppModel>(std::move(s), true);
        if (start) model->start();
        setSettingsModel(model.get());
        return *model;
    }

    SettingsView& openView(const std::optional<std::string>& tab = std::nullopt) {
        openSettingsWindow("settings", tab);
        SettingsWindow* window = settingsWindow("settings");
        if (!window) throw std::runtime_error("no settings window");
        return *window->view();
    }
    template <class Tab>
    Tab& tab(const char* tag) {
        Tab* t = qobject_cast<Tab*>(openView().tab(QString::fromLatin1(tag)));
        if (!t) throw std::runtime_error("no such tab");
        return *t;
    }

    location::FakeLocationProvider* location = nullptr;
    std::unique_ptr<ThumbnailStore> thumbnails;  // handed to the model by build()
};

// What a user's pick in a pop-up does.
inline void choose(QComboBox* box, const QString& title) {
    const int index = box->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

inline QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

}  // namespace quill::testing
