#pragma once
// The idle scene: the current scene full screen, above everything, on every display once the
// user has given no input for a set number of minutes, taken away at the first input. One idle
// window per display, each with its own SceneSurfaceView on the same frame driver as the
// wallpaper, so that the one scene draws both.
//
// The owner sets `enabled` and `minutes` through `configure` at every reconfiguration. A preview
// (`show`, the settings window's "Preview Now") shows the scene whether or not it is enabled and
// whether or not the user is idle; reconfiguring dismisses a scene that showed by itself when it
// is disabled, and any scene when the setting is turned off, but leaves a preview alone.
//
// The check runs every 5 seconds while hidden and enabled, never while hidden and disabled, and
// every 0.25 seconds while shown. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/display/MediaClock.h"

namespace quill {

class FrameDriver;
class PlatformWindow;
class SceneSurfaceView;
class WindowSystem;

// A repeating timer; destroying it stops it.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
};
// Starts a repeating timer of `interval` seconds, allowed to fire up to `tolerance` late.
using TimerFactory = std::function<std::unique_ptr<RepeatingTimer>(
    double interval, double tolerance, std::function<void()> tick)>;
// Timers on the Qt main loop.
TimerFactory qtTimers();

// What the idle check reads of the system.
struct IdleSource {
    // Seconds since the last input event of any kind; none when unknown (never idle then).
    std::function<std::optional<double>()> idleSeconds;
    // Something keeps the display awake (a video plays): the scene does not show by itself.
    std::function<bool()> displaySleepPrevented;
};

class IdleWindow {
public:
    IdleWindow(std::unique_ptr<PlatformWindow> window);
    ~IdleWindow();
    IdleWindow(const IdleWindow&) = delete;
    IdleWindow& operator=(const IdleWindow&) = delete;

    SceneSurfaceView& surface() { return *surface_; }
    PlatformWindow& window() { return *window_; }

private:
    std::unique_ptr<PlatformWindow> window_;
    std::unique_ptr<SceneSurfaceView> surface_;
};

class IdleScene {
public:
    static constexpr double hiddenInterval = 5;
    static constexpr double shownInterval = 0.25;
    static constexpr double toleranceFraction = 0.2;
    // Input this soon after showing (a key still held, a late event) does not dismiss the scene.
    static constexpr double graceSeconds = 0.3;

    IdleScene(FrameDriver& driver, WindowSystem& system, IdleSource source, MediaClock clock,
              TimerFactory timers);
    ~IdleScene();
    IdleScene(const IdleScene&) = delete;
    IdleScene& operator=(const IdleScene&) = delete;

    // Sets `enabled` and `minutes`, dismisses as described above, then reschedules the check.
    void configure(bool enabled, int minutes);
    // Replaces the check's timer: none while hidden and disabled.
    void schedule(double interval);

    // Shows the scene now as a preview (nothing happens while it shows).
    void show();
    void dismiss();
    // One timer tick.
    void check();

    bool showing() const { return !windows_.empty(); }
    bool isPreview() const { return showing() && preview_; }
    bool enabled() const { return enabled_; }
    int minutes() const { return minutes_; }
    // The idle windows, in display order; empty while hidden.
    std::size_t windowCount() const { return windows_.size(); }
    IdleWindow& window(std::size_t i) { return *windows_.at(i); }
    // The check's interval; none when there is no timer.
    std::optional<double> timerInterval() const {
        return timer_ ? std::optional<double>(interval_) : std::nullopt;
    }

    // Asked before showing by itself.
    std::function<bool()> allowed = [] { return true; };
    // Told true after showing and false after dismissing.
    std::function<void(bool)> onShowingChanged;

private:
    void present(bool preview);

    FrameDriver& driver_;
    WindowSystem& system_;
    IdleSource source_;
    MediaClock clock_;
    TimerFactory timers_;
    std::unique_ptr<RepeatingTimer> timer_;
    double interval_ = 0;
    std::vector<std::unique_ptr<IdleWindow>> windows_;
    // Windows closed by the last dismissal, kept until the next show: a dismissal may run inside
    // one of their input handlers.
    std::vector<std::unique_ptr<IdleWindow>> closed_;
    double shownAt_ = 0;
    bool preview_ = false;
    std::optional<std::uint64_t> previousWindow_;
    bool enabled_ = false;
    int minutes_ = 10;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quill
