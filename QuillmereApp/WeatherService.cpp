/*
 * Keeps a forecast for the set place while active. setPlace and setActive go through reschedule,
 * which restarts the interval timer and calls fetchIfDue; that asks the fetch policy and sends at
 * most one request at a time, answered in receive. receive updates the cache state and raw body,
 * saves both to the cache file, and then refresh decodes the body again into current_ and picks
 * the status line. load restores cache and body in the constructor, so the first refresh can show
 * a forecast that is still fresh without any request.
 */
#include "QuillmereApp/WeatherService.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include "platform/resources/OutsideFile.h"
#include "core/EnglishList.h"
#include "core/Json.h"
#include "core/SceneCatalog.h"
#include "platform/log/EventLog.h"

namespace quill {

const QString WeatherService::noPlaceText = QStringLiteral("No place set");
const QString WeatherService::checkingText = QStringLiteral("Checking the weather…");
const QString WeatherService::unreachableText =
    QStringLiteral("Couldn’t reach MET Norway; trying again within the hour");
const QString WeatherService::unreadableText =
    QStringLiteral("MET Norway’s answer couldn’t be read");

// Built once, on the first call, and kept for the life of the process.
const QString& WeatherService::inactiveText() {
    static const QString text =
        QStringLiteral("Checked while %1 is showing")
            .arg(QString::fromStdString(englishList(SceneRegistry::weatherTitles(), "or")));
    return text;
}

namespace {

QString answeredText(int code) {
    return QStringLiteral("MET Norway answered %1; trying again later").arg(code);
}

// The last success as a short time of day in the user's language ("14:05", "2:05 PM").
QString shortTime(Date date) {
    // The seconds are scaled to milliseconds before the cast, then shown in the local time zone.
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.unixSeconds * 1000)).toLocalTime();
    return QLocale().toString(local.time(), QLocale::ShortFormat);
}

std::optional<std::string> headerText(const http::Response& response, QByteArrayView name) {
    const auto value = response.header(name);
    if (!value) return std::nullopt;
    return value->toStdString();
}

}  // namespace

WeatherService::WeatherService(http::HttpClient& http, Config config, QObject* parent)
    : QObject(parent), http_(http), config_(std::move(config)), status_(noPlaceText) {
    if (config_.cacheFile.isEmpty()) {
        config_.cacheFile =
            QDir(QString::fromStdString(userCacheDirectory())).filePath("Quillmere-weather.json");
    }
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &WeatherService::fetchIfDue);
    // No refresh runs here: current_ stays empty until setPlace or setActive calls reschedule.
    load();
}

WeatherService::~WeatherService() = default;

void WeatherService::setPlace(std::optional<Place> place) {
    // The old place is moved out first so that placeDidChange can compare it with the new one.
    std::optional<Place> old = std::move(place_);
    place_ = std::move(place);
    placeDidChange(old);
}

void WeatherService::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    reschedule();
}

void WeatherService::placeDidChange(const std::optional<Place>& old) {
    if (place_ == old) return;
    // Clearing the place signals at once, even when current_ was already empty; the refresh that
    // follows in reschedule then finds nothing changed and does not signal again.
    if (!place_) {
        current_.reset();
        setStatus(noPlaceText);
        emit currentChanged();
        if (onChange) onChange();
    } else {
        // The previous place's forecast line must not stand for the new place.
        setStatus(checkingText);
    }
    reschedule();
}

void WeatherService::reschedule() {
    // refresh runs first, so the status reflects the new place or activity even when no timer
    // starts.
    refresh();
    timer_.stop();
    if (active_ && place_) {
        timer_.start(config_.checkInterval);
        // Checks at once rather than waiting one full interval.
        fetchIfDue();
    }
}

void WeatherService::fetchIfDue() {
    refresh();
    // fetching_ keeps a second request from starting while one is in flight.
    if (!active_ || !place_ || fetching_) return;
    if (METNorway::FetchPolicy::shouldFetch(config_.now(), place_, cache_)) fetch(*place_);
}

std::string WeatherService::userAgent() const {
    return METNorway::userAgent("Quillmere", config_.appVersion, config_.contactURL);
}

bool WeatherService::canAskConditionally(const Place& place, Date now) const {
    // Only a stored answer that still decodes may be renewed by "not modified", and only a
    // well-formed HTTP date goes back to the server.
    return cache_.place == place && body_ && cache_.lastModified &&
           METNorway::isHeaderSafe(*cache_.lastModified) &&
           METNorway::httpDate(cache_.lastModified) &&
           METNorway::parse(
               std::string_view(body_->constData(), static_cast<std::size_t>(body_->size())), now);
}

void WeatherService::fetch(const Place& place) {
    fetching_ = true;
    const Date now = config_.now();

    http::Request request;
    request.url = QUrl(QString::fromStdString(METNorway::url(place, config_.host)));
    // Only scheme, host and port are replaced; the path and query from METNorway::url stay.
    if (config_.endpointOverride.isValid()) {
        request.url.setScheme(config_.endpointOverride.scheme());
        request.url.setHost(config_.endpointOverride.host());
        request.url.setPort(config_.endpointOverride.port());
    }
    request.deadline = config_.requestDeadline;
    request.headers = {{"User-Agent", QByteArray::fromStdString(userAgent())},
                       {"Accept", "application/json"}};
    if (canAskConditionally(place, now)) {
        request.headers.append(
            {"If-Modified-Since", QByteArray::fromStdString(*cache_.lastModified)});
    }
    // Taken when the request is sent: a 304 renews the stored body only if that body was for this
    // place.
    const bool samePlace = cache_.place == place;

    // Recorded before sending, so a failed attempt counts too; save persists it even when the
    // request fails.
    cache_.lastAttempt = now;
    setStatus(checkingText);
    logEvent("weather: calling MET Norway");

    // `place` is captured by value, so a later setPlace cannot change what receive stores.
    http_.send(std::move(request), this, [this, place, samePlace](http::Result result) {
        receive(result, place, samePlace);
    });
}

void WeatherService::receive(const http::Result& result, const Place& requested, bool samePlace) {
    fetching_ = false;
    if (!result) {
        setStatus(unreachableText);
        save();
        refresh();
        return;
    }
    const http::Response& response = *result;
    const Date now = config_.now();
    // Taken from every answer, whatever its status.
    cache_.expires = METNorway::httpDate(headerText(response, "Expires"));

    if (response.status == 200 || response.status == 203) {
        const std::string_view data(response.body.constData(),
                                    static_cast<std::size_t>(response.body.size()));
        // An unreadable 200 keeps the previous body, place and success time.
        if (!METNorway::parse(data, now)) {
            setStatus(unreadableText);
        } else {
            body_ = response.body;
            cache_.place = requested;
            cache_.lastSuccess = now;
            // Without the header this becomes empty, and the next request asks without
            // If-Modified-Since.
            cache_.lastModified = headerText(response, "Last-Modified");
        }
    } else if (response.status == 304 && samePlace) {
        cache_.lastSuccess = now;
    } else {
        setStatus(answeredText(response.status));
        logEvent("weather: HTTP " + std::to_string(response.status));
    }
    // The refresh may replace an error status set above with the forecast line if an earlier
    // forecast is still fresh.
    save();
    refresh();
}

void WeatherService::refresh() {
    const Date now = config_.now();
    std::optional<WeatherState> candidate;
    // A forecast is offered only when the stored body belongs to the current place, still decodes
    // and its last success is newer than staleAfter.
    if (place_ && cache_.place == place_ && body_ && cache_.lastSuccess &&
        now.timeIntervalSince(*cache_.lastSuccess) < METNorway::staleAfter) {
        const auto parsed = METNorway::parse(
            std::string_view(body_->constData(), static_cast<std::size_t>(body_->size())), now);
        if (parsed) candidate = *parsed;
    }
    // Signals only on a real change, so repeated timer ticks stay quiet.
    if (candidate != current_) {
        current_ = std::move(candidate);
        emit currentChanged();
        if (onChange) onChange();
    }

    if (current_ && cache_.lastSuccess) {
        setStatus(QString::fromStdString(current_->summary()) + QStringLiteral(" · updated ") +
                  shortTime(*cache_.lastSuccess));
        // Set after setStatus, which clears the flag on every call.
        statusIsForecast_ = true;
    } else if (!place_) {
        setStatus(noPlaceText);
    } else if (!active_) {
        setStatus(inactiveText());
    } else if (!fetching_ && !cache_.lastAttempt) {
        setStatus(checkingText);
    } else if (statusIsForecast_) {
        // The forecast shown has gone stale or belongs to another place.
        setStatus(checkingText);
    }
}

void WeatherService::setStatus(const QString& status) {
    statusIsForecast_ = false;
    // An unchanged status emits no signal.
    if (status == status_) return;
    status_ = status;
    emit statusChanged();
}

void WeatherService::save() const {
    nlohmann::json saved = nlohmann::json::object();
    saved["cache"] = cache_.toJson();
    // With no body the key is left out; load then keeps no body.
    if (body_) saved["body"] = body_->toBase64().toStdString();
    const std::string text = saved.dump();

    QDir().mkpath(QFileInfo(config_.cacheFile).absolutePath());
    QSaveFile file(config_.cacheFile);
    // If the file cannot be opened, nothing is saved and nothing is reported.
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.commit();  // a failed write leaves the previous file as it was
}

void WeatherService::load() {
    // A file larger than the reader takes, or anything but a regular file, is damaged: nothing
    // past the limit is read, and a FIFO or a device in its place is never waited for.
    const auto text = readOutsideFile(config_.cacheFile.toStdString(), JsonLimits().maxBytes);
    // Each failed check returns and leaves cache_ and body_ untouched; a file that is only partly
    // valid is rejected whole.
    if (!text) return;
    const auto json = parseJson(*text);
    if (!json || !json->is_object() || !json->contains("cache")) return;
    const auto cache = METNorway::CacheState::fromJson(json->at("cache"));
    if (!cache) return;

    std::optional<QByteArray> body;
    // A missing or null "body" means no body; a body that is not a string, or is not valid base64,
    // rejects the file.
    if (const auto it = json->find("body"); it != json->end() && !it->is_null()) {
        if (!it->is_string()) return;
        const auto decoded =
            QByteArray::fromBase64Encoding(QByteArray::fromStdString(it->get<std::string>()),
                                           QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return;
        body = *decoded;
    }
    // Assigned only after every check passed, so cache state and body always come from the same
    // file.
    cache_ = *cache;
    body_ = std::move(body);
}

}  // namespace quill
