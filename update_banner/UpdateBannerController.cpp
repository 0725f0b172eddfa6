/*
 * Lets the update bar stand in front of the updater's standard driver for found updates.
 * showUpdateFound routes each found update either to the standard driver or into held_, with an
 * offer shown by the banner. The banner's callback comes back through resolve, which turns the
 * bar's choice into the updater's reply or hands the held update to the standard driver.
 * dismissUpdateInstallation ends a cycle and clears the offer, bar and badge. After an install
 * answer, installFrame_ keeps the bar window's frame, so the download, extraction and
 * ready-to-install steps can re-centre the updater's windows on it.
 */
#include "update_banner/UpdateBannerController.h"

#include <QCoreApplication>

#include "platform/log/EventLog.h"
#include "platform/updater/StandardUserDriver.h"
#include "platform/updater/UpdateFeed.h"
#include "update_banner/UpdateBannerHost.h"

namespace quill {

using updater::UpdateChoice;

UpdateBannerUserDriver::UpdateBannerUserDriver(std::unique_ptr<updater::UserDriver> standard,
                                               UpdateBanner& banner)
    : standard_(std::move(standard)), banner_(banner) {}

UpdateBannerUserDriver::~UpdateBannerUserDriver() = default;

UpdateBanner::Offer UpdateBannerUserDriver::makeOffer(const updater::UpdateItem& item,
                                                      const updater::UpdateState& state) const {
    // The first address that updater::isWebAddress accepts wins, release notes before full release
    // notes. If only the full address passes, it is kept; if neither passes, the offer has no
    // notes URL.
    std::optional<QUrl> notesURL;
    for (const QUrl& url : {item.releaseNotesURL, item.fullReleaseNotesURL}) {
        if (!notesURL && updater::isWebAddress(url)) notesURL = url;
    }
    // The updater's stage number maps as 1 to downloaded and 2 to installing; any other value
    // counts as not downloaded.
    const UpdateBannerStage stage = state.stage == 1   ? UpdateBannerStage::downloaded
                                    : state.stage == 2 ? UpdateBannerStage::installing
                                                       : UpdateBannerStage::notDownloaded;
    // The fields are in the Offer's declaration order: display name, offered version, running
    // version, plain-text notes, URL, stage.
    return {UpdateBanner::appDisplayName(),
            item.displayVersion,
            QCoreApplication::applicationVersion(),
            UpdateBannerLogic::notesText(item.notes, item.notesFormat),
            notesURL,
            stage};
}

void UpdateBannerUserDriver::showUpdateFound(const updater::UpdateItem& item,
                                             const updater::UpdateState& state,
                                             updater::UpdateReply reply) {
    // When the bar is kept out of windows, no window is needed, so this is true. Otherwise the
    // host, made here on first use, must find a best window right now.
    const bool hasWindow = !banner_.attachesToWindows() || banner_.host().bestWindow().has_value();
    // The bar is chosen only for a background check of an update that is neither critical nor
    // information-only, with the bar enabled and a window. For example, a user-initiated check
    // always goes to the standard driver.
    const auto route =
        UpdateBannerLogic::route(state.userInitiated, item.isCritical, item.isInformationOnly,
                                 banner_.isEnabled(), hasWindow);
    if (route == UpdateBannerRoute::standard) {
        // Background finds still badge the application even when the standard window shows them;
        // user-initiated checks leave the badge alone.
        if (!state.userInitiated) banner_.setDockBadge();
        standard_->showUpdateFound(item, state, std::move(reply));
        return;
    }
    // A reply still held goes first (dropped, it answers dismiss), so that whatever that does
    // cannot touch the new one.
    std::exchange(held_, std::nullopt).reset();
    // Item, state and reply are kept until the bar answers, or until the standard driver takes
    // them over.
    held_ = Held{item, state, std::move(reply)};
    // The callback holds only a weak_ptr to alive_. After the driver is destroyed, lock() fails
    // and a late answer from the banner does nothing.
    banner_.show(makeOffer(item, state),
                 [this, alive = std::weak_ptr<bool>(alive_)](UpdateBannerChoice choice) {
                     if (alive.lock()) resolve(choice);
                 });
}

void UpdateBannerUserDriver::resolve(UpdateBannerChoice choice) {
    // An answer with nothing held is ignored, as with a second answer or one arriving after
    // dismissUpdateInstallation.
    if (!held_) return;
    // held_ is emptied before any reply runs. A reply that re-enters the driver therefore finds
    // nothing held and cannot be answered twice.
    const Held held = std::move(*std::exchange(held_, std::nullopt));
    switch (choice) {
        case UpdateBannerChoice::install:
            // Only an install answer keeps the frame the banner recorded at the answer; the other
            // answers reset it, so recentre does nothing.
            installFrame_ = banner_.lastFrame();
            held.reply(UpdateChoice::install);
            break;
        case UpdateBannerChoice::later:
            installFrame_.reset();
            held.reply(UpdateChoice::dismiss);
            break;
        case UpdateBannerChoice::skip:
            installFrame_.reset();
            held.reply(UpdateChoice::skip);
            break;
        case UpdateBannerChoice::showFullWindow:
            installFrame_.reset();
            // The same item, state and reply go to the standard driver, so the user answers in its
            // window instead of at the bar.
            standard_->showUpdateFound(held.item, held.state, held.reply);
            standard_->showUpdateInFocus();
            break;
    }
}

void UpdateBannerUserDriver::showUpdateInFocus() {
    // While holding, this goes through the banner's choose, which clears the offer and bar. The
    // handler then reaches resolve's showFullWindow branch.
    if (held_) banner_.choose(UpdateBannerChoice::showFullWindow);
    else standard_->showUpdateInFocus();
}

void UpdateBannerUserDriver::dismissUpdateInstallation() {
    // The held reply is dropped uncalled; the cycle it belonged to has ended.
    std::optional<Held> dropped = std::exchange(held_, std::nullopt);
    // The offer, handler and bar are cleared only when an update was held. Dropping the handler
    // keeps a late bar answer from reaching the old callback.
    if (dropped) {
        banner_.setOffer(std::nullopt);
        banner_.setHandler(nullptr);
        banner_.host().remove();
    }
    // The frame, our badge and the standard driver's state are cleared whether or not anything was
    // held.
    installFrame_.reset();
    banner_.clearDockBadge();
    standard_->dismissUpdateInstallation();
}

void UpdateBannerUserDriver::recentre() {
    // installFrame_ is set only after an install answer at the bar, so in every other case this
    // does nothing.
    if (installFrame_) banner_.host().recentreUpdaterWindows(*installFrame_);
}

// ---- passed on as they come

void UpdateBannerUserDriver::showUpdatePermissionRequest(std::function<void(bool)> reply) {
    // The calls below go straight to the standard driver; only three of them also re-centre
    // afterwards.
    standard_->showUpdatePermissionRequest(std::move(reply));
}
void UpdateBannerUserDriver::showUserInitiatedUpdateCheck(Callback cancellation) {
    standard_->showUserInitiatedUpdateCheck(std::move(cancellation));
}
void UpdateBannerUserDriver::showUpdateReleaseNotes(const QByteArray& data) {
    standard_->showUpdateReleaseNotes(data);
}
void UpdateBannerUserDriver::showUpdateReleaseNotesFailedToDownload(const QString& error) {
    standard_->showUpdateReleaseNotesFailedToDownload(error);
}
void UpdateBannerUserDriver::showUpdateNotFound(const updater::UpdateAlert& alert,
                                                Callback acknowledgement) {
    standard_->showUpdateNotFound(alert, std::move(acknowledgement));
}
void UpdateBannerUserDriver::showUpdaterError(const updater::UpdateAlert& alert,
                                              Callback acknowledgement) {
    standard_->showUpdaterError(alert, std::move(acknowledgement));
}
void UpdateBannerUserDriver::showDownloadInitiated(Callback cancellation) {
    standard_->showDownloadInitiated(std::move(cancellation));
    // The re-centre runs after the standard driver has shown its window, so that window is among
    // the visible updater windows that get moved.
    recentre();
}
void UpdateBannerUserDriver::showDownloadDidReceiveExpectedContentLength(std::uint64_t bytes) {
    standard_->showDownloadDidReceiveExpectedContentLength(bytes);
}
void UpdateBannerUserDriver::showDownloadDidReceiveData(std::uint64_t bytes) {
    standard_->showDownloadDidReceiveData(bytes);
}
void UpdateBannerUserDriver::showDownloadDidStartExtractingUpdate() {
    standard_->showDownloadDidStartExtractingUpdate();
    recentre();
}
void UpdateBannerUserDriver::showExtractionReceivedProgress(double fraction) {
    standard_->showExtractionReceivedProgress(fraction);
}
void UpdateBannerUserDriver::showReadyToInstallAndRelaunch(updater::UpdateReply reply) {
    standard_->showReadyToInstallAndRelaunch(std::move(reply));
    recentre();
}
void UpdateBannerUserDriver::showInstallingUpdate(bool applicationTerminated,
                                                  Callback retryTerminatingApplication) {
    standard_->showInstallingUpdate(applicationTerminated, std::move(retryTerminatingApplication));
}
void UpdateBannerUserDriver::showUpdateInstalledAndRelaunched(bool relaunched,
                                                              Callback acknowledgement) {
    standard_->showUpdateInstalledAndRelaunched(relaunched, std::move(acknowledgement));
}

// ---- the controller

UpdateBannerController::UpdateBannerController(bool startingUpdater, http::HttpClient& http,
                                               updater::Updater::Config config,
                                               UserDefaults& defaults, UpdateBanner& banner,
                                               QObject* parent)
    : QObject(parent),
      userDriver_(std::make_unique<UpdateBannerUserDriver>(
          std::make_unique<updater::StandardUserDriver>(config.appName, config.appVersion),
          banner)),
      updater_(
          std::make_unique<updater::Updater>(http, std::move(config), *userDriver_, defaults)) {
    // Members are built in declaration order, so userDriver_ exists before updater_ takes a
    // reference to it, and updater_ is destroyed first.
    if (startingUpdater) startUpdater();
}

void UpdateBannerController::startUpdater() {
    // A failed start is only logged with the updater's error text; nothing retries it.
    if (const auto started = updater_->start(); !started)
        logEvent("UpdateBannerController: the updater failed to start: " +
                 started.error().toStdString());
}

void UpdateBannerController::checkForUpdates() { updater_->checkNow(); }

}  // namespace quill
