#pragma once
// Runs the one live scene: loads it by catalogue entry (falling back to the first catalogue scene
// when that fails), keeps the scene clock and the sky, builds the SceneFrame of every tick and
// updates the scene with it, captures the outgoing picture of every display when the scene changes
// so that the new scene fades in over it, and renders any scene once into a picture. Main thread;
// a host given a way back to the main thread makes its scenes on a thread of its own, so that
// compiling shaders and uploading a world never holds up the desktop.
//
// The cross-fade is the host's own state: the captured picture of each surface and the time the
// fade began, kept together and dropped together.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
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
#include "engine/SceneHostOptions.h"
#include "platform/display/MediaClock.h"

namespace quill {

class SceneSurfaceView;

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

    using SurfaceList = std::function<std::vector<SceneSurfaceView*>()>;
    // Loads the scene of `info`: makes it (the fallback when it fails), then on the main thread
    // puts it in place of the scene shown so far, which keeps drawing until then (its picture on
    // each of `surfaces()` captured first when `fade`), and calls `done` with true when that scene
    // is now loaded, false after a fallback or when nothing could be loaded. Only the newest
    // request is put in place: one made while it waits for a load under way replaces the waiting
    // one, and asking for the scene already shown drops any waiting request.
    void load(const SceneInfo& info, SurfaceList surfaces, bool fade,
              std::function<void(bool loaded)> done);
    // The same, made on the calling thread before it returns, whatever the host's options.
    bool load(const SceneInfo& info, const std::vector<SceneSurfaceView*>& surfaces, bool fade);
    // The scene being made or waiting to be, if any.
    std::optional<SceneInfo> loading() const;

    // Steps the clock, refreshes the sky when due and updates the scene.
    SceneFrame makeFrame(bool active, double now, double minInterval);
    void refreshSky();
    // The frame of this moment without stepping or updating the scene.
    SceneFrame snapshotFrame();

    // Renders `scene` once into a fresh picture per surface that shows a frame, for the fade.
    void captureFade(QuillScene& scene, int sceneSampleCount,
                     const std::vector<SceneSurfaceView*>& surfaces);
    // Draws the surface's captured picture over the encoder's contents with the fading alpha.
    void drawFade(gpu::RenderCommandEncoder& encoder, ViewID surface, double now);
    // The picture the surface fades from, if any.
    std::shared_ptr<gpu::Texture> fadePicture(ViewID surface) const;

    // Renders a scene once into a width x height picture and waits for it; none when the target
    // or the command buffer cannot be made. `gpuMilliseconds`, when given, receives the GPU time.
    std::optional<BgraImage> renderOffscreen(QuillScene& scene, int sceneSampleCount, int width,
                                             int height, const SceneFrame& frame, int displayIndex,
                                             double* gpuMilliseconds = nullptr);
    // Reads a bgra8Unorm texture back.
    static std::optional<BgraImage> makeImage(gpu::Texture& texture);

    // ---- inputs set by the application
    void setOptions(SceneOptionValues options) { options_ = std::move(options); }
    void setWeather(std::optional<WeatherState> weather) { weather_ = std::move(weather); }
    // A different place (name or coordinates, or to or from none) makes the next frame recompute
    // the sky.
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
    SceneSwitches switches_;

    // A scene made for a request, or the fallback (with `from` naming what was made), or nothing.
    struct Made {
        std::unique_ptr<QuillScene> scene;
        int sampleCount = 4;
        SceneInfo from;
    };
    struct Request {
        SceneInfo info;
        SurfaceList surfaces;
        bool fade = false;
        std::function<void(bool)> done;
    };
    // Makes the scene of `info`, else the fallback; any thread.
    static Made make(const SceneInfo& info, const SceneInfo& fallback, MetalContext& metal,
                     const MediaClock& clock, const SceneSwitches& switches);
    // Puts a made scene in place; true when it is the scene asked for.
    bool install(Made made, const SceneInfo& wanted, const std::vector<SceneSurfaceView*>& surfaces,
                 bool fade);
    void startMaking();
    // The loading thread has ended: puts what it made in place, or drops it.
    void made();

    std::function<void(std::function<void()>)> toMainThread_;
    std::optional<SceneInfo> making_;  // on the loading thread now
    std::optional<Request> wanted_;    // the newest request not yet put in place
    std::thread loader_;
    std::optional<Made> finished_;  // written by the loading thread; read once it has been joined
    // Lets a finished load posted to the main thread find out whether the host is still there.
    std::shared_ptr<SceneHost*> self_ = std::make_shared<SceneHost*>(this);
};

}  // namespace quill
