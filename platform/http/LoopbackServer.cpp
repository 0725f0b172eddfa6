/*
 * Accepts test connections on the loopback address and answers one request per connection. Each
 * socket's bytes collect in a dynamic property until the blank line that ends the head. The
 * request line and headers are then parsed and recorded in received_, and the handler is asked for
 * a Reply. The reply head carries Content-Length and "Connection: close", and the reply's mode
 * decides whether the whole body, half of it or nothing follows. Sockets are made children of this
 * object, which is how close() finds them.
 */
#include "platform/http/LoopbackServer.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

namespace quill::http {

// Headers are searched in list order, so when a name repeats only the first value is ever
// returned.
std::optional<QByteArray> LoopbackServer::Received::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return std::nullopt;
}

namespace {

// Without Tls the server is a plain QTcpServer. With Tls it is a QSslServer whose key is read as
// an elliptic-curve PEM key.
QTcpServer* makeServer(const std::optional<LoopbackServer::Tls>& tls, QObject* parent) {
    if (!tls) return new QTcpServer(parent);
    auto* server = new QSslServer(parent);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(tls->certificate, QSsl::Pem));
    configuration.setPrivateKey(QSslKey(tls->privateKey, QSsl::Ec, QSsl::Pem));
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    return server;
}

}  // namespace

// tls_ keeps only whether TLS is on; the certificate and key live in the server's configuration.
// The server is parented to this object and is deleted with it.
LoopbackServer::LoopbackServer(Handler handler, std::optional<Tls> tls)
    : handler_(std::move(handler)), tls_(tls.has_value()), server_(makeServer(tls, this)) {
    // A TLS server hands a connection over once its handshake is done.
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, &LoopbackServer::onConnection);
}

LoopbackServer::~LoopbackServer() { close(); }

bool LoopbackServer::listen() {
    // port_ starts at 0, which asks for a free port. A later listen() after close() asks for the
    // same port again.
    if (!server_->listen(QHostAddress::LocalHost, port_)) return false;
    port_ = server_->serverPort();
    return true;
}

void LoopbackServer::close() {
    server_->close();
    // Every accepted socket was reparented to this object, so findChildren reaches each open
    // connection.
    const auto sockets = findChildren<QTcpSocket*>();
    for (QTcpSocket* socket : sockets) socket->abort();
}

QUrl LoopbackServer::url(const QString& path) const {
    return QUrl(
        QStringLiteral("%1://127.0.0.1:%2%3").arg(tls_ ? "https" : "http").arg(port_).arg(path));
}

void LoopbackServer::onConnection() {
    // One signal may stand for several queued connections, so all of them are drained here.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        // A socket deletes itself on disconnect, taking its buffer and answered flag with it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackServer::onData(QTcpSocket* socket) {
    // A head may arrive in several pieces, so bytes accumulate in the socket's "buffer" property
    // across readyRead signals.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    // Once "answered" is set, any later bytes on the socket (a request body, a second request)
    // only grow the buffer.
    if (end < 0 || socket->property("answered").toBool()) return;
    socket->setProperty("answered", true);

    // Lines are split on '\n', and trimming each one strips the '\r'. For example, "GET /x
    // HTTP/1.1" gives method "GET" and target "/x".
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    Received request;
    // value() yields an empty array for a missing part, so a short request line gives an empty
    // method or target.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // colon > 0 skips lines with no colon and lines that have no name before it.
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // The request is recorded before the handler runs, so dropped requests also appear in
    // received().
    received_.append(request);

    const Reply reply = handler_(request);
    if (reply.mode == Reply::Mode::drop) {
        socket->abort();
        return;
    }
    // The reason phrase is always "Status"; only the number varies.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    // Content-Length is the full body size even for HEAD and stall. A stalled client therefore
    // keeps waiting for bytes that never come.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) +
            "\r\nConnection: close\r\n\r\n";
    socket->write(head);
    if (request.method == "HEAD") {
        socket->disconnectFromHost();
        return;
    }
    // Only half the body is sent, and the socket stays open until the client gives up or close()
    // aborts it. For example, a 10-byte body sends 5 bytes.
    if (reply.mode == Reply::Mode::stall) {
        socket->write(reply.body.left(reply.body.size() / 2));
        socket->flush();
        return;
    }
    socket->write(reply.body);
    // Written data goes out before the connection closes.
    socket->disconnectFromHost();
}

}  // namespace quill::http
