// The updater's own boxes, offscreen: they never block, they are marked as the updater's, and
// each way of closing a found update's box answers its reply once.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include "platform/updater/RecordingUserDriver.h"
#include "platform/updater/StandardUserDriver.h"

namespace quill::updater {
namespace {

class StandardDriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "standard-driver-test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    QAbstractButton* button(QMessageBox* box, const QString& text) {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text) return b;
        return nullptr;
    }
    void offer() {
        UpdateItem item;
        item.displayVersion = "2.2";
        item.page = QUrl("https://example.org/2.2/");
        driver.showUpdateFound(item, {}, recordingReply(answers));
    }

    std::vector<UpdateChoice> answers;
    StandardUserDriver driver{"Quillmere", "2.1"};
};

TEST_F(StandardDriverTest, AFoundUpdatesBoxAnswersOnceHoweverItCloses) {
    const std::pair<const char*, UpdateChoice> buttons[] = {
        {"Open Download Page", UpdateChoice::install},
        {"Skip This Version", UpdateChoice::skip},
        {"Not Now", UpdateChoice::dismiss},
    };
    for (const auto& [text, choice] : buttons) {
        answers.clear();
        offer();  // returns at once: no event loop of its own
        QMessageBox* box = driver.updateBox();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(box->property(updaterWindowProperty).toBool());
        EXPECT_EQ(box->text(), "Quillmere 2.2 is available");
        EXPECT_EQ(box->informativeText(),
                  "You have Quillmere 2.1. Open the download page to get the new version.");
        EXPECT_TRUE(answers.empty());
        button(box, text)->click();
        EXPECT_EQ(answers, std::vector<UpdateChoice>{choice}) << text;
    }

    // Escape, and the end of the cycle, close it as "Not Now".
    answers.clear();
    offer();
    driver.updateBox()->reject();
    offer();
    driver.dismissUpdateInstallation();
    EXPECT_EQ(answers, (std::vector<UpdateChoice>{UpdateChoice::dismiss, UpdateChoice::dismiss}));
}

TEST_F(StandardDriverTest, AnOutcomeBoxIsAcknowledgedAndReplacedByTheNext) {
    int acknowledged = 0;
    driver.showUpdateNotFound({UpdateAlert::Outcome::upToDate, "You’re up to date", "…"},
                              [&] { ++acknowledged; });
    QMessageBox* first = driver.outcomeBox();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->property(updaterWindowProperty).toBool());
    driver.showUpdaterError({UpdateAlert::Outcome::failed, "Couldn’t check for updates", "…"},
                            [&] { ++acknowledged; });
    EXPECT_EQ(acknowledged, 1) << "the first box closed";
    ASSERT_TRUE(driver.outcomeBox());
    EXPECT_EQ(driver.outcomeBox()->text(), "Couldn’t check for updates");
    button(driver.outcomeBox(), "OK")->click();
    EXPECT_EQ(acknowledged, 2);

    // An address in a box can be selected, to be copied into a browser.
    driver.showUpdaterError({UpdateAlert::Outcome::pageNotOpened, "Couldn’t open a web browser",
                             "https://example.org/2.2/"},
                            {});
    auto* informative =
        driver.outcomeBox()->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(informative);
    EXPECT_EQ(informative->text(), "https://example.org/2.2/");
    EXPECT_TRUE(informative->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// The release notes show as plain text (by the update bar's rules) behind "Show Details…": markup
// is read, never rendered, and nothing in it runs.
TEST_F(StandardDriverTest, AFoundUpdatesBoxShowsTheNotesAsPlainText) {
    UpdateItem item;
    item.displayVersion = "2.2";
    item.page = QUrl("https://example.org/2.2/");
    item.notes =
        "<h2>New</h2><ul><li>Faster &amp; calmer</li><li><img "
        "src=\"https://x/y.png\">Fixes</li></ul>"
        "<script>alert(1)</script>";
    driver.showUpdateFound(item, {}, recordingReply(answers));
    EXPECT_EQ(driver.updateBox()->detailedText(), "New\n\u2022 Faster & calmer\n\u2022 Fixes");
    item.notes.reset();
    driver.showUpdateFound(item, {}, recordingReply(answers));
    EXPECT_TRUE(driver.updateBox()->detailedText().isEmpty());
}

}  // namespace
}  // namespace quill::updater
