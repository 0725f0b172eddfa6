#include "ShelfKit/ShelfResources.h"

#include <QFile>
#include <QGuiApplication>

#include "platform/resources/Resources.h"

namespace quill {

QString ShelfResources::directory() {
    return QString::fromStdString(resourcePath("shelf").string());
}

std::optional<QString> ShelfResources::hostIdentifier() {
    const QString id = QGuiApplication::desktopFileName();
    if (id.isEmpty() || id == "." || id == ".." || id.contains('/')) return std::nullopt;
    return id;
}

std::optional<QByteArray> ShelfResources::readFile(const QString& path, qint64 maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxBytes) return std::nullopt;
    return bytes;
}

}  // namespace quill
