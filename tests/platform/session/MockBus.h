#pragma once
// A private D-Bus bus for tests, with python3-dbusmock services on it.
//
// The bus stands in for both the system and the session bus. Everything the harness starts (the
// bus daemon and the mock services) is stopped by it, by its own process handles.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

namespace quill::testing {

inline const QString pythonPath = QStringLiteral("/usr/bin/python3");

// Runs the event loop until `done` holds or `ms` pass; returns `done()`.
inline bool waitUntil(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Runs the event loop for `ms` (to let stray signals arrive).
inline void pump(int ms) {
    waitUntil([] { return false; }, ms);
}

class MockBus {
public:
    // Why a bus cannot be had here (empty when it can): tests skip with this reason.
    static QString unavailableReason() {
        if (!QFile::exists(QStringLiteral("/usr/bin/dbus-daemon")))
            return QStringLiteral("dbus-daemon is not installed");
        QProcess probe;
        probe.start(pythonPath, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            return QStringLiteral("python3-dbusmock is not installed");
        return {};
    }

    MockBus() {
        daemon_.setProgram(QStringLiteral("/usr/bin/dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                              QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        daemon_.setProcessChannelMode(QProcess::SeparateChannels);
        daemon_.start();
        if (!daemon_.waitForStarted(5000)) return;
        QElapsedTimer clock;
        clock.start();
        while (!daemon_.canReadLine() && clock.elapsed() < 5000) daemon_.waitForReadyRead(100);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        if (address_.isEmpty()) return;
        connectionName_ = QStringLiteral("quill-mockbus-%1").arg(quintptr(this));
        QDBusConnection c = QDBusConnection::connectToBus(address_, connectionName_);
        ok_ = c.isConnected();
    }

    ~MockBus() {
        for (auto& p : processes_) {
            p->kill();
            p->waitForFinished(3000);
        }
        processes_.clear();
        QDBusConnection::disconnectFromBus(connectionName_);
        daemon_.kill();
        daemon_.waitForFinished(3000);
    }

    bool ok() const { return ok_; }
    QString address() const { return address_; }
    // The test's own connection (use it as system and session bus of the code under test).
    QDBusConnection connection() const { return QDBusConnection(connectionName_); }
    // Another client of the bus, with its own unique name.
    QDBusConnection stranger(const QString& name) const {
        return QDBusConnection::connectToBus(address_, name);
    }

    // Starts `python3 -m dbusmock <arguments>` and waits until it owns `busName`.
    bool startMock(const QString& busName, const QStringList& arguments) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(pythonPath,
                 QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
        if (!p->waitForStarted(5000)) return false;
        processes_.push_back(std::move(p));
        QDBusConnection c = connection();
        return waitUntil([&] { return c.interface()->isServiceRegistered(busName).value(); },
                         15000);
    }

    bool startTemplate(const QString& busName, const QString& templ,
                       const QString& parameters = {}) {
        QStringList args{QStringLiteral("--template"), templ};
        if (!parameters.isEmpty()) args << QStringLiteral("-p") << parameters;
        return startMock(busName, args);
    }

    // Calls a method and waits for its answer; false on an error reply.
    bool call(const QString& service, const QString& path, const QString& interface,
              const QString& method, const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
        m.setArguments(args);
        const QDBusMessage reply = connection().call(m, QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // Sets a property of a mock object; the mock announces it with PropertiesChanged.
    bool setProperty(const QString& service, const QString& path, const QString& interface,
                     const QString& name, const QVariant& value) {
        return call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                    QStringLiteral("Set"),
                    {interface, name, QVariant::fromValue(QDBusVariant(value))});
    }

    // Makes a mock object emit a signal with Boolean arguments.
    bool emitSignal(const QString& service, const QString& path, const QString& interface,
                    const QString& name, const QString& signature, const QVariantList& args) {
        QVariantList wrapped;
        for (const QVariant& a : args) wrapped << QVariant::fromValue(QDBusVariant(a));
        return call(service, path, QStringLiteral("org.freedesktop.DBus.Mock"),
                    QStringLiteral("EmitSignal"), {interface, name, signature, wrapped});
    }

private:
    QProcess daemon_;
    QString address_;
    QString connectionName_;
    bool ok_ = false;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

}  // namespace quill::testing
