/*
 * Builds a modal information box from an alert's two texts. It offers "Open Download Page" and
 * "Not Now" only for an available update with a valid page, and "OK" otherwise. It blocks until
 * the box closes, then opens the page only if that button was chosen.
 */
#include "platform/updater/UpdateAlertBox.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace quill::updater {

void showUpdateAlert(const UpdateAlert& alert) {
    QMessageBox box(QMessageBox::Information, QString(), alert.message);
    box.setInformativeText(alert.informative);
    QPushButton* open = nullptr;
    // `open` stays null otherwise, so the check after `exec` can never open a page.
    if (alert.outcome == UpdateAlert::Outcome::updateAvailable && alert.page.isValid()) {
        open = box.addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
    } else {
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    }
    box.show();
    box.raise();
    box.activateWindow();
    // Runs the box's own event loop and returns only when the box is closed.
    box.exec();
    if (open && box.clickedButton() == open) QDesktopServices::openUrl(alert.page);
}

}  // namespace quill::updater
