// The window host over the scripted window system: where the bar goes, and how it follows
// windows that close, are minimised or become active.

#include "tests/update_banner/BannerTesting.h"

namespace quill::testing {
namespace {

using Placement = UpdateBannerPlacement;

TEST_F(BannerTest, TitledWindowsGetAStripOthersAnOverlay) {
    const auto titled = windows->add(QRectF(0, 0, 1000, 600), true);
    banner->show(offer(), {});
    EXPECT_EQ(barIn(titled), Placement::titlebarAccessory);
    EXPECT_EQ(banner->host().placement(), Placement::titlebarAccessory);

    windows->release(titled);
    const auto borderless = windows->add(QRectF(0, 0, 800, 600), false);
    banner->show(offer(), {});
    EXPECT_EQ(barIn(borderless), Placement::overlay);

    // A window with nothing to hold the bar gets nothing, and the host records no window.
    windows->release(borderless);
    UpdateWindowCandidate empty;
    empty.isVisible = empty.canBecomeMain = true;
    const auto hollow = windows->add(empty, QRectF(0, 0, 800, 600), /*canHoldBar=*/false);
    banner->show(offer(), {});
    EXPECT_EQ(barIn(hollow), std::nullopt);
    EXPECT_EQ(banner->host().window(), std::nullopt);
}

TEST_F(BannerTest, TheBarMovesOnANextTurnWhenItsWindowClosesOrIsMinimised) {
    const auto a = windows->add(QRectF(0, 0, 800, 600));
    const auto b = windows->add(QRectF(0, 0, 700, 500));
    banner->show(offer(), {});
    ASSERT_EQ(banner->host().window(), a);

    windows->close(a);
    EXPECT_EQ(barIn(b), std::nullopt) << "not before the next turn";
    EXPECT_EQ(banner->host().window(), std::nullopt);
    windows->runNextTurn();
    EXPECT_EQ(barIn(b), Placement::titlebarAccessory);

    // The only window minimised: the bar waits, and comes back when the window is restored and
    // becomes active.
    windows->minimise(b);
    EXPECT_EQ(barIn(b), std::nullopt);
    windows->runNextTurn();
    EXPECT_EQ(banner->host().window(), std::nullopt);
    windows->restore(b);
    windows->activate(b);
    EXPECT_EQ(barIn(b), Placement::titlebarAccessory);
}

TEST_F(BannerTest, OtherWindowsComingAndGoingLeaveTheBarWhereItIs) {
    const auto a = windows->add(QRectF(0, 0, 800, 600));
    const auto b = windows->add(QRectF(0, 0, 800, 600));
    const auto c = windows->add(QRectF(0, 0, 800, 600));
    banner->show(offer(), {});
    ASSERT_EQ(banner->host().window(), a);
    windows->activate(b);
    windows->close(c);
    windows->runNextTurn();
    EXPECT_EQ(banner->host().window(), a);
    EXPECT_EQ(barIn(b), std::nullopt);

    // A window that is simply gone reads as none; the next activation finds the bar a window.
    windows->release(a);
    EXPECT_EQ(banner->host().window(), std::nullopt);
    windows->activate(b);
    EXPECT_EQ(barIn(b), Placement::titlebarAccessory);
}

TEST_F(BannerTest, RemovingStopsFollowingWindowsAndObservingHappensOnce) {
    const auto a = windows->add(QRectF(0, 0, 800, 600));
    UpdateBannerHost& host = banner->host();
    host.observeWindows();
    host.observeWindows();
    EXPECT_EQ(windows->observeCalls(), 1);
    banner->show(offer(), {});
    EXPECT_EQ(windows->observeCalls(), 1);
    host.remove();
    host.remove();
    EXPECT_FALSE(host.isObserving());
    EXPECT_EQ(barIn(a), std::nullopt);
    windows->activate(a);
    EXPECT_EQ(barIn(a), std::nullopt) << "no longer following windows";

    // Work posted before the host went is dropped with it.
    banner->show(offer(), {});
    windows->close(a);
    banner.reset();
    EXPECT_EQ(windows->runNextTurn(), 1);
}

TEST_F(BannerTest, RecentringMovesOnlyTheUpdatersVisibleWindows) {
    UpdateWindowCandidate updaterWindow;
    updaterWindow.isVisible = true;
    updaterWindow.isUpdaterWindow = true;
    const auto box = windows->add(updaterWindow, QRectF(0, 0, 400, 300));
    updaterWindow.isVisible = false;
    const auto hidden = windows->add(updaterWindow, QRectF(5, 5, 400, 300));
    const auto ordinary = windows->add(QRectF(7, 7, 400, 300));
    banner->host().recentreUpdaterWindows(QRectF(100, 100, 801, 600));
    EXPECT_EQ(windows->find(box)->frame, QRectF(301, 250, 400, 300));
    EXPECT_EQ(windows->find(hidden)->frame.topLeft(), QPointF(5, 5));
    EXPECT_EQ(windows->find(ordinary)->frame.topLeft(), QPointF(7, 7));
    // The updater's window is never picked for the bar.
    EXPECT_EQ(banner->host().bestWindow(), ordinary);
}

}  // namespace
}  // namespace quill::testing
