// The bar in real windows, offscreen: at the top of the settings window, with its keys, its
// notes popover and its narrowing title; how Qt windows are seen as candidates; and the whole
// road from a found update to the bar or the standard box.

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>

#include "platform/badge/AppBadge.h"
#include "platform/http/FakeHttpClient.h"
#include "platform/http/TestLoop.h"
#include "platform/updater/StandardUserDriver.h"
#include "tests/settings/SettingsFixture.h"
#include "update_banner/QtBannerWindows.h"
#include "update_banner/UpdateBannerController.h"
#include "update_banner/UpdateBannerHost.h"
#include "update_banner/UpdateBannerView.h"

namespace quill::testing {
namespace {

using Action = UpdateBannerAction;
using Choice = UpdateBannerChoice;

// Builds the real window system and banner on top of the settings fixture. The banner's services
// are: the Qt window system, the in-memory badge, an announcer that does nothing, and an opener
// that records addresses in opened.
class BannerWindowTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        withMetal = false;
        build();
        qtWindows = std::make_shared<QtBannerWindows>();  // once the application exists: it watches
                                                          // its events
        banner = std::make_unique<UpdateBanner>(UpdateBannerServices{
            qtWindows, &badge, [](const QString&) {}, [this](const QUrl& url) { opened << url; }});
    }
    // The banner is released first. Then any top-level widget marked with
    // updater::updaterWindowProperty, such as the boxes the updater opens in these tests, is
    // deleted before the settings fixture tears down.
    void TearDown() override {
        banner.reset();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->property(updater::updaterWindowProperty).toBool()) delete w;
        }
        SettingsTest::TearDown();
    }

    // The settings window, shown and active.
    SettingsWindow& settings() {
        // This uses EXPECT rather than ASSERT because the helper returns a reference. A failed
        // activation is reported, but the test continues.
        openView();
        SettingsWindow* window = settingsWindow("settings");
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return *window;
    }
    UpdateBannerView* barOf(QWidget* window) {
        // Null when the window system holds no bar for this window's id. The cast assumes any bar
        // it holds is an UpdateBannerView.
        return static_cast<UpdateBannerView*>(qtWindows->bar(QtBannerWindows::idOf(window)));
    }
    static UpdateBanner::Offer offer(const QString& notes = {},
                                     std::optional<QUrl> url = std::nullopt,
                                     UpdateBannerStage stage = UpdateBannerStage::notDownloaded) {
        // Field order: app name, new version, current version, notes, release-notes address,
        // stage.
        return {"Quillmere", "2.2", "2.1", notes, std::move(url), stage};
    }

    std::shared_ptr<QtBannerWindows> qtWindows;
    MemoryBadge badge;
    QList<QUrl> opened;
    std::unique_ptr<UpdateBanner> banner;
};

TEST_F(BannerWindowTest, TheBarSitsAtTheTopOfTheSettingsWindow) {
    SettingsWindow& window = settings();
    banner->show(offer(), {});
    UpdateBannerView* bar = barOf(&window);
    ASSERT_TRUE(bar);
    EXPECT_EQ(banner->host().placement(), UpdateBannerPlacement::titlebarAccessory);
    EXPECT_TRUE(bar->isVisible());
    // The strip spans the full width from the top-left corner, with at least the 30-point minimum
    // height. The top contents margin equals the bar's height, so the settings view starts below
    // the bar and is not covered by it.
    EXPECT_EQ(bar->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(bar->width(), window.width());
    EXPECT_GE(bar->height(), 30);
    // A strip above the content, not over it.
    EXPECT_EQ(window.contentsMargins().top(), bar->height());
    EXPECT_GE(window.view()->geometry().top(), bar->height());
    EXPECT_EQ(bar->accessibleName(), "Update available");

    banner->choose(Choice::later);
    EXPECT_EQ(window.contentsMargins().top(), 0);
    // The removed bar is deleted later. Posting the pending deferred deletes lets findChild see
    // that it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window.findChild<UpdateBannerView*>());
}

// In the installing stage there is no Skip or What's New button, and Install reads "Restart to
// Update". Each key works only while its button exists. Every shortcut needs Ctrl+Alt+Shift;
// Ctrl+Alt+L without Shift does nothing.
TEST_F(BannerWindowTest, KeysAnswerOnlyWhileTheirButtonShows) {
    SettingsWindow& window = settings();
    std::vector<Choice> answers;
    banner->show(offer({}, std::nullopt, UpdateBannerStage::installing),
                 [&](Choice c) { answers.push_back(c); });
    UpdateBannerView* bar = barOf(&window);
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->button(Action::skip));
    EXPECT_FALSE(bar->button(Action::whatsNew));
    ASSERT_TRUE(bar->button(Action::install));
    EXPECT_EQ(bar->button(Action::install)->text(), "Restart to Update");
    EXPECT_EQ(bar->button(Action::later)->toolTip(), "Ctrl+Alt+Shift+L");
    EXPECT_EQ(bar->button(Action::install)->toolTip(), "Ctrl+Alt+Shift+I");
    EXPECT_EQ(bar->button(Action::later)->accessibleDescription(),
              "Hides this until the next check.");

    const auto modifiers = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    QTest::keyClick(&window, Qt::Key_S, modifiers);
    EXPECT_TRUE(answers.empty()) << "no skip button, no skip key";
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(answers.empty()) << "Ctrl+Alt+L belongs to the desktop";
    QTest::keyClick(&window, Qt::Key_L, modifiers);
    EXPECT_EQ(answers, std::vector<Choice>{Choice::later});
    EXPECT_FALSE(banner->offer());

    // An offer with notes has a Skip button, so S now answers. N opens the notes popover instead
    // of answering.
    banner->show(offer("Notes"), [&](Choice c) { answers.push_back(c); });
    QTest::keyClick(&window, Qt::Key_S, modifiers);
    EXPECT_EQ(answers.back(), Choice::skip);
    banner->show(offer("Notes"), [&](Choice c) { answers.push_back(c); });
    QTest::keyClick(&window, Qt::Key_N, modifiers);
    EXPECT_TRUE(barOf(&window)->showsNotes());
}

// The popover is 380 wide and shows the notes as plain text, so markup appears literally. Opening
// the address leaves the popover open. Escape closes only the popover, while Return answers
// Install.
TEST_F(BannerWindowTest, TheNotesPopoverShowsPlainTextAndAnswersEscapeAndReturn) {
    SettingsWindow& window = settings();
    std::vector<Choice> answers;
    banner->show(offer("<b>Faster</b> start", QUrl("https://example.org/notes")),
                 [&](Choice c) { answers.push_back(c); });
    UpdateBannerView* bar = barOf(&window);
    bar->button(Action::whatsNew)->click();
    QWidget* popover = bar->notesPopover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->width(), 380);
    auto* notes = popover->findChild<QLabel*>("notes");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->textFormat(), Qt::PlainText);
    EXPECT_EQ(notes->text(), "<b>Faster</b> start");
    const int shortHeight = popover->findChild<QScrollArea*>("notesScroll")->height();
    EXPECT_LT(shortHeight, 320);
    popover->findChild<QPushButton*>("openReleaseNotes")->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/notes")});
    EXPECT_TRUE(bar->showsNotes()) << "opening the notes leaves the popover open";

    QTest::keyClick(popover, Qt::Key_Escape);
    EXPECT_FALSE(bar->showsNotes());
    EXPECT_TRUE(banner->offer()) << "Escape only closes the popover";
    EXPECT_TRUE(answers.empty());

    bar->setShowNotes(true);
    QTest::keyClick(bar->notesPopover(), Qt::Key_Return);
    EXPECT_EQ(answers, std::vector<Choice>{Choice::install});
    EXPECT_FALSE(banner->offer());

    // Long notes scroll in a box of 320 points; notes without an address get no link.
    banner->show(offer(QString("A line of notes.\n").repeated(200)), {});
    bar = barOf(&window);
    bar->setShowNotes(true);
    EXPECT_EQ(bar->notesPopover()->findChild<QScrollArea*>("notesScroll")->height(), 320);
    EXPECT_FALSE(bar->notesPopover()->findChild<QPushButton*>("openReleaseNotes"));

    // Without notes but with an address, What's New opens the address and no popover.
    opened.clear();
    banner->show(offer({}, QUrl("https://example.org/2.2")), {});
    barOf(&window)->button(Action::whatsNew)->click();
    EXPECT_FALSE(barOf(&window)->showsNotes());
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/2.2")});
}

// As the width falls from 1200 to 200 in steps of 10, the title goes from full to titleOnly to
// shortVersion and never widens again. No label wraps.
TEST_F(BannerWindowTest, TheTitleNarrowsStepByStepAndNeverWraps) {
    QCoreApplication::setApplicationVersion(QString());
    banner->setAttachesToWindows(false);
    banner->showcase("2.0", "");
    UpdateBannerView view(*banner);
    view.resize(1200, 40);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.titleLayout(), UpdateBannerView::TitleLayout::full);
    EXPECT_TRUE(view.titleText().endsWith("2.0 is available You have version 1.0."))
        << view.titleText().toStdString();

    std::vector<UpdateBannerView::TitleLayout> seen;
    // Only a change of layout is recorded, so the list shows the order of the steps rather than
    // how many widths each one held.
    for (int width = 1200; width >= 200; width -= 10) {
        view.resize(width, 40);
        QCoreApplication::processEvents();
        if (seen.empty() || seen.back() != view.titleLayout()) seen.push_back(view.titleLayout());
    }
    EXPECT_EQ(seen,
              (std::vector<UpdateBannerView::TitleLayout>{
                  UpdateBannerView::TitleLayout::full, UpdateBannerView::TitleLayout::titleOnly,
                  UpdateBannerView::TitleLayout::shortVersion}));
    EXPECT_EQ(view.titleText(), "Version 2.0");
    for (const QLabel* label : view.findChildren<QLabel*>()) EXPECT_FALSE(label->wordWrap());

    // Clearing the offer on the model also takes the buttons off a view built on it.
    banner->setOffer(std::nullopt);
    EXPECT_FALSE(view.button(Action::install));
}

TEST_F(BannerWindowTest, QtWindowsAsCandidates) {
    QWidget plain;
    plain.resize(500, 400);
    QWidget frameless(nullptr, Qt::FramelessWindowHint);
    frameless.resize(500, 400);
    QDialog dialog;
    dialog.resize(500, 400);
    QWidget tool(nullptr, Qt::Tool);
    tool.resize(500, 400);
    QMenu menu;  // the tray menu is a popup
    menu.addAction("Quit");
    updater::StandardUserDriver boxes("Quillmere", "2.1");
    boxes.showUpdaterError(
        {updater::UpdateAlert::Outcome::failed, "Couldn’t check for updates", ""}, {});
    for (QWidget* w : {&plain, &frameless, static_cast<QWidget*>(&dialog), &tool}) w->show();
    // The windows are activated in the order frameless, plain, dialog. Candidates come front to
    // back by activation, so the dialog, which was activated last, comes first.
    for (QWidget* w : {&frameless, &plain, static_cast<QWidget*>(&dialog)}) {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w)) << int(w->windowFlags());
    }
    menu.popup(QPoint(10, 10));

    const auto candidates = qtWindows->candidates();
    // Looks up a candidate by window id, which covers windows not among the first three, such as
    // the menu, the tool window and the updater's box.
    auto of = [&](QWidget* w) {
        const auto id = QtBannerWindows::idOf(w);
        return *std::find_if(candidates.begin(), candidates.end(),
                             [id](const auto& c) { return c.id == id; });
    };
    // Front to back by activation: the active dialog, then plain, then frameless.
    ASSERT_GE(candidates.size(), 3u);
    EXPECT_EQ(candidates[0].id, QtBannerWindows::idOf(&dialog));
    EXPECT_EQ(candidates[1].id, QtBannerWindows::idOf(&plain));
    EXPECT_EQ(candidates[2].id, QtBannerWindows::idOf(&frameless));
    // The dialog is key but cannot become main, so it is not eligible. Plain is main as the last
    // active window that can be. The tool window counts as a panel, and the updater's box is
    // flagged. pickWindow therefore settles on plain.
    EXPECT_TRUE(of(&dialog).isKey);
    EXPECT_FALSE(of(&dialog).canBecomeMain);
    EXPECT_TRUE(of(&plain).isMain) << "the last active window that can be main";
    EXPECT_TRUE(of(&plain).hasTitleBar);
    EXPECT_FALSE(of(&frameless).hasTitleBar);
    EXPECT_FALSE(of(&menu).canBecomeMain);
    EXPECT_TRUE(of(&tool).isPanel);
    EXPECT_TRUE(of(boxes.outcomeBox()).isUpdaterWindow);
    EXPECT_EQ(UpdateBannerLogic::pickWindow(candidates), QtBannerWindows::idOf(&plain));

    // A borderless window gets an overlay that keeps its width; its content does not move.
    banner->host().attach(QtBannerWindows::idOf(&frameless));
    QWidget* overlay = qtWindows->bar(QtBannerWindows::idOf(&frameless));
    ASSERT_TRUE(overlay);
    EXPECT_EQ(frameless.contentsMargins().top(), 0);
    frameless.resize(640, 400);
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 640, overlay->height()));
    banner->host().remove();
}

// Closing removes the bar at once. It appears in the other window only on a later turn, which
// waitUntil waits for.
TEST_F(BannerWindowTest, TheBarFollowsWhenItsWindowCloses) {
    SettingsWindow& window = settings();
    QWidget other;
    other.resize(500, 400);
    other.show();
    banner->show(offer(), {});
    ASSERT_TRUE(barOf(&window));
    window.close();
    EXPECT_FALSE(barOf(&window));
    EXPECT_FALSE(barOf(&other)) << "not before the next turn";
    EXPECT_TRUE(http::waitUntil([&] { return barOf(&other) != nullptr; }));
}

// From a found update to the bar or the box, through our updater and the bar's controller.
TEST_F(BannerWindowTest, OnlyABackgroundFindWhileAWindowIsOpenShowsTheBar) {
    // The controller fetches through the fake client, so each check waits here until answer is
    // called.
    http::FakeHttpClient client;
    UpdateBannerController controller(
        false, client, {QUrl("https://example.org/appcast.xml"), "Quillmere", "2.1", {}}, *defaults,
        *banner);
    auto* boxes = static_cast<updater::StandardUserDriver*>(&controller.userDriver().standard());
    const QByteArray feed =
        R"(<rss version="2.0" xmlns:q="urn:quillmere:update-feed:1"><channel><item>
        <q:version>2.2</q:version><link>https://example.org/2.2/</link>
        <description>&lt;p&gt;Faster&lt;/p&gt;</description></item></channel></rss>)";
    // Starts the updater with a 1 ms delay, waits until exactly one request is pending, and
    // answers it with the feed.
    auto backgroundCheck = [&] {
        ASSERT_TRUE(controller.updater().start(std::chrono::milliseconds(1)));
        ASSERT_TRUE(http::waitUntil([&] { return client.pendingCount() == 1; }));
        client.answer(http::FakeHttpClient::ok(200, feed));
    };

    // No window of ours open: the box, and the badge for a background find.
    backgroundCheck();
    ASSERT_TRUE(boxes->updateBox());
    EXPECT_FALSE(banner->offer());
    EXPECT_EQ(badge.label(), "1");
    boxes->updateBox()->reject();  // Not Now
    EXPECT_FALSE(controller.updater().offering());
    EXPECT_EQ(badge.label(), std::nullopt);

    // The settings window open: the bar.
    SettingsWindow& window = settings();
    backgroundCheck();
    ASSERT_TRUE(barOf(&window));
    // The escaped description decodes to <p>Faster</p>, and the notes rule turns that into plain
    // "Faster".
    EXPECT_EQ(banner->offer()->notes, "Faster");
    EXPECT_FALSE(boxes->updateBox());

    // "Check for Updates…" while the bar shows: the offer moves to the box.
    controller.checkForUpdates();
    EXPECT_FALSE(banner->offer());
    ASSERT_TRUE(boxes->updateBox());
    EXPECT_TRUE(boxes->updateBox()->isVisible());
    boxes->updateBox()->reject();

    // A check the user starts: the box, even with the window open.
    controller.checkForUpdates();
    // Two pending requests are answered in turn, the second with the feed. The box then opens
    // despite the open settings window, and it carries the mark that keeps updater windows from
    // holding the bar.
    client.answer(http::FakeHttpClient::ok(200));
    client.answer(http::FakeHttpClient::ok(200, feed));
    EXPECT_FALSE(banner->offer());
    ASSERT_TRUE(boxes->updateBox());
    EXPECT_TRUE(boxes->updateBox()->property(updater::updaterWindowProperty).toBool());
}

}  // namespace
}  // namespace quill::testing
