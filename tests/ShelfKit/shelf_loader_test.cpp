/*
 * Drives ShelfLoader through a real HTTP client against a loopback server, checking when a refresh
 * is due, conditional requests, what is written to the cache folder, and which answers are
 * refused. Each test owns a temporary directory, a movable clock (now) and a bundled-copy slot;
 * the transport rewrites https to http going out and back coming in, so the loader's https rule
 * can be tested on a plain local server. The server answers with the reply member unless the Host
 * header begins with localhost, which marks a followed redirect and gets feedV2. refresh() spins
 * the event loop until the loader's completion runs and returns what it delivered.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "ShelfKit/ShelfLoader.h"
#include "ShelfKit/ShelfResources.h"
#include "ShelfKit/ShelfValidator.h"
#include "ShelfTesting.h"
#include "platform/http/LoopbackServer.h"
#include "platform/http/NetworkHttpClient.h"
#include "platform/http/TestLoop.h"

namespace quill {
namespace {

using Clock = ShelfLoader::Clock;
using http::LoopbackServer;

// 2026-12-14 12:00:00 UTC
const Clock::time_point start = Clock::time_point(std::chrono::seconds(1797249600));

// Qt objects among the fixture's members need the application first.
struct WithApplication {
    // Base classes are built before members, so inheriting this ensures the application exists
    // before dir, server and client are constructed.
    WithApplication() { http::ensureCoreApplication(); }
};

class ShelfLoaderTest : public ::testing::Test, private WithApplication {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The server's address is known only after listen, so the loader is built here rather than
        // as a member initializer.
        ASSERT_TRUE(server.listen());
        loader = makeLoader(dir.filePath("cache"));
    }

    // The server speaks plain HTTP on 127.0.0.1 while the loader insists on https, so the
    // transport swaps the scheme on the way out and back; everything else is the real client.
    ShelfLoader makeLoader(const QString& cacheDirectory) {
        QUrl feedURL = server.url("/mac/more-apps.json");
        feedURL.setScheme("https");
        auto transport = [this](http::Request request, QObject* context, http::Completion done) {
            request.url.setScheme("http");
            ++requests;
            // Only successful results whose final address is http are rewritten; failures pass
            // through untouched so the loader still sees them.
            client.send(std::move(request), context, [done](http::Result result) {
                if (result && result->finalUrl.scheme() == "http")
                    result->finalUrl.setScheme("https");
                done(std::move(result));
            });
        };
        // The bundled reader and clock read the fixture's members on each call, so tests can
        // change them between refreshes.
        return {feedURL, cacheDirectory, [this] { return bundled; }, [this] { return now; },
                transport};
    }

    // Runs one refresh to its end.
    std::optional<ShelfFeed> refresh(const ShelfLoader& l) {
        QObject context;
        bool finished = false;
        std::optional<ShelfFeed> result;
        // The completion may run later on the event loop; waitUntil spins until it sets finished,
        // and on timeout the test fails but still gets the empty result.
        l.refreshIfDue(&context, [&](std::optional<ShelfFeed> feed) {
            result = std::move(feed);
            finished = true;
        });
        EXPECT_TRUE(http::waitUntil([&] { return finished; }));
        return result;
    }
    std::optional<ShelfFeed> refresh() { return refresh(loader); }

    // Missing or unparsable metadata compares as a default Meta.
    ShelfLoader::Meta meta() const {
        return ShelfLoader::Meta::fromJson(testing::readAll(loader.metaPath()))
            .value_or(ShelfLoader::Meta{});
    }
    // Sets what the server sends to every request that does not arrive as a redirect.
    void answer(int status, QByteArray body, QList<http::Header> headers = {}) {
        reply = {status, std::move(headers), std::move(body),
                 LoopbackServer::Reply::Mode::complete};
    }
    // The most recent request the server saw, used to check the headers the loader sent.
    const LoopbackServer::Received& lastRequest() const { return server.received().back(); }

    QTemporaryDir dir;
    Clock::time_point now = start;
    std::optional<QByteArray> bundled;
    LoopbackServer::Reply reply;
    // Requests that arrive under the name "localhost" come from a redirect; they get a valid feed.
    LoopbackServer server{[this](const LoopbackServer::Received& r) {
        const bool redirected = r.header("Host").value_or("").startsWith("localhost");
        return redirected ? LoopbackServer::Reply{200,
                                                  {},
                                                  testing::bytes(feedV2),
                                                  LoopbackServer::Reply::Mode::complete}
                          : reply;
    }};
    http::NetworkHttpClient client;
    int requests = 0;
    ShelfLoader loader;

    const ShelfFeed feedV1 = testing::feed({testing::app("inkwell"), testing::app("teapot")});
    const ShelfFeed feedV2 = testing::feed({testing::app("lanternfish")});
};

// isDue is true for missing, unparsable and never-checked metadata; otherwise it is due exactly
// when the last check is at least 86400 s old or lies in the future.
TEST_F(ShelfLoaderTest, DueOncePerDayCountedFromTheLastAttempt) {
    EXPECT_TRUE(loader.isDue()) << "no metadata";
    testing::writeAll(dir.filePath("x"), {});
    QDir().mkpath(loader.cacheDirectory);
    testing::writeAll(loader.metaPath(), "{not json");
    EXPECT_TRUE(loader.isDue()) << "broken metadata";
    // A stored etag without a check time still counts as due.
    loader.saveMeta({"\"e\"", std::nullopt, std::nullopt});
    EXPECT_TRUE(loader.isDue()) << "never checked";

    struct Case {
        double ago;
        bool due;
    };
    for (const Case c : {Case{86399, false}, Case{0, false}, Case{86400, true}, Case{-1, true}}) {
        // c.ago seconds before start: 86399 is one second short of a day and not due, 86400 is
        // due, and -1 puts the check in the future, which is due too.
        loader.saveMeta({std::nullopt, std::nullopt, ShelfLoader::referenceSeconds(start) - c.ago});
        EXPECT_EQ(loader.isDue(), c.due) << "checked " << c.ago << " s ago";
    }
    // Dates are seconds since 2001-01-01 UTC.
    EXPECT_EQ(ShelfLoader::referenceSeconds(Clock::time_point(std::chrono::seconds(978307200))),
              0.0);
}

// The first fetch stores the body and both validators with checkedAt; 23 h later nothing is sent;
// 24 h later both validators go out, and a 304 keeps the feed file and validators and only moves
// checkedAt.
TEST_F(ShelfLoaderTest, FetchesStoresAndAsksConditionallyADayLater) {
    answer(200, testing::bytes(feedV1),
           {{"ETag", "\"v1\""}, {"Last-Modified", "Mon, 14 Dec 2026 10:00:00 GMT"}});
    EXPECT_EQ(refresh(), feedV1);
    EXPECT_EQ(lastRequest().target, "/mac/more-apps.json");
    EXPECT_EQ(lastRequest().header("Accept"), "application/json");
    EXPECT_FALSE(lastRequest().header("If-None-Match")) << "nothing cached yet";
    EXPECT_EQ(testing::readAll(loader.feedPath()), testing::bytes(feedV1))
        << "the bytes as they came";
    const ShelfLoader::Meta stored{"\"v1\"", "Mon, 14 Dec 2026 10:00:00 GMT",
                                   ShelfLoader::referenceSeconds(start)};
    EXPECT_EQ(meta(), stored);

    now = start + std::chrono::hours(23);
    // Not due: refresh delivers nullopt without making a request.
    EXPECT_EQ(refresh(), std::nullopt);
    EXPECT_EQ(requests, 1) << "not due within the day";

    now = start + std::chrono::hours(24);
    answer(304, {});
    // A 304 also delivers nullopt, since nothing is new; current() still serves the cached feed.
    EXPECT_EQ(refresh(), std::nullopt);
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(lastRequest().header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(lastRequest().header("If-Modified-Since"), "Mon, 14 Dec 2026 10:00:00 GMT");
    EXPECT_EQ(testing::readAll(loader.feedPath()), testing::bytes(feedV1));
    EXPECT_EQ(meta(), (ShelfLoader::Meta{stored.etag, stored.lastModified,
                                         ShelfLoader::referenceSeconds(now)}));
    EXPECT_EQ(loader.current(), std::make_pair(std::optional(feedV1), ShelfSource::cache));
}

// When the cached feed does not parse, the stored validators are not sent, so the server must
// return the whole body rather than a 304 for an unusable file.
TEST_F(ShelfLoaderTest, BrokenCacheAsksForTheWholeDocument) {
    QDir().mkpath(loader.cacheDirectory);
    testing::writeAll(loader.feedPath(), "{\"schema\": 1, \"apps\": [");
    loader.saveMeta({"\"v1\"", "Mon, 14 Dec 2026 10:00:00 GMT", std::nullopt});
    answer(200, testing::bytes(feedV2));
    EXPECT_EQ(refresh(), feedV2);
    EXPECT_FALSE(lastRequest().header("If-None-Match"));
    EXPECT_FALSE(lastRequest().header("If-Modified-Since"));
    // No ETag or Last-Modified in the answer: the stored values are cleared.
    EXPECT_EQ(meta(), (ShelfLoader::Meta{std::nullopt, std::nullopt,
                                         ShelfLoader::referenceSeconds(start)}));
}

// Each case advances the clock 25 h so a request is due, then checks that the reply is refused:
// nullopt, the feed file unchanged, yet checkedAt moved, so the loader waits a day before trying
// again.
TEST_F(ShelfLoaderTest, RefusedAnswersLeaveTheCacheAlone) {
    QDir().mkpath(loader.cacheDirectory);
    testing::writeAll(loader.feedPath(), testing::bytes(feedV1));
    // An ignored key padded with maxBytes spaces pushes an otherwise valid feed past the size
    // limit.
    const QByteArray oversized = testing::bytes(feedV2).insert(
        1, "\"pad\":\"" + QByteArray(ShelfValidator::maxBytes, ' ') + "\",");

    struct Case {
        const char* what;
        LoopbackServer::Reply reply;
    };
    const std::vector<Case> cases = {
        {"invalid feed",
         {200, {}, R"({"schema": 1, "apps": []})", LoopbackServer::Reply::Mode::complete}},
        {"not JSON", {200, {}, "<html>", LoopbackServer::Reply::Mode::complete}},
        {"server error", {500, {}, testing::bytes(feedV2), LoopbackServer::Reply::Mode::complete}},
        {"oversized", {200, {}, oversized, LoopbackServer::Reply::Mode::complete}},
        {"dropped connection", {200, {}, {}, LoopbackServer::Reply::Mode::drop}},
        {"redirect to another host",
         {302,
          {{"Location", server.url("/mac/more-apps.json")
                            .toString()
                            .replace("127.0.0.1", "localhost")
                            .toUtf8()}},
          {},
          LoopbackServer::Reply::Mode::complete}},
    };
    for (const Case& c : cases) {
        now += std::chrono::hours(25);
        const auto before = server.received().size();
        reply = c.reply;
        EXPECT_EQ(refresh(), std::nullopt) << c.what;
        // A request must really have gone out, so each refusal comes from the answer and not from
        // skipping the fetch.
        EXPECT_GT(server.received().size(), before) << c.what << ": a request was made";
        EXPECT_EQ(testing::readAll(loader.feedPath()), testing::bytes(feedV1)) << c.what;
        EXPECT_EQ(meta().checkedAt, ShelfLoader::referenceSeconds(now))
            << c.what << ": the attempt counts";
        EXPECT_FALSE(loader.isDue()) << c.what;
    }
    // The last request arriving under localhost shows the redirect was followed before the result
    // was refused.
    EXPECT_TRUE(server.received().back().header("Host").value_or("").startsWith("localhost"))
        << "the redirect was followed";
}

TEST_F(ShelfLoaderTest, FinalAddressMustBeTheFeedHostOverHttps) {
    // A transport that answers as if the exchange had ended at another address.
    for (const char* finalUrl :
         {"http://127.0.0.1/mac/more-apps.json", "https://example.com/mac/more-apps.json"}) {
        // A copy of the fixture's loader with its own clock and transport; the capture adds 25 h
        // to the fixture's now, so each case is due and later than the one before.
        ShelfLoader l = loader;
        l.now = [t = now += std::chrono::hours(25)] { return t; };
        l.transport = [&](http::Request, QObject*, http::Completion done) {
            http::Response response{200, {}, testing::bytes(feedV1), QUrl(finalUrl)};
            done(response);
        };
        l.feedURL = QUrl("https://127.0.0.1/mac/more-apps.json");
        EXPECT_EQ(refresh(l), std::nullopt) << finalUrl;
        EXPECT_TRUE(testing::readAll(l.feedPath()).isEmpty()) << finalUrl;
    }
}

// An ETag is kept only up to 200 bytes: W/ and quotes around 196 letters make exactly 200 and are
// stored, quotes around 199 make 201 and are dropped, and a non-ASCII byte drops it too.
TEST_F(ShelfLoaderTest, HeadersAreStoredOnlyWhenPrintableAndShort) {
    struct Case {
        QByteArray etag;
        std::optional<std::string> stored;
    };
    const std::vector<Case> cases = {
        {"\"abc\"", "\"abc\""},
        {"W/\"" + QByteArray(196, 'a') + "\"", "W/\"" + std::string(196, 'a') + "\""},  // 200
        {"\"" + QByteArray(199, 'a') + "\"", std::nullopt},                             // 201
        {"\"caf\xC3\xA9\"", std::nullopt},
    };
    for (const Case& c : cases) {
        now += std::chrono::hours(25);
        answer(200, testing::bytes(feedV1), {{"ETag", c.etag}});
        // The feed is delivered whether or not the header was kept.
        ASSERT_EQ(refresh(), feedV1);
        EXPECT_EQ(meta().etag, c.stored) << c.etag.toStdString();
    }
}

// When the cache folder cannot be created, the fetched feed is still returned, but nothing is
// written, so the loader stays due.
TEST_F(ShelfLoaderTest, UnwritableCacheStillReturnsTheFeed) {
    // The cache folder cannot be made: a file stands where a parent folder should be.
    testing::writeAll(dir.filePath("file"), "x");
    ShelfLoader blocked = makeLoader(dir.filePath("file/cache"));
    answer(200, testing::bytes(feedV1), {{"ETag", "\"v2\""}});
    EXPECT_EQ(refresh(blocked), feedV1);
    EXPECT_FALSE(QFileInfo::exists(blocked.feedPath()));
    EXPECT_TRUE(blocked.isDue()) << "nothing could be remembered";

    // The feed file cannot be written: the metadata keeps its earlier validators.
    QDir().mkpath(loader.feedPath());
    loader.saveMeta({"\"v1\"", "Sun, 13 Dec 2026 10:00:00 GMT", std::nullopt});
    EXPECT_EQ(refresh(), feedV1);
    EXPECT_EQ(meta(), (ShelfLoader::Meta{"\"v1\"", "Sun, 13 Dec 2026 10:00:00 GMT",
                                         ShelfLoader::referenceSeconds(now)}));
}

// current() tries the cache file first and falls back to the bundled copy when the file is missing
// or does not decode; with both unusable it returns nullopt and none.
TEST_F(ShelfLoaderTest, CurrentPrefersTheCacheThenTheResourceCopy) {
    EXPECT_EQ(loader.current(), std::make_pair(std::optional<ShelfFeed>(), ShelfSource::none));
    bundled = testing::bytes(feedV2);
    EXPECT_EQ(loader.current(), std::make_pair(std::optional(feedV2), ShelfSource::bundled));
    QDir().mkpath(loader.cacheDirectory);
    testing::writeAll(loader.feedPath(), "[]");
    EXPECT_EQ(loader.current(), std::make_pair(std::optional(feedV2), ShelfSource::bundled))
        << "broken cache";
    testing::writeAll(loader.feedPath(), testing::bytes(feedV1));
    EXPECT_EQ(loader.current(), std::make_pair(std::optional(feedV1), ShelfSource::cache));
    // An empty cache file together with a broken bundled copy gives nothing.
    bundled = "{broken";
    testing::writeAll(loader.feedPath(), "");
    EXPECT_EQ(loader.current(), std::make_pair(std::optional<ShelfFeed>(), ShelfSource::none));
}

// The folder is the user cache root (redirected here through XDG_CACHE_HOME), then the desktop
// file name or ShelfKit, then Shelf; a name like ../escape falls back to ShelfKit.
TEST(ShelfLoaderDefaults, CacheFolderIsUnderTheUsersCacheDirectory) {
    http::ensureCoreApplication();
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", home.path().toUtf8());
    EXPECT_EQ(ShelfLoader::defaultCacheDirectory(), home.filePath("ShelfKit/Shelf"));
    QGuiApplication::setDesktopFileName("com.kelda3920.Quillmere");
    EXPECT_EQ(ShelfLoader::defaultCacheDirectory(), home.filePath("com.kelda3920.Quillmere/Shelf"));
    QGuiApplication::setDesktopFileName("../escape");
    EXPECT_EQ(ShelfLoader::defaultCacheDirectory(), home.filePath("ShelfKit/Shelf"));
    // Restores the process-wide name and environment for tests that run afterwards.
    QGuiApplication::setDesktopFileName({});
    qunsetenv("XDG_CACHE_HOME");
}

// The shipped copy must be found under the resources directory, decode and validate, and list this
// app's own id first; the default feed address is fixed.
TEST(ShelfLoaderDefaults, BundledCopyPassesTheValidator) {
    http::ensureCoreApplication();
    const auto data = ShelfLoader::bundledData();
    ASSERT_TRUE(data) << "resources/shelf/more-apps.json under "
                      << ShelfResources::directory().toStdString();
    const auto feed = ShelfValidator::decode(
        std::string_view(data->constData(), static_cast<std::size_t>(data->size())));
    ASSERT_TRUE(feed) << feed.error();
    EXPECT_EQ(feed->apps.front().id, "quillmere");
    EXPECT_EQ(ShelfLoader::defaultFeedURL().toString(),
              "https://brambleworth.app/mac/more-apps.json");
}

}  // namespace
}  // namespace quill
