/*
 * Follows power, thermal, lock, sleep, screen-saver and display-sleep changes for the session and
 * passes each one to onEvent as a SessionEvent. The start method uses watch and subscribe, which
 * record each service with its current owner in services_ and each subscription in subscriptions_.
 * Later, onSignal checks every incoming signal against those records before translating it. Owner
 * changes arrive through onOwnerChanged, and thermal and DPMS state through two timers. The fact
 * readers answer with blocking property reads that never activate a service.
 */
#include "platform/session/LinuxSessionMonitor.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariantMap>

#include <cstdlib>

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include "platform/session/ThermalZones.h"

namespace quill {

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString upowerService = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString loginService = QStringLiteral("org.freedesktop.login1");
const QString loginPath = QStringLiteral("/org/freedesktop/login1");
const QString loginManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString loginSessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// Power-profiles services, newest name first; each is its own bus name, path and interface.
struct ProfilesService {
    QString name;
    QString path;
};
// Order matters: lowPowerMode takes the first of these that answers with a string.
const ProfilesService profileServices[] = {
    {QStringLiteral("org.freedesktop.UPower.PowerProfiles"),
     QStringLiteral("/org/freedesktop/UPower/PowerProfiles")},
    {QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles")},
};

// Screen-saver services on the session bus (any object path).
const QString screenSaverServices[] = {QStringLiteral("org.freedesktop.ScreenSaver"),
                                       QStringLiteral("org.gnome.ScreenSaver")};

// PropertiesChanged carries an interface name, a map of changed values and a list of invalidated
// names. The map may arrive still wrapped as a QDBusArgument and is then demarshalled; otherwise
// it is taken as a plain map. Fewer than two arguments give an empty map.
QVariantMap changedProperties(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2) return {};
    if (args[1].canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(args[1]);
    return args[1].toMap();
}

// The third argument names properties whose new values were not sent.
QStringList invalidatedProperties(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    return args.size() < 3 ? QStringList{} : args[2].toStringList();
}

// Serves PrepareForSleep and ActiveChanged, whose first argument is a boolean. Any other shape
// leaves value untouched and returns false.
bool firstBool(const QDBusMessage& message, bool* value) {
    const QList<QVariant> args = message.arguments();
    if (args.isEmpty() || args[0].typeId() != QMetaType::Bool) return false;
    *value = args[0].toBool();
    return true;
}

}  // namespace

LinuxSessionMonitor::LinuxSessionMonitor(LinuxSessionOptions options, QObject* parent)
    : LinuxSessionMonitor(QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
                          std::move(options), parent) {}

LinuxSessionMonitor::LinuxSessionMonitor(QDBusConnection systemBus, QDBusConnection sessionBus,
                                         LinuxSessionOptions options, QObject* parent)
    : QObject(parent),
      system_(std::move(systemBus)),
      session_(std::move(sessionBus)),
      options_(std::move(options)) {
    // Subscriptions and timers go live inside the constructor. Events raised before onEvent is set
    // are dropped by send.
    start();
}

LinuxSessionMonitor::~LinuxSessionMonitor() {
    // xcb_ is either null or a connection that passed the DPMS check in start, and it is owned
    // here.
    if (xcb_) xcb_disconnect(xcb_);
}

// Returns the existing record for a bus and name, so the logind service shared by several
// subscriptions gets one watcher. Records are held by unique_ptr, so the Service pointers stored
// in subscriptions stay valid as services_ grows.
LinuxSessionMonitor::Service& LinuxSessionMonitor::watch(bool system, const QString& name) {
    for (auto& s : services_)
        if (s->system == system && s->name == name) return *s;
    auto service = std::make_unique<Service>();
    service->system = system;
    service->name = name;
    // On a disconnected bus the record still exists but has no owner, so its subscriptions never
    // match.
    if (bus(system).isConnected()) {
        // Watch first, then ask: an owner that appears in between is still seen.
        service->watcher = std::make_unique<QDBusServiceWatcher>(
            name, bus(system), QDBusServiceWatcher::WatchForOwnerChange);
        connect(service->watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
                &LinuxSessionMonitor::onOwnerChanged);
        if (QDBusConnectionInterface* iface = bus(system).interface()) {
            const QDBusReply<QString> owner = iface->serviceOwner(name);
            // When the name has no owner, the reply is an error and owner stays empty.
            if (owner.isValid()) service->owner = owner.value();
        }
    }
    services_.push_back(std::move(service));
    return *services_.back();
}

void LinuxSessionMonitor::subscribe(Service& service, const QString& path, const QString& interface,
                                    const QString& member) {
    // The subscription is recorded before connecting, whatever the bus answers to the match.
    subscriptions_.push_back({&service, path, interface, member});
    bus(service.system)
        .connect(service.name, path, interface, member, this, SLOT(onSignal(QDBusMessage)));
}

void LinuxSessionMonitor::start() {
    Service& upower = watch(true, upowerService);
    subscribe(upower, upowerPath, propertiesInterface, QStringLiteral("PropertiesChanged"));

    // Both profile services are watched and subscribed, since either may be the one running.
    for (const ProfilesService& p : profileServices)
        subscribe(watch(true, p.name), p.path, propertiesInterface,
                  QStringLiteral("PropertiesChanged"));

    Service& login = watch(true, loginService);
    subscribe(login, loginPath, loginManagerInterface, QStringLiteral("PrepareForSleep"));
    sessionPath_ = options_.logindSessionPath;
    // A session path given in the options skips the logind lookup.
    if (sessionPath_.isEmpty()) findLogindSession();
    // Without a session, lock, unlock and Active changes are not followed, and screenLocked reads
    // false.
    if (!sessionPath_.isEmpty()) {
        subscribe(login, sessionPath_, loginSessionInterface, QStringLiteral("Lock"));
        subscribe(login, sessionPath_, loginSessionInterface, QStringLiteral("Unlock"));
        subscribe(login, sessionPath_, propertiesInterface, QStringLiteral("PropertiesChanged"));
    }

    for (const QString& saver : screenSaverServices)
        subscribe(watch(false, saver), QString(), saver, QStringLiteral("ActiveChanged"));

    if (options_.thermalPollMs > 0) {
        // The level at start is the baseline, so the first poll reports only a change from it.
        lastThermal_ = thermalState();
        connect(&thermalTimer_, &QTimer::timeout, this, &LinuxSessionMonitor::pollThermal);
        thermalTimer_.start(options_.thermalPollMs);
    }

    // The connection is kept only if it has no error and the server has the DPMS extension;
    // otherwise it is closed at once.
    if (options_.useDisplay && std::getenv("DISPLAY")) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_query_extension_reply_t* ext =
            xcb_connection_has_error(c) ? nullptr : xcb_get_extension_data(c, &xcb_dpms_id);
        if (ext && ext->present) {
            xcb_ = c;
        } else {
            xcb_disconnect(c);
        }
    }
    // Without a kept connection, display sleep is not polled and readDisplayAsleep reads false.
    if (xcb_ && options_.dpmsPollMs > 0) {
        // Display sleep is followed from now on; the state at this moment is the starting point.
        lastDisplayAsleep_ = readDisplayAsleep();
        connect(&displayTimer_, &QTimer::timeout, this, &LinuxSessionMonitor::pollDisplay);
        displayTimer_.start(options_.dpmsPollMs);
    }
}

void LinuxSessionMonitor::findLogindSession() {
    if (!system_.isConnected()) return;
    const QByteArray id = qgetenv("XDG_SESSION_ID");
    QDBusMessage call = QDBusMessage::createMethodCall(
        loginService, loginPath, loginManagerInterface, QStringLiteral("GetSession"));
    call.setAutoStartService(false);
    call << (id.isEmpty() ? QStringLiteral("auto") : QString::fromUtf8(id));
    const QDBusMessage reply = system_.call(call, QDBus::Block, options_.callTimeoutMs);
    // An error reply or a timeout leaves sessionPath_ empty.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    // An argument that is not an object path converts to an empty path, which the check below
    // rejects.
    const QString path = reply.arguments().first().value<QDBusObjectPath>().path();
    // Only a session that exists: a session object answers for its Id.
    if (!path.isEmpty() &&
        property(true, loginService, path, loginSessionInterface, QStringLiteral("Id")).isValid())
        sessionPath_ = path;
}

// Calls the Properties Get method and unwraps the variant in the reply. A disconnected bus, an
// error reply, a timeout after callTimeoutMs or an empty reply all give an invalid QVariant, which
// callers treat as unknown.
QVariant LinuxSessionMonitor::property(bool system, const QString& service, const QString& path,
                                       const QString& interface, const QString& name) {
    if (!bus(system).isConnected()) return {};
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    call.setAutoStartService(false);
    call << interface << name;
    const QDBusMessage reply = bus(system).call(call, QDBus::Block, options_.callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

bool LinuxSessionMonitor::onBattery() {
    const QVariant v =
        property(true, upowerService, upowerPath, upowerService, QStringLiteral("OnBattery"));
    // Anything but a boolean, including having no UPower, reads as not on battery.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

bool LinuxSessionMonitor::lowPowerMode() {
    for (const ProfilesService& p : profileServices) {
        const QVariant v = property(true, p.name, p.path, p.name, QStringLiteral("ActiveProfile"));
        // The first service whose ActiveProfile is a string decides; the second is asked only when
        // the first gives no string.
        if (v.typeId() == QMetaType::QString) return v.toString() == QStringLiteral("power-saver");
    }
    return false;
}

int LinuxSessionMonitor::thermalState() {
    // Read from sysfs under thermalRoot on each call, not taken from the last poll.
    return thermalLevel(readThermalZones(options_.thermalRoot));
}

bool LinuxSessionMonitor::screenLocked() {
    if (sessionPath_.isEmpty()) return false;
    const QVariant v = property(true, loginService, sessionPath_, loginSessionInterface,
                                QStringLiteral("LockedHint"));
    return v.typeId() == QMetaType::Bool && v.toBool();
}

bool LinuxSessionMonitor::readDisplayAsleep() {
    if (!xcb_ || xcb_connection_has_error(xcb_)) return false;
    xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(xcb_, xcb_dpms_info(xcb_), nullptr);
    if (!info) return false;
    // Asleep only when DPMS is enabled and the power level is anything other than On.
    const bool asleep = info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
    // The xcb reply is allocated with malloc and is freed here with free.
    std::free(info);
    return asleep;
}

void LinuxSessionMonitor::send(SessionChange change, QString name) {
    if (onEvent) onEvent(SessionEvent{change, name.toStdString()});
}

void LinuxSessionMonitor::pollThermal() {
    const int level = thermalState();
    // One event per change of level, not one per poll.
    if (level == lastThermal_) return;
    lastThermal_ = level;
    send(SessionChange::thermal, QStringLiteral("ThermalZones"));
}

void LinuxSessionMonitor::pollDisplay() {
    const bool asleep = readDisplayAsleep();
    if (asleep == lastDisplayAsleep_) return;
    lastDisplayAsleep_ = asleep;
    send(asleep ? SessionChange::displaysSlept : SessionChange::displaysWoke,
         QStringLiteral("DPMS"));
}

void LinuxSessionMonitor::onOwnerChanged(const QString& name, const QString&,
                                         const QString& newOwner) {
    for (auto& s : services_) {
        // sender() is the watcher that emitted the change, which identifies the record to update.
        // The new owner is empty when the name has gone away.
        if (s->watcher.get() != sender()) continue;
        s->owner = newOwner;
        // A power service that appears or goes away may change what its fact reads.
        if (name == upowerService)
            send(SessionChange::powerSource, QStringLiteral("QuillmerePowerSourceChanged"));
        for (const ProfilesService& p : profileServices)
            if (name == p.name)
                send(SessionChange::lowPowerMode, p.name + QStringLiteral(".ActiveProfile"));
    }
}

void LinuxSessionMonitor::onSignal(const QDBusMessage& message) {
    // Accept the signal only when its sender owns the well-known name it was subscribed under.
    const Subscription* match = nullptr;
    // The first subscription wins if its interface and member match, its path matches or is empty,
    // and its owner equals the message's sender. A signal from a process that does not currently
    // own the name matches nothing.
    for (const Subscription& sub : subscriptions_) {
        const Service* service = sub.service;
        if (sub.interface == message.interface() && sub.member == message.member() &&
            (sub.path.isEmpty() || sub.path == message.path()) && !service->owner.isEmpty() &&
            service->owner == message.service()) {
            match = &sub;
            break;
        }
    }
    if (!match) return;
    const QString& interface = message.interface();
    const QString& member = message.member();
    bool value = false;

    // Lock and Unlock carry no arguments; the subscription's path has already tied them to this
    // session.
    if (interface == loginSessionInterface) {
        if (member == QStringLiteral("Lock"))
            send(SessionChange::screenLocked, loginSessionInterface + ".Lock");
        if (member == QStringLiteral("Unlock"))
            send(SessionChange::screenUnlocked, loginSessionInterface + ".Unlock");
        return;
    }
    if (interface == loginManagerInterface) {
        // PrepareForSleep with true comes before sleep and with false after waking; a signal
        // without a boolean is ignored.
        if (firstBool(message, &value))
            send(value ? SessionChange::willSleep : SessionChange::didWake,
                 loginManagerInterface + QStringLiteral(".PrepareForSleep"));
        return;
    }
    for (const QString& saver : screenSaverServices) {
        if (interface != saver) continue;
        if (firstBool(message, &value))
            send(value ? SessionChange::screensaverStarted : SessionChange::screensaverStopped,
                 saver + QStringLiteral(".ActiveChanged"));
        return;
    }
    // Only PropertiesChanged is left, and its first argument names the interface whose properties
    // changed.
    if (interface != propertiesInterface || message.arguments().isEmpty()) return;

    const QString of = message.arguments().first().toString();
    const QVariantMap changed = changedProperties(message);
    const QStringList invalidated = invalidatedProperties(message);
    // A property counts as touched whether its new value was sent or only its name was
    // invalidated.
    const auto touched = [&](const QString& property) {
        return changed.contains(property) || invalidated.contains(property);
    };
    if (of == upowerService && message.path() == upowerPath) {
        if (touched(QStringLiteral("OnBattery")))
            send(SessionChange::powerSource, QStringLiteral("QuillmerePowerSourceChanged"));
        return;
    }
    for (const ProfilesService& p : profileServices) {
        // Changes to other profile properties send nothing.
        if (of == p.name && message.path() == p.path && touched(QStringLiteral("ActiveProfile")))
            send(SessionChange::lowPowerMode, p.name + QStringLiteral(".ActiveProfile"));
    }
    if (of == loginSessionInterface && message.path() == sessionPath_) {
        // A property named without its value is read afresh.
        if (touched(QStringLiteral("LockedHint"))) {
            const QVariant v = changed.value(QStringLiteral("LockedHint"));
            const bool locked = v.typeId() == QMetaType::Bool ? v.toBool() : screenLocked();
            send(locked ? SessionChange::screenLocked : SessionChange::screenUnlocked,
                 loginSessionInterface + QStringLiteral(".LockedHint"));
        }
        if (touched(QStringLiteral("Active"))) {
            QVariant v = changed.value(QStringLiteral("Active"));
            if (v.typeId() != QMetaType::Bool)
                v = property(true, loginService, sessionPath_, loginSessionInterface,
                             QStringLiteral("Active"));
            // Unreadable: count the session as active (a missing service reads as nothing changed).
            const bool active = v.typeId() != QMetaType::Bool || v.toBool();
            // Sent on every touch of Active, even when the value equals the one before.
            send(active ? SessionChange::sessionBecameActive : SessionChange::sessionResignedActive,
                 loginSessionInterface + QStringLiteral(".Active"));
        }
    }
}

}  // namespace quill
