#pragma once
// An HTTP client for tests: records every request and answers only when told to, either by a
// responder given in advance (answered from the event loop, as a real client would) or by
// answer() from the test.

#include <deque>
#include <optional>
#include <vector>

#include "platform/http/HttpClient.h"

namespace quill::http {

class FakeHttpClient final : public HttpClient {
public:
    // When set, each request it answers is completed from the event loop; std::nullopt leaves
    // the request pending.
    std::function<std::optional<Result>(const Request&)> responder;

    void send(Request request, QObject* context, Completion done) override;

    // Every request sent so far, oldest first.
    const std::vector<Request>& sent() const { return sent_; }
    std::size_t pendingCount() const { return pending_.size(); }
    // Completes the oldest pending request now. Returns false when none is pending or its
    // context is gone.
    bool answer(Result result);

    static Response ok(int status, QByteArray body = {}, QList<Header> headers = {});
    static Failure transportFailure();

private:
    struct Pending {
        QPointer<QObject> context;
        Completion done;
    };
    std::vector<Request> sent_;
    std::deque<Pending> pending_;
};

}  // namespace quill::http
