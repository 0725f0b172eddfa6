// The General, Power, Idle Scene and About tabs.

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

#include "settings/AboutTab.h"
#include "settings/GeneralTab.h"
#include "settings/IdleTab.h"
#include "settings/PowerTab.h"
#include "settings/SceneCard.h"
#include "settings/ScenesTab.h"
#include "tests/settings/SettingsFixture.h"

namespace quill::testing {
namespace {

// Builds a power context from battery, low power and thermal level only, passing the four
// remaining flags as false, for tests that vary just these three.
PowerContext powerState(bool battery, bool lowPower, ThermalLevel thermal = ThermalLevel::nominal) {
    return PowerContext(battery, lowPower, thermal, false, false, false, false);
}

// The saver rule in rows. With batterySaver on, the result is "On" whatever the power state. With
// it off and the automatic setting on, it is "On (battery)" when on battery or in low power, and
// "Off" otherwise. With both off, it is "Off" even on battery in low power. The row with battery
// false and low power true shows low power alone is enough for the automatic case.
TEST(PowerTabText, NowFollowsTheSaverRule) {
    struct Case {
        bool saver, automatic, battery, lowPower;
        const char* now;
    };
    const std::vector<Case> cases = {
        {false, false, false, false, "Off"},        {false, false, true, true, "Off"},
        {false, true, false, false, "Off"},         {false, true, true, false, "On (battery)"},
        {false, true, false, true, "On (battery)"}, {true, true, true, false, "On"},
        {true, false, false, false, "On"},
    };
    for (const Case& c : cases) {
        QuillSettings s;
        s.batterySaver = c.saver;
        s.batterySaverOnBattery = c.automatic;
        // All rows share one test, so the streamed flags identify the row that failed.
        EXPECT_EQ(PowerTab::nowText(s, powerState(c.battery, c.lowPower)), c.now)
            << c.saver << c.automatic << c.battery << c.lowPower;
    }
    EXPECT_EQ(PowerTab::temperatureText(ThermalLevel::nominal), "Nominal");
    EXPECT_EQ(PowerTab::temperatureText(ThermalLevel::critical), "Critical");
}

// Without a GPU, the fake session starts on the adapter, so the saver is off. Battery and critical
// thermal are set on the fake and then announced, and the labels show them afterwards. Turning
// batterySaver on by hand moves the line from "On (battery)" to plain "On".
TEST_F(SettingsTest, ThePowerTabFollowsTheModel) {
    withMetal = false;
    AppModel& m = build(true);
    PowerTab& power = tab<PowerTab>("power");
    EXPECT_EQ(power.nowLabel()->text(), "Off");
    EXPECT_EQ(power.powerLabel()->text(), "Power adapter");
    session->battery = true;
    session->thermal = thermalCritical;
    session->send(SessionChange::powerSource, "power source");
    session->send(SessionChange::thermal, "thermal");
    EXPECT_EQ(power.nowLabel()->text(), "On (battery)");
    EXPECT_EQ(power.powerLabel()->text(), "Battery");
    EXPECT_EQ(power.temperatureLabel()->text(), "Critical");
    m.updateSettings([](QuillSettings& s) { s.batterySaver = true; });
    EXPECT_EQ(power.nowLabel()->text(), "On");
}

// Three attempts to turn the login item on. A registration that needs approval leaves the box
// unchecked and shows the approval text. A failing one also springs back, showing the failure's
// own text. A successful one checks the box, turns the model's login item on and hides the message
// again.
TEST_F(SettingsTest, ARefusedLoginItemSpringsBackWithTheMessage) {
    withMetal = false;
    AppModel& m = build(true);
    GeneralTab& general = tab<GeneralTab>("general");
    EXPECT_TRUE(general.loginMessageLabel()->isHidden());

    loginItem->statusAfterRegister = LoginItemStatus::requiresApproval;
    general.loginBox()->click();
    EXPECT_FALSE(general.loginBox()->isChecked());
    EXPECT_EQ(general.loginMessageLabel()->text(), QString::fromUtf8(loginItemApprovalText));
    EXPECT_FALSE(general.loginMessageLabel()->isHidden());

    loginItem->failure = "The autostart folder is not writable.";
    general.loginBox()->click();
    EXPECT_FALSE(general.loginBox()->isChecked());
    EXPECT_EQ(general.loginMessageLabel()->text(), "The autostart folder is not writable.");

    // Clearing the failure and reporting enabled after registration lets the third click succeed.
    loginItem->failure.reset();
    loginItem->statusAfterRegister = LoginItemStatus::enabled;
    general.loginBox()->click();
    EXPECT_TRUE(general.loginBox()->isChecked());
    EXPECT_TRUE(m.loginItemOn());
    EXPECT_TRUE(general.loginMessageLabel()->isHidden());
}

// The fake's status changes while the Power tab is showing, and the General box does not follow at
// once. It follows when the General tab is shown again, which reads the login item anew. A status
// of requiresApproval reads as off.
TEST_F(SettingsTest, ShowingTheGeneralTabReadsTheLoginItemAgain) {
    AppModel& m = build(true);
    GeneralTab& general = tab<GeneralTab>("general");
    openView("power");
    loginItem->current = LoginItemStatus::enabled;  // changed outside the program
    EXPECT_FALSE(general.loginBox()->isChecked());
    openView("general");
    EXPECT_TRUE(m.loginItemOn());
    EXPECT_TRUE(general.loginBox()->isChecked());

    openView("power");
    loginItem->current = LoginItemStatus::requiresApproval;  // registered but not allowed: off
    openView("general");
    EXPECT_FALSE(general.loginBox()->isChecked());
}

// The form holds one row per display status; the fake system has two. Row 0's label is the
// display's name with its pixel size in parentheses, and its field is the status label.
TEST_F(SettingsTest, TheDisplaysSectionListsEachDisplay) {
    AppModel& m = build(true);
    GeneralTab& general = tab<GeneralTab>("general");
    ASSERT_EQ(general.displays()->rowCount(), static_cast<int>(m.statuses().size()));
    ASSERT_EQ(m.statuses().size(), 2u);
    auto* name =
        qobject_cast<QLabel*>(general.displays()->itemAt(0, QFormLayout::LabelRole)->widget());
    auto* state =
        qobject_cast<QLabel*>(general.displays()->itemAt(0, QFormLayout::FieldRole)->widget());
    EXPECT_EQ(name->text().toStdString(),
              m.statuses()[0].name + " (" + m.statuses()[0].pixels + ")");
    EXPECT_EQ(state->text().toStdString(), m.statuses()[0].label);

    // Laid out in the window, a display's name and size stay on one line.
    openView("general");
    settingsWindow("settings")->show();
    QCoreApplication::processEvents();
    // Under two line spacings high means the label did not wrap onto a second line.
    EXPECT_LT(name->height(), 2 * name->fontMetrics().lineSpacing()) << name->text().toStdString();
    settingsWindow("settings")->hide();
}

// Seven minutes is not one of the five choices, so the box shows no selection (index -1) instead
// of a nearby value. The box is disabled while the idle scene is off. After it is enabled, set to
// 15 and disabled again, it still shows "15 minutes".
TEST_F(SettingsTest, TheIdlePickerOffersFiveChoicesAndLeavesAStrangeValueUnselected) {
    withMetal = false;
    QuillSettings stored;
    stored.idleMinutes = 7;  // edited by hand
    const std::string text = *stored.encoded();
    defaults->setData(AppModel::settingsKey, DefaultsData(text.begin(), text.end()));
    AppModel& m = build(true);
    IdleTab& idle = tab<IdleTab>("idle");
    QComboBox* minutes = idle.minutesBox();
    EXPECT_EQ(items(minutes),
              QStringList({"2 minutes", "5 minutes", "10 minutes", "15 minutes", "30 minutes"}));
    EXPECT_EQ(minutes->currentIndex(), -1);
    EXPECT_FALSE(minutes->isEnabled());  // the idle scene is off

    idle.enabledBox()->click();
    EXPECT_TRUE(m.settings().idleSceneEnabled);
    EXPECT_TRUE(minutes->isEnabled());
    choose(minutes, "15 minutes");
    EXPECT_EQ(m.settings().idleMinutes, 15);
    idle.enabledBox()->click();
    EXPECT_FALSE(minutes->isEnabled());
    EXPECT_EQ(minutes->currentText(), "15 minutes");  // greyed out, still showing the delay
}

// The preview shows the idle scene even though its setting is off. A settings change followed by
// apply() leaves it up, and a second click is ignored.
TEST_F(SettingsTest, PreviewNowShowsTheIdleSceneWhileItIsOffUntilInput) {
    AppModel& m = build(true);
    ASSERT_FALSE(m.settings().idleSceneEnabled);
    IdleTab& idle = tab<IdleTab>("idle");
    ASSERT_NE(m.idle(), nullptr);
    idle.previewButton()->click();
    EXPECT_TRUE(m.idle()->showing());
    EXPECT_TRUE(m.idleShowing());
    // Reconfiguring (here a settings change) leaves the preview up.
    m.updateSettings([](QuillSettings& s) { s.parallax = !s.parallax; });
    m.apply();
    EXPECT_TRUE(m.idle()->showing());
    idle.previewButton()->click();  // already showing: nothing changes
    EXPECT_EQ(fakeSystem->windows(true).size(), 2u);

    // With now moved past the grace period, input on a shown window ends the preview.
    now += 5;  // past the grace period
    const std::vector<FakeWindow*> shown = fakeSystem->windows(true);
    ASSERT_FALSE(shown.empty());
    shown.front()->onInput();
    EXPECT_FALSE(m.idle()->showing());
}

// Without a GPU the model has no idle scene object at all. The preview button has nothing to show,
// and idleShowing stays false.
TEST_F(SettingsTest, PreviewNowWithoutAGpuDoesNothing) {
    withMetal = false;
    AppModel& m = build(true);
    EXPECT_EQ(m.idle(), nullptr);
    tab<IdleTab>("idle").previewButton()->click();
    EXPECT_FALSE(m.idleShowing());
}

// A missing version or build leaves its slot empty but keeps the parentheses. With both missing,
// the result is "Version  ()".
TEST(AboutTabText, TheVersionLineLeavesMissingPartsEmpty) {
    EXPECT_EQ(AboutTab::versionLine({QStringLiteral("1.4"), QStringLiteral("212")}),
              "Version 1.4 (212)");
    EXPECT_EQ(AboutTab::versionLine({QStringLiteral("1.4"), std::nullopt}), "Version 1.4 ()");
    EXPECT_EQ(AboutTab::versionLine({}), "Version  ()");
}

// Each tab rendered at the window's fixed size, for looking at (written to $QUILL_SCREENSHOTS).
TEST_F(SettingsTest, RendersEveryTab) {
    // Uses the real catalogue, with the first-run tip forced on. The store is given only a cache
    // directory, so the pictures come from Quillmere's own files. The test waits for the deepReef
    // card's picture so the shots show it instead of a placeholder.
    withMetal = false;
    scenes = SceneRegistry::all();
    defaults->setBool("showFirstRunTip", true);
    ThumbnailStore::Config thumbs;  // the ready-made pictures of Quillmere's files
    thumbs.cacheDirectory = dir.path();
    thumbs.stepInterval = std::chrono::milliseconds(5);
    thumbnails = std::make_unique<ThumbnailStore>(thumbs);
    AppModel& m = build(true);
    m.updateSettings([](QuillSettings& s) {
        s.scene = SceneID::alpineLake();
        s.place = Place("Denver, Colorado, US", 39.7392, -104.9847);
    });
    QCoreApplication::setApplicationVersion("0.1.0");
    // Set on the shared application for the About tab, and cleared at the end so later tests in
    // the same process do not see it.
    qApp->setProperty("buildNumber", QStringLiteral("43.fb715d9a2"));  // as the build sets it
    SettingsView& view = openView();
    // The cards ask for their pictures when first drawn; the reef's is one of Quillmere's files.
    settingsWindow("settings")->grab();
    SceneCard* reef = tab<ScenesTab>("scenes").card("deepReef");
    EXPECT_TRUE(QTest::qWaitFor([&] { return reef->hasImage(); }, 5000));
    const QString folder =
        qEnvironmentVariable("QUILL_SCREENSHOTS", QDir::tempPath() + "/quill-settings-shots");
    QDir().mkpath(folder);
    for (int i = 0; i < view.tabs()->count(); ++i) {
        view.tabs()->setCurrentIndex(i);
        // The short wait lets the newly selected tab lay out and paint before it is grabbed.
        QTest::qWait(20);
        const QImage shot = settingsWindow("settings")->grab().toImage();
        // Dividing by the device pixel ratio compares logical sizes. A grab of 1320 by 1240 on a
        // 2x screen still matches 660 by 620.
        EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(660, 620));
        EXPECT_TRUE(shot.save(folder + "/settings-" + view.currentTag() + ".png"));
    }
    // The end of the Scenes tab: the last cards, the shuffle switch and the scene's options.
    view.tabs()->setCurrentIndex(0);
    // The Scenes tab's page is taken as a scroll area. Its scroll bar is set to the maximum so the
    // last shot captures the bottom of the tab.
    auto* scroll = static_cast<QScrollArea*>(view.tabs()->currentWidget());
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QTest::qWait(20);
    EXPECT_TRUE(
        settingsWindow("settings")->grab().toImage().save(folder + "/settings-scenes-end.png"));
    qApp->setProperty("buildNumber", QVariant());
}

}  // namespace
}  // namespace quill::testing
