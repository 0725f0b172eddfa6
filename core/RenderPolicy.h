#pragma once
// The render policy: the one rule that turns the machine's power state, a display's situation and
// the user's settings into what that display does: draw at a frame rate and a resolution scale,
// or hold its last frame for a stated reason. Pure functions over small values.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/Settings.h"

namespace quill {

// The system's thermal pressure; ordered by its raw value.
enum class ThermalLevel : int { nominal = 0, fair = 1, serious = 2, critical = 3 };

inline constexpr std::array<ThermalLevel, 4> allThermalLevels{
    ThermalLevel::nominal, ThermalLevel::fair, ThermalLevel::serious, ThermalLevel::critical};

// The level of a raw value 0...3; none for any other integer.
std::optional<ThermalLevel> thermalLevelFromRawValue(int raw);

// The facts one decision rests on.
struct PowerContext {
    bool onBattery;
    bool lowPowerMode;
    ThermalLevel thermal;
    bool screenLocked;
    bool displaysAsleep;
    bool screensaverRunning;
    bool systemSleeping;

    PowerContext(bool onBattery_, bool lowPowerMode_, ThermalLevel thermal_, bool screenLocked_,
                 bool displaysAsleep_, bool screensaverRunning_, bool systemSleeping_)
        : onBattery(onBattery_),
          lowPowerMode(lowPowerMode_),
          thermal(thermal_),
          screenLocked(screenLocked_),
          displaysAsleep(displaysAsleep_),
          screensaverRunning(screensaverRunning_),
          systemSleeping(systemSleeping_) {}

    friend bool operator==(const PowerContext&, const PowerContext&) = default;
};

// Why a display holds still, in order of precedence. The raw value is the case name.
enum class PauseReason {
    user,
    systemSleep,
    locked,
    displayAsleep,
    screensaver,
    covered,
    thermal,
    battery,
    lowPower,
};

inline constexpr std::array<PauseReason, 9> allPauseReasons{
    PauseReason::user,          PauseReason::systemSleep, PauseReason::locked,
    PauseReason::displayAsleep, PauseReason::screensaver, PauseReason::covered,
    PauseReason::thermal,       PauseReason::battery,     PauseReason::lowPower};

std::string_view rawValue(PauseReason reason);
// The status text shown for the reason, such as "Paused while the screen is locked".
std::string_view label(PauseReason reason);
std::optional<PauseReason> pauseReasonFromRawValue(std::string_view raw);

// What a display does: render at most `fps` frames a second at `scale` times its pixel size, or
// stay paused on its last frame.
class RenderDecision {
public:
    static RenderDecision render(int fps, float scale) {
        return RenderDecision(true, fps, scale, PauseReason::user);
    }
    static RenderDecision paused(PauseReason reason) {
        return RenderDecision(false, 0, 0.0f, reason);
    }

    bool isRendering() const { return rendering_; }
    // The frame rate of a render decision; 0 when paused.
    int fps() const { return rendering_ ? fps_ : 0; }
    // The scale of a render decision; none when paused.
    std::optional<float> scale() const {
        return rendering_ ? std::optional<float>(scale_) : std::nullopt;
    }
    // The reason of a pause; none when rendering.
    std::optional<PauseReason> pauseReason() const {
        return rendering_ ? std::nullopt : std::optional<PauseReason>(reason_);
    }
    // The display's status line: the pause reason's text, or "Animating at 30 fps", with
    // ", half resolution" after it at any scale below 1.
    std::string label() const;
    // The label with the rate frames were really drawn at, when that is far below the chosen one
    // (under half of it): "Animating at 0.4 of 30 fps". Otherwise label().
    std::string label(std::optional<double> drawnFPS) const;

    friend bool operator==(const RenderDecision& a, const RenderDecision& b) {
        if (a.rendering_ != b.rendering_) return false;
        return a.rendering_ ? (a.fps_ == b.fps_ && a.scale_ == b.scale_) : a.reason_ == b.reason_;
    }

private:
    RenderDecision(bool rendering, int fps, float scale, PauseReason reason)
        : rendering_(rendering), fps_(fps), scale_(scale), reason_(reason) {}

    bool rendering_;
    int fps_;
    float scale_;
    PauseReason reason_;
};

struct RenderPolicy {
    static constexpr int batteryFPS = 15;  // on battery or in Low Power Mode
    static constexpr float batteryScale = 0.5f;
    static constexpr int fairFPS = 24;       // thermal level fair
    static constexpr int seriousFPS = 15;    // thermal level serious
    static constexpr int secondaryFPS = 15;  // displays other than the main one
    static constexpr int saverFPS = 24;      // while battery saver is active
    static constexpr float saverHeavyScale =
        0.5f;  // heavy scenes under battery saver, quality auto

    // The decision for one display. `occluded`: its wallpaper is covered by windows;
    // `secondary`: it is not the main display; `autoScale`: its current automatic scale;
    // `heavyScene`: the scene being shown is heavy.
    static RenderDecision decide(const PowerContext& power, bool occluded,
                                 const QuillSettings& settings, bool secondary, float autoScale,
                                 bool heavyScene);

    // Battery saver is on always, or while on battery or in Low Power Mode when the user asks.
    static bool saverActive(const PowerContext& power, const QuillSettings& settings);
};

}  // namespace quill
