#pragma once
// Finds a feed for the more-apps list: the cache file, else the copy in the resources; and, when
// the list allows it, refreshes the cache from the maker's site at most once a day with a
// conditional request. Every feed handed out has passed the validator. The collaborators (the
// resource copy, the clock, the HTTP transport) are functions so that tests can replace them.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "ShelfKit/ShelfFeed.h"
#include "ShelfKit/ShelfSource.h"
#include "platform/http/HttpClient.h"

class QObject;

namespace quill {

struct ShelfLoader {
    // What the cache remembers about the last request, stored as "more-apps.meta.json".
    struct Meta {
        std::optional<std::string> etag;
        std::optional<std::string> lastModified;
        // When the last request was started: seconds since 2001-01-01 00:00:00 UTC.
        std::optional<double> checkedAt;

        bool operator==(const Meta&) const = default;

        QByteArray toJson() const;
        // None unless the bytes are a JSON object whose fields have the right types.
        static std::optional<Meta> fromJson(const QByteArray& bytes);
    };

    using Clock = std::chrono::system_clock;
    // Sends one request; the completion runs later on the context object's thread, and not at
    // all when the context is gone.
    using Transport = std::function<void(http::Request, QObject* context, http::Completion)>;

    QUrl feedURL;
    QString cacheDirectory;
    std::function<std::optional<QByteArray>()> bundled;
    std::function<Clock::time_point()> now;
    Transport transport;

    // The whole exchange must end within this time.
    static constexpr std::chrono::seconds resourceTimeout{10};
    static constexpr double maxAge = 86400;  // seconds between two requests

    static const QUrl& defaultFeedURL();
    // The user's cache folder, then the application's identifier ("ShelfKit" without one),
    // then "Shelf".
    static QString defaultCacheDirectory();
    // The feed copy in the program's resources.
    static std::optional<QByteArray> bundledData();
    // The process-wide HTTP client: no cookies, no cache, overall deadline.
    static void urlSessionTransport(http::Request request, QObject* context, http::Completion done);
    // The loader that the list view uses.
    static ShelfLoader makeDefault();

    static double referenceSeconds(Clock::time_point t);

    std::optional<ShelfFeed> cachedFeed() const;
    std::optional<ShelfFeed> bundledFeed() const;
    std::pair<std::optional<ShelfFeed>, ShelfSource> current() const;
    bool isDue() const;
    // Asks the maker's site for a newer feed when a day has passed since the last request.
    // `done` gets the new, validated feed, or none (not due, refused, failed, unchanged); it
    // runs at once when no request is due, otherwise later on `context`'s thread.
    void refreshIfDue(QObject* context, std::function<void(std::optional<ShelfFeed>)> done) const;
    // Writes the metadata file atomically; failures are ignored.
    void saveMeta(const Meta& meta) const;
    // A response header fit to store: 1 to 200 printable ASCII characters.
    static std::optional<std::string> headerValue(QByteArrayView name,
                                                  const http::Response& response);

    QString feedPath() const;
    QString metaPath() const;

private:
    std::optional<Meta> readMeta() const;
};

}  // namespace quill
