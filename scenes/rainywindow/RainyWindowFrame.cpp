/*
 * Carries out the scene's GPU-free rules. update turns options, weather and sky into the shared
 * state, and advance adds a jump on top. Each RainPane owns a RainGlass plus optional clocks; the
 * first stepTo and the first beginLayers only set those clocks, and later calls step the glass by
 * the gap and gate layer redraws.
 */
#include "scenes/rainywindow/RainyWindowFrame.h"

#include <algorithm>
#include <cmath>

namespace quill {

void RainyWindowState::update(double step, const SceneOptionValues& options,
                              const std::optional<WeatherState>& weather, const SkyState& sky,
                              bool reduceMotion) {
    clock += step;
    dt = static_cast<float>(step);
    view = RainyWindowLook::view(RainyWindowLook::option(options, "view", "street"));
    const std::string_view rain = RainyWindowLook::option(options, "rain", "weather");
    intensity = RainyWindowLook::intensity(rain, weather);
    daylight = sky.daylight();
    if (RainyWindowLook::lightning(rain, weather) && !reduceMotion && clock >= nextLightning) {
        // The generator is drawn only when a flash fires, so the next flash lands 12 to 40 s
        // later: u = 0.5 gives clock + 26.
        const float u = rng.nextFloat(0, 1);
        nextLightning = clock + lightningGap + lightningSpread * static_cast<double>(u);
        lightning = 1;
    }
    // The fade also runs on the flash's own frame, so at dt = 1/60 a flash starts at about 0.958.
    lightning = std::fmax(0.0f, lightning - lightningDecay * dt);
}

void RainyWindowState::advance(double step, const SceneOptionValues& options,
                               const std::optional<WeatherState>& weather, const SkyState& sky,
                               bool reduceMotion, double seconds) {
    update(step, options, weather, sky, reduceMotion);
    // The jump comes after the frame's update, so update never sees it as its step.
    clock += seconds;
    advanced += seconds;
}

RainPane::RainPane(float aspect, float intensity, int displayIndex, double ahead)
    : glass(aspect, intensity, seed(displayIndex)) {
    glass.settle(settleSeconds + std::fmax(ahead, 0.0), settleKeepStrokes);
}

void RainPane::runOn(double seconds) {
    if (!(seconds > 0)) return;
    glass.settle(seconds, settleKeepStrokes);
    // Moving the last clock by the jump keeps the next stepTo from stepping again over seconds
    // that settle has already rained.
    if (lastClock) *lastClock += seconds;
}

float RainPane::viewAspect(int width, int height) {
    return static_cast<float>(width) / std::fmax(static_cast<float>(height), 1.0f);
}

std::uint64_t RainPane::seed(int displayIndex) {
    // Display 0 gets 7919 and display 1 gets 15838.
    return seedStep * (static_cast<std::uint64_t>(static_cast<std::int64_t>(displayIndex)) + 1);
}

bool RainPane::fits(float aspect) const {
    return std::fabs(glass.aspect() - std::fmax(aspect, RainGlass::minAspect)) < aspectTolerance;
}

void RainPane::stepTo(double clock, float intensity) {
    glass.intensity = intensity;
    // A clock at or behind the last one is only noted. A long pause is cut to a single 0.1 s step,
    // so after 2 s away the glass steps 0.1 s.
    if (lastClock && *lastClock < clock)
        glass.step(static_cast<float>(std::fmin(clock - *lastClock, maxStep)));
    lastClock = clock;
}

std::optional<LayerRedraw> RainPane::beginLayers(double clock) {
    // With the last redraw at 10.00, a call at 10.05 gets none and a call at 10.09 gets a redraw
    // with elapsed 0.09. A clock behind the last redraw always passes.
    if (!layersFresh && layersClock && clock >= *layersClock &&
        clock - *layersClock < layerInterval)
        return std::nullopt;
    const double elapsed = layersClock ? std::fmin(clock - *layersClock, maxRecovery) : 0.0;
    layersClock = clock;
    const LayerRedraw redraw{static_cast<float>(elapsed), layersFresh};
    layersFresh = false;
    return redraw;
}

void RainPane::followPointer(bool reactsToPointer, bool pointerActive,
                             std::optional<float2> pointer) {
    if (!reactsToPointer || !pointerActive || !pointer) {
        lastPointer.reset();
        return;
    }
    // Pointer (-1, 1) maps to the top-left corner (0, 0), and (1, -1) maps to the bottom-right
    // corner (aspect, 1).
    const float2 at(glass.aspect() * (0.5f + 0.5f * pointer->x), 0.5f - 0.5f * pointer->y);
    if (lastPointer && distance(*lastPointer, at) > pointerMinMove)
        glass.wipe({*lastPointer, at, pointerRadius});
    // The track moves even when no stroke is cut, so moves that are each under 0.002 never wipe,
    // however many there are.
    lastPointer = at;
}

void RainPane::dropStrokes() {
    glass.drainStrokes([](const std::vector<WipeStroke>&) {});
}

int2 rainLayerSize(int width, int height) {
    // Width 17 gives 8, 18 gives 9 and 1000 gives 500.
    const auto half = [](int pixels) { return pixels < 18 ? 8 : pixels / 2; };
    return {half(width), half(height)};
}

float recoverAlpha(float intensity, float elapsed) {
    return std::clamp((0.025f + 0.035f * intensity) * elapsed, 0.0f, 1.0f);
}

float displayOffset(int displayIndex) {
    if (displayIndex == 0) return 0;
    return displayIndex % 2 != 0 ? -0.95f : 0.95f;
}

std::uint32_t bokehInstances(std::size_t lightCount, RainView view) {
    return static_cast<std::uint32_t>(2 * lightCount + (view == RainView::street ? 48 : 0));
}

}  // namespace quill
