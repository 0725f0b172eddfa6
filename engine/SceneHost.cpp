/*
 * Owns the current scene for a set of surfaces and drives it. Scenes are made either synchronously
 * or on a loader thread whose result returns through a call posted to the main thread, and a
 * failed scene is replaced with the fallback entry. Each tick builds a SceneFrame with a gated,
 * capped step and a periodically refreshed sky. The host also captures the outgoing scene's
 * pictures for a cross-fade and renders one-off images. The loader thread writes finished_, and
 * the main thread reads it only after joining that thread.
 */
#include "engine/SceneHost.h"

#include <cmath>

#include "core/Date.h"
#include "core/SceneCatalog.h"
#include "core/TimeZone.h"
#include "engine/FrameEncoder.h"
#include "engine/SceneSurfaceView.h"
#include "platform/log/EventLog.h"

namespace quill {

namespace {

// The identity of one off-screen render: a fresh object per render.
struct OffscreenID {
    // The member only gives the object a size; its heap address is the view id.
    char unused = 0;
};

}  // namespace

SceneHost::SceneHost(std::shared_ptr<MetalContext> metal, SceneInfo info, SceneHostOptions options)
    : metal_(std::move(metal)),
      info_(std::move(info)),
      clockSource_(std::move(options.clock)),
      fallback_(options.fallback ? std::move(*options.fallback)
                                 : SceneRegistry::catalog().fallback()),
      switches_(options.switches),
      toMainThread_(std::move(options.toMainThread)) {
    // An hour of 0 or below means the live sky.
    if (options.previewHour && *options.previewHour > 0)
        hourOverride_ = static_cast<float>(*options.previewHour);
    sky_ = SkyClock::state(Date::now(), std::nullopt, TimeZone::current());
    refreshSky();
}

SceneHost::~SceneHost() {
    // A scene being made is finished (at once when the device is closed, as when the program
    // quits) and dropped with the host: the call posted for it finds no host.
    self_.reset();
    if (loader_.joinable()) loader_.join();
}

void SceneHost::setPlace(std::optional<Place> place) {
    auto same = [](const std::optional<Place>& a, const std::optional<Place>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a ||
               (a->name == b->name && a->latitude == b->latitude && a->longitude == b->longitude);
    };
    // A changed place makes the next frame refresh the sky; the same place keeps the timer
    // running.
    if (!same(place_, place)) skyTime_ = 0;
    place_ = std::move(place);
}

SceneHost::Made SceneHost::make(const SceneInfo& info, const SceneInfo& fallback,
                                MetalContext& metal, const MediaClock& clock,
                                const SceneSwitches& switches) {
    auto made = makeScene(info, metal, clock, switches);
    if (made) return Made{std::move(made->scene), made->sampleCount, info};
    // Cut short by a closed device (the program quits): neither a failure to tell nor one to
    // replace with the fallback.
    if (metal.device()->closed()) return Made{nullptr, 4, info};
    logEvent("scene " + info.id.rawValue + " failed: " + made.error().description());
    // The fallback is not retried when it is the failed scene itself. A failed fallback also gives
    // an empty result, recorded against the requested entry.
    if (fallback.id == info.id) return Made{nullptr, 4, info};
    made = makeScene(fallback, metal, clock, switches);
    if (!made) return Made{nullptr, 4, info};
    return Made{std::move(made->scene), made->sampleCount, fallback};
}

bool SceneHost::install(Made made, const SceneInfo& wanted,
                        const std::vector<SceneSurfaceView*>& surfaces, bool fade) {
    // A fade may only start from pictures this load captures: a capture left from an earlier
    // load (on a display that was paused since) shows a scene that is no longer the outgoing one.
    fade_ = CrossFade{};
    if (scene_) {
        // The capture must run before forgetView, which releases the per-view resources the
        // outgoing scene needs in order to draw.
        if (fade) captureFade(*scene_, sampleCount_, surfaces);
        for (SceneSurfaceView* s : surfaces) scene_->forgetView(s->id());
    }
    // The old scene goes even when the new one failed, so a failed load leaves the host with no
    // scene.
    scene_.reset();
    if (!made.scene) return false;
    scene_ = std::move(made.scene);
    sampleCount_ = made.sampleCount;
    info_ = std::move(made.from);

    // Surfaces are told only once the new scene is in place.
    for (SceneSurfaceView* s : surfaces) s->sceneReplaced();
    // The fade clock starts only when at least one picture was captured.
    if (!fade_.pictures.empty()) fade_.start = clockSource_();
    // This is false when the fallback was installed instead of the wanted scene.
    return info_.id == wanted.id;
}

bool SceneHost::load(const SceneInfo& info, const std::vector<SceneSurfaceView*>& surfaces,
                     bool fade) {
    // This entry is already shown, so nothing is made or forgotten.
    if (scene_ && info.id == info_.id) return true;
    return install(make(info, fallback_, *metal_, clockSource_, switches_), info, surfaces, fade);
}

void SceneHost::load(const SceneInfo& info, SurfaceList surfaces, bool fade,
                     std::function<void(bool)> done) {
    if (scene_ && info.id == info_.id) {
        wanted_.reset();  // a load under way is dropped when it ends
        if (done) done(true);
        return;
    }
    // With no way to post to the main thread, the load runs synchronously on the caller's thread.
    if (!toMainThread_) {
        const bool loaded = load(info, surfaces(), fade);
        if (done) done(loaded);
        return;
    }
    // A newer request replaces a pending one; only one scene is made at a time, and the rest wait
    // for made().
    wanted_ = Request{info, std::move(surfaces), fade, std::move(done)};
    if (!making_) startMaking();
}

std::optional<SceneInfo> SceneHost::loading() const {
    if (wanted_) return wanted_->info;
    return std::nullopt;
}

void SceneHost::startMaking() {
    if (loader_.joinable()) loader_.join();
    making_ = wanted_->info;
    // The made scene stays with the host, never in the posted call: a call that never runs (the
    // event loop is over) must not keep GPU objects past the host.
    // The thread reads the class registry without a lock: closed before it starts.
    loader_ = std::thread([info = wanted_->info, fallback = fallback_, metal = metal_,
                           clock = clockSource_, switches = switches_, post = toMainThread_,
                           self = std::weak_ptr<SceneHost*>(self_), out = &finished_,
                           reading = SceneClasses::ReadingThread()] {
        *out = make(info, fallback, *metal, clock, switches);
        // The weak pointer locks only while self_ lives, so a call that runs after the host is
        // destroyed does nothing.
        post([self] {
            if (auto host = self.lock()) (*host)->made();
        });
    });
}

void SceneHost::made() {
    loader_.join();  // the scene is taken only once its thread has ended
    Made result = std::move(*finished_);
    finished_.reset();
    const SceneInfo madeFor = *making_;
    making_.reset();
    // The scene is installed only if it is still the one wanted. For example, asking for A and
    // then B while A is being made drops A and starts B.
    if (wanted_ && wanted_->info.id == madeFor.id) {
        Request request = std::move(*wanted_);
        wanted_.reset();
        const bool loaded =
            install(std::move(result), request.info, request.surfaces(), request.fade);
        if (request.done) request.done(loaded);
        return;
    }
    // Asked for something else meanwhile: this one is dropped, the newest request made next.
    result.scene.reset();
    if (wanted_) startMaking();
}

SceneFrame SceneHost::makeFrame(bool active, double now, double minInterval) {
    // dt is 0 on inactive frames and on the first active one. A frame that comes before
    // minInterval adds nothing and leaves lastStep_ alone, so the elapsed time carries into the
    // next frame, capped there at maxStep.
    double dt = 0;
    if (active) {
        if (!lastStep_) {
            lastStep_ = now;
        } else if (const double elapsed = now - *lastStep_; elapsed >= minInterval) {
            lastStep_ = now;
            dt = std::min(elapsed, maxStep);
        }
    }
    clock_ += dt;
    // With an hour override, the sky is computed only when skyTime_ is 0 (the first frame, or
    // after setPlace changed the place). Otherwise it is recomputed once skyRefreshSeconds have
    // passed.
    const bool skyDue =
        hourOverride_ ? skyTime_ == 0 : (skyTime_ == 0 || now - skyTime_ > skyRefreshSeconds);
    if (skyDue) {
        refreshSky();
        skyTime_ = now;
    }
    SceneFrame frame{now, clock_, dt, sky_, weather_, options_, lowPower_, reduceMotion_};
    // The scene's update is called here, once for each frame this builds.
    if (scene_) scene_->update(frame);
    return frame;
}

void SceneHost::refreshSky() {
    const TimeZone zone = TimeZone::current();
    sky_ = hourOverride_ ? SkyClock::state(*hourOverride_, Date::now(), place_, zone)
                         : SkyClock::state(Date::now(), place_, zone);
}

SceneFrame SceneHost::snapshotFrame() {
    // The sky is refreshed only if it was never timed, and the snapshot does not restart the
    // refresh timer.
    if (skyTime_ == 0) refreshSky();
    // dt is 0 and the scene clock is unchanged, so the snapshot advances nothing.
    return SceneFrame{clockSource_(), clock_,   0,         sky_,
                      weather_,       options_, lowPower_, reduceMotion_};
}

namespace {

gpu::TextureDescriptor picture(const char* label, int width, int height, gpu::StorageMode storage) {
    gpu::TextureDescriptor d;
    // The picture is eight-bit BGRA and usable both as a render target and as a texture to sample
    // or read back.
    d.pixelFormat = gpu::PixelFormat::bgra8Unorm;
    d.width = width;
    d.height = height;
    d.usage = gpu::TextureUsage::shaderRead | gpu::TextureUsage::renderTarget;
    d.storageMode = storage;
    d.label = label;
    return d;
}

}  // namespace

void SceneHost::captureFade(QuillScene& scene, int s,
                            const std::vector<SceneSurfaceView*>& surfaces) {
    auto commandBuffer = metal_->queue()->makeCommandBuffer();
    if (!commandBuffer) return;
    commandBuffer->setLabel("fade capture");
    gpu::Device& device = *metal_->device();
    std::vector<FrameView> views;
    // This is sized for every surface up front so that pointers into it stay valid while views
    // grows; views[i] points at targets[i].
    std::vector<MainTargets> targets(
        surfaces.size());  // fresh for the capture, never a surface's own
    for (SceneSurfaceView* surface : surfaces) {
        // Only surfaces that are rendering, in a window and have drawn a view get a picture; the
        // others get no fade.
        if (!surface->hasFrame() || !surface->decision().isRendering() || !surface->inWindow() ||
            !surface->lastView())
            continue;
        auto texture = device.makeTexture(picture("fade picture", surface->layer().drawableWidth(),
                                                  surface->layer().drawableHeight(),
                                                  gpu::StorageMode::privateStorage));
        // A surface whose texture cannot be made is skipped, and the rest still get pictures.
        if (!texture) continue;
        views.push_back({*surface->lastView(), *texture, &targets[views.size()], {}});
    }
    const std::vector<bool> drawn =
        encodeFrame(device, *commandBuffer, scene, s, snapshotFrame(), views, info_.title);
    for (std::size_t i = 0; i < views.size(); ++i)
        if (drawn[i]) fade_.pictures[views[i].view.id] = views[i].target;
    commandBuffer->commit();
}

void SceneHost::drawFade(gpu::RenderCommandEncoder& encoder, ViewID surface, double now) {
    auto it = fade_.pictures.find(surface);
    if (!fade_.start || it == fade_.pictures.end()) return;
    // t runs from 0 to 1 over fadeSeconds from the fade start.
    const float t = static_cast<float>((now - *fade_.start) / fadeSeconds);
    const float alpha = fadeAlpha(t);
    // Any surface that reaches t of 1 ends the fade for every surface.
    if (t >= 1) {
        fade_ = CrossFade{};  // the fade is over on every surface
        return;
    }
    // Once alpha is at or below fadeCutoff, or no pipeline exists for this sample count, this
    // surface's picture is dropped for the rest of the fade.
    auto pipeline = alpha > fadeCutoff ? metal_->fadePipeline(sampleCount_) : nullptr;
    if (!pipeline) {
        fade_.pictures.erase(it);
        return;
    }
    encoder.setRenderPipelineState(pipeline);
    encoder.setDepthStencilState(metal_->depthOff());
    encoder.setFragmentTexture(it->second, 0);
    encoder.setFragmentBytes(&alpha, sizeof alpha, 0);
    // Three vertices are drawn with no vertex buffer, blending the picture by alpha.
    encoder.drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
}

std::shared_ptr<gpu::Texture> SceneHost::fadePicture(ViewID surface) const {
    auto it = fade_.pictures.find(surface);
    return it == fade_.pictures.end() ? nullptr : it->second;
}

std::optional<BgraImage> SceneHost::renderOffscreen(QuillScene& scene, int s, int width, int height,
                                                    const SceneFrame& frame, int displayIndex,
                                                    double* gpuMilliseconds) {
    gpu::Device& device = *metal_->device();
    auto target = device.makeTexture(picture("offscreen", width, height, gpu::StorageMode::shared));
    if (!target) return std::nullopt;
    auto commandBuffer = metal_->queue()->makeCommandBuffer();
    if (!commandBuffer) return std::nullopt;
    commandBuffer->setLabel("offscreen render");

    // The identity is held until the end so the view id stays unique while the scene keeps
    // resources under it.
    const auto identity = std::make_unique<OffscreenID>();
    SceneView view;
    view.id = identity.get();
    view.displayIndex = displayIndex;
    view.width = width;
    view.height = height;
    MainTargets targets;
    const FrameView views[] = {{view, *target, &targets, {}}};
    encodeFrame(device, *commandBuffer, scene, s, frame, views);
    commandBuffer->commit();
    // Waiting makes both the GPU times and the texture contents final before they are read.
    commandBuffer->waitUntilCompleted();
    if (gpuMilliseconds)
        *gpuMilliseconds = (commandBuffer->gpuEndTime() - commandBuffer->gpuStartTime()) * 1000;
    // The view is forgotten at once, since no later render reuses this id.
    scene.forgetView(view.id);
    return makeImage(**target);
}

std::optional<BgraImage> SceneHost::makeImage(gpu::Texture& texture) {
    BgraImage image;
    image.width = texture.width();
    image.height = texture.height();
    image.bytes.assign(
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4, 0);
    auto read = texture.getBytes(image.bytes.data(), image.bytesPerRow(),
                                 {0, 0, 0, image.width, image.height, 1}, 0);
    // A failed read gives no image rather than a zero-filled one.
    if (!read) return std::nullopt;
    return image;
}

}  // namespace quill
