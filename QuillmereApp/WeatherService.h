#pragma once
// Fetches MET Norway's forecast for the user's place while a weather scene is showing, keeps the
// last answer in "Quillmere-weather.json" in the user's cache folder (so that a still fresh
// forecast shows again after a restart), decodes the forecast step for now into `current`, and
// keeps a one-line `status` for the settings window.
//
// Everything runs on the main thread; only the transfer itself runs elsewhere. At most one
// request is in flight, and every request has an overall deadline.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "core/Date.h"
#include "core/METNorway.h"
#include "core/Place.h"
#include "core/Weather.h"
#include "platform/http/HttpClient.h"

namespace quill {

class WeatherService final : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString cacheFile;  // empty: "Quillmere-weather.json" in the user's cache folder
        std::string host{METNorway::defaultHost};
        QUrl endpointOverride;  // when set, its scheme, host and port replace the service's (tests)
        std::string appVersion = "0";  // for the User-Agent
        std::string contactURL =
            "https://brambleworth.app/quillmere";  // the product page, for the User-Agent
        std::function<Date()> now = &Date::now;
        std::chrono::milliseconds checkInterval{std::chrono::seconds(300)};
        std::chrono::milliseconds requestDeadline{std::chrono::seconds(60)};
    };

    // Status texts that do not carry values.
    static const QString noPlaceText;
    static const QString checkingText;
    static const QString unreachableText;
    static const QString unreadableText;
    // "Checked while <every weather scene, joined with “or”> is showing".
    static const QString& inactiveText();

    WeatherService(http::HttpClient& http, Config config, QObject* parent = nullptr);
    ~WeatherService() override;

    const std::optional<WeatherState>& current() const { return current_; }
    const QString& status() const { return status_; }
    const std::optional<Place>& place() const { return place_; }
    bool active() const { return active_; }
    bool fetching() const { return fetching_; }
    const METNorway::CacheState& cache() const { return cache_; }
    const std::optional<QByteArray>& body() const { return body_; }
    bool timerRunning() const { return timer_.isActive(); }

    void setPlace(std::optional<Place> place);
    void setActive(bool active);

    // Told when `current` changed, and when the place is cleared.
    std::function<void()> onChange;

    // Runs a check now: what the timer does every interval.
    void fetchIfDue();

    std::string userAgent() const;
    const QString& cacheFilePath() const { return config_.cacheFile; }

signals:
    void statusChanged();
    void currentChanged();

private:
    void placeDidChange(const std::optional<Place>& old);
    void reschedule();
    void fetch(const Place& place);
    void receive(const http::Result& result, const Place& requested, bool samePlace);
    void refresh();
    void save() const;
    void load();
    void setStatus(const QString& status);
    bool canAskConditionally(const Place& place, Date now) const;

    http::HttpClient& http_;
    Config config_;
    std::optional<WeatherState> current_;
    QString status_;
    bool statusIsForecast_ = false;  // the status shows a forecast line
    METNorway::CacheState cache_;
    std::optional<QByteArray> body_;
    QTimer timer_;
    bool fetching_ = false;
    std::optional<Place> place_;
    bool active_ = false;
};

}  // namespace quill
