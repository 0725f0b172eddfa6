// The bar's model with a scripted window system and an in-memory badge.

#include <QCoreApplication>

#include "tests/update_banner/BannerTesting.h"

namespace quill::testing {
namespace {

using Choice = UpdateBannerChoice;

// A new banner has no offer, attaches to windows, uses the badge and does not own it. offerChanged
// fires only on a real change: the repeated equal offer and the second nullopt add nothing, which
// gives three.
TEST_F(BannerTest, OnlyADifferentOfferIsNews) {
    EXPECT_FALSE(banner->offer());
    EXPECT_TRUE(banner->isEnabled());
    EXPECT_TRUE(banner->attachesToWindows());
    EXPECT_TRUE(banner->usesDockBadge());
    EXPECT_FALSE(banner->badgeIsOurs());

    int notified = 0;
    QObject::connect(banner.get(), &UpdateBanner::offerChanged, [&] { ++notified; });
    banner->setOffer(offer());
    banner->setOffer(offer());
    EXPECT_EQ(notified, 1) << "an equal offer notifies nobody";
    banner->setOffer(offer("2.3"));
    banner->setOffer(std::nullopt);
    banner->setOffer(std::nullopt);
    EXPECT_EQ(notified, 3);
}

// The default offer has neither notes nor an address, so Skip leads its buttons. Either an address
// alone or notes alone makes hasNotes true and puts What's New first.
TEST_F(BannerTest, NotesAndAnAddressEachMakeWhatsNew) {
    EXPECT_FALSE(offer().hasNotes());
    EXPECT_EQ(offer().actions().front(), UpdateBannerAction::skip);
    EXPECT_TRUE(offer("2.2", "", QUrl("https://example.org/notes")).hasNotes());
    EXPECT_TRUE(offer("2.2", "Faster").hasNotes());
    EXPECT_EQ(offer("2.2", "Faster").actions().front(), UpdateBannerAction::whatsNew);
}

// Showing sets the badge to "1", attaches a title-bar strip, starts observing windows and
// announces once. Choosing then undoes each of these, calls the handler once and records the
// chosen window's frame.
TEST_F(BannerTest, ShowingBadgesAttachesAndAnnouncesAndTheAnswerComesOnce) {
    const auto main = windows->add(QRectF(100, 100, 800, 600));
    std::vector<Choice> answers;
    banner->show(offer(), [&](Choice c) { answers.push_back(c); });
    EXPECT_EQ(badge.label(), "1");
    EXPECT_TRUE(banner->badgeIsOurs());
    EXPECT_EQ(barIn(main), UpdateBannerPlacement::titlebarAccessory);
    EXPECT_TRUE(windows->isObserved());
    EXPECT_EQ(
        announced,
        QStringList{"Quillmere 2.2 is available. The update bar is at the top of the window."});

    banner->choose(Choice::later);
    EXPECT_EQ(answers, std::vector<Choice>{Choice::later});
    EXPECT_FALSE(banner->offer());
    EXPECT_FALSE(banner->handler());
    EXPECT_EQ(barIn(main), std::nullopt);
    EXPECT_FALSE(windows->isObserved());
    EXPECT_EQ(badge.label(), std::nullopt);
    EXPECT_EQ(banner->lastFrame(), QRectF(100, 100, 800, 600));

    // A second answer reaches no one; the frame is recorded again, from the best window.
    windows->find(main)->frame = QRectF(0, 0, 900, 700);
    // The handler was cleared by the first choice, so this answer is not delivered. lastFrame is
    // still taken again, from the window's new frame.
    banner->choose(Choice::install);
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(banner->lastFrame(), QRectF(0, 0, 900, 700));
}

// Turning off the badge also turns off the announcement. A label set by someone else afterwards
// survives the choice, because the banner never owned it.
TEST_F(BannerTest, WithoutTheBadgeNothingIsBadgedOrAnnounced) {
    windows->add(QRectF(0, 0, 800, 600));
    banner->setUsesDockBadge(false);
    banner->show(offer(), {});
    EXPECT_EQ(badge.label(), std::nullopt);
    EXPECT_FALSE(banner->badgeIsOurs());
    EXPECT_TRUE(announced.isEmpty());
    badge.setLabel(QString("1"));
    banner->choose(Choice::later);
    EXPECT_EQ(badge.label(), "1") << "never touched";
}

// With attaching off, the offer still badges and announces, and lastFrame still comes from the
// window at 10,20 even though no bar was placed.
TEST_F(BannerTest, WithoutWindowsTheOfferIsStillBadgedAnnouncedAndFramed) {
    const auto main = windows->add(QRectF(10, 20, 800, 600));
    banner->setAttachesToWindows(false);
    banner->show(offer(), {});
    EXPECT_EQ(badge.label(), "1");
    EXPECT_EQ(announced.size(), 1);
    EXPECT_EQ(barIn(main), std::nullopt);
    banner->choose(Choice::later);
    EXPECT_EQ(banner->lastFrame(), QRectF(10, 20, 800, 600));
}

// A foreign "3" is neither replaced nor cleared. In the second half we set our own "1", but it
// becomes "2" before the choice, so the choice leaves "2" and ownership is dropped.
TEST_F(BannerTest, AnotherPartsBadgeIsLeftAlone) {
    badge.setLabel(QString("3"));
    banner->show(offer(), {});
    EXPECT_EQ(badge.label(), "3");
    EXPECT_FALSE(banner->badgeIsOurs());
    banner->choose(Choice::later);
    EXPECT_EQ(badge.label(), "3");

    badge.setLabel(std::nullopt);
    banner->show(offer(), {});
    EXPECT_TRUE(banner->badgeIsOurs());
    badge.setLabel(QString("2"));  // someone else's since
    banner->choose(Choice::later);
    EXPECT_EQ(badge.label(), "2");
    EXPECT_FALSE(banner->badgeIsOurs());
}

// The second show replaces the handler, so the answer reaches only the 2.3 callback.
TEST_F(BannerTest, ASecondOfferDropsTheFirstCallback) {
    std::vector<std::string> calls;
    banner->show(offer("2.2"), [&](Choice) { calls.push_back("first"); });
    banner->show(offer("2.3"), [&](Choice) { calls.push_back("second"); });
    EXPECT_EQ(banner->offer()->version, "2.3");
    banner->choose(Choice::skip);
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
}

// With the application version cleared, showcase compares against "1.0". It passes no handler, so
// the install choice below reaches no one and only clears the offer.
TEST_F(BannerTest, ShowcaseOffersTheVersionAgainstThisOne) {
    QCoreApplication::setApplicationVersion(QString());
    banner->showcase("2.0", "");
    ASSERT_TRUE(banner->offer());
    EXPECT_EQ(banner->offer()->version, "2.0");
    EXPECT_EQ(banner->offer()->currentVersion, "1.0") << "no version of our own";
    EXPECT_EQ(banner->offer()->appName, UpdateBanner::appDisplayName());
    EXPECT_FALSE(banner->offer()->hasNotes());
    banner->choose(Choice::install);  // goes nowhere
    EXPECT_FALSE(banner->offer());
}

// Only the https address with a host is opened. Plain http, file, a custom scheme, https with an
// empty host and javascript are all refused.
TEST_F(BannerTest, OnlyWebAddressesOpen) {
    for (const char* url :
         {"https://example.org/notes", "http://example.org/notes", "file:///etc/passwd",
          "quill://open", "https:///no-host", "javascript:alert(1)"})
        banner->openReleaseNotes(QUrl(url));
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/notes")});
}

}  // namespace
}  // namespace quill::testing
