/*
 * Runs one update cycle at a time, tracked in phase_: idle, checking while a request is out, or
 * offering while the driver holds a found update. A user check probes the feed with HEAD and then
 * calls readFeed, while the background timer calls readFeed directly. Both paths end in finish,
 * which returns to idle and then either reports the outcome or calls offer. The reply that offer
 * hands the driver leads back to answer, which acts on the choice and ends the cycle.
 */
#include "platform/updater/Updater.h"

#include <QDesktopServices>
#include <QPointer>

namespace quill::updater {

// The default opener hands the page to the desktop's URL handler, and setOpenURL replaces it. The
// timer is not started here, so nothing runs in the background until start.
Updater::Updater(http::HttpClient& http, Config config, UserDriver& driver, UserDefaults& defaults,
                 QObject* parent)
    : QObject(parent),
      http_(http),
      config_(std::move(config)),
      driver_(driver),
      defaults_(defaults),
      openURL_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    background_.setTimerType(Qt::VeryCoarseTimer);
    // The timer is restarted first so the daily rhythm holds either way: a tick that finds a check
    // running or an offer open just waits another day.
    connect(&background_, &QTimer::timeout, this, [this] {
        background_.start(backgroundInterval);
        if (phase_ != Phase::idle) return;
        phase_ = Phase::checking;
        readFeed(false);
    });
}

// Only this path demands a host. checkNow accepts any non-empty address, so a user check still
// runs when start has failed.
Expected<void, QString> Updater::start(std::chrono::milliseconds firstDelay) {
    if (!config_.feedUrl.isValid() || config_.feedUrl.host().isEmpty())
        return Unexpected(QStringLiteral("no update feed is set"));
    background_.start(firstDelay);
    return {};
}

// For appName "App", appVersion "2.2" and appBuild "7", this gives "App/2.2 (build 7; Linux)".
// With no build, it gives "App/2.2 (Linux)".
QByteArray Updater::userAgent() const {
    const QString build =
        config_.appBuild.isEmpty() ? QString() : QStringLiteral("build ") + config_.appBuild + "; ";
    return (config_.appName + u'/' + config_.appVersion + QStringLiteral(" (") + build +
            QStringLiteral("Linux)"))
        .toUtf8();
}

void Updater::checkNow() {
    // A user check while an offer awaits its answer does not check again; it only asks the driver
    // to raise the offer.
    if (phase_ == Phase::offering) {
        driver_.showUpdateInFocus();
        return;
    }
    if (phase_ == Phase::checking) return;
    if (config_.feedUrl.isEmpty()) {
        finish(UpdateAlert::Outcome::noInformation, true);
        return;
    }
    phase_ = Phase::checking;
    http::Request probe;
    probe.method = "HEAD";
    probe.url = config_.feedUrl;
    probe.deadline = probeDeadline;
    probe.headers = {{"User-Agent", userAgent()}};
    http_.send(probe, this, [this](http::Result result) {
        switch (probeOutcome(result)) {
            case Probe::reachable: readFeed(true); break;
            case Probe::gone: finish(UpdateAlert::Outcome::noInformation, true); break;
            case Probe::failed: finish(UpdateAlert::Outcome::failed, true); break;
        }
    });
}

// For example, 200 or 405 goes on to read the feed, 410 means no information, and a 301 or a
// transport error fails.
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
    get.headers = {{"Accept", "application/rss+xml, application/xml, text/xml"},
                   {"User-Agent", userAgent()}};
    // 2 << 20 is 2,097,152 bytes, which caps the feed's body at 2 MiB.
    get.maxBodyBytes = 2 << 20;
    http_.send(get, this, [this, userInitiated](http::Result result) {
        using Outcome = UpdateAlert::Outcome;
        if (result && (result->status == 404 || result->status == 410))
            return finish(Outcome::noInformation, userInitiated);
        if (!result || result->status != 200) return finish(Outcome::failed, userInitiated);
        const auto newest = newestRelease(result->body);
        if (!newest) return finish(Outcome::failed, userInitiated);
        if (!*newest) return finish(Outcome::noInformation, userInitiated);
        // Versions are compared number by number: "2.10" is newer than "2.9", but "2.1.0" against
        // "2.1" is equal and reports up to date.
        if (compareVersions((*newest)->version, config_.appVersion) > 0)
            return finish(Outcome::updateAvailable, userInitiated, **newest);
        finish(Outcome::upToDate, userInitiated);
    });
}

void Updater::finish(UpdateAlert::Outcome outcome, bool userInitiated, const Release& release) {
    phase_ = Phase::idle;
    if (outcome == UpdateAlert::Outcome::updateAvailable) {
        // A skipped version is offered again only when the user asks.
        if (userInitiated || !isSkipped(release.version)) offer(release, userInitiated);
        return;
    }
    // A background check bothers the user only with news.
    if (!userInitiated) return;
    const UpdateAlert alert = updateAlert(outcome, config_.appName, config_.appVersion);
    if (outcome == UpdateAlert::Outcome::upToDate) driver_.showUpdateNotFound(alert, {});
    else driver_.showUpdaterError(alert, {});
}

void Updater::offer(const Release& release, bool userInitiated) {
    phase_ = Phase::offering;
    offered_ = release;
    // Each offer gets a new number, which its reply carries. answer then ignores a reply to an
    // earlier offer, and the QPointer drops the reply if the updater is gone.
    const quint64 cycle = ++cycle_;
    UpdateItem item;
    item.displayVersion = release.version;
    item.notes = release.notes;
    item.notesFormat = release.notesFormat;
    item.releaseNotesURL = release.notesLink;
    item.page = release.page;
    UpdateReply reply([self = QPointer<Updater>(this), cycle](UpdateChoice choice) {
        if (self) self->answer(cycle, choice);
    });
    driver_.showUpdateFound(item, UpdateState{userInitiated, 0}, std::move(reply));
}

void Updater::answer(quint64 cycle, UpdateChoice choice) {
    if (phase_ != Phase::offering || cycle != cycle_) return;
    phase_ = Phase::idle;
    bool pageNotOpened = false;
    switch (choice) {
        case UpdateChoice::install:
            // A page that is not an https address with a host is neither opened nor reported. Only
            // a failed open of a valid page shows the address.
            pageNotOpened = isWebAddress(offered_.page) && !openURL_(offered_.page);
            break;
        case UpdateChoice::skip:
            defaults_.setString(skippedVersionKey, offered_.version.toStdString());
            break;
        case UpdateChoice::dismiss: break;
    }
    // Every choice ends the cycle here, before any error box is shown. This includes the dismiss
    // that an unanswered UpdateReply sends when it is dropped.
    driver_.dismissUpdateInstallation();
    // Without a browser (no xdg-open, nothing that handles web addresses) the address is shown, so
    // that it can be copied.
    if (pageNotOpened) {
        driver_.showUpdaterError(updateAlert(UpdateAlert::Outcome::pageNotOpened, config_.appName,
                                             config_.appVersion, offered_.version, offered_.page),
                                 {});
    }
}

bool Updater::isSkipped(const QString& version) const {
    const std::optional<std::string> skipped = defaults_.string(skippedVersionKey);
    // A version at or below the skipped one counts as skipped. With "2.2" stored, a background
    // check finding 2.2 or 2.1 stays quiet, while 2.3 is offered.
    return skipped && compareVersions(version, QString::fromStdString(*skipped)) <= 0;
}

}  // namespace quill::updater
