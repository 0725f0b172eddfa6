/*
 * Records each request, then either completes it on a later event-loop turn with the responder's
 * result or queues it until answer() completes the oldest one; a request whose context object is
 * gone is never completed.
 */
#include "platform/http/FakeHttpClient.h"

#include <QTimer>

namespace quill::http {

void FakeHttpClient::send(Request request, QObject* context, Completion done) {
    sent_.push_back(request);
    std::optional<Result> result;
    if (responder) result = responder(request);
    if (!result) {
        pending_.push_back({context, std::move(done)});
        return;
    }
    QPointer<QObject> guard(context);
    // The zero-delay timer keeps completion out of send() itself, and the guard skips it if the
    // context is destroyed before the timer fires.
    QTimer::singleShot(0, context,
                       [guard, done = std::move(done), r = std::move(*result)]() mutable {
                           if (guard) done(std::move(r));
                       });
}

bool FakeHttpClient::answer(Result result) {
    if (pending_.empty()) return false;
    Pending next = std::move(pending_.front());
    pending_.pop_front();
    // A request whose context is gone is still dropped, so the next answer() goes to the one
    // queued after it.
    if (!next.context) return false;
    next.done(std::move(result));
    return true;
}

Response FakeHttpClient::ok(int status, QByteArray body, QList<Header> headers) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

Failure FakeHttpClient::transportFailure() {
    return Failure{Failure::Kind::transport, "Connection refused"};
}

}  // namespace quill::http
