#pragma once
// Runs the one live scene: loads it by catalogue entry (falling back to the first catalogue scene
// when that fails), keeps the scene clock and the sky, builds the SceneFrame of every tick and
// updates the scene with it, captures the outgoing picture of every display when the scene changes
// so that the new scene fades in over it, and renders any scene once into a picture. Main thread.
//
// The cross-fade is the host's own state: the captured picture of each surface and the time the
// fade began, kept together and dropped together.

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/Place.h"
#include "core/SceneInfo.h"
#include "core/Settings.h"
#include "core/SkyClock.h"
#include "core/Weather.h"
#include "engine/BgraImage.h"
#include "engine/MetalContext.h"
#include "engine/QuillScene.h"
#include "engine/SceneClasses.h"
#include "platform/display/MediaClock.h"

namespace quill {

class SceneSurfaceView;

struct SceneHostOptions {
    MediaClock clock = systemMediaClock();
    // The user-defaults number "previewHour": a fixed local hour for the sky when above 0.
    std::optional<double> previewHour;
    // The scene that replaces one that fails to load; none: the catalogue's first scene.
    std::optional<SceneInfo> fallback;
};

class SceneHost {
public:
    static constexpr double fadeSeconds = 1.4;
    static constexpr float fadeCutoff = 0.002f;
    static constexpr double skyRefreshSeconds = 10;
    static constexpr double maxStep = 0.1;

    SceneHost(std::shared_ptr<MetalContext> metal, SceneInfo info, SceneHostOptions options = {});

    // The overlay's alpha at fade progress t (elapsed / fadeSeconds): smoothstep from 1 down to 0.
    static float fadeAlpha(float t) { return 1 - t * t * (3 - 2 * t); }
    ~SceneHost();

    // Loads the scene of `info` (see the source for the steps); true when that scene is now loaded,
    // false after a fallback or when nothing could be loaded.
    bool load(const SceneInfo& info, const std::vector<SceneSurfaceView*>& surfaces, bool fade);

    // Steps the clock, refreshes the sky when due and updates the scene.
    SceneFrame makeFrame(bool active, double now, double minInterval);
    void refreshSky();
    // The frame of this moment without stepping or updating the scene.
    SceneFrame snapshotFrame();

    // Renders `scene` once into a fresh picture per surface that shows a frame, for the fade.
    void captureFade(QuillScene& scene, int sceneSampleCount, const std::vector<SceneSurfaceView*>& surfaces);
    // Draws the surface's captured picture over the encoder's contents with the fading alpha.
    void drawFade(gpu::RenderCommandEncoder& encoder, ViewID surface, double now);
    // The picture the surface fades from, if any.
    std::shared_ptr<gpu::Texture> fadePicture(ViewID surface) const;

    // Renders a scene once into a width x height picture and waits for it; none when the target
    // or the command buffer cannot be made. `gpuMilliseconds`, when given, receives the GPU time.
    std::optional<BgraImage> renderOffscreen(QuillScene& scene, int sceneSampleCount, int width, int height,
                                             const SceneFrame& frame, int displayIndex,
                                             double* gpuMilliseconds = nullptr);
    // Reads a bgra8Unorm texture back.
    static std::optional<BgraImage> makeImage(gpu::Texture& texture);

    // ---- inputs set by the application
    void setOptions(SceneOptionValues options) { options_ = std::move(options); }
    void setWeather(std::optional<WeatherState> weather) { weather_ = std::move(weather); }
    // A different place (name or coordinates, or to or from none) makes the next frame recompute the sky.
    void setPlace(std::optional<Place> place);
    void setLowPower(bool on) { lowPower_ = on; }
    void setReduceMotion(bool on) { reduceMotion_ = on; }

    // ---- state
    MetalContext& metal() { return *metal_; }
    const SceneInfo& info() const { return info_; }
    QuillScene* scene() const { return scene_.get(); }
    int sampleCount() const { return sampleCount_; }
    double clock() const { return clock_; }
    std::optional<double> lastStep() const { return lastStep_; }
    void clearLastStep() { lastStep_.reset(); }
    const SkyState& sky() const { return sky_; }
    double skyTime() const { return skyTime_; }
    std::optional<float> hourOverride() const { return hourOverride_; }
    std::optional<double> fadeStart() const { return fade_.start; }
    const std::optional<Place>& place() const { return place_; }
    const MediaClock& mediaClock() const { return clockSource_; }

private:
    std::shared_ptr<MetalContext> metal_;
    SceneInfo info_;
    std::unique_ptr<QuillScene> scene_;
    int sampleCount_ = 4;
    double clock_ = 40.0;
    std::optional<double> lastStep_;
    SceneOptionValues options_;
    std::optional<WeatherState> weather_;
    std::optional<Place> place_;
    bool lowPower_ = false;
    bool reduceMotion_ = false;
    std::optional<float> hourOverride_;
    SkyState sky_;
    double skyTime_ = 0;
    struct CrossFade {
        std::optional<double> start;  // media-clock time the fade began
        std::map<ViewID, std::shared_ptr<gpu::Texture>> pictures;
    };
    CrossFade fade_;

    MediaClock clockSource_;
    SceneInfo fallback_;
};

}  // namespace quill
