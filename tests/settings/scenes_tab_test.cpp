// The Scenes tab: cards select scenes through the model, the ring and the options follow the scene
// that shows (or without a GPU the chosen one), option pickers write through the settings record,
// and the first-run tip goes for good.

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "settings/SceneCard.h"
#include "settings/ScenesTab.h"
#include "tests/settings/SettingsFixture.h"

namespace quill::testing {
namespace {

// Reads the settings record back from the defaults store, the way the model wrote it. The stored
// bytes become a string for decode; with no entry under the model's key, decode gets nullopt
// instead. Tests compare this against m.settings() to check what was actually persisted, not just
// what the model holds in memory.
QuillSettings storedSettings(const UserDefaults& d) {
    const auto data = d.data(AppModel::settingsKey);
    return QuillSettings::decode(
        data ? std::optional<std::string>(std::string(data->begin(), data->end())) : std::nullopt);
}

// The shuffle is on before the click. One settingsChanged emission then shows that picking beta
// and turning the shuffle off land in a single write of the record rather than two.
TEST_F(SettingsTest, ChoosingACardSelectsTheSceneWithOneApply) {
    AppModel& m = build(true);
    m.updateSettings([](QuillSettings& s) { s.shuffleDaily = true; });
    ScenesTab& scenesTab = tab<ScenesTab>("scenes");
    ASSERT_NE(scenesTab.card("beta"), nullptr);
    QSignalSpy changes(&m, &AppModel::settingsChanged);

    QTest::mouseClick(scenesTab.card("beta"), Qt::LeftButton);
    EXPECT_EQ(changes.count(), 1);  // one write of the record, so one apply
    EXPECT_EQ(m.current().id, SceneID("beta"));
    EXPECT_EQ(storedSettings(*defaults).scene, SceneID("beta"));
    EXPECT_FALSE(storedSettings(*defaults).shuffleDaily);
    EXPECT_TRUE(scenesTab.card("beta")->selected());
    EXPECT_FALSE(scenesTab.card("alpha")->selected());
    // The selected card's accessible name adds its showing state to the scene's title, so the
    // selection can be heard as well as seen.
    EXPECT_EQ(scenesTab.card("beta")->accessibleName(), "Probe beta, showing now");
    EXPECT_FALSE(scenesTab.shuffleBox()->isChecked());

    // The card of the scene already showing still turns the shuffle off.
    scenesTab.shuffleBox()->click();
    // The shuffle box turns the shuffle back on here. That way the next click, on the card of the
    // scene already showing, changes no scene and can only be seen clearing the shuffle.
    EXPECT_TRUE(m.settings().shuffleDaily);
    QTest::mouseClick(scenesTab.card(m.current().id), Qt::LeftButton);
    EXPECT_FALSE(m.settings().shuffleDaily);
}

// With four scenes and the shuffle on, the model chooses the day's scene itself. Whatever that
// pick is, exactly the card of m.current() must be selected and every other card unselected.
TEST_F(SettingsTest, WithTheShuffleOnTheRingMarksTheDaysPick) {
    scenes = {probe("alpha"), probe("beta"), probe("gamma"), probe("delta")};
    AppModel& m = build(true);
    m.updateSettings([](QuillSettings& s) { s.shuffleDaily = true; });
    ScenesTab& tabView = tab<ScenesTab>("scenes");
    const SceneID pick = m.current().id;
    for (const SceneInfo& info : m.catalog().scenes)
        EXPECT_EQ(tabView.card(info.id)->selected(), info.id == pick);
}

// withMetal false stands for a machine without a GPU, so no scene shows. The ring and the options
// section follow settings().scene instead. The options section stays hidden while alpha is chosen
// and appears once the scene with the speed option is clicked, titled with that scene's name and
// holding its one picker.
TEST_F(SettingsTest, WithoutAGpuTheRingAndOptionsFollowTheChosenScene) {
    withMetal = false;
    scenes = {probe("alpha"), optionScene(), weatherScene()};
    AppModel& m = build(true);
    ScenesTab& tabView = tab<ScenesTab>("scenes");
    EXPECT_TRUE(
        tabView.card("alpha")->selected());  // deepReef is not in this catalogue: the fallback
    EXPECT_FALSE(tabView.optionsSection()->isVisibleTo(&tabView));

    QTest::mouseClick(tabView.card("opt"), Qt::LeftButton);
    EXPECT_EQ(m.settings().scene, SceneID("opt"));
    EXPECT_TRUE(tabView.card("opt")->selected());
    EXPECT_FALSE(tabView.card("alpha")->selected());
    EXPECT_TRUE(tabView.optionsSection()->isVisibleTo(&tabView));
    EXPECT_EQ(tabView.optionsSection()->title(), "Probe opt");
    EXPECT_NE(tabView.optionPicker("speed"), nullptr);
}

// The record is stored before build() names "warp" for speed, which is not among slow, normal and
// fast, so the picker falls back to showing the option's default, Normal. Choosing Fast writes
// "fast" to both the model and the stored record. Choosing Normal, the default, removes the key
// from both instead of storing "normal".
TEST_F(SettingsTest, AnOptionPickerWritesThroughTheRecordAndTheDefaultRemovesTheKey) {
    withMetal = false;
    scenes = {optionScene()};
    QuillSettings stored;
    stored.scene = "opt";
    stored.sceneOptions["opt.speed"] = "warp";  // no longer a choice
    const std::string text = *stored.encoded();
    // Written before build() so the model reads this record when it is made and started.
    defaults->setData(AppModel::settingsKey, DefaultsData(text.begin(), text.end()));
    AppModel& m = build(true);
    QComboBox* speed = tab<ScenesTab>("scenes").optionPicker("speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(items(speed), QStringList({"Slow", "Normal", "Fast"}));
    EXPECT_EQ(speed->currentText(), "Normal");

    // choose() emits activated as well as setting the index, so the picker is driven through the
    // same signal a user's pick raises.
    choose(speed, "Fast");
    EXPECT_EQ(m.settings().sceneOptions.at("opt.speed"), "fast");
    EXPECT_EQ(storedSettings(*defaults).sceneOptions.at("opt.speed"), "fast");
    choose(speed, "Normal");
    EXPECT_EQ(m.settings().sceneOptions.count("opt.speed"), 0u);
    EXPECT_EQ(storedSettings(*defaults).sceneOptions.count("opt.speed"), 0u);

    // A change from elsewhere (the menu) shows in the picker.
    m.updateSettings(
        [](QuillSettings& s) { s.setOption(optionScene().options[0], "opt", "slow"); });
    EXPECT_EQ(speed->currentText(), "Slow");
}

// With no place set, the weather row points the user to the Weather tab. Once a place is stored,
// the row mirrors whatever the model's weather status says, which is only checked against the
// no-place text.
TEST_F(SettingsTest, AWeatherSceneShowsTheWeatherRow) {
    withMetal = false;
    scenes = {weatherScene()};
    AppModel& m = build(true);
    ScenesTab& tabView = tab<ScenesTab>("scenes");
    ASSERT_NE(tabView.weatherLabel(), nullptr);
    EXPECT_EQ(tabView.weatherLabel()->text(), "No place set (Weather tab)");
    m.updateSettings([](QuillSettings& s) { s.place = Place("Oslo", 59.91, 10.75); });
    EXPECT_EQ(tabView.weatherLabel()->text(), m.weather().status());
    EXPECT_NE(tabView.weatherLabel()->text(), "No place set (Weather tab)");
}

// Each case builds a fresh model, because withMetal and filesMissing are read when build() makes
// it. With a GPU the headline names the scene that plays; with no GPU and files missing, it says
// why nothing can play.
TEST_F(SettingsTest, TheFirstRunTipNamesTheSceneOrWhyNoneCanPlay) {
    struct Case {
        bool metal, filesMissing;
        QString headline;
    };
    for (const Case& c :
         {Case{true, false, "Quillmere plays Probe alpha on your desktop, behind your windows."},
          Case{false, true,
               "Quillmere\u2019s files are missing, so no scene plays on your desktop."}}) {
        // Dropping the previous case's model and windows first keeps tab<>() from finding the old
        // window and build() from reusing the old model.
        model.reset();
        destroySettingsWindows();
        withMetal = c.metal;
        filesMissing = c.filesMissing;
        build(true);
        EXPECT_EQ(tab<ScenesTab>("scenes").tipHeadlineLabel()->text(), c.headline);
    }
}

// The tip key is set before build() so the tip shows. Its button hides the tip and clears the key
// in the defaults.
TEST_F(SettingsTest, TheFirstRunTipGoesForGood) {
    withMetal = false;
    defaults->setBool(ScenesTab::firstRunTipKey, true);
    build(true);
    ScenesTab& tabView = tab<ScenesTab>("scenes");
    EXPECT_TRUE(tabView.tip()->isVisibleTo(&tabView));
    tabView.tipButton()->click();
    EXPECT_FALSE(tabView.tip()->isVisibleTo(&tabView));
    EXPECT_FALSE(defaults->boolValue(ScenesTab::firstRunTipKey));
    destroySettingsWindows();
    // The old window was destroyed, so tab<>() opens a new one. The hidden tip therefore comes
    // from the stored key, not from leftover widget state.
    ScenesTab& reopened = tab<ScenesTab>("scenes");
    EXPECT_FALSE(reopened.tip()->isVisibleTo(&reopened));
}

// The bundle holds only beta's thumbnail, a solid blue 576 by 324 image. The store's 5 ms step
// keeps the asynchronous loading quick. The first grab only asks for the picture, so hasImage is
// false right after it and turns true within the wait. Pixel (140, 79) is the middle of a 280-wide
// picture at that ratio: 280 × 324 / 576 = 157.5 high, half of which rounds to 79.
TEST_F(SettingsTest, ACardShowsItsThumbnailOnceTheStoreHasIt) {
    withMetal = false;
    QTemporaryDir bundle;
    QDir(bundle.path()).mkpath("thumbnails");
    QImage picture(576, 324, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(bundle.filePath("thumbnails/beta-thumb.png")));
    ThumbnailStore::Config config;
    config.resourceDirectory = bundle.path();
    config.cacheDirectory = dir.path();
    config.stepInterval = std::chrono::milliseconds(5);
    thumbnails = std::make_unique<ThumbnailStore>(config);
    build();  // not started: nothing preloaded
    ScenesTab& scenesTab = tab<ScenesTab>("scenes");
    SceneCard* beta = scenesTab.card("beta");
    beta->resize(280, beta->heightForWidth(280));
    beta->grab();  // drawn once: asks the store
    EXPECT_FALSE(beta->hasImage());
    EXPECT_TRUE(QTest::qWaitFor([&] { return beta->hasImage(); }, 5000));
    EXPECT_EQ(beta->grab().toImage().pixelColor(140, 79), QColor(Qt::blue));

    // No thumbnail and nothing to render one with: the placeholder stays but stops waiting.
    SceneCard* gamma = scenesTab.card("gamma");
    // gamma has no file in the bundle and withMetal is false, so nothing can render one. The card
    // must stop waiting while keeping no image.
    gamma->resize(280, gamma->heightForWidth(280));
    gamma->grab();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !gamma->waiting(); }, 5000));
    EXPECT_FALSE(gamma->hasImage());
}

TEST(SceneCardTest, ShowsThePlaceholderUntilTheThumbnailArrives) {
    ensureWidgetApplication();
    std::optional<QImage> ready;
    int asked = 0;
    // The card gets its picture only through this function. Counting the calls shows when it asks.
    SceneCard card(probe("alpha"), [&] {
        ++asked;
        return ready;
    });
    card.resize(280, card.heightForWidth(280));
    EXPECT_EQ(asked, 0);  // nothing is asked before the card is drawn
    const QImage placeholder = card.grab().toImage();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(card.hasImage());

    QImage red(576, 324, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ready = red;
    // hasImage is true right after this call and before any draw, so thumbnailArrived itself asks
    // the function again. The count then stays at 2 through the next grab, so a card holding its
    // image does not ask while drawing.
    card.thumbnailArrived();
    EXPECT_TRUE(card.hasImage());
    const QImage shown = card.grab().toImage();
    const QPoint middle(140, 79);
    EXPECT_EQ(shown.pixelColor(middle), QColor(Qt::red));
    // The placeholder's middle is not red, so the red check above really shows the picture
    // replacing it.
    EXPECT_NE(placeholder.pixelColor(middle), QColor(Qt::red));
    EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace quill::testing
