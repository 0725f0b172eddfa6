// The tray menu over the application model (built on the model's fakes): the QMenu follows the
// model, and its actions write through to the settings.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>

#include "../model/AppFakes.h"
#include "QuillmereApp/TrayMenu.h"

namespace quill::testing {
namespace {

// Adds the Qt menu on top of the model fixture. AppMenu is built over a started or unstarted
// model, and its hooks count the window, update and quit requests.
class TrayMenuTest : public ModelTest {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "tray-menu-tests";
        static char* argv[] = {name, nullptr};
        // Kept for the whole run and never destroyed: Qt's exit routines run after the tests.
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        // ModelTest::SetUp runs after the QApplication exists, so its ensureApplication finds an
        // instance and does not create a plain QCoreApplication, which could not host a QMenu.
        ModelTest::SetUp();
    }
    void TearDown() override {
        // The menu is built over the model, so it is destroyed before ModelTest::TearDown resets
        // the model.
        menu.reset();
        ModelTest::TearDown();
    }

    // With `start` true, started() both makes and starts the model; with false, make() leaves it
    // unstarted. The last argument is the More Apps text.
    AppMenu& makeMenu(bool start = true) {
        AppModel& m = start ? started() : make();
        menu = std::make_unique<AppMenu>(
            m,
            ModelMenuActions::Hooks{[this] { ++settingsOpened; }, [this] { ++moreAppsOpened; },
                                    [this] { ++updateChecks; }, [this] { ++quits; }},
            "More Apps\u2026");
        return *menu;
    }

    // Depth-first search through actions and submenus. A submenu matches by its menu's objectName,
    // and the action that opens it is returned, so "scene" yields the action whose menu() holds
    // the scene rows.
    static QAction* find(QMenu* in, const QString& key) {
        for (QAction* action : in->actions()) {
            if (action->objectName() == key) return action;
            if (action->menu()) {
                if (action->menu()->objectName() == key) return action;
                if (QAction* inner = find(action->menu(), key)) return inner;
            }
        }
        return nullptr;
    }
    QAction* action(const QString& key) {
        QCoreApplication::processEvents();  // let a queued rebuild run
        QAction* found = find(menu->tray().menu(), key);
        EXPECT_NE(found, nullptr) << key.toStdString();
        return found;
    }
    // Text of the disabled first row, which mirrors model->statusLine().
    QString statusText() { return action("status")->text(); }

    std::unique_ptr<AppMenu> menu;
    int settingsOpened = 0, moreAppsOpened = 0, updateChecks = 0, quits = 0;
};

TEST_F(TrayMenuTest, PauseWritesThroughAndTheMenuFollows) {
    makeMenu();
    EXPECT_FALSE(action("status")->isEnabled());
    EXPECT_EQ(statusText().toStdString(), model->statusLine());
    EXPECT_EQ(action("pause")->text(), "Pause");
    // The pause item carries the shortcut Ctrl+P.
    EXPECT_EQ(action("pause")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));

    // Triggering the QAction goes through the model's settings, so both the settings and the
    // rebuilt item change.
    action("pause")->trigger();
    EXPECT_TRUE(model->settings().userPaused);
    EXPECT_EQ(action("pause")->text(), "Resume");
    EXPECT_EQ(statusText().toStdString(), model->statusLine());
    // Stored, as every change is.
    EXPECT_TRUE(defaults->contains("settings"));

    action("pause")->trigger();
    EXPECT_FALSE(model->settings().userPaused);
}

TEST_F(TrayMenuTest, ChoosingASceneTurnsTheShuffleOff) {
    // Settings are stored before makeMenu, so the model starts with shuffle on and scene "alpha".
    defaults->setData("settings", [] {
        const std::string json = R"({"scene":"alpha","shuffleDaily":true})";
        return DefaultsData(json.begin(), json.end());
    }());
    makeMenu();
    ASSERT_TRUE(model->settings().shuffleDaily);
    EXPECT_TRUE(action("shuffle")->isChecked());
    const std::string shown = model->current().id.rawValue;
    EXPECT_TRUE(action(QString::fromStdString("scene." + shown))->isChecked());

    // The shown scene depends on the shuffle, so the test picks a different one: gamma when beta
    // is shown, otherwise beta.
    const std::string other = shown == "beta" ? "gamma" : "beta";
    action(QString::fromStdString("scene." + other))->trigger();
    EXPECT_FALSE(model->settings().shuffleDaily);
    EXPECT_EQ(model->settings().scene.rawValue, other);
    EXPECT_EQ(model->current().id.rawValue, other);
    EXPECT_FALSE(action("shuffle")->isChecked());
    EXPECT_TRUE(action(QString::fromStdString("scene." + other))->isChecked());
    EXPECT_FALSE(action(QString::fromStdString("scene." + shown))->isChecked());

    // An id the catalogue no longer holds does nothing.
    const QuillSettings before = model->settings();
    // Calls the action object directly, since no menu row exists for an id the catalogue lacks;
    // the settings must compare equal afterwards.
    menu->actions().selectScene("retired");
    EXPECT_EQ(model->settings(), before);
}

// A chosen scene that could not be shown stays ticked (the fallback shows in its place and the
// status line says so); choosing it again tries again.
TEST_F(TrayMenuTest, AFailedChoiceStaysTickedAndChoosingItAgainRetries) {
    // This scene's class always fails to load, so choosing it leaves the fallback, alpha, on
    // screen.
    scenes.push_back(probe("broken", "AppBrokenScene"));
    makeMenu();
    action("scene.broken")->trigger();
    EXPECT_EQ(model->current().id, SceneID("alpha"));
    EXPECT_TRUE(action("scene.broken")->isChecked());
    EXPECT_FALSE(action("scene.alpha")->isChecked());
    EXPECT_EQ(statusText().toStdString(),
              "Probe broken couldn\u2019t be shown; Probe alpha instead");
    // Clearing the load counts makes the retry show up as exactly one new load of "broken".
    ProbeScene::made().clear();
    action("scene.broken")->trigger();
    EXPECT_EQ(ProbeScene::made()["broken"], 1);
}

TEST_F(TrayMenuTest, BatterySaverOnItsOwnOnBattery) {
    // Set before makeMenu, because make() copies it into the fake session monitor.
    battery = true;
    makeMenu();
    ASSERT_TRUE(model->batterySaverIsAutomatic());
    EXPECT_EQ(action("batterySaver")->text(), "Battery Saver (on while on battery)");
    EXPECT_FALSE(action("batterySaver")->isChecked());
    action("batterySaver")->trigger();
    EXPECT_TRUE(model->settings().batterySaver);
    EXPECT_EQ(action("batterySaver")->text(), "Battery Saver (24 fps)");
    EXPECT_TRUE(action("batterySaver")->isChecked());
}

TEST_F(TrayMenuTest, PickersAndTogglesWriteTheSettings) {
    makeMenu();
    action("quality.half")->trigger();
    action("fps.15")->trigger();
    action("runOnBattery")->trigger();
    action("idleScene")->trigger();
    const QuillSettings& s = model->settings();
    EXPECT_EQ(s.quality, Quality::half);
    EXPECT_EQ(s.fpsCap, 15);
    EXPECT_TRUE(s.runOnBattery);
    EXPECT_TRUE(s.idleSceneEnabled);
    EXPECT_TRUE(action("quality.half")->isChecked());
    EXPECT_FALSE(action("quality.auto")->isChecked());
    EXPECT_TRUE(action("fps.15")->isChecked());

    // The login toggle writes through the login item, not the settings.
    action("login")->trigger();
    EXPECT_TRUE(model->loginItemOn());
    EXPECT_TRUE(action("login")->isChecked());
}

TEST_F(TrayMenuTest, WindowsUpdatesAndQuitGoToTheirHooks) {
    makeMenu();
    action("settings")->trigger();
    action("moreApps")->trigger();
    // Triggered twice so the count shows that each trigger calls the hook once.
    action("moreApps")->trigger();
    action("updates")->trigger();
    action("quit")->trigger();
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(moreAppsOpened, 2);
    EXPECT_EQ(updateChecks, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(action("moreApps")->text(), QString::fromUtf8("More Apps\u2026"));
}

TEST_F(TrayMenuTest, WithoutAGpuTheMenuStillStoresSettings) {
    // With no Metal context, the status line reports Vulkan as missing, yet toggles must still
    // write and store the settings.
    withMetal = false;
    makeMenu();
    EXPECT_EQ(statusText(), QString::fromUtf8("Vulkan isn\u2019t available on this computer"));
    action("shuffle")->trigger();
    EXPECT_TRUE(model->settings().shuffleDaily);
    EXPECT_TRUE(defaults->contains("settings"));
    EXPECT_TRUE(action("shuffle")->isChecked());
}

// The scene rows show the scene's thumbnail at the menu thumbnail's size (64 by 36 points), and a
// placeholder of the same size while a scene has none. Writes the menu's pictures to
// $QUILL_SCREENSHOTS for looking at.
TEST_F(TrayMenuTest, SceneRowsShowThumbnailsAtTheMenuSize) {
    // The first scene borrows deepReef's id and title, so the thumbnail store can find its
    // picture, but it uses the probe class so it loads on the null device. "beta" has no picture
    // and gets the placeholder.
    const SceneInfo reef = SceneInfo::deepReef();
    scenes = {SceneInfo(reef.id, reef.title, reef.summary, "AppProbeScene", {}, false, 12.0f,
                        SceneCost(1, 1), false),
              probe("beta")};
    ThumbnailStore::Config config;
    config.cacheDirectory = dir.path();
    // Set before makeMenu, because make() moves `thumbnails` into the model's services.
    thumbnails =
        std::make_unique<ThumbnailStore>(config);  // the resource folder's ready-made pictures
    makeMenu();

    QMenu* scenesMenu = action("scene")->menu();
    ASSERT_NE(scenesMenu, nullptr);
    // The expected icon size is half of ThumbnailStore's small size in each direction.
    const QSize thumbnail(ThumbnailStore::smallWidth / 2, ThumbnailStore::smallHeight / 2);
    for (const char* key : {"scene.deepReef", "scene.beta"}) {
        QAction* row = action(key);
        // actualSize with a 64 by 64 bound returns the icon's own size, as long as it fits inside
        // that bound.
        EXPECT_EQ(row->icon().actualSize(QSize(64, 64)), thumbnail) << key;
        EXPECT_GE(scenesMenu->actionGeometry(row).height(), thumbnail.height()) << key;
        // Each row must be at least 60 wider than the thumbnail.
        EXPECT_GE(scenesMenu->actionGeometry(row).width(), thumbnail.width() + 60) << key;
    }
    // The reef's picture, not the placeholder: its thumbnail is one of Quillmere's files.
    const QImage shown = action("scene.deepReef")->icon().pixmap(thumbnail, 2.0).toImage();
    const QImage placeholder = action("scene.beta")->icon().pixmap(thumbnail, 2.0).toImage();
    EXPECT_NE(shown, placeholder);

    const QString folder = qEnvironmentVariable("QUILL_SCREENSHOTS");
    // Without QUILL_SCREENSHOTS set, no pictures are written.
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    for (auto [open, file] : {std::pair{menu->tray().menu(), "tray-menu.png"},
                              std::pair{scenesMenu, "tray-menu-scenes.png"}}) {
        // The menu is popped up and events processed so it is laid out before grab() captures it.
        open->popup(QPoint(0, 0));
        QCoreApplication::processEvents();
        EXPECT_TRUE(open->grab().save(folder + "/" + file));
        open->hide();
    }
}

}  // namespace
}  // namespace quill::testing
