#pragma once
// The updater's own boxes: a found update, "up to date" and failures each in a box that does not
// block (no event loop of its own runs while it shows), its texts selectable. A found update's box
// shows the release notes as plain text behind "Show Details…" and answers its reply: "Open
// Download Page" installs, "Skip This Version" skips, "Not Now" or closing the box dismisses. Every
// box is marked as one of the updater's windows (`updaterWindowProperty`), so that other windows'
// code can tell them apart. Main thread.

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include "platform/updater/UserDriver.h"

namespace quill::updater {

// A window with this property set to true belongs to the updater.
inline constexpr const char* updaterWindowProperty = "quillUpdaterWindow";

class StandardUserDriver final : public UserDriver {
public:
    StandardUserDriver(QString appName, QString appVersion);
    ~StandardUserDriver() override;

    void showUpdatePermissionRequest(std::function<void(bool)> reply) override;
    void showUserInitiatedUpdateCheck(Callback cancellation) override;
    void showUpdateFound(const UpdateItem& item, const UpdateState& state,
                         UpdateReply reply) override;
    void showUpdateReleaseNotes(const QByteArray& data) override;
    void showUpdateReleaseNotesFailedToDownload(const QString& error) override;
    void showUpdateNotFound(const UpdateAlert& alert, Callback acknowledgement) override;
    void showUpdaterError(const UpdateAlert& alert, Callback acknowledgement) override;
    void showDownloadInitiated(Callback cancellation) override;
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t bytes) override;
    void showDownloadDidReceiveData(std::uint64_t bytes) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showExtractionReceivedProgress(double fraction) override;
    void showReadyToInstallAndRelaunch(UpdateReply reply) override;
    void showInstallingUpdate(bool applicationTerminated,
                              Callback retryTerminatingApplication) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, Callback acknowledgement) override;
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;

    // The boxes on show (null when none): a found update's, and the last outcome's.
    QMessageBox* updateBox() const { return updateBox_; }
    QMessageBox* outcomeBox() const { return outcomeBox_; }

private:
    void showOutcome(const UpdateAlert& alert, Callback acknowledgement);

    QString appName_;
    QString appVersion_;
    QPointer<QMessageBox> updateBox_;
    QPointer<QMessageBox> outcomeBox_;
};

}  // namespace quill::updater
