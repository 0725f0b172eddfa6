/*
 * Runs the idle scene. A timer from the injected factory ticks check, which shows one window per
 * screen once the user has been idle long enough and dismisses them after new input; show presents
 * a preview directly. configure updates enabled and minutes, may dismiss, and always reschedules,
 * so the timer's interval follows whether the scene is shown. Timer ticks and window callbacks
 * reach the scene only through a weak pointer to alive_, so none of them runs after the scene is
 * destroyed.
 */
#include "QuillmereApp/IdleScene.h"

#include "QuillmereApp/WallpaperWindow.h"
#include "engine/FrameDriver.h"

#include <QTimer>

#include "platform/log/EventLog.h"

namespace quill {

namespace {

class QtRepeatingTimer final : public RepeatingTimer {
public:
    QtRepeatingTimer(double interval, double tolerance, std::function<void()> tick) {
        // The interval in seconds becomes milliseconds, at least 1: 0.25 gives 250 ms.
        const int ms = std::max(1, static_cast<int>(interval * 1000));
        // A coarse timer may fire up to 5 % late, within the tolerance asked for here.
        timer_.setTimerType(tolerance >= interval * 0.05 ? Qt::CoarseTimer : Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
        timer_.start(ms);
    }

private:
    QTimer timer_;
};

}  // namespace

TimerFactory qtTimers() {
    return [](double interval, double tolerance,
              std::function<void()> tick) -> std::unique_ptr<RepeatingTimer> {
        return std::make_unique<QtRepeatingTimer>(interval, tolerance, std::move(tick));
    };
}

IdleWindow::IdleWindow(std::unique_ptr<PlatformWindow> window)
    : window_(std::move(window)), surface_(makeSurface(*window_)) {}

IdleWindow::~IdleWindow() { surface_.reset(); }

IdleScene::IdleScene(FrameDriver& driver, WindowSystem& system, IdleSource source, MediaClock clock,
                     TimerFactory timers)
    : driver_(driver),
      system_(system),
      source_(std::move(source)),
      clock_(std::move(clock)),
      timers_(std::move(timers)) {}

// The timer stops first, so no check runs while windows close; each surface leaves the frame
// driver before its window is closed.
IdleScene::~IdleScene() {
    *alive_ = false;
    timer_.reset();
    for (auto& w : windows_) {
        driver_.removeSurface(w->surface());
        w->window().close();
    }
}

void IdleScene::configure(bool enabled, int minutes) {
    // Only a change from enabled to disabled dismisses a preview; a call that keeps the scene
    // disabled leaves a preview showing.
    const bool turnedOff = enabled_ && !enabled;
    enabled_ = enabled;
    minutes_ = minutes;
    if (!enabled_ && (turnedOff || !preview_)) dismiss();
    schedule(showing() ? shownInterval : hiddenInterval);
}

void IdleScene::schedule(double interval) {
    timer_.reset();
    // The old timer is always dropped first, so a hidden, disabled scene is left with none.
    if (!enabled_ && !showing()) return;
    interval_ = interval;
    std::weak_ptr<bool> alive = alive_;
    timer_ = timers_(interval, interval * toleranceFraction, [this, alive] {
        if (alive.lock()) check();
    });
}

void IdleScene::check() {
    // An unknown idle time counts as 0: the scene never shows by itself, and a shown one goes
    // after the grace. Shown at 100, a tick at 102 with 1.5 idle seconds dismisses it (1.8 < 2);
    // with 1.9 it stays (2.2 is not < 2).
    const double idle = source_.idleSeconds ? source_.idleSeconds().value_or(0) : 0;
    if (showing()) {
        if (idle + graceSeconds < clock_() - shownAt_) dismiss();
        return;
    }
    // 10 minutes means 600 idle seconds.
    if (!enabled_ || idle < minutes_ * 60.0) return;
    if (allowed && !allowed()) return;
    if (source_.displaySleepPrevented && source_.displaySleepPrevented()) return;
    present(false);
}

void IdleScene::show() { present(true); }

void IdleScene::present(bool preview) {
    if (showing()) return;
    // The windows of the previous dismissal are freed only here.
    closed_.clear();
    preview_ = preview;
    // Remembered so that dismiss can activate it again.
    previousWindow_ = system_.foreignActiveWindow();
    const std::vector<DisplayScreen> screens = system_.screens();
    std::weak_ptr<bool> alive = alive_;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        auto window =
            std::make_unique<IdleWindow>(system_.makeIdleWindow(screens[i], [this, alive] {
                if (alive.lock()) dismiss();
            }));
        SceneSurfaceView& surface = window->surface();
        surface.setDisplayIndex(static_cast<int>(i));
        surface.setInteractive(false);
        surface.setParallaxEnabled(false);
        surface.setPointerReacts(false);
        window->window().setFrame(screens[i].frame);
        placeSurface(surface, screens[i].frame, screens[i].backingScale);
        driver_.addSurface(surface);
        windows_.push_back(std::move(window));
    }
    // By index: applying a decision may reach code that changes the list.
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        windows_[i]->window().orderFront();
        // 30 fps at full scale until apply replaces this with the policy's decision.
        windows_[i]->surface().apply(RenderDecision::render(30, 1.0f));
    }
    system_.hideCursorUntilMouseMoves();
    shownAt_ = clock_();
    logEvent("idle scene shown");
    if (onShowingChanged) onShowingChanged(true);
    // Scheduled only if the callback above did not dismiss the scene.
    if (*alive_ && showing()) schedule(shownInterval);
}

void IdleScene::dismiss() {
    if (!showing()) return;
    // The list is taken out first: what runs below may re-enter the model and the idle scene.
    auto windows = std::move(windows_);
    windows_.clear();
    preview_ = false;
    for (auto& w : windows) {
        w->surface().apply(RenderDecision::paused(PauseReason::user));
        driver_.removeSurface(w->surface());
        w->window().close();
    }
    // Kept alive, not destroyed: the dismissal may be running inside one of these windows'
    // handlers.
    closed_ = std::move(windows);
    if (previousWindow_) system_.activate(*previousWindow_);
    previousWindow_.reset();
    logEvent("idle scene dismissed");
    if (onShowingChanged) onShowingChanged(false);
    if (*alive_ && !showing()) schedule(hiddenInterval);
}

}  // namespace quill
