// The updater: the feed's format, the outcome of each server answer against a server on
// 127.0.0.1, and an offer's cycle through the user driver.

#include <QSet>
#include <algorithm>

#include <gtest/gtest.h>

#include "platform/http/FakeHttpClient.h"
#include "platform/http/LoopbackServer.h"
#include "platform/http/NetworkHttpClient.h"
#include "platform/http/TestLoop.h"
#include "platform/updater/RecordingUserDriver.h"
#include "platform/updater/Updater.h"

namespace quill::updater {
namespace {

using Outcome = UpdateAlert::Outcome;
using http::LoopbackServer;

// Wraps the given items in an RSS 2.0 channel that declares the q namespace, which the version and
// release-notes elements use; an empty argument gives a well-formed feed with no items.
QByteArray feedWith(const QByteArray& items) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:q="urn:quillmere:update-feed:1"><channel><title>Quillmere</title>)" +
           items + "</channel></rss>";
}

// One release as the feed carries it: the title repeats the version, and `more` is appended inside
// the item for extra elements such as a description.
QByteArray item(const QByteArray& version, const QByteArray& link, const QByteArray& more = {}) {
    return "<item><title>Quillmere " + version + "</title><q:version>" + version +
           "</q:version><link>" + link + "</link>" + more + "</item>";
}

// Versions compare part by part as numbers, not as text: 2.10 beats 2.9 because 10 > 9, and
// trailing zero parts and leading zeros make no difference.
TEST(UpdateFeed, VersionsCompareNumberByNumber) {
    EXPECT_GT(compareVersions("2.10", "2.9"), 0);
    EXPECT_EQ(compareVersions("2.1", "2.1.0"), 0);
    EXPECT_LT(compareVersions("1.9.9", "2"), 0);
    EXPECT_EQ(compareVersions("007.1", "7.1"), 0);
    // A part with more digits than a 64-bit integer can hold still compares as the larger number.
    EXPECT_GT(compareVersions("99999999999999999999999.0", "9.0"), 0);
    EXPECT_GT(compareVersions("0.1", ""), 0);  // no version of our own: anything is newer
    // A version is one or more runs of digits joined by single dots, with nothing else around or
    // between them.
    for (const char* bad : {"", "2.", ".2", "2..1", "2.1b", "v2", " 2.1"})
        EXPECT_FALSE(isVersion(bad)) << bad;
}

// Only 2.9 and 2.10 are usable here, so 2.10 wins by number even though 3.0, 4.0 and 5.0-beta sort
// higher; items with a bad link, a bad version or no version are skipped instead of failing the
// feed.
TEST(UpdateFeed, TheNewestUsableItemWins) {
    const auto newest = newestRelease(feedWith(
        item("2.9", "https://example.org/2.9/") + item("2.10", "https://example.org/2.10/") +
        item("3.0", "http://example.org/3.0/") +      // not https
        item("4.0", "javascript:alert(1)") +          // not a page
        item("5.0-beta", "https://example.org/5/") +  // not a version
        "<item><link>https://example.org/x/</link></item>"));
    // The result has two layers: the outer one fails, with a message, when the text is no feed,
    // and the inner one is empty when the feed holds no usable release.
    ASSERT_TRUE(newest.has_value()) << newest.error().toStdString();
    ASSERT_TRUE(newest->has_value());
    EXPECT_EQ((*newest)->version, "2.10");
    EXPECT_EQ((*newest)->page, QUrl("https://example.org/2.10/"));
    EXPECT_EQ((*newest)->title, "Quillmere 2.10");

    const auto none = newestRelease(feedWith(""));
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    // Empty text, an HTML page, truncated XML and JSON are all errors, not an empty feed.
    for (const QByteArray& bad :
         {QByteArray(""), QByteArray("<html><body>Not found</body></html>"),
          QByteArray("<rss><channel><item>"), QByteArray("{\"version\": \"2.0\"}")}) {
        EXPECT_FALSE(newestRelease(bad).has_value()) << bad.toStdString();
    }
}

TEST(UpdateFeed, ReleaseNotesAndTheirLink) {
    struct Case {
        QByteArray more;
        std::optional<QString> notes, format;
        QUrl link;
    };
    // An escaped description is unescaped once, CDATA is taken as it stands, and q:format is
    // passed on as the notes' format; the notes link keeps only https addresses with a host.
    const Case cases[] = {
        {"", std::nullopt, std::nullopt, {}},
        {"<description>&lt;p&gt;Faster &amp; smaller&lt;/p&gt;</description>",
         "<p>Faster & smaller</p>",
         std::nullopt,
         {}},
        {"<description><![CDATA[<ul><li>One</li></ul>]]></description>",
         "<ul><li>One</li></ul>",
         std::nullopt,
         {}},
        {"<description q:format=\"plain-text\">Plain</description>", "Plain", "plain-text", {}},
        {"<q:releaseNotesLink>https://example.org/2.2/notes</q:releaseNotesLink>", std::nullopt,
         std::nullopt, QUrl("https://example.org/2.2/notes")},
        // Any address but https with a host is ignored.
        {"<q:releaseNotesLink>file:///etc/passwd</q:releaseNotesLink>",
         std::nullopt,
         std::nullopt,
         {}},
        {"<q:releaseNotesLink>http://example.org/notes</q:releaseNotesLink>",
         std::nullopt,
         std::nullopt,
         {}},
    };
    for (const Case& c : cases) {
        const auto newest =
            newestRelease(feedWith(item("2.2", "https://example.org/2.2/", c.more)));
        ASSERT_TRUE(newest.has_value() && newest->has_value()) << c.more.toStdString();
        EXPECT_EQ((*newest)->notes, c.notes) << c.more.toStdString();
        EXPECT_EQ((*newest)->notesFormat, c.format) << c.more.toStdString();
        EXPECT_EQ((*newest)->notesLink, c.link) << c.more.toStdString();
    }
}

// The alert texts are built from the outcome, the app's name and its version; the found message
// takes the new version as the fourth argument.
TEST(Updater, TextsNameTheAppAndVersion) {
    EXPECT_EQ(updateAlert(Outcome::upToDate, "Quillmere", "2.1").message, "You’re up to date");
    EXPECT_EQ(updateAlert(Outcome::upToDate, "Quillmere", "2.1").informative,
              "Quillmere 2.1 is the newest version. Quillmere checks for updates on its own and "
              "will let you know "
              "when there’s a new one.");
    EXPECT_EQ(updateAlert(Outcome::failed, "Quillmere", "2.1").message,
              "Couldn’t check for updates");
    EXPECT_EQ(updateAlert(Outcome::failed, "Quillmere", "2.1").informative,
              "Check your internet connection and try again. Quillmere also checks on its own "
              "about once a day.");
    EXPECT_EQ(updateAlert(Outcome::updateAvailable, "Quillmere", "2.1", "2.2").message,
              "Quillmere 2.2 is available");
    // Without a name the text falls back to "This app".
    EXPECT_TRUE(updateAlert(Outcome::upToDate, "", "")
                    .informative.startsWith("This app  is the newest version."));
}

// What a check told the driver: a found update, or the outcome of its box.
Outcome toldOutcome(const RecordingUserDriver& driver) {
    // A last call of "found" means the check ended with an offer; otherwise the last alert tells,
    // and no alert at all counts as failed.
    if (!driver.calls.empty() && driver.calls.back() == "found") return Outcome::updateAvailable;
    return driver.alerts.empty() ? Outcome::failed : driver.alerts.back().outcome;
}

class UpdaterServerTest : public ::testing::Test {
protected:
    // The network client and the waits below need a Qt application object to run events on.
    void SetUp() override { http::ensureCoreApplication(); }

    // Runs one user check against a server that answers HEAD with `head` and GET with `get`.
    std::optional<Outcome> check(int head, int get, QByteArray body) {
        // Every HEAD gets `head` and every GET gets `get`, each with the same body.
        LoopbackServer server([&](const LoopbackServer::Received& r) {
            return LoopbackServer::Reply{r.method == "HEAD" ? head : get, {}, body};
        });
        EXPECT_TRUE(server.listen());
        http::NetworkHttpClient client;
        RecordingUserDriver driver;
        MemoryDefaults defaults;
        Updater updater(client, {server.url("/appcast.xml"), "Quillmere", "2.1", {}}, driver,
                        defaults);
        // checkNow only starts the request and returns, so the check is still running right after
        // it.
        updater.checkNow();
        EXPECT_TRUE(updater.checking());
        updater.checkNow();  // a second click while checking is ignored
        // The driver's first call marks the end of the check; if none comes in time, the check
        // gives no outcome and the caller's ASSERT reports the status codes.
        if (!http::waitUntil([&] { return !driver.calls.empty(); })) return std::nullopt;
        EXPECT_FALSE(updater.checking());
        // The feed is read or not: counted by its GETs. (Qt's network layer may send a HEAD once
        // more when the server's close races its answer, which a loaded machine shows.)
        methods.clear();
        for (const auto& r : server.received()) methods += r.method + " ";
        // Counting GETs rather than all requests keeps a repeated HEAD from changing the count.
        feedReads =
            std::count_if(server.received().begin(), server.received().end(),
                          [](const LoopbackServer::Received& r) { return r.method == "GET"; });
        if (driver.foundItem) page = driver.foundItem->page;
        return toldOutcome(driver);
    }
    qsizetype feedReads = 0;
    QByteArray methods;
    QUrl page;
};

TEST_F(UpdaterServerTest, OutcomeOfEachAnswer) {
    const QByteArray newer = feedWith(item("2.2", "https://example.org/quillmere/2.2/"));
    const QByteArray same = feedWith(item("2.1", "https://example.org/quillmere/2.1/"));
    struct Case {
        int head;
        int get;
        QByteArray body;
        Outcome outcome;
        qsizetype feedReads;
    };
    // The HEAD probe decides whether the feed is read at all. 200 and 204 let the GET follow, and
    // so do 405 and 501, which only say that HEAD is not served. 404 and 410 stop at no
    // information, and 500 and 403 stop at a failure, with no GET. Once the feed is read, a 404 or
    // an empty feed gives no information, and a 503 or a non-feed body gives a failure. For {405,
    // 200, newer}, the feed is read once and 2.2 is past 2.1, so an update is available.
    const Case cases[] = {
        {200, 200, newer, Outcome::updateAvailable, 1},
        {405, 200, newer, Outcome::updateAvailable, 1},  // HEAD not allowed: the feed is still read
        {501, 200, same, Outcome::upToDate, 1},
        {204, 200, same, Outcome::upToDate, 1},
        {404, 200, newer, Outcome::noInformation, 0},  // a missing feed is not "up to date"
        {410, 200, newer, Outcome::noInformation, 0},
        {200, 404, {}, Outcome::noInformation, 1},
        {200, 200, feedWith(""), Outcome::noInformation, 1},
        {500, 200, newer, Outcome::failed, 0},
        {403, 200, newer, Outcome::failed, 0},
        {200, 503, {}, Outcome::failed, 1},
        {200, 200, "<html>maintenance</html>", Outcome::failed, 1},
    };
    for (const Case& c : cases) {
        const auto told = check(c.head, c.get, c.body);
        ASSERT_TRUE(told.has_value()) << c.head << "/" << c.get;
        EXPECT_EQ(*told, c.outcome) << c.head << "/" << c.get;
        EXPECT_TRUE(methods.startsWith("HEAD ")) << methods.toStdString();  // asked first, always
        EXPECT_EQ(feedReads, c.feedReads)
            << c.head << "/" << c.get << ": " << methods.toStdString();
    }
    // One more check outside the table, to see the release's page reach the driver.
    check(200, 200, newer);
    EXPECT_EQ(page, QUrl("https://example.org/quillmere/2.2/"));
}

// The user agent carries the app, its version and, when given, the build, and is the same for the
// probe and the feed read; the sets hold each method and agent once.
TEST(Updater, BothRequestsNameTheVersionAndBuild) {
    http::ensureCoreApplication();
    // The network stack may send a request again on a fresh connection, so count
    // methods rather than requests.
    QSet<QByteArray> methods;
    QSet<QByteArray> agents;
    LoopbackServer server([&](const LoopbackServer::Received& r) {
        methods.insert(r.method);
        agents.insert(r.header("User-Agent").value_or("(none)"));
        return LoopbackServer::Reply{200, {}, feedWith(item("2.1", "https://example.org/2.1/"))};
    });
    ASSERT_TRUE(server.listen());
    http::NetworkHttpClient client;
    RecordingUserDriver driver;
    MemoryDefaults defaults;
    Updater updater(client, {server.url("/appcast.xml"), "Quillmere", "2.1", "77.ab12cd3"}, driver,
                    defaults);
    updater.checkNow();
    ASSERT_TRUE(http::waitUntil([&] { return !driver.calls.empty(); }));
    EXPECT_EQ(methods, (QSet<QByteArray>{"HEAD", "GET"}));
    EXPECT_EQ(agents, (QSet<QByteArray>{"Quillmere/2.1 (build 77.ab12cd3; Linux)"}));
    // userAgent is derived from the configuration alone: with no build, the parenthesis holds only
    // the system.
    EXPECT_EQ(Updater(client, {QUrl(), "Quillmere", "2.1", {}}, driver, defaults).userAgent(),
              "Quillmere/2.1 (Linux)");
}

TEST_F(UpdaterServerTest, UnreachableFeedFails) {
    LoopbackServer server([](const LoopbackServer::Received&) {
        // Every request meets the server's drop mode; the check still ends, with one error call
        // and the failed outcome.
        return LoopbackServer::Reply{200, {}, {}, LoopbackServer::Reply::Mode::drop};
    });
    ASSERT_TRUE(server.listen());
    http::NetworkHttpClient client;
    RecordingUserDriver driver;
    MemoryDefaults defaults;
    Updater updater(client, {server.url("/appcast.xml"), "Quillmere", "2.1", {}}, driver, defaults);
    updater.checkNow();
    ASSERT_TRUE(http::waitUntil([&] { return !driver.calls.empty(); }));
    EXPECT_EQ(driver.calls, std::vector<std::string>{"error"});
    EXPECT_EQ(driver.alerts.back().outcome, Outcome::failed);
}

// The updater over a client the test answers.
class UpdaterCycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        http::ensureCoreApplication();
        // Opening an address is replaced by a recorder: each address is kept in `opened`, and
        // `browser` decides whether the opening counts as done.
        updater.setOpenURL([this](const QUrl& url) {
            opened << url;
            return browser;
        });
    }
    // A user check that finds `version`.
    void userCheckFinds(const QByteArray& version) {
        updater.checkNow();
        // The first answer goes to the HEAD probe, the second to the feed read that follows it.
        client.answer(http::FakeHttpClient::ok(200));
        client.answer(http::FakeHttpClient::ok(
            200, feedWith(item(version, "https://example.org/" + version + "/"))));
    }
    // A background check that finds `version`; true when the driver was told.
    bool backgroundCheckFinds(const QByteArray& version) {
        const std::size_t before = driver.calls.size();
        // A 1 ms interval makes the background check run almost at once; it sends a single GET
        // with no probe, which the test then answers with the feed.
        EXPECT_TRUE(updater.start(std::chrono::milliseconds(1)));
        EXPECT_TRUE(http::waitUntil([&] { return client.pendingCount() == 1; }));
        EXPECT_EQ(client.sent().back().method, "GET") << "no probe in the background";
        client.answer(http::FakeHttpClient::ok(
            200, feedWith(item(version, "https://example.org/" + version + "/"))));
        // The driver was told only if it got a new call.
        return driver.calls.size() > before;
    }

    http::FakeHttpClient client;
    RecordingUserDriver driver;
    MemoryDefaults defaults;
    Updater updater{
        client, {QUrl("https://example.org/feed.xml"), "Quillmere", "2.1", {}}, driver, defaults};
    QList<QUrl> opened;
    bool browser = true;  // whether opening an address finds a browser
};

TEST_F(UpdaterCycleTest, EachAnswerEndsTheCycle) {
    userCheckFinds("2.2");
    ASSERT_EQ(driver.calls, std::vector<std::string>{"found"});
    // A user check that finds 2.2 over 2.1 offers it as user-initiated, neither critical nor
    // information-only, and keeps the offer open.
    EXPECT_TRUE(driver.foundState->userInitiated);
    EXPECT_EQ(driver.foundState->stage, 0);
    EXPECT_FALSE(driver.foundItem->isCritical);
    EXPECT_FALSE(driver.foundItem->isInformationOnly);
    EXPECT_TRUE(updater.offering());

    // While the offer waits, another check only brings it forward.
    updater.checkNow();
    EXPECT_EQ(driver.calls.back(), "focus");
    EXPECT_EQ(client.pendingCount(), 0u);

    // Install opens the release's page, nothing else.
    driver.reply(UpdateChoice::install);
    // The reply answers once: the later skip neither stores 2.2 as skipped nor opens anything.
    driver.reply(UpdateChoice::skip);  // one answer only
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/2.2/")});
    EXPECT_FALSE(updater.offering());
    // Ending the offer tells the driver to dismiss its box.
    EXPECT_EQ(driver.calls.back(), "dismiss");
    EXPECT_FALSE(defaults.contains(Updater::skippedVersionKey));

    // A reply dropped without an answer dismisses: the cycle ends all the same.
    userCheckFinds("2.2");
    ASSERT_TRUE(updater.offering());
    // Replacing the held reply destroys it unanswered, which the updater takes as a dismissal.
    driver.reply = UpdateReply();
    EXPECT_FALSE(updater.offering());
    EXPECT_EQ(driver.calls.back(), "dismiss");
    EXPECT_EQ(opened.size(), 1);
}

// Without a browser to open the download page in, the address is shown so that it can be copied.
TEST_F(UpdaterCycleTest, ADownloadPageThatCannotBeOpenedIsShownAsAnAddress) {
    browser = false;
    userCheckFinds("2.2");
    driver.reply(UpdateChoice::install);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/2.2/")});
    // The failed opening comes after the dismiss: the offer ends first, then an error alert
    // carries the page's address for copying.
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"found", "dismiss", "error"}));
    ASSERT_FALSE(driver.alerts.empty());
    EXPECT_EQ(driver.alerts.back().outcome, Outcome::pageNotOpened);
    EXPECT_EQ(driver.alerts.back().message, "Couldn\u2019t open a web browser");
    EXPECT_EQ(
        driver.alerts.back().informative,
        "To get Quillmere 2.2, copy this address into a web browser: https://example.org/2.2/");
    EXPECT_FALSE(updater.offering());
}

TEST_F(UpdaterCycleTest, ASkippedVersionIsOfferedAgainOnlyWhenTheUserAsks) {
    userCheckFinds("2.2");
    driver.reply(UpdateChoice::skip);
    // Skipping stores the version under skippedVersionKey, and nothing is opened.
    EXPECT_EQ(defaults.string(Updater::skippedVersionKey), "2.2");
    EXPECT_TRUE(opened.isEmpty());

    // A background check stays silent about the skipped 2.2 and still finishes.
    EXPECT_FALSE(backgroundCheckFinds("2.2"));
    EXPECT_FALSE(updater.checking());
    EXPECT_TRUE(backgroundCheckFinds("2.3")) << "a later version still shows";
    EXPECT_FALSE(driver.foundState->userInitiated);
    // The offer of 2.3 is dismissed so that the next check is not turned into a focus.
    driver.reply(UpdateChoice::dismiss);
    // A user check offers 2.2 again despite the stored skip.
    userCheckFinds("2.2");
    EXPECT_EQ(driver.foundItem->displayVersion, "2.2");
}

TEST_F(UpdaterCycleTest, BackgroundChecksSpeakOnlyOfNews) {
    // Finding its own version, a background check tells the driver nothing, not even that it is up
    // to date.
    EXPECT_FALSE(backgroundCheckFinds("2.1"));
    EXPECT_TRUE(driver.calls.empty());
    EXPECT_TRUE(backgroundCheckFinds("3.0"));
    EXPECT_EQ(driver.calls, std::vector<std::string>{"found"});
    // No background check runs while the offer waits.
    updater.start(std::chrono::milliseconds(1));
    // The condition never holds, so this only runs events for 50 ms; with a 1 ms interval, a check
    // would have started by then.
    http::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(client.pendingCount(), 0u);
}

TEST(Updater, WithoutAFeedNothingIsAsked) {
    http::ensureCoreApplication();
    http::FakeHttpClient client;
    RecordingUserDriver driver;
    MemoryDefaults defaults;
    Updater updater(client, {QUrl(), "Quillmere", "2.1", {}}, driver, defaults);
    // With an empty feed address, start refuses, and a user check ends at once with no
    // information, without any request.
    EXPECT_FALSE(updater.start());
    updater.checkNow();
    ASSERT_EQ(driver.alerts.size(), 1u);
    EXPECT_EQ(driver.alerts[0].outcome, Outcome::noInformation);
    EXPECT_TRUE(client.sent().empty());
}

}  // namespace
}  // namespace quill::updater
