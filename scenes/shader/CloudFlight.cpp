/*
 * Flies the sea-of-clouds scene. The speed option and reduce motion set the pace, and each display
 * gets a sideways offset. The light option either fixes a golden-hour or night sky or pulls the
 * real sun and moon azimuths toward the southward view. SeaOfCloudsModel uses sky() as its sky
 * hook. prepareFrame must run before parameters, because it sets moved and the wrapped distance
 * that parameters packs with the display side, the parallax and the exposure for the sun's
 * elevation.
 */
#include "scenes/shader/CloudFlight.h"

#include <algorithm>
#include <cmath>

#include "core/NightExposure.h"

namespace quill {

// A negative display index counts as 0. Display 2 flies 34.8 to the side.
float CloudFlight::side(int display) { return static_cast<float>(std::max(display, 0)) * 17.4f; }

double CloudFlight::speed(std::string_view option, bool reduceMotion) {
    const double pace = option == "cruise" ? 0.06 : 0.024;
    // Reduce motion keeps 30%, so cruise becomes 0.018.
    return reduceMotion ? pace * 0.3 : pace;
}

SkyState CloudFlight::sky(const SkyState& sky, std::string_view light, double clock) {
    SkyState s = sky;
    if (light == "golden") {
        // The sine has a 600 s period of scene clock. At clock 150 the sun is at its highest, 3.8
        // degrees.
        s.sunElevation =
            static_cast<float>(2.8 + std::sin(2.0 * 3.14159265358979323846 * clock / 600.0));
        s.sunAzimuth = 192;
        s.moonElevation = -30;
    } else if (light == "night") {
        s.sunElevation = -30;
        s.moonElevation = 9.5f;
        s.moonAzimuth = 168;
        s.moonPhase = 0.44f;
        s.moonIllumination = 0.96f;
    } else {
        // Only the azimuths change, and the real elevations, phase and illumination pass through.
        s.sunAzimuth = drawnIn(sky.sunAzimuth);
        s.moonAzimuth = drawnIn(sky.moonAzimuth);
    }
    return s;
}

float CloudFlight::drawnIn(float azimuth) {
    // fmod keeps the sign of its first argument, so the offset from south lies in (-360, 360)
    // before being folded into [-180, 180].
    float a = std::fmod(azimuth - 180.0f, 360.0f);
    if (a > 180.0f) a -= 360.0f;
    else if (a < -180.0f) a += 360.0f;
    // The front half is scaled by 0.38 and the back half by 1.62, and they meet at 90: both give
    // 214.2. An offset of 180 gives 180 + 145.8 + 34.2 = 360, so north stays north.
    if (std::fabs(a) <= 90.0f) return 180.0f + 0.38f * a;
    if (a > 0) return 180.0f + 1.62f * (a - 90.0f) + 34.2f;
    return 180.0f + 1.62f * (a + 90.0f) - 34.2f;
}

SkyState SeaOfCloudsModel::adjustSky(const ShaderSceneState& state, const SkyState& sky) {
    return CloudFlight::sky(sky, state.option("light", "clock"), state.clock);
}

void SeaOfCloudsModel::prepareFrame(const ShaderSceneState& state, double frameDt) {
    moved = frameDt * CloudFlight::speed(state.option("speed", "drift"), state.reduceMotion);
    // As long as distance and the advance are not negative, fmod keeps distance in [0, 96).
    distance = std::fmod(distance + moved, CloudFlight::wrap);
}

std::vector<float4> SeaOfCloudsModel::parameters(const ShaderSceneState& state,
                                                 const ShaderView& view) const {
    const float exposure = NightExposure::Curve::seaOfClouds().value(state.sky.sunElevation);
    return {{static_cast<float>(distance), CloudFlight::side(view.displayIndex), view.parallax.x,
             view.parallax.y},
            {state.lowPower ? 7.0f : 9.0f, static_cast<float>(moved), exposure, 0}};
}

}  // namespace quill
