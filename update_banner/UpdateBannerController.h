#pragma once
// The updater with the update bar in front of its standard boxes.
//
// `UpdateBannerUserDriver` is the updater's user driver: a found update goes to the bar when the
// routing rule allows it (a background check of an ordinary update, the bar enabled, a window to
// carry it), and the user's answer at the bar becomes the updater's reply. Everything else goes
// to the standard driver it owns, which also gets a found update that the bar may not show, and
// one the user asks to see in full. After an install answer at the bar, the updater's windows
// that come up during the installation are centred on the window that carried the bar.
//
// `UpdateBannerController` builds our updater over this driver (with the standard boxes behind
// it); an application uses it in place of the updater with the standard driver alone. Main thread.

#include <memory>
#include <optional>

#include <QObject>
#include <QRectF>

#include "platform/defaults/UserDefaults.h"
#include "platform/http/HttpClient.h"
#include "platform/updater/Updater.h"
#include "platform/updater/UserDriver.h"
#include "update_banner/UpdateBanner.h"

namespace quill {

class UpdateBannerUserDriver final : public updater::UserDriver {
public:
    // `banner` outlives the driver.
    UpdateBannerUserDriver(std::unique_ptr<updater::UserDriver> standard, UpdateBanner& banner);
    ~UpdateBannerUserDriver() override;

    // The bar's offer for a found update. Only https release-notes addresses with a host are kept.
    UpdateBanner::Offer makeOffer(const updater::UpdateItem& item,
                                  const updater::UpdateState& state) const;
    // Answers the held update with the user's choice at the bar.
    void resolve(UpdateBannerChoice choice);

    bool isHolding() const { return held_.has_value(); }
    std::optional<QRectF> installFrame() const { return installFrame_; }
    updater::UserDriver& standard() { return *standard_; }

    void showUpdatePermissionRequest(std::function<void(bool)> reply) override;
    void showUserInitiatedUpdateCheck(Callback cancellation) override;
    void showUpdateFound(const updater::UpdateItem& item, const updater::UpdateState& state,
                         updater::UpdateReply reply) override;
    void showUpdateReleaseNotes(const QByteArray& data) override;
    void showUpdateReleaseNotesFailedToDownload(const QString& error) override;
    void showUpdateNotFound(const updater::UpdateAlert& alert, Callback acknowledgement) override;
    void showUpdaterError(const updater::UpdateAlert& alert, Callback acknowledgement) override;
    void showDownloadInitiated(Callback cancellation) override;
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t bytes) override;
    void showDownloadDidReceiveData(std::uint64_t bytes) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showExtractionReceivedProgress(double fraction) override;
    void showReadyToInstallAndRelaunch(updater::UpdateReply reply) override;
    void showInstallingUpdate(bool applicationTerminated,
                              Callback retryTerminatingApplication) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, Callback acknowledgement) override;
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;

private:
    struct Held {
        updater::UpdateItem item;
        updater::UpdateState state;
        updater::UpdateReply reply;
    };
    void recentre();

    std::unique_ptr<updater::UserDriver> standard_;
    UpdateBanner& banner_;
    std::optional<QRectF> installFrame_;
    std::optional<Held> held_;
    // The bar's handler answers only while the driver exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class UpdateBannerController final : public QObject {
public:
    // The http client, the defaults and the banner outlive the controller.
    UpdateBannerController(bool startingUpdater, http::HttpClient& http,
                           updater::Updater::Config config, UserDefaults& defaults,
                           UpdateBanner& banner, QObject* parent = nullptr);

    // Starts the updater's background checks; a failure is logged.
    void startUpdater();
    // A check the user started (the menu's "Check for Updates…").
    void checkForUpdates();

    updater::Updater& updater() { return *updater_; }
    UpdateBannerUserDriver& userDriver() { return *userDriver_; }

private:
    // The driver outlives the updater that calls it.
    std::unique_ptr<UpdateBannerUserDriver> userDriver_;
    std::unique_ptr<updater::Updater> updater_;
};

}  // namespace quill
