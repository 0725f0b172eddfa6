/*
 * Implements the per-frame rules of the grove scenes by reading string options from the frame and
 * turning them into skies, particle counts, shader vectors, a train position and lamps. Every
 * option is read through option(), which substitutes the rule's default when the key is absent.
 * GoldenSky keeps one computed sky, keyed by date, between calls. The Snow rules derive both the
 * mover offset and the lamps from train(), so under the same state they agree on whether there is
 * a train and where it is.
 */
#include "scenes/grove/GroveSceneRules.h"

#include <string>

#include "core/Place.h"
#include "scenes/grove/CelestialFrame.h"

namespace quill {

namespace {

// The value of an option, or its default when the frame has none.
std::string option(const SceneOptionValues& options, std::string_view key,
                   std::string_view fallback) {
    // An absent key yields a copy of the fallback; a present value is returned unchanged, so a set
    // but unlisted value reaches the last case of the calling rule.
    return options[key].value_or(std::string(fallback));
}

}  // namespace

namespace AutumnStreamRules {

int fallingCount(const GroveFrameState& state) {
    const std::string leaves = option(state.options, "leaves", "some");
    if (leaves == "many") return 230;
    if (leaves == "few") return 69;
    return 138;
}

SkyState GoldenSky::adjust(const SkyState& sky, const SceneOptionValues& options) {
    if (option(options, "light", "clock") != "golden") return sky;
    // The cache is keyed on the date alone: a new date rebuilds it, while a change of latitude or
    // longitude under the same date keeps the sky already made.
    if (!golden_ || golden_->first != sky.date) {
        const Place place("", sky.latitude, sky.longitude);
        // emplace replaces the previous pair, and the zone callback is called only here, on a
        // rebuild.
        golden_.emplace(sky.date, SkyClock::state(15.5f, sky.date, place, currentZone_()));
    }
    return golden_->second;
}

}  // namespace AutumnStreamRules

namespace CherryGardenRules {

SkyState adjustSky(const SkyState& sky, const SceneOptionValues& options) {
    return CherryGarden::sky(sky, option(options, "light", "clock"));
}

int fallingCount(const GroveFrameState& state) {
    return CherryGarden::petals(option(state.options, "petals", "some"));
}

}  // namespace CherryGardenRules

namespace DesertNightRules {

// The default is "best", so an absent option gives the fixed night.
bool bestSky(const SceneOptionValues& options) { return option(options, "sky", "best") == "best"; }

SkyState adjustSky(const SkyState& sky, const SceneOptionValues& options) {
    if (!bestSky(options)) return sky;
    // The copy keeps the date, place and every other field of the frame's sky; only the sun and
    // moon values below are overwritten.
    SkyState night = sky;
    night.sunElevation = -30;
    night.moonElevation = 13;
    night.moonAzimuth = 74;
    night.moonPhase = 0.2f;
    night.moonIllumination = 0.6f;
    return night;
}

float moonlight(const GroveFrameState& state) {
    // state.sky is already adjusted, so under the best sky this passes a sun elevation of -30.
    return DesertDunes::moonlight(bestSky(state.options), state.sky.sunElevation);
}

int fallingCount(const GroveFrameState&) { return 0; }

GroveExtraUniforms extraUniforms(const GroveFrameState& state) {
    const bool best = bestSky(state.options);
    const CelestialFrame::BestView view =
        best ? CelestialFrame::bestView(state.sky.latitude, state.clock)
             : CelestialFrame::BestView{
                   CelestialFrame::siderealDegrees(state.sky.date, state.sky.longitude),
                   state.sky.latitude, 180};
    const auto [x, y, z] = CelestialFrame::axes(view.sidereal, view.latitude, view.facing);
    const float meteors =
        state.reduceMotion ? 0.0f
                           : DesertMeteors::interval(option(state.options, "meteors", "sometimes"));
    // The w components carry the meteor interval, 0, and the real-sky flag.
    return {float4(x, meteors), float4(y, 0), float4(z, best ? 0.0f : 1.0f)};
}

}  // namespace DesertNightRules

namespace SnowRailwayRules {

SkyState adjustSky(const SkyState& sky, const SceneOptionValues& options) {
    return SnowRailway::sky(sky, option(options, "light", "clock"));
}

int fallingCount(const GroveFrameState& state) {
    return SnowRailway::flakes(option(state.options, "snow", "light"));
}

std::optional<SnowRailway::TrainPosition> train(const GroveFrameState& state) {
    if (state.reduceMotion) return std::nullopt;
    return SnowRailway::train(option(state.options, "train", "sometimes"), state.clock);
}

std::optional<float3> moverOffset(const GroveFrameState& state) {
    // Each of moverOffset and lampList asks train() anew; for the same state both get the same
    // answer.
    const auto t = train(state);
    if (!t) return std::nullopt;
    return float3(t->x, 9.32f, SnowRailway::trackZ);
}

std::vector<GroveLamp> lampList(const GroveFrameState& state) {
    const auto t = train(state);
    if (!t) return {};
    // Offsets are scaled by t->direction, so the lamps swap sides when it changes sign: x 20 and
    // direction 1 put them at 12 and 32; direction -1 puts them at 28 and 8.
    return {{float4(t->x - 8 * t->direction, 11.2f, SnowRailway::trackZ, 5.5f),
             float3(1, 0.66f, 0.32f)},
            {float4(t->x + 12 * t->direction, 11.2f, SnowRailway::trackZ, 5.5f),
             float3(1, 0.74f, 0.44f)}};
}

}  // namespace SnowRailwayRules

}  // namespace quill
