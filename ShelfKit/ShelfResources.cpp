/*
 * Locates the module's resource folder, reads the host application's identifier from its
 * desktop-file name, and reads outside files up to a byte limit, converting between standard and
 * Qt types on the way.
 */
#include "ShelfKit/ShelfResources.h"

#include <QGuiApplication>

#include "platform/resources/OutsideFile.h"
#include "platform/resources/Resources.h"

namespace quill {

QString ShelfResources::directory() {
    return QString::fromStdString(resourcePath("shelf").string());
}

std::optional<QString> ShelfResources::hostIdentifier() {
    const QString id = QGuiApplication::desktopFileName();
    // Empty, ".", ".." and any name with a slash are refused, so the identifier stays a single
    // folder name.
    if (id.isEmpty() || id == "." || id == ".." || id.contains('/')) return std::nullopt;
    return id;
}

std::optional<QByteArray> ShelfResources::readFile(const QString& path, qint64 maxBytes) {
    const auto bytes = readOutsideFile(path.toStdString(), static_cast<std::size_t>(maxBytes));
    if (!bytes) return std::nullopt;
    return QByteArray::fromStdString(*bytes);
}

}  // namespace quill
