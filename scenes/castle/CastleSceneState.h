#pragma once
// What the Fairytale Castle renderer decides without a GPU: its options, the scene clock and the
// fireworks that run on it, the sky factor, this frame's shell records and burst lights, the
// uniform block of a view. The renderer only uploads and draws what this state gives.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Math.h"
#include "core/Settings.h"
#include "core/SkyClock.h"
#include "scenes/castle/CastleCamera.h"
#include "scenes/castle/CastleRecords.h"
#include "scenes/castle/Fireworks.h"

namespace quill {

struct CastleSceneState {
    static constexpr std::uint64_t fireworkSeed = 1888;
    static constexpr int maxShells = 40;  // shell records sent to the GPU per frame
    static constexpr int burstLightLimit = 3;

    FireworkScheduler scheduler{fireworkSeed, 0};
    double clock = 0;  // the scene's own clock: 0 when built, grows by the frame steps
    SkyState sky;
    FireworkPace pace = FireworkPace::sometimes;
    std::string skyMode = "clock";
    CastleCamera camera;

    // This frame's shells (at most maxShells), their stars and the brightest burst lights.
    std::vector<ShellGPU> shells;
    int starInstances = 0;
    std::vector<BurstLight> flashes;

    // "fireworks": "often", "off", anything else (or nothing) "sometimes"; "sky": as given,
    // "clock" when missing.
    void readOptions(const SceneOptionValues& options);

    // One tick: the sky and options, the clock by dt, the scheduler (reduce motion launches
    // nothing and drops shells not yet launched), then this frame's shells.
    void update(double dt, const SkyState& frameSky, const SceneOptionValues& options,
                bool reduceMotion, bool lowPower);

    // Moves on exactly `seconds` in quarter-second steps (the last may be shorter), so that a
    // one-off picture shows the scene as it is that long after the start. Reduce motion and low
    // power do not apply.
    void advance(const SkyState& frameSky, const SceneOptionValues& options, double seconds);

    // This frame's shell records and burst lights from the shells active at `clock`.
    void prepareShells();

    // 1 for the "twilight" sky, 0 for "night"; otherwise from the sun: full twilight colour down
    // to 3 degrees below the horizon, deep night from 19 degrees below.
    float skyFactor() const;

    // The uniform block of a view of width x height pixels on display `display`.
    CastleUniforms uniforms(int display, float2 parallax, float pixelScale, int width, int height,
                            bool mirror, int lanternCount) const;

private:
    void step(FireworkPace stepPace, bool lowPower);
};

}  // namespace quill
