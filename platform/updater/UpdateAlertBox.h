#pragma once
// Shows an update check's outcome as a modal information box. For a newer version the box
// offers to open its page in the web browser.

#include "platform/updater/Updater.h"

namespace quill::updater {

// Returns when the user closes the box.
void showUpdateAlert(const UpdateAlert& alert);

}  // namespace quill::updater
