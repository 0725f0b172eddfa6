#pragma once
// Small fixtures shared by the shader-scene tests: a frame record with the engine's SceneFrame
// fields, views, and states with chosen options.

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "scenes/shader/ShaderSceneRules.h"

namespace quill::test {

// The fields of the engine's SceneFrame that the shader rules read.
struct Frame {
    double dt = 0;
    SkyState sky;
    std::optional<WeatherState> weather;
    SceneOptionValues options;
    bool lowPower = false;
    bool reduceMotion = false;
};

// A sky with every field set to a value of its own (a summer afternoon in Oslo).
inline SkyState sampleSky() {
    SkyState sky;
    sky.hour = 17.25f;
    sky.dayOfYear = 172;
    sky.sunElevation = 20;
    sky.sunAzimuth = 270;
    sky.moonElevation = 30;
    sky.moonAzimuth = 90;
    sky.moonPhase = 0.3f;
    sky.moonIllumination = 0.4f;
    sky.latitude = 59.9139;
    sky.longitude = 10.7522;
    return sky;
}

inline SceneOptionValues options(
    std::initializer_list<std::pair<const std::string, std::string>> values) {
    return SceneOptionValues(std::map<std::string, std::string, std::less<>>(values));
}

inline ShaderSceneState stateWith(SceneOptionValues values, double clock = 0) {
    ShaderSceneState state;
    state.options = std::move(values);
    state.clock = clock;
    return state;
}

inline ShaderView view(int display, int width = 1920, int height = 1080, float2 parallax = {0, 0}) {
    ShaderView v;
    v.displayIndex = display;
    v.width = width;
    v.height = height;
    v.parallax = parallax;
    return v;
}

// A view whose pointer is live (reactions on, active, present).
inline ShaderView pointing(int display, float2 pointer, int width = 1920, int height = 1080) {
    ShaderView v = view(display, width, height);
    v.pointer = pointer;
    v.pointerActive = true;
    v.reactsToPointer = true;
    return v;
}

}  // namespace quill::test
