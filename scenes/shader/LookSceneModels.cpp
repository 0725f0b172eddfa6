/*
 * Gives the library, beach and cabin scenes their sky hooks and parameter vectors. The library and
 * beach are stateless; the cabin carries an aurora clock and a cached night.
 */
#include "scenes/shader/LookSceneModels.h"

#include "core/Place.h"

namespace quill {

SkyState CozyLibraryModel::adjustSky(const ShaderSceneState& state, const SkyState& sky) {
    // Only "night" changes the sky; the default "clock" and any other value pass it through
    // unchanged.
    if (state.option("outside", "clock") != "night") return sky;
    SkyState evening = sky;
    evening.sunElevation = -20;
    return evening;
}

std::vector<float4> CozyLibraryModel::parameters(const ShaderSceneState& state,
                                                 const ShaderView& view) {
    const float rain = CozyLibraryLook::rain(state.option("rain", "steady"));
    // Under reduce motion the rain is halved.
    return {{view.parallax.x, view.parallax.y, CozyLibraryLook::displayOffset(view.displayIndex),
             state.reduceMotion ? rain * 0.5f : rain}};
}

SkyState TropicalBeachModel::adjustSky(const ShaderSceneState& state, const SkyState& sky) {
    // Any value but "clock" replaces only the sun's elevation and azimuth with the scripted sunset
    // at the scene clock; the rest of the sky stays.
    if (state.option("sky", "sunset") == "clock") return sky;
    const TropicalBeachLook::Sun sun = TropicalBeachLook::sunsetSun(state.clock);
    SkyState sunset = sky;
    sunset.sunElevation = sun.elevation;
    sunset.sunAzimuth = sun.azimuth;
    return sunset;
}

std::vector<float4> TropicalBeachModel::parameters(const ShaderSceneState& state,
                                                   const ShaderView& view) {
    return {{0.4f * view.parallax.x, 0.1f * view.parallax.y + 1.55f,
             TropicalBeachLook::displayOffset(view.displayIndex),
             state.option("waves", "gentle") == "rolling" ? 1.0f : 0.0f}};
}

SkyState NorthernLightsModel::adjustSky(const ShaderSceneState& state, const SkyState& sky,
                                        const TimeZone& zone) {
    // No hour means the real sky. The night is built once per sky date and reused until the date
    // changes; the cache is keyed on the date alone.
    const std::optional<float> hour = NorthernLightsLook::hour(state.option("sky", "clock"));
    if (!hour) return sky;
    if (!cachedNight || cachedNight->first != sky.date) {
        Place place;  // the sky's own coordinates, as they are
        place.latitude = sky.latitude;
        place.longitude = sky.longitude;
        cachedNight = std::pair(
            sky.date, NorthernLightsLook::night(SkyClock::state(*hour, sky.date, place, zone)));
    }
    return cachedNight->second;
}

void NorthernLightsModel::prepareFrame(const ShaderSceneState& state, double step) {
    const double speed = NorthernLightsLook::aurora(state.option("aurora", "strong")).speed;
    // The aurora clock sums in double, scaled by the option's speed, and is sent wrapped at 3600.
    auroraClock += speed * step * (state.reduceMotion ? 0.3 : 1.0);
}

std::vector<float4> NorthernLightsModel::parameters(const ShaderSceneState& state,
                                                    const ShaderView& view) const {
    const NorthernLightsLook::Aurora aurora =
        NorthernLightsLook::aurora(state.option("aurora", "strong"));
    const float snowfall = NorthernLightsLook::snowfall(state.option("snow", "gentle"),
                                                        state.reduceMotion, state.lowPower);
    return {{aurora.strength, snowfall, NorthernLightsLook::displayOffset(view.displayIndex),
             static_cast<float>(std::fmod(auroraClock, 3600.0))},
            {0.6f * view.parallax.x, 0.15f * view.parallax.y + 2.8f, 0, 0.06f}};
}

}  // namespace quill
