#pragma once
// The HTTP interface over QNetworkAccessManager: no disk cache, no stored cookies, and an overall
// deadline per request on top of Qt's own time-outs.

#include <memory>

#include "platform/http/HttpClient.h"

class QNetworkAccessManager;

namespace quill::http {

class NetworkHttpClient final : public HttpClient {
public:
    NetworkHttpClient();
    ~NetworkHttpClient() override;
    NetworkHttpClient(const NetworkHttpClient&) = delete;
    NetworkHttpClient& operator=(const NetworkHttpClient&) = delete;

    void send(Request request, QObject* context, Completion done) override;

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace quill::http
