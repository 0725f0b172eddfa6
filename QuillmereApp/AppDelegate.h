#pragma once
// What the application does when launching has finished and when it terminates: starts the
// model, makes the shared update checker, honours the developer switch "quitAfter", and greets a
// first launch with the settings window (unless the settings cannot be saved, so that it could
// not tell the next launch); at termination it stops the model.
//
// The delegate reaches the rest of the program through the hooks it is given, so that it is
// tested without a model, windows or network. Main thread.

#include <functional>
#include <optional>

#include <QObject>

#include "platform/defaults/UserDefaults.h"

namespace quill {

class AppDelegate final : public QObject {
public:
    struct Hooks {
        std::function<void()> startModel;    // the model's start (windows, callbacks, first apply)
        std::function<void()> stopModel;     // the model's stop
        std::function<void()> makeUpdater;   // makes the shared update checker unless it exists
        std::function<void()> openSettings;  // opens the settings window ("settings", no tab)
        std::function<void()> quit;          // the application's terminate request
    };

    static inline const char* const quitAfterKey = "quitAfter";
    static inline const char* const welcomedKey = "welcomed";
    static inline const char* const firstRunTipKey = "showFirstRunTip";

    AppDelegate(UserDefaults& defaults, Hooks hooks, QObject* parent = nullptr);

    // Once, when launching has finished (the event loop runs).
    void applicationDidFinishLaunching();
    // Once, when the application is about to quit.
    void applicationWillTerminate();

    // The "quitAfter" delay in milliseconds when it asks to quit (a finite number of seconds
    // above 0); none otherwise.
    static std::optional<int> quitDelayMs(const UserDefaults& defaults);

private:
    UserDefaults& defaults_;
    Hooks hooks_;
    bool launched_ = false;
    bool terminated_ = false;
};

}  // namespace quill
