/*
 * Valid fixtures and file helpers for the ShelfKit tests: app fills every field from the id, feed
 * wraps entries as schema 1, and bytes is the feed's JSON.
 */
#include "ShelfTesting.h"

#include <QFile>
#include <stdexcept>

namespace quill::testing {

ShelfEntry app(const std::string& id, const std::string& url) {
    // An empty url becomes a link on the maker site ending in the id.
    return {id,           "App " + id, "What " + id + " does.",
            "star.fill",  "green",     url.empty() ? "https://brambleworth.app/" + id : url,
            std::nullopt, std::nullopt};
}

ShelfFeed feed(std::vector<ShelfEntry> apps) { return ShelfFeed{1, std::move(apps)}; }

QByteArray bytes(const ShelfFeed& f) { return QByteArray::fromStdString(f.toJson()); }

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& data) {
    QFile file(path);
    // A short write fails just like a failed open, so callers never see a partly written file
    // reported as written.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

}  // namespace quill::testing
