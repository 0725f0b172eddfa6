#include "platform/updater/StandardUserDriver.h"

#include <QLabel>
#include <QPushButton>

#include "platform/updater/ReleaseNotes.h"

namespace quill::updater {

namespace {

QMessageBox* makeBox(const UpdateAlert& alert) {
    auto* box = new QMessageBox(QMessageBox::Information, QString(), alert.message);
    box->setInformativeText(alert.informative);
    // What a box says can be selected and copied (an address to paste into a browser above all).
    const Qt::TextInteractionFlags selectable =
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    box->setTextInteractionFlags(selectable);
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextInteractionFlags(selectable);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setProperty(updaterWindowProperty, true);
    return box;
}

void bringForward(QWidget* box) {
    box->show();
    box->raise();
    box->activateWindow();
}

void closeBox(QMessageBox* box) {
    if (box) box->close();
}

}  // namespace

StandardUserDriver::StandardUserDriver(QString appName, QString appVersion)
    : appName_(std::move(appName)), appVersion_(std::move(appVersion)) {}

StandardUserDriver::~StandardUserDriver() {
    closeBox(updateBox_);
    closeBox(outcomeBox_);
}

void StandardUserDriver::showUpdateFound(const UpdateItem& item, const UpdateState&,
                                         UpdateReply reply) {
    closeBox(updateBox_);
    QMessageBox* box = makeBox(updateAlert(UpdateAlert::Outcome::updateAvailable, appName_,
                                           appVersion_, item.displayVersion));
    QPushButton* open =
        box->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
    QPushButton* skip =
        box->addButton(QStringLiteral("Skip This Version"), QMessageBox::ActionRole);
    box->addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
    box->setDefaultButton(open);
    // The release notes, as plain text by the update bar's rules: never rendered as HTML.
    if (const QString notes = releaseNotesText(item.notes, item.notesFormat); !notes.isEmpty())
        box->setDetailedText(notes);
    // Closed any other way (Escape, the window's close button, the cycle's end): dismissed.
    QObject::connect(box, &QMessageBox::finished, box, [box, open, skip, reply] {
        const QAbstractButton* clicked = box->clickedButton();
        reply(clicked == open   ? UpdateChoice::install
              : clicked == skip ? UpdateChoice::skip
                                : UpdateChoice::dismiss);
    });
    updateBox_ = box;
    bringForward(box);
}

void StandardUserDriver::showUpdateInFocus() {
    if (updateBox_) bringForward(updateBox_);
}

void StandardUserDriver::dismissUpdateInstallation() { closeBox(updateBox_); }

void StandardUserDriver::showUpdateNotFound(const UpdateAlert& alert, Callback acknowledgement) {
    showOutcome(alert, std::move(acknowledgement));
}

void StandardUserDriver::showUpdaterError(const UpdateAlert& alert, Callback acknowledgement) {
    showOutcome(alert, std::move(acknowledgement));
}

void StandardUserDriver::showOutcome(const UpdateAlert& alert, Callback acknowledgement) {
    closeBox(outcomeBox_);
    QMessageBox* box = makeBox(alert);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QObject::connect(box, &QMessageBox::finished, box, [acknowledgement] {
        if (acknowledgement) acknowledgement();
    });
    outcomeBox_ = box;
    bringForward(box);
}

// Our updater asks no permission (its daily check is part of the program) and never downloads or
// installs, so the steps below have nothing to show. A reply handed to them is dropped, which
// answers it with dismiss.
void StandardUserDriver::showUpdatePermissionRequest(std::function<void(bool)>) {}
void StandardUserDriver::showUserInitiatedUpdateCheck(Callback) {}
void StandardUserDriver::showUpdateReleaseNotes(const QByteArray&) {}
void StandardUserDriver::showUpdateReleaseNotesFailedToDownload(const QString&) {}
void StandardUserDriver::showDownloadInitiated(Callback) {}
void StandardUserDriver::showDownloadDidReceiveExpectedContentLength(std::uint64_t) {}
void StandardUserDriver::showDownloadDidReceiveData(std::uint64_t) {}
void StandardUserDriver::showDownloadDidStartExtractingUpdate() {}
void StandardUserDriver::showExtractionReceivedProgress(double) {}
void StandardUserDriver::showReadyToInstallAndRelaunch(UpdateReply) {}
void StandardUserDriver::showInstallingUpdate(bool, Callback) {}
void StandardUserDriver::showUpdateInstalledAndRelaunched(bool, Callback) {}

}  // namespace quill::updater
