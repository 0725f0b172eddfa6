/*
 * Runs the application's launch and termination steps, each at most once, and reaches the rest of
 * the program only through the hooks. Launch starts the model, makes the update checker, arms the
 * optional "quitAfter" timer and, on a first launch, records the greeting and opens the settings
 * window. Termination stops the model.
 */
#include "QuillmereApp/AppDelegate.h"

#include <cmath>
#include <limits>

#include <QTimer>

namespace quill {

AppDelegate::AppDelegate(UserDefaults& defaults, Hooks hooks, QObject* parent)
    : QObject(parent), defaults_(defaults), hooks_(std::move(hooks)) {}

// The switch is read in seconds and rounded up to whole milliseconds: 1.2345 s gives ceil(1234.5)
// = 1235 ms. NaN, infinity, zero and negatives give none.
std::optional<int> AppDelegate::quitDelayMs(const UserDefaults& defaults) {
    const double seconds = defaults.doubleValue(quitAfterKey);
    if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    const double ms = std::ceil(seconds * 1000);
    // Clamping before the cast keeps a huge number of seconds from overflowing int.
    return static_cast<int>(std::min(ms, static_cast<double>(std::numeric_limits<int>::max())));
}

void AppDelegate::applicationDidFinishLaunching() {
    // A second call does nothing, so the model never starts twice.
    if (launched_) return;
    launched_ = true;
    if (hooks_.startModel) hooks_.startModel();
    if (hooks_.makeUpdater) hooks_.makeUpdater();

    if (const std::optional<int> delay = quitDelayMs(defaults_)) {
        // The delegate is the timer's context, so the quit request is not made once the delegate
        // is gone.
        QTimer::singleShot(*delay, this, [this] {
            if (hooks_.quit) hooks_.quit();
        });
    }

    // A greeting the store cannot remember would come back at every launch.
    if (!defaults_.boolValue(welcomedKey) && !defaults_.problem()) {
        defaults_.setBool(welcomedKey, true);
        defaults_.setBool(firstRunTipKey,
                          true);  // the settings window's Scenes tab reads and clears it
        if (hooks_.openSettings) hooks_.openSettings();
    }
}

void AppDelegate::applicationWillTerminate() {
    if (terminated_) return;
    terminated_ = true;
    if (hooks_.stopModel) hooks_.stopModel();
}

}  // namespace quill
