#pragma once
// A small HTTP interface: one request in, one answer or failure out, delivered on the thread that
// owns the context object (the main thread in the application). Every request has an overall
// deadline, so a stalled transfer always ends.

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "core/Expected.h"

namespace quill::http {

enum class RedirectPolicy {
    none,        // a 3xx answer is returned as it is
    noLessSafe,  // redirects are followed, but never from https to http
    sameOrigin,  // redirects are followed only to the same scheme, host and port
};

using Header = std::pair<QByteArray, QByteArray>;

struct Request {
    QByteArray method = "GET";
    QUrl url;
    QList<Header> headers;
    // The whole exchange (connecting, waiting, reading the body) must end within this time.
    std::chrono::milliseconds deadline{std::chrono::seconds(20)};
    RedirectPolicy redirects = RedirectPolicy::noLessSafe;
    // Larger bodies end the request with a failure.
    qint64 maxBodyBytes = 16 << 20;
};

struct Response {
    int status = 0;
    QList<Header> headers;
    QByteArray body;
    QUrl finalUrl;  // the address that answered, after redirects

    // The first header of that name (compared without regard to case); none when missing.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

struct Failure {
    enum class Kind {
        transport,  // no HTTP answer: refused, reset, name not found, TLS failure, ...
        deadline,   // the overall deadline passed
        tooLarge,   // the body exceeded the request's limit
    };
    Kind kind = Kind::transport;
    QString message;
};

using Result = Expected<Response, Failure>;
using Completion = std::function<void(Result)>;

// Sends requests. Completions run on the context object's thread, never inside send(), and are
// dropped when the context object is destroyed first.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual void send(Request request, QObject* context, Completion done) = 0;
};

}  // namespace quill::http
