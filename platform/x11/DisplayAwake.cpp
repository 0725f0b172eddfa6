/*
 * Asks logind over the system bus for the manager's BlockInhibited property and reports whether
 * its list names idle.
 */
#include "platform/x11/DisplayAwake.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>

namespace quill::x11 {

bool blocksIdle(const QString& blockInhibited) {
    // Whole entries are compared: "sleep:idle" gives true, while "sleep" or an empty string gives
    // false.
    return blockInhibited.split(QLatin1Char(':'), Qt::SkipEmptyParts)
        .contains(QStringLiteral("idle"));
}

DisplayAwake::DisplayAwake(QDBusConnection bus, int timeoutMs)
    : bus_(std::move(bus)), timeoutMs_(timeoutMs) {}

bool DisplayAwake::displaySleepPrevented() const {
    if (!bus_.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("BlockInhibited");
    // With auto-start off, the call fails at once when no logind is on the bus, instead of waiting
    // for a service to start.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs_);
    // An error, a timeout or an empty reply all count as not kept awake.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return blocksIdle(reply.arguments().first().value<QDBusVariant>().variant().toString());
}

}  // namespace quill::x11
