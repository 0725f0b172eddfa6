#pragma once
// Where the module's resources (the feed copy, the text tables) and its cache live.

#include <QByteArray>
#include <QString>
#include <optional>

namespace quill {

struct ShelfResources {
    // The "shelf" folder of the program's resources.
    static QString directory();

    // The running application's identifier (its desktop-file name, "com.example.App"), when it
    // has one that can name a folder.
    static std::optional<QString> hostIdentifier();

    // A file read whole, or none when it cannot be read or is longer than `maxBytes` (then
    // nothing past the limit is read).
    static std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes);
};

}  // namespace quill
