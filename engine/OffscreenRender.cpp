/*
 * Renders one still image of a scene. A SceneHost is built only to supply options, weather, the
 * sky and the off-screen render, while the scene itself is made separately through makeScene. The
 * scene is updated once with a snapshot frame, optionally advanced, and drawn once at the
 * requested size.
 */
#include "engine/OffscreenRender.h"

#include "engine/SceneClasses.h"
#include "engine/SceneHost.h"

namespace quill {

Expected<OffscreenResult, std::string> renderSceneOffscreen(std::shared_ptr<MetalContext> metal,
                                                            const SceneInfo& info,
                                                            const OffscreenRequest& request) {
    // Checked before any GPU work, so a 0 x 540 request reaches neither the host nor the scene.
    if (request.width < 1 || request.height < 1)
        return Unexpected(std::string("the picture must be at least 1 x 1 pixels"));
    SceneHostOptions options;
    // The host applies the hour only when it is above 0, so an hour of 0 gives the present sky.
    options.previewHour = request.hour;
    options.fallback = info;
    options.switches = request.switches;
    SceneHost host(metal, info, options);
    host.setOptions(request.options);
    host.setWeather(request.weather);
    // The host never holds this scene; it only supplies the frame and the render.
    auto made = makeScene(info, *metal, systemMediaClock(), request.switches);
    if (!made) return Unexpected(made.error().description());
    // The snapshot has dt 0, so the update below refreshes looks without stepping the simulation.
    const SceneFrame frame = host.snapshotFrame();
    made->scene->update(frame);
    if (request.advance > 0) made->scene->advance(frame, request.advance);
    OffscreenResult result;
    // The render uses display index 0, and the GPU time goes straight into the result.
    auto image = host.renderOffscreen(*made->scene, made->sampleCount, request.width,
                                      request.height, frame, 0, &result.gpuMilliseconds);
    if (!image) return Unexpected(std::string("the off-screen target could not be made"));
    result.image = std::move(*image);
    return result;
}

}  // namespace quill
