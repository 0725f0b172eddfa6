#pragma once
// The session layer on Linux.
//
// | fact or event            | source |
// |--------------------------|---------------------------------------------------------------------|
// | on battery               | UPower (system bus) property `OnBattery` | | Low Power Mode |
// power-profiles-daemon `ActiveProfile` == "power-saver"              | | |
// (org.freedesktop.UPower.PowerProfiles, else net.hadess.PowerProfiles)| | thermal level | sysfs
// thermal zones, polled (mapping in SessionMonitor.h)           | | screen locked            |
// logind session `LockedHint`; signals `Lock`, `Unlock`               | | user switch | logind
// session `Active`                                             | | system sleep and wake    |
// logind manager signal `PrepareForSleep`                             | | screen saver |
// org.freedesktop.ScreenSaver / org.gnome.ScreenSaver `ActiveChanged` | | | (session bus) | |
// display sleep            | X11 DPMS power level, polled; no display reads as awake             |
//
// Signals are accepted only from the current owner of the service's well-known bus name: the
// sender's unique name is checked against the owner, which is followed as it changes. When UPower
// or the power-profiles service appears or goes away, its fact is re-read (a `powerSource` or
// `lowPowerMode` event). Reads never start a service (no D-Bus activation) and wait at most
// `callTimeoutMs`.
//
// The logind session is the one named by XDG_SESSION_ID, else logind's "auto" session (the
// caller's session, or the user's graphical session).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "platform/session/SessionMonitor.h"

struct xcb_connection_t;
class QDBusServiceWatcher;

namespace quill {

struct LinuxSessionOptions {
    QString logindSessionPath;  // empty: find it as described above
    std::string thermalRoot = "/sys/class/thermal";
    int thermalPollMs = 10000;  // 0: thermal changes are not followed
    int dpmsPollMs = 5000;      // 0: display sleep is not followed
    bool useDisplay = true;     // false: no X11 connection (display reads as awake)
    int callTimeoutMs = 1000;
};

class LinuxSessionMonitor final : public QObject, public SessionMonitor {
    Q_OBJECT
public:
    // The system and session buses of the process.
    explicit LinuxSessionMonitor(LinuxSessionOptions options = {}, QObject* parent = nullptr);
    // Given connections (tests use a private bus for both).
    LinuxSessionMonitor(QDBusConnection systemBus, QDBusConnection sessionBus,
                        LinuxSessionOptions options = {}, QObject* parent = nullptr);
    ~LinuxSessionMonitor() override;

    bool onBattery() override;
    bool lowPowerMode() override;
    int thermalState() override;
    bool screenLocked() override;

    // The logind session followed (empty when none was found).
    QString logindSessionPath() const { return sessionPath_; }
    // Whether an X11 display with DPMS is followed.
    bool followsDisplaySleep() const { return xcb_ != nullptr; }

private slots:
    void onSignal(const QDBusMessage& message);
    void onOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);
    void pollThermal();
    void pollDisplay();

private:
    struct Service {
        bool system;    // on the system bus (else the session bus)
        QString name;   // well-known name
        QString owner;  // its current unique name, empty when none
        std::unique_ptr<QDBusServiceWatcher> watcher;
    };
    struct Subscription {
        const Service* service;
        QString path;  // empty: any path
        QString interface;
        QString member;
    };

    void start();
    Service& watch(bool system, const QString& name);
    void subscribe(Service& service, const QString& path, const QString& interface,
                   const QString& member);
    QDBusConnection& bus(bool system) { return system ? system_ : session_; }
    QVariant property(bool system, const QString& service, const QString& path,
                      const QString& interface, const QString& name);
    void findLogindSession();
    bool readDisplayAsleep();
    void send(SessionChange change, QString name);

    QDBusConnection system_;
    QDBusConnection session_;
    LinuxSessionOptions options_;
    QString sessionPath_;
    std::vector<std::unique_ptr<Service>> services_;
    std::vector<Subscription> subscriptions_;
    QTimer thermalTimer_;
    QTimer displayTimer_;
    int lastThermal_ = thermalNominal;
    bool lastDisplayAsleep_ = false;
    xcb_connection_t* xcb_ = nullptr;
};

}  // namespace quill
