#pragma once
// The blocks the reef renderer hands its shaders each draw, and the small rules around them that
// need no GPU: when the light maps are due, how much the picture blurs, where the focus lies and
// how long the pointer's threat lasts. Header only, so that the GPU-free tests reach all of it.

#include <cmath>
#include <cstddef>
#include <optional>

#include "core/Camera.h"
#include "core/Math.h"
#include "engine/CameraBlock.h"
#include "scenes/reef/DayCycle.h"
#include "scenes/reef/FishWorld.h"

namespace quill {

// The uniform block of every reef shader (vertex and fragment bytes 1, kernel bytes 1).
struct ReefUniforms {
    float4x4 viewProjection;   // projection x view
    float4 eyeTime;            // eye, shader time
    float4 light;              // light direction, water surface height
    float4 sunCaustics;        // sun colour, caustic strength
    float4 ambientTopRays;     // light from above, light-shaft strength
    float4 ambientBottomGlow;  // light from below, bioluminescence
    float4 deepExposure;       // deep water colour, exposure
    float4 horizonHaze;        // horizontal water colour, haze density
    float4 surface;            // surface colour seen from below, 0
    float4 viewport;           // width, height, 1 / width, 1 / height in pixels
    float4 right;              // camera right, aspect x tan(fovY / 2)
    float4 up;                 // cross(right, forward), tan(fovY / 2)
    float4 forward;            // camera forward, 0
    float4 misc;  // smallest flake size (radians), flake count, pixel scale, feature mask

    // The camera of every reef view.
    static constexpr float fovY = 0.6632251f;  // 38 degrees
    static constexpr float nearZ = 0.15f;
    static constexpr float farZ = 220.0f;
    static constexpr float surfaceHeight = 14.0f;
    static constexpr float hazeDensity = 1.3f;
    static constexpr float flakeSize = 0.0034906585f;
    static constexpr float flakeCount = 2600.0f;
    // The shader time: scene seconds wrapped at half an hour, so single precision stays smooth.
    static constexpr double timeWrap = 1800.0;

    static float shaderTime(double clock) { return static_cast<float>(std::fmod(clock, timeWrap)); }

    // Where the record keeps the camera.
    static constexpr CameraSlots<ReefUniforms> cameraSlots{
        &ReefUniforms::viewProjection, &ReefUniforms::eyeTime, &ReefUniforms::viewport,
        &ReefUniforms::right,          &ReefUniforms::up,      &ReefUniforms::forward};

    // The block for a view of width x height pixels seen from `pose`.
    static ReefUniforms make(const WaterLook& look, double clock, int width, int height,
                             const CameraPose& pose, float scale, int featureMask) {
        const CameraPass pass{
            .pose = pose, .width = width, .height = height, .clock = clock, .clockWrap = timeWrap};
        ReefUniforms u;
        cameraSlots.place(CameraBlock::make({fovY, nearZ, farZ}, pass), u);
        u.light = float4(look.lightDirection, surfaceHeight);
        u.sunCaustics = float4(look.sunColor, look.caustics);
        u.ambientTopRays = float4(look.ambientTop, look.godRays);
        u.ambientBottomGlow = float4(look.ambientBottom, look.bioluminescence);
        u.deepExposure = float4(look.deepColor, look.exposure);
        u.horizonHaze = float4(look.horizonColor, hazeDensity);
        u.surface = float4(look.surfaceColor, 0);
        u.misc = float4(flakeSize, flakeCount, scale, static_cast<float>(featureMask));
        return u;
    }
};

static_assert(sizeof(ReefUniforms) == 272 && alignof(ReefUniforms) == 16);
static_assert(offsetof(ReefUniforms, viewProjection) == 0);
static_assert(offsetof(ReefUniforms, eyeTime) == 64);
static_assert(offsetof(ReefUniforms, light) == 80);
static_assert(offsetof(ReefUniforms, sunCaustics) == 96);
static_assert(offsetof(ReefUniforms, ambientTopRays) == 112);
static_assert(offsetof(ReefUniforms, ambientBottomGlow) == 128);
static_assert(offsetof(ReefUniforms, deepExposure) == 144);
static_assert(offsetof(ReefUniforms, horizonHaze) == 160);
static_assert(offsetof(ReefUniforms, surface) == 176);
static_assert(offsetof(ReefUniforms, viewport) == 192);
static_assert(offsetof(ReefUniforms, right) == 208);
static_assert(offsetof(ReefUniforms, up) == 224);
static_assert(offsetof(ReefUniforms, forward) == 240);
static_assert(offsetof(ReefUniforms, misc) == 256);

// The fragment block of the depth-of-field composite (fragment bytes 0).
struct ReefFocusParams {
    float4 focus;     // focus distance in metres, blur radius in pixels, near, far
    float4 viewport;  // width, height, 1 / width, 1 / height

    // Feature bit that turns the blur off.
    static constexpr int noBlurFeature = 4;
    // Focus of targets that have not drawn yet.
    static constexpr float initialFocus = 12.0f;

    static ReefFocusParams make(float focusDistance, float blurRadius, int width, int height) {
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        return {float4(focusDistance, blurRadius, ReefUniforms::nearZ, ReefUniforms::farZ),
                float4(w, h, 1 / w, 1 / h)};
    }

    // The blur radius in pixels: 5 at 1080 pixels of height, none with the no-blur feature.
    static float blurRadius(int featureMask, int height) {
        if ((featureMask & noBlurFeature) != 0) return 0.0f;
        return static_cast<float>(height) * 5.0f / 1080.0f;
    }

    // The focus for a pose: a little in front of what the camera looks at, never closer than 4 m.
    static float focusDistance(const CameraPose& pose) {
        return std::fmax(0.85f * length(pose.target - pose.eye), 4.0f);
    }
};

static_assert(sizeof(ReefFocusParams) == 32 && alignof(ReefFocusParams) == 16);
static_assert(offsetof(ReefFocusParams, focus) == 0);
static_assert(offsetof(ReefFocusParams, viewport) == 16);

// The light maps are redrawn about 15 times a second at most, and at once when the shader time
// went back (it wraps every half hour).
struct LightMapClock {
    static constexpr float interval = 0.06466667f;

    std::optional<float> mapsTime;

    // Whether maps for shader time `t` are due; when they are, `t` becomes the maps' time.
    bool due(float t) {
        if (mapsTime && t >= *mapsTime && t - *mapsTime < interval) return false;
        mapsTime = t;
        return true;
    }
};

// The threat the fish flee, kept only while a pointer is there to make it. A view that reacts to
// the pointer and holds an active pointer aims the threat and owns it; one holding a resting
// pointer clears it; one without the pointer leaves it to the display that has it, unless it is the
// display that aimed it: then the pointer has left it. Displays drawn at different rates therefore
// keep the threat between the frames of the one that owns it. A threat nobody renewed for
// `lifetime` seconds (its display stopped drawing) is dropped.
class PointerThreat {
public:
    using Owner = const void*;  // the identity of the view that aimed the threat

    static constexpr double lifetime = 2.5;
    static constexpr float radius = 2.2f;

    // Starts a tick at media time `now`.
    void beginTick(double now, std::optional<Threat>& threat) {
        if (threat && now - renewedAt_ > lifetime) threat.reset();
        if (!threat) owner_ = nullptr;
    }

    // View `id` drawn at `now`; `aim` gives the threat of its pointer when the view needs it.
    template <class Aim>
    void view(Owner id, bool reactsToPointer, bool hasPointer, bool pointerActive, double now,
              std::optional<Threat>& threat, Aim aim) {
        if (!reactsToPointer || (hasPointer && !pointerActive) || (!hasPointer && id == owner_)) {
            threat.reset();
            owner_ = nullptr;
            return;
        }
        if (!hasPointer) return;
        threat = aim();
        owner_ = id;
        renewedAt_ = now;
    }

private:
    Owner owner_ = nullptr;
    double renewedAt_ = 0;
};

}  // namespace quill
