/*
 * Serves feeds from the cache file or the resource copy, each passed through the validator.
 * refreshIfDue reads the metadata file beside the feed and asks the network only when checkedAt is
 * absent or a day old. It stamps checkedAt before sending and sends the stored validators only
 * when the cache file still decodes. A 200 response with a valid body from the feed's own host is
 * written to the cache file first. Only then are its validators saved, so they describe the file
 * on disk.
 */
#include "ShelfKit/ShelfLoader.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

#include "ShelfKit/ShelfHosts.h"
#include "ShelfKit/ShelfResources.h"
#include "ShelfKit/ShelfValidator.h"
#include "core/Json.h"
#include "platform/http/NetworkHttpClient.h"

namespace quill {

namespace {

constexpr qint64 maxMetaBytes = 64 * 1024;
// 2001-01-01 00:00:00 UTC in Unix time.
constexpr double referenceEpoch = 978307200.0;

// Any validator error collapses to none; callers only learn whether a usable feed exists.
std::optional<ShelfFeed> decodeFeed(const std::optional<QByteArray>& bytes) {
    if (!bytes) return std::nullopt;
    auto feed = ShelfValidator::decode(
        std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())));
    if (!feed) return std::nullopt;
    return std::move(*feed);
}

bool writeAtomically(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so readers see
    // the old file or the whole new one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

QByteArray ShelfLoader::Meta::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    if (etag) j["etag"] = *etag;
    if (lastModified) j["lastModified"] = *lastModified;
    if (checkedAt) j["checkedAt"] = *checkedAt;
    return QByteArray::fromStdString(j.dump());
}

// Missing or null fields stay unset, but a field of the wrong type rejects all of it. isDue then
// counts that as due, and refreshIfDue starts from an empty Meta.
std::optional<ShelfLoader::Meta> ShelfLoader::Meta::fromJson(const QByteArray& bytes) {
    const auto j =
        parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!j || !j->is_object()) return std::nullopt;
    Meta meta;
    // The pairs point into meta, so both string fields share one set of checks.
    for (auto [key, field] :
         {std::pair{"etag", &meta.etag}, std::pair{"lastModified", &meta.lastModified}}) {
        const auto it = j->find(key);
        if (it == j->end() || it->is_null()) continue;
        if (!it->is_string()) return std::nullopt;
        *field = it->get<std::string>();
    }
    if (const auto it = j->find("checkedAt"); it != j->end() && !it->is_null()) {
        if (!it->is_number()) return std::nullopt;
        // Any JSON number is accepted, integers included, and read as a double.
        meta.checkedAt = it->get<double>();
    }
    return meta;
}

const QUrl& ShelfLoader::defaultFeedURL() {
    static const QUrl url(
        QStringLiteral("https://%1/mac/more-apps.json")
            .arg(QString::fromLatin1(ShelfHosts::makerSite.data(),
                                     static_cast<qsizetype>(ShelfHosts::makerSite.size()))));
    return url;
}

QString ShelfLoader::defaultCacheDirectory() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Falls back to the temporary folder when the platform gives no cache location.
    if (base.isEmpty()) base = QDir::tempPath();
    return QDir(base).filePath(
        ShelfResources::hostIdentifier().value_or(QStringLiteral("ShelfKit")) + "/Shelf");
}

std::optional<QByteArray> ShelfLoader::bundledData() {
    return ShelfResources::readFile(QDir(ShelfResources::directory()).filePath("more-apps.json"),
                                    static_cast<qint64>(ShelfValidator::maxBytes));
}

void ShelfLoader::urlSessionTransport(http::Request request, QObject* context,
                                      http::Completion done) {
    // Made once on the main thread and kept for the life of the process.
    static auto* session = new http::NetworkHttpClient;
    session->send(std::move(request), context, std::move(done));
}

ShelfLoader ShelfLoader::makeDefault() {
    // Aggregate order: feedURL, cacheDirectory, bundled, now, transport.
    return {defaultFeedURL(), defaultCacheDirectory(), &ShelfLoader::bundledData, &Clock::now,
            &ShelfLoader::urlSessionTransport};
}

double ShelfLoader::referenceSeconds(Clock::time_point t) {
    // For example, Unix time 978393600 gives 86400.0, one day after the reference epoch.
    return std::chrono::duration<double>(t.time_since_epoch()).count() - referenceEpoch;
}

QString ShelfLoader::feedPath() const { return QDir(cacheDirectory).filePath("more-apps.json"); }
QString ShelfLoader::metaPath() const {
    return QDir(cacheDirectory).filePath("more-apps.meta.json");
}

std::optional<ShelfFeed> ShelfLoader::cachedFeed() const {
    return decodeFeed(
        ShelfResources::readFile(feedPath(), static_cast<qint64>(ShelfValidator::maxBytes)));
}

std::optional<ShelfFeed> ShelfLoader::bundledFeed() const {
    // A loader built without a bundled function yields none.
    return bundled ? decodeFeed(bundled()) : std::nullopt;
}

std::pair<std::optional<ShelfFeed>, ShelfSource> ShelfLoader::current() const {
    // A cache file that fails validation falls through to the resource copy.
    if (auto feed = cachedFeed()) return {std::move(feed), ShelfSource::cache};
    if (auto feed = bundledFeed()) return {std::move(feed), ShelfSource::bundled};
    return {std::nullopt, ShelfSource::none};
}

std::optional<ShelfLoader::Meta> ShelfLoader::readMeta() const {
    const auto bytes = ShelfResources::readFile(metaPath(), maxMetaBytes);
    return bytes ? Meta::fromJson(*bytes) : std::nullopt;
}

bool ShelfLoader::isDue() const {
    const auto meta = readMeta();
    // Unreadable metadata, or metadata without checkedAt, means due.
    if (!meta || !meta->checkedAt) return true;
    const double elapsed = referenceSeconds(now()) - *meta->checkedAt;
    // A clock set back counts as due.
    return !(elapsed >= 0 && elapsed < maxAge);
}

void ShelfLoader::saveMeta(const Meta& meta) const {
    // Neither the folder creation nor the write is checked. If the stamp cannot be saved, every
    // later call stays due.
    QDir().mkpath(cacheDirectory);
    writeAtomically(metaPath(), meta.toJson());
}

std::optional<std::string> ShelfLoader::headerValue(QByteArrayView name,
                                                    const http::Response& response) {
    const auto value = response.header(name);
    // Bytes of 0x80 and above fail one of the two tests whether char is signed or not.
    if (!value || value->isEmpty() || value->size() > 200) return std::nullopt;
    for (const char c : *value) {
        if (c < 0x20 || c > 0x7E) return std::nullopt;
    }
    return value->toStdString();
}

void ShelfLoader::refreshIfDue(QObject* context,
                               std::function<void(std::optional<ShelfFeed>)> done) const {
    if (!isDue()) {
        // Runs synchronously, before refreshIfDue returns.
        done(std::nullopt);
        return;
    }
    // The day's wait starts with the attempt, so a failing site is asked once a day at most.
    Meta meta = readMeta().value_or(Meta{});
    meta.checkedAt = referenceSeconds(now());
    saveMeta(meta);

    http::Request request;
    request.url = feedURL;
    request.headers.append(http::Header("Accept", "application/json"));
    // Conditional headers only with a usable cache: a broken cache asks for the whole document.
    if (cachedFeed()) {
        if (meta.etag)
            request.headers.append(
                http::Header("If-None-Match", QByteArray::fromStdString(*meta.etag)));
        if (meta.lastModified) {
            request.headers.append(
                http::Header("If-Modified-Since", QByteArray::fromStdString(*meta.lastModified)));
        }
    }
    request.deadline = resourceTimeout;
    request.redirects = http::RedirectPolicy::noLessSafe;
    // The body cap equals the validator's limit, so an oversized body would be refused by decoding
    // anyway.
    request.maxBodyBytes = static_cast<qint64>(ShelfValidator::maxBytes);

    transport(std::move(request), context,
              [loader = *this, meta, done = std::move(done)](http::Result result) mutable {
                  if (!result) return done(std::nullopt);
                  const http::Response& response = *result;
                  const QUrl& finalUrl = response.finalUrl;
                  // An empty final URL skips the check. Otherwise the final URL must be https on
                  // the feed's own host, compared case-insensitively.
                  if (!finalUrl.isEmpty() &&
                      (finalUrl.scheme() != "https" ||
                       finalUrl.host().toLower() != loader.feedURL.host().toLower())) {
                      return done(std::nullopt);
                  }
                  if (response.status != 200)
                      return done(std::nullopt);  // 304 included: the cache stands
                  auto feed = decodeFeed(response.body);
                  if (!feed) return done(std::nullopt);

                  // A header missing from the response clears the stored validator. If writing the
                  // feed fails, the old validators stay.
                  if (QDir().mkpath(loader.cacheDirectory) &&
                      writeAtomically(loader.feedPath(), response.body)) {
                      meta.etag = headerValue("ETag", response);
                      meta.lastModified = headerValue("Last-Modified", response);
                      loader.saveMeta(meta);
                  }
                  // The feed is returned even when the cache write failed.
                  done(std::move(feed));
              });
}

}  // namespace quill
