// The settings window: made once per identifier, its size and title, and the tab and frame that
// survive a restart.

#include "tests/settings/SettingsFixture.h"

namespace quill::testing {
namespace {

// build() is not called, so there is no model. Opening creates no window, and the tab asked for is
// not stored.
TEST_F(SettingsTest, OpensNothingWithoutAModel) {
    openSettingsWindow("settings", std::string("power"));
    EXPECT_EQ(settingsWindow("settings"), nullptr);
    EXPECT_FALSE(defaults->contains(settingsTabKey));
}

TEST_F(SettingsTest, OpeningTwiceGivesOneFixedSizeWindow) {
    withMetal = false;
    build();
    openSettingsWindow("settings");
    SettingsWindow* first = settingsWindow("settings");
    ASSERT_NE(first, nullptr);
    // close() hides the window but keeps it, so reopening shows the same object.
    first->close();
    EXPECT_FALSE(first->isVisible());
    openSettingsWindow("settings");
    EXPECT_EQ(settingsWindow("settings"), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Quillmere Settings");
    EXPECT_EQ(first->size(), QSize(660, 620));
    // Equal minimum and maximum sizes keep the window at 660x620.
    EXPECT_EQ(first->minimumSize(), first->maximumSize());
    EXPECT_EQ(first->view()->currentTag(), "scenes");
    // Opening with no tab shows "scenes" and writes nothing under settingsTabKey.
    EXPECT_FALSE(defaults->contains(settingsTabKey));
}

TEST_F(SettingsTest, TheTabFollowsTheStoredKey) {
    withMetal = false;
    build();
    struct Case {
        std::optional<std::string> stored;
        QString shown;
    };
    // An unknown stored value such as "tab-of-an-old-version" falls back to "scenes".
    const std::vector<Case> cases = {{std::nullopt, "scenes"},
                                     {"weather", "weather"},
                                     {"about", "about"},
                                     {"tab-of-an-old-version", "scenes"}};
    for (const Case& c : cases) {
        // Destroying the windows first makes openView build a new view that reads the stored key
        // again.
        destroySettingsWindows();
        if (c.stored) defaults->setString(settingsTabKey, *c.stored);
        else defaults->remove(settingsTabKey);
        EXPECT_EQ(openView().currentTag(), c.shown) << c.stored.value_or("none");
        // Showing the first tab for an unknown value leaves the stored value alone.
        EXPECT_EQ(defaults->string(settingsTabKey), c.stored);
    }
}

TEST_F(SettingsTest, TheChosenTabAndTheFrameSurviveARestart) {
    withMetal = false;
    build();
    SettingsView& view = openView();
    // Index 3 is the "power" tab, and choosing it stores its tag at once.
    view.tabs()->setCurrentIndex(3);
    EXPECT_EQ(defaults->string(settingsTabKey), "power");
    SettingsWindow* window = settingsWindow("settings");
    window->move(123, 77);
    const QPoint placed = window->pos();
    window->close();

    destroySettingsWindows();  // a new process
    SettingsView& again = openView();
    EXPECT_EQ(again.currentTag(), "power");
    EXPECT_EQ(settingsWindow("settings")->pos(), placed);
    EXPECT_EQ(settingsWindow("settings")->size(), QSize(660, 620));
    // The frame is kept under the key "Quillmere.settings".
    EXPECT_TRUE(defaults->contains("Quillmere.settings"));

    // A tab given to the opener switches the showing window.
    openSettingsWindow("settings", std::string("idle"));
    EXPECT_EQ(again.currentTag(), "idle");
    openSettingsWindow("settings");
    EXPECT_EQ(again.currentTag(), "idle");
}

TEST_F(SettingsTest, AStoredFrameThatCannotBeReadCentresTheWindow) {
    withMetal = false;
    build();
    // Three bytes that do not read as a frame. The window is centred on the primary screen's
    // available area, within 2 pixels of Manhattan distance, and keeps its fixed size.
    defaults->setData("Quillmere.settings", DefaultsData{1, 2, 3});
    openView();
    SettingsWindow* window = settingsWindow("settings");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((window->geometry().center() - area.center()).manhattanLength(), 2);
    EXPECT_EQ(window->size(), QSize(660, 620));
}

}  // namespace
}  // namespace quill::testing
