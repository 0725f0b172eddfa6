// The weather service against a server on 127.0.0.1 that serves real MET Norway answers.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "QuillmereApp/WeatherService.h"
#include "core/DateFormats.h"
#include "core/Json.h"
#include "platform/http/FakeHttpClient.h"
#include "platform/http/LoopbackServer.h"
#include "platform/http/NetworkHttpClient.h"
#include "platform/http/TestLoop.h"
#include "platform/log/EventLog.h"

namespace quill {
namespace {

using namespace std::chrono_literals;
using http::LoopbackServer;
using Mode = LoopbackServer::Reply::Mode;

// Resolves the name under "metno/" in the folder named by QUILL_TESTDATA; a failed open is only an
// expectation, so the test goes on with empty bytes and fails later on content.
QByteArray readTestData(const QString& name) {
    QFile file(QDir(qEnvironmentVariable("QUILL_TESTDATA")).filePath("metno/" + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// The Oslo answer: steps hourly from 2026-02-06T21:00Z, snow at first.
const QByteArray& osloBody() {
    // Static, so the file is read once per process and shared by every test and case that uses it.
    static const QByteArray body = readTestData("oslo-compact-2026-02-06.json");
    return body;
}

// The New York answer as served, with its real headers.
struct Served {
    QByteArray body;
    QList<http::Header> headers;
};
const Served& newYork() {
    // The test file wraps the answer under "data" and its headers under "headers"; the body is the
    // re-serialised "data" object, not the bytes as stored, and only Expires and Last-Modified are
    // kept.
    static const Served served = [] {
        const QByteArray wrapped = readTestData("newyork-compact-2020-07-20-with-headers.json");
        const auto json = parseJson(
            std::string_view(wrapped.constData(), static_cast<std::size_t>(wrapped.size())));
        Served s;
        s.body = QByteArray::fromStdString(json->at("data").dump());
        for (const char* name : {"Expires", "Last-Modified"}) {
            s.headers.append(
                {name, QByteArray::fromStdString(json->at("headers").at(name).get<std::string>())});
        }
        return s;
    }();
    return served;
}

// The request target carries these coordinates as given, e.g. lat=59.9139&lon=10.7522; the New
// York -74.0 appears as lon=-74.
const Place oslo("Oslo, Oslo, NO", 59.9139, 10.7522);
const Place newYorkPlace("New York City, New York, US", 40.7, -74.0);
const Date osloEvening = *parseISO8601("2026-02-06T21:30:00Z");
const Date newYorkNoon = *parseISO8601("2020-07-20T11:50:00Z");
const QByteArray osloLastModified = "Fri, 06 Feb 2026 20:27:06 GMT";
// Expires lies under half an hour after osloEvening, so moving the clock 3700 s on puts the
// service past it.
const QByteArray osloExpires = "Fri, 06 Feb 2026 21:57:06 GMT";

// Each test gets a fresh temporary folder, a loopback server whose replies come from the
// reassignable `handler`, a real network client and a clock `now` that the service reads through
// its config.
class WeatherServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        http::ensureCoreApplication();
        // A fixed locale keeps the status line's time text the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        ASSERT_TRUE(dir.isValid());
        // The lambda calls the member `handler` through `this` at each request, so a test can swap
        // `handler` between requests and later requests get the new reply.
        server = std::make_unique<LoopbackServer>(
            [this](const LoopbackServer::Received& r) { return handler(r); });
        ASSERT_TRUE(server->listen());
    }

    // The clock lambda reads `now` when called, so tests move time by assigning `now`; the 500 ms
    // deadline bounds how long the stalled case waits before giving up.
    WeatherService::Config config() {
        WeatherService::Config c;
        c.cacheFile = cacheFile();
        c.endpointOverride = server->url();
        // Version and contact URL end up in the User-Agent checked in the first test.
        c.appVersion = "2.1";
        c.contactURL = "https://example.org/quillmere";
        c.now = [this] { return now; };
        c.requestDeadline = 500ms;
        return c;
    }
    std::unique_ptr<WeatherService> makeService() {
        return std::make_unique<WeatherService>(client, config());
    }
    // The "cache" subfolder does not exist at first, so the service has to create it when it
    // saves; writeCacheFile creates it with mkpath.
    QString cacheFile() const { return dir.filePath("cache/Quillmere-weather.json"); }

    // Turns the service on for `place` and waits for the request it starts to end.
    void runFirstRequest(WeatherService& service, const Place& place) {
        // Counting from the current size lets this run after earlier requests in the same test.
        const auto before = server->received().size();
        service.setPlace(place);
        service.setActive(true);
        // setActive must start the request at once; `fetching()` is checked before any event-loop
        // turn.
        ASSERT_TRUE(service.fetching());
        // waitUntil turns the event loop until the predicate holds; a false result means it gave
        // up.
        ASSERT_TRUE(http::waitUntil([&] { return !service.fetching(); }));
        ASSERT_GE(server->received().size(),
                  before + 1);  // Qt retries once after a dropped connection
    }

    nlohmann::json savedFile() const {
        QFile file(cacheFile());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // An unparsable file yields a null JSON value rather than failing here.
        return parseJson(std::string_view(text.constData(), static_cast<std::size_t>(text.size())))
            .value_or(nullptr);
    }

    void writeCacheFile(const QByteArray& text) {
        // The cache folder may not exist yet; Truncate drops any earlier, longer content.
        QDir().mkpath(QFileInfo(cacheFile()).absolutePath());
        QFile file(cacheFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // By default every request gets a 200 with the Oslo body plus Last-Modified and Expires.
    std::function<LoopbackServer::Reply(const LoopbackServer::Received&)> handler =
        [](const LoopbackServer::Received&) {
            return LoopbackServer::Reply{
                200, {{"Last-Modified", osloLastModified}, {"Expires", osloExpires}}, osloBody()};
        };
    // Declared before the folder, server and client so it is built before them and destroyed after
    // them.
    http::CoreApplicationFirst app;
    QTemporaryDir dir;
    std::unique_ptr<LoopbackServer> server;
    http::NetworkHttpClient client;
    // Starts every test at 21:30Z, half an hour after the Oslo answer's first step.
    Date now = osloEvening;
};

TEST_F(WeatherServiceTest, AnswerIsShownSavedAndRenewedByNotModified) {
    auto service = makeService();
    int changes = 0;
    service->onChange = [&] { ++changes; };
    runFirstRequest(*service, oslo);

    // `back()` is the last request, since a retry can add more than one.
    const LoopbackServer::Received& first = server->received().back();
    EXPECT_EQ(first.method, "GET");
    EXPECT_EQ(first.target, "/weatherapi/locationforecast/2.0/compact?lat=59.9139&lon=10.7522");
    EXPECT_EQ(first.header("User-Agent"),
              QByteArray("Quillmere/2.1 (+https://example.org/quillmere)"));
    EXPECT_EQ(first.header("Accept"), QByteArray("application/json"));
    // No cache yet, so the first request is unconditional.
    EXPECT_FALSE(first.header("If-Modified-Since").has_value());

    ASSERT_TRUE(service->current().has_value());
    EXPECT_EQ(service->current()->condition, WeatherCondition::snow);
    // One change callback for the one successful answer.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(service->status(),
              QString::fromStdString(service->current()->summary()) + " · updated 21:30");
    EXPECT_EQ(service->cache().lastModified, osloLastModified.toStdString());
    EXPECT_EQ(service->cache().expires, parseHTTPDate(osloExpires.toStdString()));

    // The file: the cache state with dates in seconds since 2001, the body in Base64.
    const nlohmann::json saved = savedFile();
    EXPECT_EQ(saved["cache"]["lastSuccess"].get<double>(), osloEvening.secondsSinceReference());
    EXPECT_EQ(saved["cache"]["lastAttempt"].get<double>(), osloEvening.secondsSinceReference());
    EXPECT_EQ(saved["cache"]["lastModified"], osloLastModified.toStdString());
    EXPECT_EQ(saved["cache"]["place"]["latitude"].get<double>(), 59.9139);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(saved["body"].get<std::string>())),
              osloBody());

    // An hour later, past Expires: a conditional request, answered "not modified".
    handler = [](const LoopbackServer::Received&) { return LoopbackServer::Reply{304, {}, {}}; };
    // 21:30 plus 3700 s is 22:31:40, past Expires at 21:57:06, so fetchIfDue sends a request and
    // the status later reads "updated 22:31".
    now = osloEvening.addingTimeInterval(3700);
    service->fetchIfDue();
    ASSERT_TRUE(http::waitUntil([&] { return !service->fetching(); }));
    // Exactly two: the conditional request is not retried.
    ASSERT_EQ(server->received().size(), 2);
    EXPECT_EQ(server->received().back().header("If-Modified-Since"), osloLastModified);
    // A 304 counts as a success and moves lastSuccess to the new time.
    EXPECT_EQ(service->cache().lastSuccess, now);
    EXPECT_FALSE(service->cache().expires.has_value());  // the 304 carried none
    EXPECT_TRUE(service->status().endsWith(" · updated 22:31")) << service->status().toStdString();
    EXPECT_EQ(savedFile()["cache"]["lastSuccess"].get<double>(), now.secondsSinceReference());
}

// Each case starts with no cache file, a fresh log capture and a fresh service, so no outcome
// leaks into the next.
TEST_F(WeatherServiceTest, StatusOfEachOutcome) {
    const QByteArray malformed = "{\"properties\": {\"timeseries\": \"soon\"}}";
    struct Case {
        const char* what;
        LoopbackServer::Reply reply;
        QString status;
        bool stored;  // the answer became the stored body
        const char* logLine;
    };
    // 203 is kept like a 200; a body whose timeseries is a string and a non-JSON body both read as
    // unreadable; a stalled reply ends at the 500 ms deadline and, like a dropped connection,
    // reads as unreachable.
    const Case cases[] = {
        {"203", {203, {}, osloBody()}, {}, true, nullptr},
        {"404",
         {404, {}, "Not found"},
         "MET Norway answered 404; trying again later",
         false,
         "weather: HTTP 404"},
        {"500",
         {500, {}, {}},
         "MET Norway answered 500; trying again later",
         false,
         "weather: HTTP 500"},
        {"malformed", {200, {}, malformed}, WeatherService::unreadableText, false, nullptr},
        {"not JSON",
         {200, {}, "<html>busy</html>"},
         WeatherService::unreadableText,
         false,
         nullptr},
        {"stalled",
         {200, {}, osloBody(), Mode::stall},
         WeatherService::unreachableText,
         false,
         nullptr},
        {"dropped", {200, {}, {}, Mode::drop}, WeatherService::unreachableText, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(cacheFile());
        // Captures `c` by reference; it outlives every request made in this iteration.
        handler = [&](const LoopbackServer::Received&) { return c.reply; };
        EventLogCapture log;
        auto service = makeService();
        runFirstRequest(*service, oslo);
        // The stored body and the current forecast appear or stay absent together.
        EXPECT_EQ(service->body().has_value(), c.stored);
        EXPECT_EQ(service->current().has_value(), c.stored);
        if (c.stored) {
            EXPECT_TRUE(service->status().contains(" · updated "));
        } else {
            EXPECT_EQ(service->status(), c.status);
        }
        // lastAttempt is set, and saved to the file, on every outcome, failures included.
        EXPECT_EQ(service->cache().lastAttempt, osloEvening);
        EXPECT_TRUE(log.contains("weather: calling MET Norway"));
        if (c.logLine) {
            EXPECT_TRUE(log.contains(c.logLine));
        }
        EXPECT_EQ(savedFile()["cache"]["lastAttempt"].get<double>(),
                  osloEvening.secondsSinceReference());
    }
}

TEST_F(WeatherServiceTest, NotModifiedForAnotherPlaceIsAnError) {
    // A stored answer for New York; the request is for Oslo, and a 304 cannot stand for it.
    auto first = makeService();
    // The clock is set before the first request so New York's answer is stored with that time.
    now = newYorkNoon;
    handler = [](const LoopbackServer::Received&) {
        return LoopbackServer::Reply{200, newYork().headers, newYork().body};
    };
    runFirstRequest(*first, newYorkPlace);
    ASSERT_TRUE(first->current().has_value());
    EXPECT_EQ(server->received().back().target,
              "/weatherapi/locationforecast/2.0/compact?lat=40.7&lon=-74");

    handler = [](const LoopbackServer::Received&) { return LoopbackServer::Reply{304, {}, {}}; };
    now = newYorkNoon.addingTimeInterval(700);
    // Changing the place while active starts a request with no further call; 700 s after the last
    // one is late enough here, unlike the 300 s in the Bergen test.
    first->setPlace(oslo);
    ASSERT_TRUE(http::waitUntil([&] { return !first->fetching(); }));
    // The stored answer is New York's, so the Oslo request carries no If-Modified-Since, and a 304
    // cannot stand for any stored body: it is reported as an error and the forecast is cleared.
    EXPECT_FALSE(server->received().back().header("If-Modified-Since").has_value());
    EXPECT_EQ(first->status(), "MET Norway answered 304; trying again later");
    EXPECT_FALSE(first->current().has_value());
}

TEST_F(WeatherServiceTest, SavedForecastIsShownAfterRestartUntilStale) {
    {
        auto service = makeService();
        runFirstRequest(*service, oslo);
    }
    auto restarted = makeService();
    // A loaded cache shows nothing until a place is set, even though the file holds Oslo.
    EXPECT_EQ(restarted->status(), WeatherService::noPlaceText);
    EXPECT_FALSE(restarted->current().has_value());
    restarted->setPlace(oslo);  // inactive: nothing is asked, the saved forecast shows
    ASSERT_TRUE(restarted->current().has_value());
    EXPECT_TRUE(restarted->status().endsWith(" · updated 21:30"));
    EXPECT_EQ(server->received().size(), 1);

    // Exactly six hours after the last success, the stored answer is no longer used.
    now = osloEvening.addingTimeInterval(METNorway::staleAfter);
    // Turning the service on and off again makes it re-check the stored answer against the moved
    // clock; at six hours it drops the forecast and shows the inactive text.
    restarted->setActive(true);
    restarted->setActive(false);
    EXPECT_FALSE(restarted->current().has_value());
    EXPECT_EQ(restarted->status(), WeatherService::inactiveText());

    // Same name, coordinates differing in the last stored decimal: not the cached place.
    now = osloEvening;
    // A new service reads the saved file; 10.7521 against the stored 10.7522 is enough to refuse
    // it.
    auto other = makeService();
    other->setPlace(Place("Oslo, Oslo, NO", 59.9139, 10.7521));
    EXPECT_FALSE(other->current().has_value());
}

TEST_F(WeatherServiceTest, DamagedCacheFileCountsAsNoCache) {
    // Covers a non-JSON text, JSON that is not an object, a missing cache state, a date of the
    // wrong type, a body that is not Base64 and a body that is not a string.
    const QByteArray damaged[] = {
        "not json at all",
        "[1, 2, 3]",
        "{\"body\": \"" + osloBody().toBase64() + "\"}",  // no cache state
        "{\"cache\": {\"lastSuccess\": \"yesterday\"}}",
        "{\"cache\": {}, \"body\": \"***not base64***\"}",
        "{\"cache\": {}, \"body\": 42}",
    };
    for (const QByteArray& text : damaged) {
        SCOPED_TRACE(text.left(40).toStdString());
        writeCacheFile(text);
        auto service = makeService();
        // Any damage gives the default cache state, not a partly filled one.
        EXPECT_EQ(service->cache(), METNorway::CacheState());
        EXPECT_FALSE(service->body().has_value());
        // The service works on and replaces the file with a good one.
        runFirstRequest(*service, oslo);
        EXPECT_TRUE(service->current().has_value());
        EXPECT_TRUE(savedFile().contains("body"));
    }

    // Something that is not a file in the cache's place counts as no cache, at once: a FIFO
    // would otherwise hold start-up until something writes to it.
    const auto refuse = [&](const char* what) {
        SCOPED_TRACE(what);
        auto service = makeService();
        EXPECT_EQ(service->cache(), METNorway::CacheState());
        EXPECT_FALSE(service->body().has_value());
    };
    ASSERT_TRUE(QFile::remove(cacheFile()));
    // Opening a FIFO for reading would block until a writer appears; the service must not open it.
    ASSERT_EQ(::mkfifo(cacheFile().toLocal8Bit().constData(), 0600), 0);
    refuse("a FIFO");
    ASSERT_TRUE(QFile::remove(cacheFile()));
    // mkpath on the file's own path leaves a folder under the cache file's name.
    ASSERT_TRUE(QDir().mkpath(cacheFile()));
    refuse("a folder");
}

// Bytes this process has read so far through read(2) and its kin; none where the kernel keeps no
// count.
std::optional<long long> bytesReadByThisProcess() {
    // Linux-only; "rchar" counts bytes passed through read calls, page-cache hits included.
    // Reading stops at the first pair that fails to parse, and a missing file gives nullopt.
    std::ifstream io("/proc/self/io");
    std::string field;
    long long value = 0;
    while (io >> field >> value)
        if (field == "rchar:") return value;
    return std::nullopt;
}

// A cache file larger than the reader takes is damaged, and is refused after one byte past the
// limit: a huge file must neither hold up the start nor fill memory.
TEST_F(WeatherServiceTest, AnOversizeCacheFileIsRefusedUnread) {
    // The cache reader's size limit is the JSON parser's byte limit.
    const auto limit = static_cast<qint64>(JsonLimits().maxBytes);
    {
        auto service = makeService();
        runFirstRequest(*service, oslo);
    }
    QFile saved(cacheFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QByteArray text = saved.readAll();
    saved.close();
    // Spaces pad the file to exactly `limit` bytes, so only the size differs between the next two
    // checks.
    text.append(QByteArray(limit - text.size(), ' '));  // blanks after the object are still JSON
    writeCacheFile(text);
    EXPECT_TRUE(makeService()->body().has_value()) << "a file of exactly the limit is read";
    // One byte over the limit is refused even though the JSON is still valid.
    writeCacheFile(text + ' ');
    EXPECT_FALSE(makeService()->body().has_value());

    QFile huge(cacheFile());
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 64 << 20 is 64 MiB, far past the limit.
    ASSERT_TRUE(huge.resize(64 << 20));  // sparse: it takes no disk
    huge.close();
    const auto before = bytesReadByThisProcess();
    if (!before) GTEST_SKIP() << "no /proc/self/io";
    auto service = makeService();
    EXPECT_EQ(service->cache(), METNorway::CacheState());
    EXPECT_FALSE(service->body().has_value());
    // Reading must stop near the limit; the 1 MiB margin allows for other reads the process makes
    // meanwhile, while reading the whole 64 MiB file would exceed it.
    EXPECT_LE(*bytesReadByThisProcess() - *before, limit + (1 << 20));
}

TEST_F(WeatherServiceTest, CacheFileIsReplacedWholeNotRewrittenInPlace) {
    auto service = makeService();
    runFirstRequest(*service, oslo);
    // The inode identifies the file independent of its name.
    struct stat before {};
    ASSERT_EQ(::stat(cacheFile().toLocal8Bit().constData(), &before), 0);

    // The same 3700 s step as the first test, past Expires, so a second answer is saved.
    now = osloEvening.addingTimeInterval(3700);
    service->fetchIfDue();
    ASSERT_TRUE(http::waitUntil([&] { return !service->fetching(); }));
    struct stat after {};
    ASSERT_EQ(::stat(cacheFile().toLocal8Bit().constData(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file moved into place
    // Only the cache file is left in the folder, so no temporary file stays behind after the move.
    EXPECT_EQ(QDir(QFileInfo(cacheFile()).absolutePath()).entryList(QDir::Files),
              QStringList{"Quillmere-weather.json"});
}

TEST_F(WeatherServiceTest, OnlyAValidDateAndADecodableBodyMakeARequestConditional) {
    struct Case {
        const char* what;
        QByteArray lastModified;
        QByteArray body;
        bool conditional;
    };
    const Case cases[] = {
        {"valid", osloLastModified, osloBody(), true},
        {"not a date", "yesterday", osloBody(), false},
        {"body no longer decodes", osloLastModified, "{\"properties\": {}}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both dates lie 4000 s back and no expires is stored, so activating sends a request at
        // once and the only question is whether it is conditional.
        nlohmann::json cache = {
            {"place", oslo.toJson()},
            {"lastAttempt", osloEvening.addingTimeInterval(-4000).secondsSinceReference()},
            {"lastSuccess", osloEvening.addingTimeInterval(-4000).secondsSinceReference()},
            {"lastModified", c.lastModified.toStdString()}};
        writeCacheFile(QByteArray::fromStdString(
            nlohmann::json{{"cache", cache}, {"body", c.body.toBase64().toStdString()}}.dump()));
        auto service = makeService();
        runFirstRequest(*service, oslo);
        EXPECT_EQ(server->received().back().header("If-Modified-Since").has_value(), c.conditional);
    }
}

TEST_F(WeatherServiceTest, StatusWhileInactiveNamesEveryWeatherScene) {
    EXPECT_EQ(WeatherService::inactiveText(),
              "Checked while Rainy Window Café, Alpine Lake, Zen Koi Pond, or Harbor City Lights "
              "is showing");
    auto service = makeService();
    service->setPlace(oslo);
    EXPECT_EQ(service->status(), WeatherService::inactiveText());
    // No refresh timer runs while inactive.
    EXPECT_FALSE(service->timerRunning());
    // Spinning 50 ms gives a stray request time to reach the server.
    http::spin(50ms);
    EXPECT_TRUE(server->received().isEmpty());
}

TEST_F(WeatherServiceTest, ANewPlaceDoesNotShowThePreviousPlacesForecast) {
    auto service = makeService();
    runFirstRequest(*service, oslo);
    ASSERT_TRUE(service->current().has_value());

    // Five minutes later another place: too soon for a request, and Oslo's line must go.
    now = osloEvening.addingTimeInterval(300);
    service->setPlace(Place("Bergen, Vestland, NO", 60.3913, 5.3221));
    EXPECT_FALSE(service->fetching());
    EXPECT_FALSE(service->current().has_value());
    EXPECT_EQ(service->status(), WeatherService::checkingText);
}

TEST_F(WeatherServiceTest, ClearingThePlace) {
    auto service = makeService();
    runFirstRequest(*service, oslo);
    // A successful answer while active leaves the refresh timer running.
    ASSERT_TRUE(service->timerRunning());
    int changes = 0;
    service->onChange = [&] { ++changes; };
    // Clearing the place drops the forecast, stops the timer and fires exactly one change.
    service->setPlace(std::nullopt);
    EXPECT_FALSE(service->current().has_value());
    EXPECT_EQ(service->status(), WeatherService::noPlaceText);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(service->timerRunning());
    service->setPlace(std::nullopt);  // the same value: nothing happens
    EXPECT_EQ(changes, 1);
}

// With no endpoint override the request goes to the public HTTPS host, recorded by the fake client
// rather than sent.
TEST(WeatherServiceFake, OneRequestAtATime) {
    http::ensureCoreApplication();
    QTemporaryDir dir;
    http::FakeHttpClient fake;
    WeatherService::Config config;
    config.cacheFile = dir.filePath("Quillmere-weather.json");
    Date now = osloEvening;
    config.now = [&] { return now; };
    WeatherService service(fake, config);
    service.setPlace(oslo);
    service.setActive(true);
    EXPECT_EQ(service.status(), WeatherService::checkingText);
    ASSERT_EQ(fake.sent().size(), 1u);
    EXPECT_EQ(fake.sent()[0].url.host(), "api.met.no");
    EXPECT_EQ(fake.sent()[0].url.scheme(), "https");
    now = now.addingTimeInterval(4000);
    // 4000 s later a refresh is due, but no second request goes out while the first is in flight.
    service.fetchIfDue();  // still fetching
    EXPECT_EQ(fake.sent().size(), 1u);
    // `answer` delivers the transport failure to the pending request before returning, so the
    // status is already updated.
    ASSERT_TRUE(fake.answer(Unexpected(http::FakeHttpClient::transportFailure())));
    EXPECT_EQ(service.status(), WeatherService::unreachableText);
    EXPECT_FALSE(service.fetching());
}

}  // namespace
}  // namespace quill
