// The QNetworkAccessManager client against a server on 127.0.0.1.

#include <gtest/gtest.h>

#include <optional>

#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>

#include "platform/http/LoopbackServer.h"
#include "platform/http/NetworkHttpClient.h"
#include "platform/http/TestLoop.h"

namespace quill::http {
namespace {

using namespace std::chrono_literals;
using Mode = LoopbackServer::Reply::Mode;

// Fixture giving each test its own client and context object. Members are built in declaration
// order and destroyed in reverse, so `app` exists before `client` and `context` are made and
// outlives them.
class NetworkHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ensureCoreApplication(); }

    // Sends one request and waits for its completion.
    Result exchange(Request request) {
        // The completion callback writes into this local by reference; exchange waits here until
        // it has run or the wait gives up.
        std::optional<Result> result;
        client.send(std::move(request), &context, [&](Result r) { result = std::move(r); });
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void. A timeout is recorded as a test failure and the fallback below still
        // hands back a Result.
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        // With no completion, the caller gets a transport Failure saying "no completion", so tests
        // that read error() still have something to inspect.
        return result.value_or(Unexpected(Failure{Failure::Kind::transport, "no completion"}));
    }

    CoreApplicationFirst app;
    NetworkHttpClient client;
    // Passed as the context of every send. CompletionIsDroppedWhenTheContextGoes shows a destroyed
    // context drops the callback, so this one lives as long as the fixture.
    QObject context;
};

TEST_F(NetworkHttpClientTest, ReturnsStatusHeadersBodyAndSendsRequestHeaders) {
    // /moved answers 302 to /data?x=1 and every other path answers 200, so one request covers
    // following a redirect.
    LoopbackServer server([](const LoopbackServer::Received& r) {
        if (r.target == "/moved")
            return LoopbackServer::Reply{302, {{"Location", "/data?x=1"}}, {}};
        return LoopbackServer::Reply{
            200, {{"Last-Modified", "Tue, 15 Nov 1994 08:12:31 GMT"}}, "hello"};
    });
    ASSERT_TRUE(server.listen());

    Request request;
    request.url = server.url("/moved");
    request.headers = {{"User-Agent", "Quillmere/1.0 (+https://example.org)"},
                       {"Accept", "application/json"}};
    const Result result = exchange(request);
    // gtest builds the streamed message only when the assertion fails, so error() is read only
    // when there is no value.
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "hello");
    // The lookup uses a lower-case name while the server sent "Last-Modified", so header() must
    // match names without regard to case.
    EXPECT_EQ(result->header("last-modified"), QByteArray("Tue, 15 Nov 1994 08:12:31 GMT"));
    EXPECT_FALSE(result->header("Expires").has_value());
    // finalUrl is the address reached after the redirect, not the one requested.
    EXPECT_EQ(result->finalUrl, server.url("/data?x=1"));

    // Exactly two requests reach the server: /moved, then /data?x=1. Entry 0 checks the request
    // headers went out; entry 1 checks the followed request carries no Cookie.
    ASSERT_EQ(server.received().size(), 2);
    EXPECT_EQ(server.received()[0].header("User-Agent"),
              QByteArray("Quillmere/1.0 (+https://example.org)"));
    EXPECT_EQ(server.received()[1].target, "/data?x=1");
    EXPECT_FALSE(server.received()[1].header("Cookie").has_value());
}

TEST_F(NetworkHttpClientTest, ErrorStatusesAndUnfollowedRedirectsAreAnswersNotFailures) {
    LoopbackServer server([](const LoopbackServer::Received& r) {
        // The target is "/<status>", so mid(1) drops the slash and the path's number becomes the
        // reply status; for example "/404" gives 404.
        const int status = r.target.mid(1).toInt();
        return LoopbackServer::Reply{status, {{"Location", "/200"}}, "body"};
    });
    ASSERT_TRUE(server.listen());
    // Every reply carries a Location. With RedirectPolicy::none, the 302 must come back as an
    // answer rather than being followed to /200.
    for (int status : {204, 304, 404, 410, 500, 302}) {
        Request request;
        request.url = server.url(QString("/%1").arg(status));
        request.redirects = RedirectPolicy::none;
        const Result result = exchange(request);
        ASSERT_TRUE(result.has_value()) << status;
        EXPECT_EQ(result->status, status);
    }
}

QByteArray testData(const QString& name) {
    QFile file(qEnvironmentVariable("QUILL_TESTDATA") + "/http/" + name);
    // A file that cannot be opened gives an empty array; callers check for that.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An https answer that redirects to http is not followed: what the request sends (an address, the
// headers) never goes out unencrypted. The same redirect within https is followed.
TEST_F(NetworkHttpClientTest, ARedirectFromHttpsToHttpIsRefused) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    const LoopbackServer::Tls tls{testData("loopback-cert.pem"), testData("loopback-key.pem")};
    ASSERT_FALSE(tls.certificate.isEmpty() || tls.privateKey.isEmpty());
    // Trusts the loopback certificate as a CA in the process-wide default configuration, so the
    // client accepts the secure server. This also changes the default for any later code in the
    // process.
    QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    trusted.addCaCertificates(QSslCertificate::fromData(tls.certificate));
    QSslConfiguration::setDefaultConfiguration(trusted);

    LoopbackServer plain([](const LoopbackServer::Received&) {
        return LoopbackServer::Reply{200, {}, "plain"};
    });
    ASSERT_TRUE(plain.listen());
    // The secure handler captures `target` by reference and reads it on every request, so the two
    // exchanges below can redirect to different places.
    QUrl target;
    LoopbackServer secure(
        [&](const LoopbackServer::Received& r) {
            if (r.target == "/there") return LoopbackServer::Reply{200, {}, "secure"};
            return LoopbackServer::Reply{302, {{"Location", target.toEncoded()}}, {}};
        },
        tls);
    ASSERT_TRUE(secure.listen());

    // Set only after both servers listen, because it needs plain's port.
    target = plain.url("/feed");
    Request request;
    request.url = secure.url("/feed");
    const Result refused = exchange(request);
    // Either outcome counts as a refusal: a failure, or the 302 handed back unfollowed. The
    // streamed status is 0 when there is no value.
    EXPECT_TRUE(!refused.has_value() || refused->status == 302) << (refused ? refused->status : 0);
    // This is the decisive check: no request may have reached the plain server.
    EXPECT_TRUE(plain.received().isEmpty()) << "the redirect was followed to http";

    target = secure.url("/there");
    // Reuses the same request; only the redirect target has changed.
    const Result followed = exchange(request);
    ASSERT_TRUE(followed.has_value()) << followed.error().message.toStdString();
    EXPECT_EQ(followed->body, "secure");
    EXPECT_EQ(followed->finalUrl, secure.url("/there"));
}

TEST_F(NetworkHttpClientTest, HeadSendsTheMethodAndReadsNoBody) {
    // The reply body "ignored" is sent on purpose: the test expects an empty body after HEAD, and
    // a 405 that still arrives as a value.
    LoopbackServer server([](const LoopbackServer::Received&) {
        return LoopbackServer::Reply{405, {}, "ignored"};
    });
    ASSERT_TRUE(server.listen());
    Request request;
    request.method = "HEAD";
    request.url = server.url("/feed.xml");
    const Result result = exchange(request);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, 405);
    EXPECT_TRUE(result->body.isEmpty());
    // QList::value(0) gives a default entry if nothing arrived, so a missing request fails the
    // comparison instead of indexing out of range.
    EXPECT_EQ(server.received().value(0).method, "HEAD");
}

TEST_F(NetworkHttpClientTest, FailuresCarryTheirKind) {
    // /stall stalls after a 4000-byte body, /drop drops the connection, and every other path
    // answers with 64 * 1024 = 65536 bytes.
    LoopbackServer server([](const LoopbackServer::Received& r) {
        if (r.target == "/stall")
            return LoopbackServer::Reply{200, {}, QByteArray(4000, 'x'), Mode::stall};
        if (r.target == "/drop") return LoopbackServer::Reply{200, {}, {}, Mode::drop};
        return LoopbackServer::Reply{200, {}, QByteArray(64 * 1024, 'x')};
    });
    ASSERT_TRUE(server.listen());

    Request stalled;
    stalled.url = server.url("/stall");
    // Exceeding the deadline must report the deadline kind, not transport.
    stalled.deadline = 300ms;
    Result result = exchange(stalled);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Failure::Kind::deadline);

    Request dropped;
    dropped.url = server.url("/drop");
    result = exchange(dropped);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Failure::Kind::transport);

    Request large;
    large.url = server.url("/large");
    // The 65536-byte body exceeds this 1000-byte limit, so the expected kind is tooLarge.
    large.maxBodyBytes = 1000;
    result = exchange(large);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Failure::Kind::tooLarge);

    // The URL is taken before close(), so it names a port that no longer has a listener.
    const QUrl closedPort = server.url("/");
    server.close();
    Request refused;
    refused.url = closedPort;
    result = exchange(refused);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Failure::Kind::transport);
}

TEST_F(NetworkHttpClientTest, CompletionIsDroppedWhenTheContextGoes) {
    LoopbackServer server([](const LoopbackServer::Received&) {
        return LoopbackServer::Reply{200, {}, "late"};
    });
    ASSERT_TRUE(server.listen());
    bool called = false;
    {
        QObject shortLived;
        Request request;
        request.url = server.url("/");
        // The callback is bound to a context that is destroyed at the end of this block, before
        // any reply can be handled.
        client.send(request, &shortLived, [&](Result) { called = true; });
    }
    // Wait until the server has seen the request, then spin so any reply has time to be delivered;
    // `called` must still be false.
    ASSERT_TRUE(waitUntil([&] { return server.received().size() == 1; }));
    spin(100ms);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace quill::http
