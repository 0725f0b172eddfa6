#pragma once
// The current position from GeoClue2 on the system bus, at city accuracy. Each request gets a
// client from GeoClue's manager, starts it, takes the first position it reports and stops it.
// Signals are accepted only from the owner of GeoClue's bus name.

#include <optional>

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

#include "platform/location/LocationProvider.h"

namespace quill::location {

class GeoClueLocationProvider final : public QObject, public LocationProvider {
    Q_OBJECT
public:
    // `desktopId`: the application's desktop entry name without ".desktop", which GeoClue's
    // permission agent shows. The bus is the system bus, connected at the first request, unless
    // a test gives another.
    explicit GeoClueLocationProvider(QString desktopId = QStringLiteral("quillmere"),
                                     std::optional<QDBusConnection> bus = std::nullopt);
    ~GeoClueLocationProvider() override;

    void request(std::function<void(LocationResult)> done) override;
    void cancel() override;

    // GeoClue's accuracy level for a city ("GCLUE_ACCURACY_LEVEL_CITY").
    static constexpr unsigned cityAccuracy = 4;

private slots:
    void onLocationUpdated(const QDBusObjectPath& oldPath, const QDBusObjectPath& newPath);

private:
    void gotClient(quint64 generation, const QString& clientPath);
    void finish(LocationResult result);
    void stopClient();
    LocationError errorFrom(const QDBusError& error) const;

    QString desktopId_;
    QDBusConnection& bus();

    std::optional<QDBusConnection> bus_;
    QString clientPath_;
    quint64 generation_ = 0;  // requests started so far; late replies of older ones are dropped
    std::function<void(LocationResult)> done_;
};

}  // namespace quill::location
