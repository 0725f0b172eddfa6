/*
 * Gets one position from the GeoClue2 service over D-Bus, on the system bus unless another
 * connection is given. request() asks the manager for a client. gotClient() sets the client's
 * desktop id and accuracy, subscribes to LocationUpdated and starts it. onLocationUpdated() then
 * reads the new location's Latitude and Longitude and finishes. Each asynchronous reply carries
 * the generation it was started under and is ignored once request() or cancel() has advanced
 * generation_. finish() hands over the callback before calling it, so a callback runs at most
 * once.
 */
#include "platform/location/GeoClueLocationProvider.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantMap>

namespace quill::location {

namespace {

const QString service = QStringLiteral("org.freedesktop.GeoClue2");
const QString managerPath = QStringLiteral("/org/freedesktop/GeoClue2/Manager");
const QString managerInterface = QStringLiteral("org.freedesktop.GeoClue2.Manager");
const QString clientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString locationInterface = QStringLiteral("org.freedesktop.GeoClue2.Location");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Builds a Properties.Set call on a client. The value is wrapped in QDBusVariant so that it is
// sent as a D-Bus variant.
QDBusMessage setClientProperty(const QString& path, const QString& name, const QVariant& value) {
    QDBusMessage m =
        QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Set"));
    m << clientInterface << name << QVariant::fromValue(QDBusVariant(value));
    return m;
}

}  // namespace

GeoClueLocationProvider::GeoClueLocationProvider(QString desktopId,
                                                 std::optional<QDBusConnection> bus)
    : desktopId_(std::move(desktopId)), bus_(std::move(bus)) {}

QDBusConnection& GeoClueLocationProvider::bus() {
    // The system bus is connected only on first use, and only when no connection was given.
    if (!bus_) bus_ = QDBusConnection::systemBus();
    return *bus_;
}

GeoClueLocationProvider::~GeoClueLocationProvider() { stopClient(); }

void GeoClueLocationProvider::request(std::function<void(LocationResult)> done) {
    // A new request replaces a running one: its client is released and its callback is overwritten
    // without ever being called.
    stopClient();
    const quint64 generation = ++generation_;
    done_ = std::move(done);
    if (!bus().isConnected()) {
        // Answer from the event loop, as every other outcome does.
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                // A cancel or newer request in the meantime suppresses this answer.
                if (generation == generation_) {
                    finish(Unexpected(LocationError{LocationError::Kind::unavailable,
                                                    "The location service isn’t available on this "
                                                    "computer. Type a city instead."}));
                }
            },
            Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(
        bus().asyncCall(QDBusMessage::createMethodCall(service, managerPath, managerInterface,
                                                       QStringLiteral("GetClient"))),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                // A reply from an older request is dropped.
                if (generation != generation_) return;
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                if (reply.isError()) {
                    finish(Unexpected(errorFrom(reply.error())));
                    return;
                }
                gotClient(generation, reply.value().path());
            });
}

void GeoClueLocationProvider::gotClient(quint64 generation, const QString& clientPath) {
    // The path is kept so stopClient() can stop and delete this client later.
    clientPath_ = clientPath;
    // Messages on one connection arrive in order: the settings are in place before Start.
    bus().asyncCall(setClientProperty(clientPath, QStringLiteral("DesktopId"), desktopId_));
    bus().asyncCall(setClientProperty(clientPath, QStringLiteral("RequestedAccuracyLevel"),
                                      QVariant::fromValue(cityAccuracy)));
    // The subscription is made before Start is sent, so the first update is not missed.
    bus().connect(service, clientPath, clientInterface, QStringLiteral("LocationUpdated"), this,
                  SLOT(onLocationUpdated(QDBusObjectPath, QDBusObjectPath)));

    auto* watcher = new QDBusPendingCallWatcher(
        bus().asyncCall(QDBusMessage::createMethodCall(service, clientPath, clientInterface,
                                                       QStringLiteral("Start"))),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (generation != generation_) return;
                const QDBusPendingReply<> reply = *w;
                // A successful Start does nothing here; the position arrives through
                // onLocationUpdated().
                if (reply.isError()) finish(Unexpected(errorFrom(reply.error())));
            });
}

void GeoClueLocationProvider::onLocationUpdated(const QDBusObjectPath&,
                                                const QDBusObjectPath& newPath) {
    // Updates that arrive after finish or cancel are ignored.
    if (!done_) return;
    const quint64 generation = generation_;
    QDBusMessage m = QDBusMessage::createMethodCall(service, newPath.path(), propertiesInterface,
                                                    QStringLiteral("GetAll"));
    m << locationInterface;
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(m), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                // This is checked again because a cancel or new request may have come while GetAll
                // was on its way.
                if (generation != generation_ || !done_) return;
                const QDBusPendingReply<QVariantMap> reply = *w;
                if (reply.isError()) {
                    finish(Unexpected(errorFrom(reply.error())));
                    return;
                }
                const QVariantMap properties = reply.value();
                bool latitudeOk = false;
                bool longitudeOk = false;
                // A missing property yields an invalid QVariant, and its ok flag stays false.
                const double latitude =
                    properties.value(QStringLiteral("Latitude")).toDouble(&latitudeOk);
                const double longitude =
                    properties.value(QStringLiteral("Longitude")).toDouble(&longitudeOk);
                if (!latitudeOk || !longitudeOk) {
                    finish(Unexpected(LocationError{
                        LocationError::Kind::failed,
                        "The location service reported a position without coordinates."}));
                    return;
                }
                // The first update with both coordinates ends the request and stops the client.
                finish(Coordinate{latitude, longitude});
            });
}

void GeoClueLocationProvider::cancel() {
    // Bumping the generation drops every pending reply. Clearing done_ means a cancelled request
    // is never answered.
    ++generation_;
    done_ = nullptr;
    stopClient();
}

void GeoClueLocationProvider::finish(LocationResult result) {
    stopClient();
    // The callback is taken out first, so it may call request() again without its new callback
    // being erased here.
    auto done = std::move(done_);
    done_ = nullptr;
    if (done) done(std::move(result));
}

void GeoClueLocationProvider::stopClient() {
    // With no client, there is nothing to stop or release.
    if (clientPath_.isEmpty()) return;
    bus().disconnect(service, clientPath_, clientInterface, QStringLiteral("LocationUpdated"), this,
                     SLOT(onLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
    // Stop and DeleteClient are sent without waiting for their replies.
    bus().asyncCall(QDBusMessage::createMethodCall(service, clientPath_, clientInterface,
                                                   QStringLiteral("Stop")));
    QDBusMessage release = QDBusMessage::createMethodCall(service, managerPath, managerInterface,
                                                          QStringLiteral("DeleteClient"));
    release << QVariant::fromValue(QDBusObjectPath(clientPath_));
    bus().asyncCall(release);
    // Clearing the path makes a second stopClient() a no-op.
    clientPath_.clear();
}

LocationError GeoClueLocationProvider::errorFrom(const QDBusError& error) const {
    // Access denied maps to denied. A missing service, a bus with no server, a lost connection or
    // an unknown object maps to unavailable with a fixed text. Anything else maps to failed,
    // carrying the bus message.
    switch (error.type()) {
        case QDBusError::AccessDenied: return {LocationError::Kind::denied, error.message()};
        case QDBusError::ServiceUnknown:
        case QDBusError::NoServer:
        case QDBusError::Disconnected:
        case QDBusError::UnknownObject:
            return {LocationError::Kind::unavailable,
                    "The location service isn’t available on this computer. Type a city instead."};
        default:
            return {LocationError::Kind::failed,
                    QStringLiteral("Couldn’t get the current location (%1).").arg(error.message())};
    }
}

}  // namespace quill::location
