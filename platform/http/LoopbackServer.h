#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests: one request per connection, answered by a
// handler. It can also stall mid-body or drop the connection, to exercise deadlines and
// transport failures, and speak TLS with a given certificate (https). It listens on the loopback
// address only.

#include <functional>

#include <QList>
#include <QObject>
#include <QUrl>

#include "platform/http/HttpClient.h"

class QTcpServer;
class QTcpSocket;

namespace quill::http {

class LoopbackServer final : public QObject {
public:
    struct Received {
        QByteArray method;
        QByteArray target;  // path and query as sent
        QList<Header> headers;
        std::optional<QByteArray> header(QByteArrayView name) const;
    };
    struct Reply {
        enum class Mode {
            complete,  // the whole answer, then the connection closes
            stall,     // the head and half the body, then nothing more
            drop,      // the connection closes without an answer
        };
        int status = 200;
        QList<Header> headers;
        QByteArray body;
        Mode mode = Mode::complete;
    };
    using Handler = std::function<Reply(const Received&)>;
    // A certificate and its private key, both PEM: the server then speaks https.
    struct Tls {
        QByteArray certificate;
        QByteArray privateKey;
    };

    explicit LoopbackServer(Handler handler, std::optional<Tls> tls = std::nullopt);
    ~LoopbackServer() override;

    // Starts listening on a free port of 127.0.0.1.
    bool listen();
    // Stops listening and closes every open connection.
    void close();
    // http://127.0.0.1:<port><path> (https with TLS)
    QUrl url(const QString& path = "/") const;
    const QList<Received>& received() const { return received_; }

private:
    void onConnection();
    void onData(QTcpSocket* socket);

    Handler handler_;
    bool tls_;
    QTcpServer* server_;
    quint16 port_ = 0;
    QList<Received> received_;
};

}  // namespace quill::http
