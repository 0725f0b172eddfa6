/*
 * Maps power state, occlusion and settings to a render or pause decision, and turns reasons and
 * decisions into raw strings and status text. `decide` first checks the pause reasons in order and
 * returns the first that holds. Otherwise it sets a starting rate and scale and lowers them with
 * each cap in turn.
 */
#include "core/RenderPolicy.h"

#include <algorithm>
#include <cmath>

namespace quill {

std::optional<ThermalLevel> thermalLevelFromRawValue(int raw) {
    // Accepts exactly the four enumerator values.
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<ThermalLevel>(raw);
}

std::string_view rawValue(PauseReason reason) {
    switch (reason) {
        case PauseReason::user: return "user";
        case PauseReason::systemSleep: return "systemSleep";
        case PauseReason::locked: return "locked";
        case PauseReason::displayAsleep: return "displayAsleep";
        case PauseReason::screensaver: return "screensaver";
        case PauseReason::covered: return "covered";
        case PauseReason::thermal: return "thermal";
        case PauseReason::battery: return "battery";
        case PauseReason::lowPower: return "lowPower";
    }
    // Reached only for a value outside the enumerators.
    return "user";
}

std::string_view label(PauseReason reason) {
    switch (reason) {
        case PauseReason::user: return "Paused";
        case PauseReason::systemSleep: return "Paused while the computer sleeps";
        case PauseReason::locked: return "Paused while the screen is locked";
        case PauseReason::displayAsleep: return "Paused while the display sleeps";
        case PauseReason::screensaver: return "Paused during the screen saver";
        case PauseReason::covered: return "Paused while covered";
        case PauseReason::thermal: return "Paused: the computer is very hot";
        case PauseReason::battery: return "Still frame on battery";
        case PauseReason::lowPower: return "Still frame in power saver mode";
    }
    return "Paused";
}

std::optional<PauseReason> pauseReasonFromRawValue(std::string_view raw) {
    for (PauseReason r : allPauseReasons) {
        // Exact, case-sensitive match against every reason's raw value: the inverse of `rawValue`.
        if (rawValue(r) == raw) return r;
    }
    return std::nullopt;
}

std::string RenderDecision::label() const {
    if (!rendering_) return std::string(quill::label(reason_));
    return "Animating at " + std::to_string(fps_) +
           (scale_ >= 1.0f ? " fps" : " fps, half resolution");
}

std::string RenderDecision::label(std::optional<double> drawnFPS) const {
    // The plain label is used when paused, when no rate was measured, or when the drawn rate is at
    // least half the chosen one. The negated test also sends not a number there.
    if (!rendering_ || !drawnFPS || !(*drawnFPS < 0.5 * fps_)) return label();
    // One decimal below 10 frames a second, whole frames above.
    const double rate = std::max(*drawnFPS, 0.0);
    // 9.95 rather than 10 so that a rate which would round to "10.0" shows as "10". For example,
    // 9.96 rounds to 10, while 7.36 becomes 74 tenths and shows "7.4".
    const int decimals = rate < 9.95 ? 1 : 0;
    const double factor = decimals ? 10 : 1;
    const long scaled = std::lround(rate * factor);
    std::string text = std::to_string(scaled / static_cast<long>(factor));
    if (decimals) text += "." + std::to_string(scaled % 10);
    return "Animating at " + text + " of " + std::to_string(fps_) +
           (scale_ >= 1.0f ? " fps" : " fps, half resolution");
}

bool RenderPolicy::saverActive(const PowerContext& power, const QuillSettings& settings) {
    return settings.batterySaver ||
           (settings.batterySaverOnBattery && (power.onBattery || power.lowPowerMode));
}

RenderDecision RenderPolicy::decide(const PowerContext& power, bool occluded,
                                    const QuillSettings& settings, bool secondary, float autoScale,
                                    bool heavyScene) {
    // Reasons outside the machine's power, in order of precedence.
    if (settings.userPaused) return RenderDecision::paused(PauseReason::user);
    if (power.systemSleeping) return RenderDecision::paused(PauseReason::systemSleep);
    if (power.screenLocked) return RenderDecision::paused(PauseReason::locked);
    if (power.displaysAsleep) return RenderDecision::paused(PauseReason::displayAsleep);
    if (power.screensaverRunning) return RenderDecision::paused(PauseReason::screensaver);
    if (occluded) return RenderDecision::paused(PauseReason::covered);
    // Only critical heat pauses; fair and serious only cap the rate further down.
    if (power.thermal == ThermalLevel::critical)
        return RenderDecision::paused(PauseReason::thermal);

    // An unsanitised cap cannot produce other rates.
    const bool offered =
        std::find(QuillSettings::fpsChoices.begin(), QuillSettings::fpsChoices.end(),
                  settings.fpsCap) != QuillSettings::fpsChoices.end();
    int fps = offered ? settings.fpsCap : 30;

    float scale = 1.0f;
    switch (settings.quality) {
        // fmax/fmin so that a scale that is not a number lands on the low end.
        case Quality::auto_: scale = std::fmin(std::fmax(autoScale, 0.5f), 1.0f); break;
        case Quality::full: scale = 1.0f; break;
        case Quality::half: scale = 0.5f; break;
    }

    if (saverActive(power, settings)) {
        fps = std::min(fps, saverFPS);
        if (settings.quality == Quality::auto_ && heavyScene)
            scale = std::min(scale, saverHeavyScale);
    }

    // With both flags set, the reason is battery. Every cap below takes a minimum, so the caps may
    // come in any order.
    if (power.onBattery || power.lowPowerMode) {
        if (!settings.runOnBattery) {
            return RenderDecision::paused(power.onBattery ? PauseReason::battery
                                                          : PauseReason::lowPower);
        }
        fps = std::min(fps, batteryFPS);
        scale = std::min(scale, batteryScale);
    }

    if (power.thermal == ThermalLevel::fair) fps = std::min(fps, fairFPS);
    if (power.thermal == ThermalLevel::serious) fps = std::min(fps, seriousFPS);

    // For example, with a cap of 60, battery allowed, thermal fair and a secondary display:
    // min(60, 15) = 15, fair leaves 15, secondary leaves 15. The display draws 15 fps at a scale
    // of at most 0.5.
    if (secondary && !settings.secondaryFullRate) fps = std::min(fps, secondaryFPS);

    return RenderDecision::render(fps, scale);
}

}  // namespace quill
