/*
 * Keeps the badge label and sends it as an Update signal on the bus, carrying the desktop entry's
 * application URI and a count map.
 */
#include "platform/badge/AppBadge.h"

#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>

namespace quill {

AppBadge& AppBadge::shared() {
    // Never destroyed: the bus connection must not outlive Qt's own statics.
    static auto* badge = new LauncherBadge;
    return *badge;
}

LauncherBadge::LauncherBadge(QDBusConnection bus, QString desktopId)
    : bus_(std::move(bus)), desktopId_(std::move(desktopId)) {}

void LauncherBadge::setLabel(const std::optional<QString>& label) {
    label_ = label;
    // The label is stored even when it cannot be sent.
    const QString id = desktopId_.isEmpty() ? QGuiApplication::desktopFileName() : desktopId_;
    if (id.isEmpty() || !bus_.isConnected()) return;
    bool isCount = false;
    // Only a label that parses whole as an integer counts: "12" sends count 12, visible; "new" or
    // no label sends 0, hidden.
    const qint64 count = label ? label->toLongLong(&isCount) : 0;
    QDBusMessage update = QDBusMessage::createSignal(
        QString::fromLatin1(objectPath), QString::fromLatin1(interface), QStringLiteral("Update"));
    update << QStringLiteral("application://%1.desktop").arg(id)
           << QVariantMap{{QStringLiteral("count"), isCount ? count : qint64(0)},
                          {QStringLiteral("count-visible"), isCount}};
    bus_.send(update);
}

}  // namespace quill
