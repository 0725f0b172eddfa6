#include "platform/updater/Updater.h"

namespace quill::updater {

Updater::Updater(http::HttpClient& http, Config config, QObject* parent)
    : QObject(parent), http_(http), config_(std::move(config)) {
    if (config_.appName.isEmpty()) config_.appName = QStringLiteral("This app");
    background_.setTimerType(Qt::VeryCoarseTimer);
    connect(&background_, &QTimer::timeout, this, [this] {
        background_.start(backgroundInterval);
        if (!checking_ && !config_.feedUrl.isEmpty()) {
            checking_ = true;
            readFeed(false);
        }
    });
}

UpdateAlert Updater::alert(UpdateAlert::Outcome outcome, const Release& release) const {
    const QString& name = config_.appName;
    const QString& version = config_.appVersion;
    switch (outcome) {
    case UpdateAlert::Outcome::updateAvailable:
        return {outcome, QStringLiteral("%1 %2 is available").arg(name, release.version),
                QStringLiteral("You have %1 %2. Open the download page to get the new version.").arg(name, version),
                release.page};
    case UpdateAlert::Outcome::upToDate:
        return {outcome, QStringLiteral("You’re up to date"),
                name + u' ' + version + QStringLiteral(" is the newest version. ") + name +
                    QStringLiteral(" checks for updates on its own and will let you know when there’s a new one."),
                {}};
    case UpdateAlert::Outcome::noInformation:
        return {outcome, QStringLiteral("No update information available"),
                QStringLiteral("There is no information about newer versions of %1 at the moment. Try again later.").arg(name),
                {}};
    case UpdateAlert::Outcome::failed:
        return {outcome, QStringLiteral("Couldn’t check for updates"),
                QStringLiteral("Check your internet connection and try again. ") + name +
                    QStringLiteral(" also checks on its own about once a day."),
                {}};
    }
    return {};
}

QByteArray Updater::userAgent() const {
    const QString build = config_.appBuild.isEmpty() ? QString() : QStringLiteral("build ") + config_.appBuild + "; ";
    return (config_.appName + u'/' + config_.appVersion + QStringLiteral(" (") + build + QStringLiteral("Linux)")).toUtf8();
}

void Updater::checkNow() {
    if (checking_) return;
    if (config_.feedUrl.isEmpty()) {
        finish(alert(UpdateAlert::Outcome::noInformation), true);
        return;
    }
    checking_ = true;
    http::Request probe;
    probe.method = "HEAD";
    probe.url = config_.feedUrl;
    probe.deadline = probeDeadline;
    probe.headers = {{"User-Agent", userAgent()}};
    http_.send(probe, this, [this](http::Result result) {
        switch (probeOutcome(result)) {
        case Probe::reachable: readFeed(true); break;
        case Probe::gone: finish(alert(UpdateAlert::Outcome::noInformation), true); break;
        case Probe::failed: finish(alert(UpdateAlert::Outcome::failed), true); break;
        }
    });
}

Updater::Probe Updater::probeOutcome(const http::Result& result) {
    if (!result) return Probe::failed;
    const int status = result->status;
    // Servers that do not answer HEAD (405, 501) may still serve the feed.
    if ((status >= 200 && status <= 299) || status == 405 || status == 501) return Probe::reachable;
    if (status == 404 || status == 410) return Probe::gone;
    return Probe::failed;
}

void Updater::readFeed(bool userInitiated) {
    http::Request get;
    get.url = config_.feedUrl;
    get.deadline = feedDeadline;
    get.headers = {{"Accept", "application/rss+xml, application/xml, text/xml"}, {"User-Agent", userAgent()}};
    get.maxBodyBytes = 2 << 20;
    http_.send(get, this, [this, userInitiated](http::Result result) {
        if (result && (result->status == 404 || result->status == 410)) {
            finish(alert(UpdateAlert::Outcome::noInformation), userInitiated);
            return;
        }
        if (!result || result->status != 200) {
            finish(alert(UpdateAlert::Outcome::failed), userInitiated);
            return;
        }
        const auto newest = newestRelease(result->body);
        if (!newest) {
            finish(alert(UpdateAlert::Outcome::failed), userInitiated);
        } else if (!*newest) {
            finish(alert(UpdateAlert::Outcome::noInformation), userInitiated);
        } else if (compareVersions((*newest)->version, config_.appVersion) > 0) {
            finish(alert(UpdateAlert::Outcome::updateAvailable, **newest), userInitiated);
        } else {
            finish(alert(UpdateAlert::Outcome::upToDate), userInitiated);
        }
    });
}

void Updater::finish(const UpdateAlert& result, bool userInitiated) {
    checking_ = false;
    // A background check bothers the user only with news.
    if (!userInitiated && result.outcome != UpdateAlert::Outcome::updateAvailable) return;
    if (onAlert) onAlert(result);
}

void Updater::startBackgroundChecks(std::chrono::milliseconds firstDelay) {
    background_.start(firstDelay);
}

}  // namespace quill::updater
