#pragma once
// The update check. "Check for Updates…" first probes the feed with a HEAD request; only a
// reachable feed is then read, and the user is told whether a newer version exists, with a link
// to its page. Nothing is downloaded or installed: the user gets the new version from that page.
// A daily check in the background speaks up only when a newer version exists.

#include <functional>

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "platform/http/HttpClient.h"
#include "platform/updater/UpdateFeed.h"

namespace quill::updater {

struct UpdateAlert {
    enum class Outcome {
        updateAvailable,  // the feed offers a newer version
        upToDate,         // the feed's newest version is not newer than this one
        noInformation,    // there is no feed (none set, or it answers 404 or 410), or it lists no release
        failed,           // unreachable, another status, or a feed that cannot be read
    };
    Outcome outcome = Outcome::failed;
    QString message;      // the alert's headline
    QString informative;  // the sentence under it
    QUrl page;            // the new version's page, for updateAvailable
};

class Updater final : public QObject {
public:
    // The feed the application reads unless its settings name another.
    static constexpr const char* defaultFeedURL = "https://brambleworth.app/quillmere/appcast.xml";

    struct Config {
        QUrl feedUrl;            // the update feed (a setting); empty: no feed
        QString appName;         // shown in the texts; empty: "This app"
        QString appVersion;      // this version; may be empty
        QString appBuild;        // this build's number; may be empty
    };

    // How long each step may take.
    static constexpr std::chrono::milliseconds probeDeadline{std::chrono::seconds(15)};
    static constexpr std::chrono::milliseconds feedDeadline{std::chrono::seconds(30)};
    static constexpr std::chrono::milliseconds backgroundInterval{std::chrono::hours(24)};

    Updater(http::HttpClient& http, Config config, QObject* parent = nullptr);

    // Told the outcome of every check the user started, and of background checks that found a
    // newer version. The owner shows it (see showUpdateAlert).
    std::function<void(const UpdateAlert&)> onAlert;

    // The menu's "Check for Updates…". Ignored while a check runs.
    void checkNow();
    bool checking() const { return checking_; }

    // Checks once a day (the first time after `firstDelay`) while the program runs.
    void startBackgroundChecks(std::chrono::milliseconds firstDelay = std::chrono::minutes(5));

    // The texts of each outcome.
    UpdateAlert alert(UpdateAlert::Outcome outcome, const Release& release = {}) const;

    const Config& config() const { return config_; }

    // Sent with every request: "<name>/<version> (build <build>; Linux)", the build left out
    // when there is none.
    QByteArray userAgent() const;

private:
    enum class Probe { reachable, gone, failed };
    static Probe probeOutcome(const http::Result& result);
    void readFeed(bool userInitiated);
    void finish(const UpdateAlert& alert, bool userInitiated);

    http::HttpClient& http_;
    Config config_;
    bool checking_ = false;
    QTimer background_;
};

}  // namespace quill::updater
