#pragma once
// The settings window's tests: the application model over fakes (see the model's tests), a
// Qt Widgets application, a fixed locale, and a place service over the real city list with a
// location provider the test answers.

#include <QApplication>
#include <QComboBox>
#include <QLocale>
#include <QTest>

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
    return SceneInfo(
        SceneID("opt"), "Probe opt", "A scene with a speed option.", "AppProbeScene",
        {SceneOption("speed", "Speed", {{"slow", "Slow"}, {"normal", "Normal"}, {"fast", "Fast"}},
                     "normal", std::string("How fast it moves."))},
        false, 12.0f, SceneCost(1, 1), false);
}
inline SceneInfo weatherScene() { return probe("wet", "AppProbeScene", true); }

class SettingsTest : public ModelTest {
protected:
    void SetUp() override {
        ensureWidgetApplication();
        ModelTest::SetUp();
    }
    void TearDown() override {
        destroySettingsWindows();
        setSettingsModel(nullptr);
        ModelTest::TearDown();
    }

    // The model as ModelTest::make builds it (with the real place list and a fake location),
    // shown by the settings window.
    AppModel& build(bool start = false) {
        make();
        if (start) model->start();
        setSettingsModel(model.get());
        return *model;
    }
    std::unique_ptr<PlaceService> makePlaces() override {
        auto provider = std::make_unique<location::FakeLocationProvider>();
        location = provider.get();
        return std::make_unique<PlaceService>(
            QString::fromStdString(resourcePath("places/cities.tsv.z").string()),
            std::move(provider));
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
