// The bar's user driver between an updater (the test, calling it as an updater would) and a
// standard driver that records what reaches it.

#include <QCoreApplication>

#include "tests/update_banner/BannerTesting.h"
#include "update_banner/UpdateBannerController.h"

namespace quill::testing {
namespace {

using updater::UpdateChoice;
using updater::UpdateItem;
using updater::UpdateState;

// Puts an UpdateBannerUserDriver in front of a RecordingUserDriver and checks, through standard,
// which calls reach it.
class DriverTest : public BannerTest {
protected:
    void SetUp() override {
        // Tests call SetUp again, and the old driver holds a reference to the banner that
        // BannerTest::SetUp replaces, so the driver must go first. A reply it drops as it goes
        // writes dismiss into answers, and clear() then removes it.
        driver.reset();
        BannerTest::SetUp();
        answers.clear();
        auto recording = std::make_unique<RecordingUserDriver>();
        // This pointer does not own the recording driver. The new driver owns it after the move.
        standard = recording.get();
        driver = std::make_unique<UpdateBannerUserDriver>(std::move(recording), *banner);
    }
    static UpdateItem item(const QString& version = "2.2") {
        UpdateItem i;
        i.displayVersion = version;
        i.notes = QStringLiteral("<ul><li>Faster</li></ul>");
        i.page = QUrl("https://example.org/2.2/");
        return i;
    }
    void found(const UpdateItem& i = item(), UpdateState state = {}) {
        driver->showUpdateFound(i, state, recordingReply(answers));
    }

    std::vector<UpdateChoice> answers;  // outlives the driver, whose replies may still answer
    RecordingUserDriver* standard = nullptr;
    std::unique_ptr<UpdateBannerUserDriver> driver;
};

TEST_F(DriverTest, RoutesABackgroundUpdateToTheBarAndTheRestToTheStandardWindow) {
    struct Case {
        const char* what;
        bool userInitiated, critical, informationOnly, enabled, eligibleWindow, bar;
    };
    const Case cases[] = {
        {"background, ordinary, with a window", false, false, false, true, true, true},
        {"started by the user", true, false, false, true, true, false},
        {"critical", false, true, false, true, true, false},
        {"information only", false, false, true, true, true, false},
        {"bar disabled", false, false, false, false, true, false},
        {"no eligible window", false, false, false, true, false, false},
    };
    // SetUp runs for each case, so each case starts with a fresh banner, badge, driver and
    // answers.
    for (const Case& c : cases) {
        SetUp();
        // Only the window's height differs between the eligible and the ineligible cases.
        windows->add(QRectF(0, 0, 800, c.eligibleWindow ? 600 : 100));
        banner->setEnabled(c.enabled);
        UpdateItem i = item();
        i.isCritical = c.critical;
        i.isInformationOnly = c.informationOnly;
        // The state's second value is 0, which the offer reads as the notDownloaded stage.
        found(i, UpdateState{c.userInitiated, 0});
        EXPECT_EQ(banner->offer().has_value(), c.bar) << c.what;
        EXPECT_EQ(driver->isHolding(), c.bar) << c.what;
        EXPECT_EQ(standard->calls,
                  c.bar ? std::vector<std::string>{} : std::vector<std::string>{"found"})
            << c.what;
        // The badge tells of every background find, on either route.
        EXPECT_EQ(badge.label(), c.userInitiated ? std::nullopt : std::optional<QString>("1"))
            << c.what;
    }
}

// No window is added, yet the bar holds the offer once it does not attach to windows.
TEST_F(DriverTest, WithoutWindowsOfItsOwnTheBarTakesTheOfferAnyway) {
    banner->setAttachesToWindows(false);
    found();
    EXPECT_TRUE(driver->isHolding());
    EXPECT_TRUE(standard->calls.empty());
}

TEST_F(DriverTest, TheOfferReadsTheItem) {
    // Clearing the application version leaves currentVersion empty.
    QCoreApplication::setApplicationVersion(QString());
    UpdateItem i = item();
    // The notes link comes only from fullReleaseNotesURL. When that is absent, as with item(),
    // notesURL is nullopt.
    i.releaseNotesURL = QUrl("file:///etc/passwd");  // never offered
    i.fullReleaseNotesURL = QUrl("https://example.org/2.2/notes");
    const auto offer = driver->makeOffer(i, UpdateState{false, 2});
    EXPECT_EQ(offer.version, "2.2");
    EXPECT_EQ(offer.currentVersion, "") << "no version of our own";
    // The HTML list "<ul><li>Faster</li></ul>" becomes the bulleted line "• Faster".
    EXPECT_EQ(offer.notes, QString::fromUtf8("\u2022 Faster"));
    EXPECT_EQ(offer.notesURL, QUrl("https://example.org/2.2/notes"));
    // The state's second value picks the stage: 2 gives installing, 1 gives downloaded, and 7
    // gives notDownloaded.
    EXPECT_EQ(offer.stage, UpdateBannerStage::installing);
    EXPECT_EQ(driver->makeOffer(item(), UpdateState{false, 1}).stage,
              UpdateBannerStage::downloaded);
    EXPECT_EQ(driver->makeOffer(item(), UpdateState{false, 7}).stage,
              UpdateBannerStage::notDownloaded);
    EXPECT_EQ(driver->makeOffer(item(), {}).notesURL, std::nullopt);
}

TEST_F(DriverTest, TheAnswerAtTheBarBecomesTheReply) {
    windows->add(QRectF(0, 0, 800, 600));
    const std::pair<UpdateBannerChoice, UpdateChoice> cases[] = {
        {UpdateBannerChoice::later, UpdateChoice::dismiss},
        {UpdateBannerChoice::skip, UpdateChoice::skip},
        {UpdateBannerChoice::install, UpdateChoice::install},
    };
    for (const auto& [choice, reply] : cases) {
        answers.clear();
        found();
        banner->choose(choice);
        EXPECT_EQ(answers, std::vector<UpdateChoice>{reply});
        EXPECT_FALSE(driver->isHolding());
        // Only install records the frame of the bar's window.
        EXPECT_EQ(driver->installFrame().has_value(), choice == UpdateBannerChoice::install);
    }
    EXPECT_TRUE(standard->calls.empty());
}

TEST_F(DriverTest, AfterInstallTheUpdatersWindowsAreCentredOnTheBarsWindow) {
    windows->add(QRectF(100, 100, 800, 600));
    found();
    banner->choose(UpdateBannerChoice::install);
    EXPECT_EQ(driver->installFrame(), QRectF(100, 100, 800, 600));

    UpdateWindowCandidate progress;
    progress.isVisible = true;
    progress.isUpdaterWindow = true;
    const auto box = windows->add(progress, QRectF(0, 0, 400, 300));
    driver->showDownloadInitiated([] {});
    // The 400x300 box is centred on the frame (100, 100, 800, 600), whose centre is (500, 400).
    EXPECT_EQ(windows->find(box)->frame.center(), QPointF(500, 400));
    EXPECT_EQ(standard->calls, std::vector<std::string>{"downloadBegun"});
}

TEST_F(DriverTest, UpdateInFocusHandsTheOfferToTheStandardWindow) {
    const auto main = windows->add(QRectF(0, 0, 800, 600));
    found();
    // Focus hands the held offer to the standard driver. The bar goes, and the standard driver
    // receives found and then focus, and from then on it holds the reply.
    driver->showUpdateInFocus();
    EXPECT_FALSE(banner->offer());
    EXPECT_EQ(barIn(main), std::nullopt);
    EXPECT_EQ(standard->calls, (std::vector<std::string>{"found", "focus"}));
    EXPECT_EQ(standard->foundItem->displayVersion, "2.2");
    EXPECT_TRUE(answers.empty());
    standard->reply(UpdateChoice::install);  // the standard window answers
    EXPECT_EQ(answers, std::vector<UpdateChoice>{UpdateChoice::install});

    // With nothing held, the request goes straight on.
    driver->showUpdateInFocus();
    // Nothing is held now, so only focus is forwarded.
    EXPECT_EQ(standard->calls.back(), "focus");
}

TEST_F(DriverTest, DismissalTakesTheBarAndTheBadgeAway) {
    const auto main = windows->add(QRectF(0, 0, 800, 600));
    found();
    driver->dismissUpdateInstallation();
    EXPECT_FALSE(banner->offer());
    EXPECT_FALSE(banner->handler());
    EXPECT_EQ(barIn(main), std::nullopt);
    EXPECT_EQ(badge.label(), std::nullopt);
    EXPECT_EQ(standard->calls, std::vector<std::string>{"dismiss"});
    // The reply was dropped uncalled; dropping it answers dismiss, which ends nothing further.
    EXPECT_EQ(answers, std::vector<UpdateChoice>{UpdateChoice::dismiss});
    // After dismissal, a choice at the bar reaches no reply, so answers keeps its single entry.
    banner->choose(UpdateBannerChoice::install);
    EXPECT_EQ(answers.size(), 1u);

    // A badge set on the standard route goes as well.
    banner->setEnabled(false);
    found();
    EXPECT_EQ(badge.label(), "1");
    driver->dismissUpdateInstallation();
    EXPECT_EQ(badge.label(), std::nullopt);
}

TEST_F(DriverTest, ANewerFindReplacesTheHeldOne) {
    windows->add(QRectF(0, 0, 800, 600));
    found(item("2.2"));
    std::vector<UpdateChoice> second;
    // Replacing the held find drops the first reply, which answers dismiss. The bar then shows
    // 2.3, and its answer goes to the second reply.
    driver->showUpdateFound(item("2.3"), {}, recordingReply(second));
    EXPECT_EQ(answers, std::vector<UpdateChoice>{UpdateChoice::dismiss})
        << "the first reply, dropped";
    EXPECT_EQ(banner->offer()->version, "2.3");
    banner->choose(UpdateBannerChoice::skip);
    EXPECT_EQ(second, std::vector<UpdateChoice>{UpdateChoice::skip});
}

TEST_F(DriverTest, AnAnswerAfterTheDriverWentIsNotDelivered) {
    windows->add(QRectF(0, 0, 800, 600));
    found();
    // Resetting the driver drops the held reply, which answers dismiss. A later choice at the bar
    // reaches nothing.
    driver.reset();
    EXPECT_EQ(answers, std::vector<UpdateChoice>{UpdateChoice::dismiss})
        << "the held reply went with it";
    banner->choose(UpdateBannerChoice::install);
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(DriverTest, EveryOtherStepPassesToTheStandardDriver) {
    int calledBack = 0;
    const auto back = [&calledBack] { ++calledBack; };
    bool permission = false;
    driver->showUpdatePermissionRequest([&permission](bool yes) { permission = yes; });
    // The permission answer travels back through the driver to the updater's callback.
    standard->permissionReply(true);
    EXPECT_TRUE(permission);

    const std::vector<std::function<void()>> steps = {
        [&] { driver->showUserInitiatedUpdateCheck(back); },
        [&] {
            driver->showUpdateNotFound({updater::UpdateAlert::Outcome::upToDate, "up to date", ""},
                                       back);
        },
        [&] {
            driver->showUpdaterError({updater::UpdateAlert::Outcome::failed, "failed", ""}, back);
        },
        [&] { driver->showDownloadInitiated(back); },
        [&] { driver->showInstallingUpdate(true, back); },
        [&] { driver->showUpdateInstalledAndRelaunched(false, back); },
    };
    // After each step, callback() calls the callback the standard driver last received. Six steps
    // give calledBack 6.
    for (const auto& step : steps) {
        step();
        standard->callback();
    }
    EXPECT_EQ(calledBack, 6) << "each callback reaches the updater's";

    driver->showUpdateReleaseNotes("notes");
    driver->showUpdateReleaseNotesFailedToDownload("offline");
    driver->showDownloadDidReceiveExpectedContentLength(1000);
    driver->showDownloadDidReceiveData(250);
    driver->showDownloadDidStartExtractingUpdate();
    driver->showExtractionReceivedProgress(0.5);
    driver->showReadyToInstallAndRelaunch(recordingReply(answers));
    standard->reply(UpdateChoice::install);
    EXPECT_EQ(standard->calls,
              (std::vector<std::string>{"permission", "userCheck", "notFound", "error",
                                        "downloadBegun", "installing", "installed", "notes",
                                        "notesFailed", "expectedLength", "data", "extracting",
                                        "extraction", "readyToInstall"}));
    // showUpdateNotFound and showUpdaterError each record one alert. The second alert is the
    // error, with the message "failed".
    ASSERT_EQ(standard->alerts.size(), 2u);
    EXPECT_EQ(standard->alerts[1].message, "failed");
    EXPECT_EQ(standard->texts, (std::vector<QString>{"notes", "offline"}));
    // The flags true and false from showInstallingUpdate and showUpdateInstalledAndRelaunched are
    // recorded as 1 and 0, then come 1000, 250 and 0.5.
    EXPECT_EQ(standard->numbers, (std::vector<double>{1, 0, 1000, 250, 0.5}));
    EXPECT_EQ(answers, std::vector<UpdateChoice>{UpdateChoice::install});
}

}  // namespace
}  // namespace quill::testing
