// The update check: the feed's format, and the outcome of each server answer against a server on
// 127.0.0.1.

#include <gtest/gtest.h>

#include "platform/http/FakeHttpClient.h"
#include "platform/http/LoopbackServer.h"
#include "platform/http/NetworkHttpClient.h"
#include "platform/http/TestLoop.h"
#include "platform/updater/Updater.h"

namespace quill::updater {
namespace {

using Outcome = UpdateAlert::Outcome;
using http::LoopbackServer;

QByteArray feedWith(const QByteArray& items) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:q="urn:quillmere:update-feed:1"><channel><title>Quillmere</title>)" +
           items + "</channel></rss>";
}

QByteArray item(const QByteArray& version, const QByteArray& link) {
    return "<item><title>Quillmere " + version + "</title><q:version>" + version + "</q:version><link>" + link +
           "</link><description>Notes &amp; fixes</description></item>";
}

TEST(UpdateFeed, VersionsCompareNumberByNumber) {
    EXPECT_GT(compareVersions("2.10", "2.9"), 0);
    EXPECT_EQ(compareVersions("2.1", "2.1.0"), 0);
    EXPECT_LT(compareVersions("1.9.9", "2"), 0);
    EXPECT_EQ(compareVersions("007.1", "7.1"), 0);
    EXPECT_GT(compareVersions("99999999999999999999999.0", "9.0"), 0);
    EXPECT_GT(compareVersions("0.1", ""), 0);  // no version of our own: anything is newer
    for (const char* bad : {"", "2.", ".2", "2..1", "2.1b", "v2", " 2.1"}) EXPECT_FALSE(isVersion(bad)) << bad;
}

TEST(UpdateFeed, TheNewestUsableItemWins) {
    const auto newest = newestRelease(feedWith(item("2.9", "https://example.org/2.9/") +
                                               item("2.10", "https://example.org/2.10/") +
                                               item("3.0", "http://example.org/3.0/") +      // not https
                                               item("4.0", "javascript:alert(1)") +          // not a page
                                               item("5.0-beta", "https://example.org/5/") +  // not a version
                                               "<item><link>https://example.org/x/</link></item>"));
    ASSERT_TRUE(newest.has_value()) << newest.error().toStdString();
    ASSERT_TRUE(newest->has_value());
    EXPECT_EQ((*newest)->version, "2.10");
    EXPECT_EQ((*newest)->page, QUrl("https://example.org/2.10/"));
    EXPECT_EQ((*newest)->title, "Quillmere 2.10");

    const auto none = newestRelease(feedWith(""));
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    for (const QByteArray& bad : {QByteArray(""), QByteArray("<html><body>Not found</body></html>"),
                                 QByteArray("<rss><channel><item>"), QByteArray("{\"version\": \"2.0\"}")}) {
        EXPECT_FALSE(newestRelease(bad).has_value()) << bad.toStdString();
    }
}

TEST(Updater, TextsNameTheAppAndVersion) {
    http::FakeHttpClient client;
    Updater updater(client, {QUrl("https://example.org/feed.xml"), "Quillmere", "2.1", {}});
    EXPECT_EQ(updater.alert(Outcome::upToDate).message, "You’re up to date");
    EXPECT_EQ(updater.alert(Outcome::upToDate).informative,
              "Quillmere 2.1 is the newest version. Quillmere checks for updates on its own and will let you know "
              "when there’s a new one.");
    EXPECT_EQ(updater.alert(Outcome::failed).message, "Couldn’t check for updates");
    EXPECT_EQ(updater.alert(Outcome::failed).informative,
              "Check your internet connection and try again. Quillmere also checks on its own about once a day.");

    Updater unnamed(client, {QUrl("https://example.org/feed.xml"), "", "", {}});
    EXPECT_TRUE(unnamed.alert(Outcome::upToDate).informative.startsWith("This app  is the newest version."));
}

class UpdaterServerTest : public ::testing::Test {
protected:
    void SetUp() override { http::ensureCoreApplication(); }

    // Runs one user check against a server that answers HEAD with `head` and GET with `get`.
    std::optional<UpdateAlert> check(int head, int get, QByteArray body, const QString& version = "2.1") {
        LoopbackServer server([&](const LoopbackServer::Received& r) {
            return LoopbackServer::Reply{r.method == "HEAD" ? head : get, {}, body};
        });
        EXPECT_TRUE(server.listen());
        http::NetworkHttpClient client;
        Updater updater(client, {server.url("/appcast.xml"), "Quillmere", version, {}});
        std::optional<UpdateAlert> shown;
        updater.onAlert = [&](const UpdateAlert& a) { shown = a; };
        updater.checkNow();
        EXPECT_TRUE(updater.checking());
        updater.checkNow();  // a second click while checking is ignored
        EXPECT_TRUE(http::waitUntil([&] { return shown.has_value(); }));
        EXPECT_FALSE(updater.checking());
        requests = server.received().size();
        return shown;
    }
    qsizetype requests = 0;
};

TEST_F(UpdaterServerTest, OutcomeOfEachAnswer) {
    const QByteArray newer = feedWith(item("2.2", "https://example.org/quillmere/2.2/"));
    const QByteArray same = feedWith(item("2.1", "https://example.org/quillmere/2.1/"));
    struct Case {
        int head;
        int get;
        QByteArray body;
        Outcome outcome;
        qsizetype requests;
    };
    const Case cases[] = {
        {200, 200, newer, Outcome::updateAvailable, 2},
        {405, 200, newer, Outcome::updateAvailable, 2},  // HEAD not allowed: the feed is still read
        {501, 200, same, Outcome::upToDate, 2},
        {204, 200, same, Outcome::upToDate, 2},
        {404, 200, newer, Outcome::noInformation, 1},  // a missing feed is not "up to date"
        {410, 200, newer, Outcome::noInformation, 1},
        {200, 404, {}, Outcome::noInformation, 2},
        {200, 200, feedWith(""), Outcome::noInformation, 2},
        {500, 200, newer, Outcome::failed, 1},
        {403, 200, newer, Outcome::failed, 1},
        {200, 503, {}, Outcome::failed, 2},
        {200, 200, "<html>maintenance</html>", Outcome::failed, 2},
    };
    for (const Case& c : cases) {
        const auto shown = check(c.head, c.get, c.body);
        ASSERT_TRUE(shown.has_value()) << c.head << "/" << c.get;
        EXPECT_EQ(shown->outcome, c.outcome) << c.head << "/" << c.get;
        EXPECT_EQ(requests, c.requests) << c.head << "/" << c.get;
    }
    const auto available = check(200, 200, newer);
    EXPECT_EQ(available->message, "Quillmere 2.2 is available");
    EXPECT_EQ(available->page, QUrl("https://example.org/quillmere/2.2/"));
}

TEST(Updater, BothRequestsNameTheVersionAndBuild) {
    http::ensureCoreApplication();
    QList<QByteArray> agents;
    LoopbackServer server([&](const LoopbackServer::Received& r) {
        agents.append(r.header("User-Agent").value_or("(none)"));
        return LoopbackServer::Reply{200, {}, feedWith(item("2.1", "https://example.org/2.1/"))};
    });
    ASSERT_TRUE(server.listen());
    http::NetworkHttpClient client;
    Updater updater(client, {server.url("/appcast.xml"), "Quillmere", "2.1", "77.ab12cd3"});
    bool shown = false;
    updater.onAlert = [&](const UpdateAlert&) { shown = true; };
    updater.checkNow();
    ASSERT_TRUE(http::waitUntil([&] { return shown; }));
    EXPECT_EQ(agents, (QList<QByteArray>{"Quillmere/2.1 (build 77.ab12cd3; Linux)", "Quillmere/2.1 (build 77.ab12cd3; Linux)"}));
    EXPECT_EQ(Updater(client, {QUrl(), "Quillmere", "2.1", {}}).userAgent(), "Quillmere/2.1 (Linux)");
}

TEST_F(UpdaterServerTest, UnreachableFeedFails) {
    LoopbackServer server([](const LoopbackServer::Received&) {
        return LoopbackServer::Reply{200, {}, {}, LoopbackServer::Reply::Mode::drop};
    });
    ASSERT_TRUE(server.listen());
    http::NetworkHttpClient client;
    Updater updater(client, {server.url("/appcast.xml"), "Quillmere", "2.1", {}});
    std::optional<UpdateAlert> shown;
    updater.onAlert = [&](const UpdateAlert& a) { shown = a; };
    updater.checkNow();
    ASSERT_TRUE(http::waitUntil([&] { return shown.has_value(); }));
    EXPECT_EQ(shown->outcome, Outcome::failed);
}

TEST(Updater, WithoutAFeedNothingIsAsked) {
    http::FakeHttpClient client;
    Updater updater(client, {QUrl(), "Quillmere", "2.1", {}});
    std::optional<UpdateAlert> shown;
    updater.onAlert = [&](const UpdateAlert& a) { shown = a; };
    updater.checkNow();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->outcome, Outcome::noInformation);
    EXPECT_TRUE(client.sent().empty());
}

TEST(Updater, BackgroundChecksSpeakOnlyOfNews) {
    http::ensureCoreApplication();
    http::FakeHttpClient client;
    Updater updater(client, {QUrl("https://example.org/feed.xml"), "Quillmere", "2.1", {}});
    std::vector<UpdateAlert> shown;
    updater.onAlert = [&](const UpdateAlert& a) { shown.push_back(a); };
    updater.startBackgroundChecks(std::chrono::milliseconds(1));

    ASSERT_TRUE(http::waitUntil([&] { return client.pendingCount() == 1; }));
    EXPECT_EQ(client.sent().back().method, "GET");  // no probe in the background
    client.answer(http::FakeHttpClient::ok(200, feedWith(item("2.1", "https://example.org/2.1/"))));
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(updater.checking());

    updater.startBackgroundChecks(std::chrono::milliseconds(1));
    ASSERT_TRUE(http::waitUntil([&] { return client.pendingCount() == 1; }));
    client.answer(http::FakeHttpClient::ok(200, feedWith(item("3.0", "https://example.org/3.0/"))));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].outcome, Outcome::updateAvailable);
}

}  // namespace
}  // namespace quill::updater
