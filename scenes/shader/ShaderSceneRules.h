#pragma once
// The rules of the full-screen shader scenes that need no GPU: the uniform record every pass
// reads, the per-frame state the base keeps (clock, sky, weather, options, flags), how `advance`
// splits a jump into steps, and the per-view layer's size, redraw and pass-kind rules. The
// ShaderScene renderer holds a ShaderSceneState and a ShaderLayerClock per view and calls these;
// everything here is plain values, tested without a device.
//
// The engine's SceneFrame and SceneView are not visible from here (this library sees only the
// core); ShaderView copies what the rules read of a view, and the templates below take any
// frame record with SceneFrame's fields.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/Date.h"
#include "core/Math.h"
#include "core/Settings.h"
#include "core/SkyClock.h"
#include "core/TimeZone.h"
#include "core/Weather.h"

namespace quill {

// What the rules read of one drawing target (the engine's SceneView carries the same fields).
struct ShaderView {
    int displayIndex = 0;
    int width = 0;  // drawable pixels
    int height = 0;
    float2 parallax{0, 0};
    std::optional<float2> pointer;  // lanes -1...1, y up; none outside the window
    bool pointerActive = false;     // moved within the last 2.5 s
    bool reactsToPointer = false;   // pointer reactions are on for this surface

    template <class View>
    static ShaderView of(const View& view) {
        return {view.displayIndex, view.width,         view.height,         view.parallax,
                view.pointer,      view.pointerActive, view.reactsToPointer};
    }

    // width / max(height, 1).
    float aspect() const;
    // The pointer when the view reacts to it and it is active and present; none otherwise.
    std::optional<float2> livePointer() const;
};

// A scene's per-view layer: its size as a fraction of the view and its redraw interval.
struct ShaderLayerSettings {
    float scale;
    double interval;  // seconds of scene clock; 0 redraws on every frame that moves the clock
};

// The class-level values of a shader scene.
struct ShaderSceneClass {
    std::string_view shaderName;  // its shader source and the label of its pipelines
    float facingAzimuth = 180;    // compass direction the picture looks toward (degrees)
    std::optional<ShaderLayerSettings> layer = std::nullopt;
    bool keepsPreviousLayer = false;  // the layer pass may read its last drawing
};

// What the base keeps from frame to frame.
struct ShaderSceneState {
    double clock = 0;  // the scene's own clock, seconds; grows by each frame's step
    SkyState sky;      // the frame's sky after the scene's sky hook
    std::optional<WeatherState> weather;
    SceneOptionValues options;
    bool lowPower = false;
    bool reduceMotion = false;
    float dt = 0;  // the last step's length

    ShaderSceneState() = default;
    // A new scene's state: the sky of noon on the day of `now`, with no place, in `zone`.
    ShaderSceneState(Date now, const TimeZone& zone);

    // The base's update of one frame, in this order: the clock and the step, the options, the
    // sky through `adjustSky` (which sees the new clock and options), the weather and the flags.
    // The scene's own frame work follows. `frame` has the fields of the engine's SceneFrame.
    template <class Frame, class AdjustSky>
    void update(const Frame& frame, AdjustSky&& adjustSky) {
        clock += frame.dt;
        dt = static_cast<float>(frame.dt);
        options = frame.options;
        sky = adjustSky(frame.sky);
        weather = frame.weather;
        lowPower = frame.lowPower;
        reduceMotion = frame.reduceMotion;
    }

    // The option's value, or `fallback` when it is not set.
    std::string option(std::string_view key, std::string_view fallback) const;
};

// How `advance` jumps ahead: `count` updates of `step` seconds each. Steps of about 0.1 s: the
// count is the integer part of seconds / 0.1, at least 1 (12 s: 120 of 0.1 s; 0.05 s: one).
struct AdvancePlan {
    int count;
    double step;
    friend constexpr bool operator==(const AdvancePlan&, const AdvancePlan&) = default;
};
AdvancePlan advancePlan(double seconds);

// The uniform record of every pass of a shader scene (vertex and fragment bytes 1).
struct ShaderSceneUniformsGPU {
    float4 viewSize;            // width, height, 1 / max(width, 1), 1 / max(height, 1)
    float4 time;                // clock mod 3600, dt, clock mod 86400, display index
    float4 light;               // hour, daylight, sun elevation, moon illumination
    float4 sunDirection;        // toward the sun (x right, y up, -z ahead), moon phase
    float4 moonDirection;       // toward the moon, pass kind
    float4 parallaxAndPointer;  // parallax x, y, pointer x, y (9, 9 when there is none)
    float4 dayAndPlace;         // day of year, (day of year - 1) / 365, latitude, longitude
    float4 weatherValues;       // cloud cover, precipitation, fog, wind speed
    float4 sceneParameters[4];  // the scene's own values

    // A pointer value far outside -1...1: no pointer.
    static constexpr float noPointer = 9;
};

static_assert(sizeof(ShaderSceneUniformsGPU) == 192 && alignof(ShaderSceneUniformsGPU) == 16);
static_assert(offsetof(ShaderSceneUniformsGPU, viewSize) == 0);
static_assert(offsetof(ShaderSceneUniformsGPU, time) == 16);
static_assert(offsetof(ShaderSceneUniformsGPU, light) == 32);
static_assert(offsetof(ShaderSceneUniformsGPU, sunDirection) == 48);
static_assert(offsetof(ShaderSceneUniformsGPU, moonDirection) == 64);
static_assert(offsetof(ShaderSceneUniformsGPU, parallaxAndPointer) == 80);
static_assert(offsetof(ShaderSceneUniformsGPU, dayAndPlace) == 96);
static_assert(offsetof(ShaderSceneUniformsGPU, weatherValues) == 112);
static_assert(offsetof(ShaderSceneUniformsGPU, sceneParameters) == 128);

// What a pass draws: 0 the main pass, 1 the layer pass, 2 the layer pass reading its last drawing.
enum class ShaderPassKind { main = 0, layer = 1, layerWithPrevious = 2 };

// The record of one pass over a target of width x height pixels. `parameters` is what the scene's
// parameters hook gave for the view: its first four vectors are used, zeros fill the rest. The
// weather is the fair weather when none is known.
ShaderSceneUniformsGPU makeUniforms(const ShaderSceneState& state, const ShaderView& view,
                                    int width, int height, float facingAzimuth, ShaderPassKind kind,
                                    std::span<const float4> parameters);

// The extra data handed to fragment buffer 2: at most `maxExtraVectors` of the scene's vectors;
// one zero vector when it gives none.
inline constexpr std::size_t maxExtraVectors = 256;
std::span<const float4> boundExtraData(std::span<const float4> extra);

// The size of a view's layer: scale x the view's size (single precision, integer part), at
// least 8 x 8.
int2 layerSize(float scale, int width, int height);

// When a view's layer is redrawn. A layer made anew (or resized) is always redrawn next; after
// that it waits 0.95 x the interval of scene clock, and a frame that does not move the clock
// never draws it twice.
class ShaderLayerClock {
public:
    struct Redraw {
        // The pass reads the previous drawing (kind 2): only with a kept previous texture, on a
        // moving clock, less than 0.5 s after the last redraw.
        bool previousBound;
    };

    // The layer's textures were made anew: the next frame redraws, without its previous drawing.
    void reset() { drawnAt_.reset(); }

    // The frame at scene clock `now` with step `frameDt`: none when the layer keeps its drawing,
    // otherwise the redraw to make (and the clock remembers `now`). `hasPrevious` tells whether
    // a previous texture is kept; without one, or when the scene keeps none, it is never bound.
    std::optional<Redraw> next(double now, double frameDt, double interval, bool hasPrevious);

    std::optional<double> drawnAt() const { return drawnAt_; }

private:
    std::optional<double> drawnAt_;
};

}  // namespace quill
