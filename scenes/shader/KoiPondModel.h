#pragma once
// What the koi pond scene does each frame apart from drawing: steps the pond under the season,
// the rain and the pointer's food, and packs fish, ripples, lily pads and autumn leaves into the
// extra data its shader reads (fragment buffer 2):
//
//   1 vector              header: (fish, ripples, pads, leaves)
//   5 vectors per fish    (length, pattern, wag, depth), then the eight spine points two to a
//                         vector, the tail wave applied
//   1 vector per ripple   (x, y, age, strength), oldest first
//   1 vector per pad      (x, y, radius, angle)
//   2 vectors per leaf    (x, y, angle, size), (c1, c0, c2, 0) with c the leaf's seeds; autumn only
//
// The pads are strewn over the pond (and a cluster to its upper right), then drawn in toward the
// middle so that none reaches the shore; the leaves drift across the whole pond and wrap round
// under the bank, where the shore hides them.
//
// At most 88 vectors (9 fish, 14 ripples, 14 pads, 7 leaves). Everything is in pond coordinates;
// KoiPondFit places the pond in the view. Pads and leaves move with the scene clock taken whole
// (in double), so they glide on smoothly when the clock the shader sees wraps at the hour.
//
// Food follows display 0's pointer; only display 0 sets it, whenever it draws. So that fish on
// the other displays do not chase a stale point once display 0 stops drawing (covered, asleep,
// paused), the food is dropped when display 0 has not drawn for `foodLife` seconds of scene clock.
// It is not dropped every tick and set again by the next draw: display 0 may be drawn at a lower
// rate than the scene ticks, and the food would then come and go.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/Math.h"
#include "scenes/shader/KoiPond.h"
#include "scenes/shader/ShaderSceneRules.h"

namespace quill {

// Where the pond lies in a view (view coordinates: y -1...1 up, x -aspect...aspect). The pond's
// water and a band of its bank are scaled to fit the view whole, so no fish ever swims out of
// sight whatever the screen's shape, and turned a quarter on a portrait view so that the pond's
// long side runs along the view's. KoiPond.glsl works out the same fit from the view's size.
struct KoiPondFit {
    // Half-size, in pond units, of what every view shows: the water and a band of its bank.
    static constexpr float2 shown{1.95f, 1.30f};
    // The water: a rectangle of this half-size with corners rounded to `waterCorner`. The fish
    // keep well inside it; the drawn shore only ever bulges outward from it.
    static constexpr float2 water{1.76f, 1.08f};
    static constexpr float waterCorner = 0.45f;

    bool turned = false;  // pond +x runs up the view
    float scale = 1;      // view units per pond unit

    static KoiPondFit of(float aspect);
    float2 toView(float2 pond) const;
    float2 toPond(float2 view) const;
    // Signed distance from the water's outline (negative inside).
    static float waterDistance(float2 pond);
};

class KoiPondModel {
public:
    static constexpr ShaderSceneClass sceneClass{"KoiPond"};
    static constexpr float halfWidth = 16.0f / 9.0f;
    static constexpr std::uint64_t seed = 21;
    static constexpr double foodLife = 2.5;
    // advance() runs steps of this length.
    static constexpr double advanceStep = 1.0 / 15.0;

    KoiPondModel() : pond_(halfWidth, seed) {}

    // The "season" option (default "date") resolved on the sky's day and latitude.
    static KoiSeason season(const ShaderSceneState& state);
    // The "rain" option's level: with "weather" (the default) 0.3 + 0.7 x precipitation while it
    // rains or thunders, else 0; 0 for any other value. Reduce motion is not applied here.
    static float rainLevel(const ShaderSceneState& state);

    // The scene's work after the base update: drops stale food, steps the pond (rain times 0.3
    // under reduce motion, calm in winter) and rings the surface under new food.
    void prepareFrame(const ShaderSceneState& state);

    // Jumps ahead by whole steps of 1/15 s (seconds x 15 of them, none under 1/15 s): each moves
    // the clock, takes the frame's options, sky, weather and flags, and runs prepareFrame.
    template <class Frame>
    void advance(ShaderSceneState& state, const Frame& frame, double seconds) {
        Frame step = frame;
        step.dt = advanceStep;
        const int count = static_cast<int>(seconds * 15.0);
        for (int i = 0; i < count; ++i) {
            state.update(step, [](const SkyState& sky) { return sky; });
            prepareFrame(state);
        }
    }

    // The one parameter vector of a view: (season, rain level, 1 on odd displays else 0, pond
    // time mod 3600). On display 0 it first sets the food from the view's pointer: the point of
    // the pond under it, kept within the open water the fish swim in.
    std::vector<float4> parameters(const ShaderSceneState& state, const ShaderView& view);

    // The extra data of a view (see above); the list is kept and reused from frame to frame.
    const std::vector<float4>& extraData(const ShaderSceneState& state, const ShaderView& view);

    const KoiPond& pond() const { return pond_; }
    std::optional<float2> food() const { return food_; }

private:
    KoiPond pond_;
    std::optional<float2> food_;
    std::optional<float2> lastFoodRipple_;
    std::optional<double> display0DrawnAt_;  // scene clock of display 0's last draw
    std::vector<float4> data_;
};

}  // namespace quill
