/*
 * Maps each Request onto a QNetworkRequest sent through one QNetworkAccessManager that has no
 * cache and keeps no cookies. Three handlers are attached to each reply. A single-shot timer
 * enforces the deadline, a download-progress check enforces the body limit, and the finished
 * handler builds the Result. The first two record a Failure in shared state and abort, and
 * finished then reports that Failure rather than the abort's own error. A QPointer on the context
 * lets a destroyed context receive nothing.
 */
#include "platform/http/NetworkHttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace quill::http {

namespace {

// A cookie jar that keeps nothing: every request starts clean.
class NoCookies final : public QNetworkCookieJar {
public:
    // Storing is refused and lookups return nothing, so no cookie carries from one request to the
    // next.
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
};

QNetworkRequest::RedirectPolicy qtPolicy(RedirectPolicy policy) {
    switch (policy) {
        case RedirectPolicy::none: return QNetworkRequest::ManualRedirectPolicy;
        case RedirectPolicy::noLessSafe: return QNetworkRequest::NoLessSafeRedirectPolicy;
        case RedirectPolicy::sameOrigin: return QNetworkRequest::SameOriginRedirectPolicy;
    }
    // This line is reached only by a value outside the enum.
    return QNetworkRequest::NoLessSafeRedirectPolicy;
}

}  // namespace

NetworkHttpClient::NetworkHttpClient() : manager_(std::make_unique<QNetworkAccessManager>()) {
    manager_->setCookieJar(new NoCookies);  // the manager takes ownership
    // With no cache set, and the two attributes in send(), answers are neither loaded from nor
    // saved to a cache.
    manager_->setCache(nullptr);
}

NetworkHttpClient::~NetworkHttpClient() {
    // Replies still running are aborted quietly; their contexts hear nothing more.
    const auto replies = manager_->findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies) {
        // Disconnecting first keeps the abort's finished signal from reaching the handler, so no
        // completion runs.
        reply->disconnect();
        reply->abort();
    }
}

void NetworkHttpClient::send(Request request, QObject* context, Completion done) {
    QNetworkRequest req(request.url);
    // setRawHeader overrides an earlier header of the same name, so for a repeated name only the
    // last value is sent.
    for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, qtPolicy(request.redirects));
    // More than 5 redirects ends the reply with an error, which surfaces as a transport failure.
    req.setMaximumRedirectsAllowed(5);

    // Any method verb passes through, for example "HEAD" or "DELETE".
    QNetworkReply* reply = manager_->sendCustomRequest(req, request.method);

    // The outcome decided before "finished" (deadline, size) wins over the abort's own error.
    struct State {
        std::optional<Failure> failure;
        bool done = false;
    };
    // The state is shared by the three handlers below and lives as long as the last of them.
    auto state = std::make_shared<State>();
    QPointer<QObject> guard(context);

    // The timer is parented to the reply, so it cannot fire after the reply is gone.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    deadline->setTimerType(Qt::PreciseTimer);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, state] {
        // A failure already recorded, such as tooLarge, is kept.
        if (!state->failure)
            state->failure = Failure{Failure::Kind::deadline, "The request took too long."};
        reply->abort();
    });
    deadline->start(request.deadline);

    const qint64 maxBody = request.maxBodyBytes;
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, reply,
        [reply, state, maxBody](qint64 received, qint64) {
            if (received > maxBody && !state->failure) {
                state->failure = Failure{Failure::Kind::tooLarge, "The answer was too large."};
                reply->abort();
            }
        });

    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, state, guard, done = std::move(done)] {
            // The reply is freed after this handler returns, on every path, including when the
            // context is gone.
            reply->deleteLater();
            // The done flag makes a repeated finished signal a no-op, so the completion runs at
            // most once.
            if (state->done) return;
            state->done = true;
            if (!guard) return;

            if (state->failure) {
                done(Unexpected(*state->failure));
                return;
            }
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // Without a status attribute no HTTP answer arrived. Every status that did arrive, 4xx
            // and 5xx included, becomes a Response.
            if (!status.isValid()) {
                done(Unexpected(Failure{Failure::Kind::transport, reply->errorString()}));
                return;
            }
            Response response;
            response.status = status.toInt();
            for (const auto& pair : reply->rawHeaderPairs())
                response.headers.append({pair.first, pair.second});
            response.body = reply->readAll();
            // After redirects, this is the address that answered.
            response.finalUrl = reply->url();
            done(std::move(response));
        });
}

}  // namespace quill::http
