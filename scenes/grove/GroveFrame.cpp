/*
 * Turns a grove scene's values and the current sky into per-frame shader inputs. light chooses the
 * sun or the moon and derives the colours and ambient terms. Its direction also aims
 * shadowMatrix's orthographic light camera. cameraPose sways the eye with slow sines and turns the
 * target for side displays. makeUniforms calls light, shadowMatrix and lamp and packs everything
 * into GroveUniforms. shadowDue lets a caller skip redrawing the shadow until the light has moved
 * by shadowMove.
 */
#include "scenes/grove/GroveFrame.h"

#include <cmath>
#include <numbers>

namespace quill::GroveFrame {

namespace {

constexpr float degree = floatPi / 180;

// The input is clamped to [0, 1] before it is smoothed, so ramp is flat outside that range.
float ramp(float x) { return smoothCurve(saturate(x)); }

// Unnormalised direction toward a body at `azimuth` and `elevation` (degrees), its height lifted
// to at least `floor` so that a light low on the horizon still comes from above.
float3 lightToward(float azimuth, float elevation, float facing, float height) {
    // The azimuth is taken relative to the view's facing. An equal azimuth gives the -z direction,
    // straight ahead; 90 degrees more gives +x. The height argument replaces the elevation's own
    // vertical component.
    const float delta = (azimuth - facing) * degree;
    const float e = elevation * degree;
    return {std::sin(delta) * std::cos(e), height, -std::cos(delta) * std::cos(e)};
}

}  // namespace

float windStrength(double clock, bool reduceMotion) {
    // Without reduced motion the strength stays between 0.04 and 0.64. Reduced motion scales it to
    // 30%.
    const double m = reduceMotion ? 0.3 : 1.0;
    return static_cast<float>(
        m * (0.34 + 0.18 * std::sin(0.11 * clock) + 0.12 * std::sin(0.31 * clock + 1.7)));
}

GroveLight light(const GroveSceneValues& values, const SkyState& sky, float moonlight) {
    const float sunSine = std::sin(sky.sunElevation * degree);
    const float moonSine = std::sin(sky.moonElevation * degree);
    GroveLight l;
    // day runs from 0 with the sun at -10 degrees to 1 at +8.
    l.day = ramp((sky.sunElevation + 10) / 18);
    l.night = 1 - ramp((l.day - 0.05f) / 0.55f);

    // The moon fades in as its sine rises to 0.15 and dims by up to 30% as it climbs from 0.2 to
    // 0.8. It is then scaled by its illumination and by night.
    const float intensity = moonlight * ramp(moonSine / 0.15f) *
                            (1 - 0.3f * ramp((moonSine - 0.2f) / 0.6f)) * sky.moonIllumination *
                            l.night;
    const float3 moonColor(0.55f * intensity, 0.68f * intensity, intensity);

    float3 toward;
    // The sun rules while its sine is above -0.04, about 2.3 degrees below the horizon. Its colour
    // grows from 0 there to full strength 2.7 at a sine of 0.05.
    if (sunSine > -0.04f) {
        const float3 low(1, 0.36f, 0.13f), mid(1, 0.7f, 0.42f), high(1, 0.95f, 0.86f);
        l.color = mix(mix(low, mid, ramp(sunSine / 0.16f)), high, ramp((sunSine - 0.12f) / 0.38f)) *
                  (2.7f * ramp((sunSine + 0.04f) / 0.09f));
        toward = lightToward(sky.sunAzimuth, sky.sunElevation, values.viewAzimuth,
                             std::fmax(sunSine, 0.06f));
    } else {
        l.color = moonColor;
        toward = lightToward(sky.moonAzimuth, sky.moonElevation, values.viewAzimuth,
                             std::fmax(moonSine, 0.1f));
    }
    l.direction = normalize(toward);

    // The glow rises from a sine of -0.18 and fades out between 0.06 and 0.28, so it peaks around
    // the horizon.
    const float glow = ramp((sunSine + 0.18f) / 0.15f) * (1 - ramp((sunSine - 0.06f) / 0.22f));
    const float n = values.nightAmbient;
    l.ambientHigh = mix(n * float3(0.006f, 0.008f, 0.016f), float3(0.62f, 0.72f, 0.82f), l.day) +
                    glow * float3(0.24f, 0.1f, 0.05f) + 0.1f * moonColor;
    l.ambientLow = mix(n * float3(0.0035f, 0.0055f, 0.013f), float3(0.26f, 0.38f, 0.62f), l.day) +
                   glow * float3(0.07f, 0.05f, 0.1f) + 0.12f * moonColor;
    // lit is false when the light is nearly black, for example with the sun gone and the moon
    // down.
    l.lit = length(l.color) > 0.003f;
    l.exposure = values.exposureCurve.value(sky.sunElevation);
    return l;
}

CameraPose cameraPose(const GroveSceneValues& values, double clock, bool reduceMotion,
                      int displayIndex, float2 parallax) {
    const float m = reduceMotion ? 0.25f : 1.0f;
    // turn / 83 with turn = clock × 2π gives a sway period of 83 clock units. The other sways have
    // periods of 41, 61 and 107.
    const double turn = clock * 2 * std::numbers::pi;
    const auto a = static_cast<float>(std::sin(turn / 83));
    const auto b = static_cast<float>(std::sin(turn / 41 + 1));
    const auto c = static_cast<float>(std::sin(turn / 61 + 0.6));
    const auto d = static_cast<float>(std::sin(turn / 107 + 2));
    const float reach = values.variant > 1.5f ? 0.9f : 0.28f;

    float3 eye = values.eyePosition;
    float3 target = values.targetPosition;
    eye.x += parallax.x * reach + m * (0.22f * a + 0.1f * b);
    eye.y += parallax.y * 0.1f + m * 0.07f * c;
    eye.z += m * 0.16f * d;

    // Display 0 keeps the target. Odd displays turn it by -step about the eye in the xz plane, and
    // even displays from 2 on turn it by +step, so displays 1 and 3 share one view.
    if (displayIndex >= 1) {
        const float theta = displayIndex % 2 == 1 ? -values.displayYawStep : values.displayYawStep;
        const float dx = target.x - eye.x, dz = target.z - eye.z;
        target.x = eye.x + dx * std::cos(theta) - dz * std::sin(theta);
        target.z = eye.z + dx * std::sin(theta) + dz * std::cos(theta);
    }
    return CameraPose(eye, target, {0, 1, 0});
}

float4x4 shadowMatrix(const GroveSceneValues& values, float3 direction) {
    const float h = values.shadowHalfExtent;
    const float3 centre = values.shadowCentre;
    // Near a vertical light the up vector switches to x, so that it never lies parallel to the
    // view direction.
    const float3 up = std::fabs(direction.y) > 0.95f ? float3(1, 0, 0) : float3(0, 1, 0);
    const float4x4 view = Matrices::lookAt(centre + direction * (h + 24), centre, up);
    // x and y are scaled by 1/h, so the box spans ±h around the centre. The eye sits h + 24 back,
    // so the depth span of 2h + 48 leaves 24 to spare on each side.
    const float span = 2 * h + 48;
    const float4x4 projection({1 / h, 0, 0, 0}, {0, 1 / h, 0, 0}, {0, 0, -1 / span, 0},
                              {0, 0, -2 / span, 1});
    return projection * view;
}

std::pair<float4, float4> lamp(int index, std::span<const GroveLamp> lamps, double clock,
                               bool reduceMotion) {
    if (index < 0 || static_cast<std::size_t>(index) >= lamps.size())
        return {float4(0, -100, 0, 0.1f), float4(0)};
    const GroveLamp& l = lamps[static_cast<std::size_t>(index)];
    const double i = index;
    // Flicker stays within ±6%, since two sines, each at most 1, are scaled by 0.03.
    const float flicker = reduceMotion
                              ? 1.0f
                              : static_cast<float>(1 + 0.03 * (std::sin(2 * i + 7.3 * clock) +
                                                               std::sin(11.9 * clock + i)));
    return {l.position, float4(l.color * flicker, 0)};
}

GroveUniforms makeUniforms(const GroveSceneValues& values, const GroveFrameLook& look, int width,
                           int height, bool mirror, const CameraPose& pose) {
    const GroveLight l = light(values, look.state.sky, look.moonlight);
    const double clock = look.state.clock;
    const CameraLens lens{values.fieldOfView, values.variant > 1.5f ? 0.5f : 0.12f,
                          values.farDistance};
    const CameraPass pass{.pose = pose,
                          .width = width,
                          .height = height,
                          .clock = clock,
                          .clockWrap = GroveUniforms::clockWrap,
                          .mirror = mirror ? CameraMirror::reflectedWorld : CameraMirror::none};

    GroveUniforms u;
    GroveUniforms::cameraSlots.place(CameraBlock::make(lens, pass), u);
    u.shadow = shadowMatrix(values, l.direction);
    u.forward.w = values.variant;
    u.lightDirection = float4(l.direction, l.lit ? 1.0f : 0.0f);
    u.lightColor = float4(l.color, l.night);
    u.ambientLow = float4(l.ambientLow, l.day);
    u.ambientHigh = float4(l.ambientHigh, values.fogDensity);
    const SkyState& sky = look.state.sky;
    u.sun = float4(sky.sunVector(values.viewAzimuth), sky.moonPhase);
    u.moon = float4(sky.moonVector(values.viewAzimuth), sky.moonIllumination);
    u.frame = float4(look.windStrength, mirror ? 1.0f : 0.0f, static_cast<float>(look.fallingCount),
                     l.exposure);
    for (int i = 0; i < 4; ++i) {
        const auto [position, color] = lamp(i, look.lamps, clock, look.state.reduceMotion);
        u.lampPositions[i] = position;
        u.lampColors[i] = color;
    }
    for (int i = 0; i < 3; ++i) u.scene[i] = look.extra[static_cast<std::size_t>(i)];
    // The slow clock is wrapped with fmod, so the value handed to the shader stays bounded however
    // long the clock runs.
    u.scene[1].w = static_cast<float>(
        std::fmod(clock * GroveUniforms::slowClockScale, GroveUniforms::slowClockWrap));
    return u;
}

float bearing(const CameraPose& pose) {
    const float3 forward = pose.forward();
    // The bearing is 0 when looking down -z and positive when turning toward +x.
    return std::atan2(forward.x, -forward.z);
}

bool shadowDue(const std::optional<float3>& drawnFor, float3 direction) {
    // With no shadow drawn yet, one is always due.
    return !drawnFor || length(direction - *drawnFor) >= shadowMove;
}

}  // namespace quill::GroveFrame
