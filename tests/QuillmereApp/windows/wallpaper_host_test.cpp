// The wallpaper host: one window per display, following the display list.

#include "tests/QuillmereApp/model/AppFakes.h"

namespace quill::testing {
namespace {

// Each test builds a host on the rig's driver, a fake window system and in-memory defaults, and
// counts its change callbacks.
class WallpaperHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<WallpaperHost>(*rig.driver, system, defaults);
        host->onChange = [this] { ++changes; };
    }
    // Closes the host's windows inside TearDown, before the fixture's members begin to be
    // destroyed.
    void TearDown() override { host.reset(); }

    // `at` throws for an id that has no window.
    int indexOf(std::uint32_t id) { return host->windows().at(id)->surface().displayIndex(); }
    std::vector<std::uint32_t> ids() {
        std::vector<std::uint32_t> out;
        for (const auto& [id, w] : host->windows()) out.push_back(id);
        return out;
    }

    EngineRig rig;
    FakeWindowSystem system;
    MemoryDefaults defaults;
    std::unique_ptr<WallpaperHost> host;
    int changes = 0;
    EventLogCapture log;
};

TEST_F(WallpaperHostTest, FollowsTheDisplaysAsTheyComeMoveAndGo) {
    // Display 1 is 2560×1440 pt at scale 2, so its surface holds 5120 × 2880 pixels; display 2
    // takes the default size and scale seen in the log line.
    system.list = {screen(1, 0, 2560, 1440, 2), screen(2, 2560)};
    host->rebuild();
    EXPECT_EQ(ids(), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(indexOf(1), 0);
    EXPECT_EQ(indexOf(2), 1);
    EXPECT_EQ(log.messagesStartingWith("display "),
              (std::vector<std::string>{"display 1 added (2560\u00D71440 pt, scale 2.0)",
                                        "display 2 added (1920\u00D71080 pt, scale 1.0)"}));
    EXPECT_EQ(rig.driver->surfaces().size(), 2u);
    for (FakeWindow* w : system.windows(false)) EXPECT_TRUE(w->shown);
    EXPECT_EQ(host->windows().at(1)->surface().fullPixelCount(), 5120L * 2880);
    EXPECT_EQ(changes, 1);

    // Unchanged: no line, still a change callback.
    log.clear();
    // A rebuild with the same list logs nothing but still fires the change callback.
    host->rebuild();
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(changes, 2);

    // Swapped: same windows, new indexes.
    SceneSurfaceView* first = &host->windows().at(1)->surface();
    // changeScreens rebuilds by itself; a reorder keeps each window and only changes its index.
    system.changeScreens({screen(2, 2560), screen(1, 0, 2560, 1440, 2)});
    EXPECT_EQ(&host->windows().at(1)->surface(), first);
    EXPECT_EQ(indexOf(2), 0);
    EXPECT_EQ(indexOf(1), 1);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(host->orderedIDs(), (std::vector<std::uint32_t>{2, 1}));

    // Moved and resized: the window stays and takes the new frame.
    system.changeScreens({screen(2, -1280, 1280, 1024)});
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"display 2 resized to (-1280.0, 0.0, 1280.0, 1024.0)",
                                        "display 1 removed"}));
    EXPECT_EQ(host->windows().at(2)->window().frame().width, 1280);
    EXPECT_EQ(host->windows().at(2)->surface().fullPixelCount(), 1280L * 1024);
    EXPECT_EQ(rig.driver->surfaces().size(), 1u);
    EXPECT_EQ(system.windows(false).size(), 1u);

    // No displays at all.
    system.changeScreens({});
    EXPECT_TRUE(host->windows().empty());
    EXPECT_TRUE(rig.driver->surfaces().empty());
    EXPECT_EQ(changes, 5);
}

// A new window's drawable is sized once, at its display's scale, never first at another.
TEST_F(WallpaperHostTest, ANewWindowsDrawableIsSizedAtItsDisplaysScale) {
    // Display 2 is 1280×800 pt at 1.5, giving 1920×1200 pixels; each size list holds one entry, so
    // each drawable was sized once.
    system.list = {screen(1, 0, 1920, 1080, 1), screen(2, 1920, 1280, 800, 1.5)};
    host->rebuild();
    EXPECT_EQ(system.wallpaperOn(1)->layer_->sizes,
              (std::vector<std::pair<int, int>>{{1920, 1080}}));
    EXPECT_EQ(system.wallpaperOn(2)->layer_->sizes,
              (std::vector<std::pair<int, int>>{{1920, 1200}}));
}

TEST_F(WallpaperHostTest, ADisplayWithoutIdGetsNoWindowButKeepsItsPosition) {
    // The display without an id still counts in the index, so display 7 sits at index 1.
    system.list = {DisplayScreen{std::nullopt, "Unknown", DisplayFrame{0, 0, 800, 600}, 1},
                   screen(7, 800)};
    host->rebuild();
    EXPECT_EQ(ids(), std::vector<std::uint32_t>{7});
    EXPECT_EQ(indexOf(7), 1);
}

TEST_F(WallpaperHostTest, OnlyMainDisplay) {
    system.list = {screen(1), screen(2, 1920)};
    host->rebuild();
    ASSERT_EQ(host->windows().size(), 2u);
    // The setting takes effect on the next rebuild, which removes display 2's window and logs it.
    defaults.setBool("onlyMainDisplay", true);
    log.clear();
    host->rebuild();
    EXPECT_EQ(ids(), std::vector<std::uint32_t>{1});
    EXPECT_EQ(log.messages(), std::vector<std::string>{"display 2 removed"});
}

TEST_F(WallpaperHostTest, ReportsCoverageOfItsOwnCurrentWindowsOnly) {
    system.list = {screen(1), screen(2, 1920)};
    host->rebuild();
    changes = 0;
    log.clear();
    system.setCovered(2, true);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"occlusion display 2: covered"});
    EXPECT_EQ(changes, 1);

    // This window belongs to no host window, so its occlusion change and a null notice add no
    // change and no log line.
    FakeWindow stranger(system, screen(3), true, nullptr);
    system.onOcclusionChanged(stranger);
    host->occlusionChanged(nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(log.messages().size(), 1u);
}

TEST_F(WallpaperHostTest, TeardownClosesEverythingQuietly) {
    system.list = {screen(1), screen(2, 1920)};
    host->rebuild();
    changes = 0;
    log.clear();
    // Unlike an empty display list, teardown fires no change and logs nothing.
    host->teardown();
    EXPECT_TRUE(host->windows().empty());
    EXPECT_TRUE(rig.driver->surfaces().empty());
    EXPECT_TRUE(system.windows(false).empty());
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(log.messages().empty());
}

TEST(WallpaperText, RectAndNumbersInDefaultDecimalForm) {
    // Each number gets at least one decimal: 2 becomes "2.0" while 1.25 keeps both decimals.
    EXPECT_EQ(rectText(DisplayFrame{0, -1080, 2560, 1440}), "(0.0, -1080.0, 2560.0, 1440.0)");
    EXPECT_EQ(decimalText(1.25), "1.25");
    EXPECT_EQ(decimalText(2), "2.0");
}

}  // namespace
}  // namespace quill::testing
