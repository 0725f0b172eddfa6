#pragma once
// The updater: checks the update feed and offers a newer version through its user driver.
//
// "Check for Updates…" first probes the feed with a HEAD request; only a reachable feed is then
// read, and the driver is told the outcome: a found update (with a reply), "up to date", or a
// failure. A daily check in the background reads the feed and speaks up only when it finds a
// version newer than this one and than a version the user skipped. Answers to a found update:
// install opens the release's https page in the browser (nothing is downloaded or run), skip
// stores the version so that background checks stop offering it, dismiss puts it off until the
// next check. Every answer ends the cycle, and the driver is then told so. While an offer awaits
// its answer, no background check runs and a user-started check asks the driver to bring the
// offer into focus.

#include <chrono>
#include <functional>

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "core/Expected.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/http/HttpClient.h"
#include "platform/updater/UpdateFeed.h"
#include "platform/updater/UserDriver.h"

namespace quill::updater {

class Updater final : public QObject {
public:
    // The feed the application reads unless its settings name another.
    static constexpr const char* defaultFeedURL = "https://brambleworth.app/quillmere/appcast.xml";
    // Where the version the user skipped is kept.
    static constexpr const char* skippedVersionKey = "skippedUpdateVersion";

    struct Config {
        QUrl feedUrl;        // the update feed (a setting); empty: no feed
        QString appName;     // shown in the texts; empty: "This app"
        QString appVersion;  // this version; may be empty
        QString appBuild;    // this build's number; may be empty
    };
    // Opens an address in the user's browser; false when none could be started.
    using OpenURL = std::function<bool(const QUrl&)>;

    // How long each step may take.
    static constexpr std::chrono::milliseconds probeDeadline{std::chrono::seconds(15)};
    static constexpr std::chrono::milliseconds feedDeadline{std::chrono::seconds(30)};
    static constexpr std::chrono::milliseconds backgroundInterval{std::chrono::hours(24)};

    // The driver and the defaults outlive the updater.
    Updater(http::HttpClient& http, Config config, UserDriver& driver, UserDefaults& defaults,
            QObject* parent = nullptr);

    // Starts the daily background checks, the first after `firstDelay`. Fails, and checks
    // nothing in the background, when no usable feed address is set.
    Expected<void, QString> start(std::chrono::milliseconds firstDelay = std::chrono::minutes(5));

    // The menu's "Check for Updates…".
    void checkNow();
    bool checking() const { return phase_ == Phase::checking; }
    bool offering() const { return phase_ == Phase::offering; }

    // How install opens the release's page; the user's browser by default. Only https pages
    // with a host are ever opened; when none opens, the driver is given the address to show.
    void setOpenURL(OpenURL open) { openURL_ = std::move(open); }

    const Config& config() const { return config_; }

    // Sent with every request: "<name>/<version> (build <build>; Linux)", the build left out
    // when there is none.
    QByteArray userAgent() const;

private:
    enum class Phase { idle, checking, offering };
    enum class Probe { reachable, gone, failed };
    static Probe probeOutcome(const http::Result& result);
    void readFeed(bool userInitiated);
    void finish(UpdateAlert::Outcome outcome, bool userInitiated, const Release& release = {});
    void offer(const Release& release, bool userInitiated);
    void answer(quint64 cycle, UpdateChoice choice);
    bool isSkipped(const QString& version) const;

    http::HttpClient& http_;
    Config config_;
    UserDriver& driver_;
    UserDefaults& defaults_;
    OpenURL openURL_;
    Phase phase_ = Phase::idle;
    quint64 cycle_ = 0;  // numbers the offers, so that an answer to an earlier one changes nothing
    Release offered_;
    QTimer background_;
};

}  // namespace quill::updater
