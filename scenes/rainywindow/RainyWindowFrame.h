#pragma once
// The rules of the Rainy Window Café scene that need no GPU: the scene-wide update (clock, rain,
// daylight, lightning), and each display's pane: when it is replaced, when its glass steps, when
// its rain layers are redrawn, and where the pointer wipes the mist.
//
// The renderer calls them in this order:
//   RainyWindowState::update (or advance)     once per tick
// and for each view:
//   RainPane::fits, else a new RainPane       the view's pane, kept or replaced
//   RainPane::stepTo                          the glass catches up with the scene clock
//   rainLayerSize                             the layer texture's size; while no texture can be
//                                             made: RainPane::dropStrokes, and nothing more
//   RainPane::beginLayers                     the redraw gate; none keeps the last layers
//   RainPane::followPointer                   pointer wipes
//   RainGlass::drainStrokes into fillRecords  the strokes to cut into the mist
//   RainUniforms::make, recoverAlpha, bokehInstances    the layer pass
// then in the main pass RainUniforms::make again and fillRecords for the drops.

#include <cstdint>
#include <optional>

#include "core/Math.h"
#include "core/SeededRandom.h"
#include "core/SkyClock.h"
#include "core/Settings.h"
#include "core/Weather.h"
#include "scenes/rainywindow/RainGlass.h"
#include "scenes/rainywindow/RainyWindowLook.h"

namespace quill {

// What every view of the scene shares, moved on once per frame.
struct RainyWindowState {
    static constexpr double firstLightning = 20;   // scene clock of the first flash
    static constexpr double lightningGap = 12;     // shortest time between flashes
    static constexpr double lightningSpread = 28;  // ... up to this much longer
    static constexpr float lightningDecay = 2.5f;  // flash strength lost per second

    double clock = 0;         // scene seconds
    float dt = 0;             // step of the last update
    float intensity = 0.42f;  // rain strength
    RainView view = RainView::street;
    float daylight = 0;   // 0 at night ... 1 by day
    float lightning = 0;  // flash strength 0...1
    double nextLightning = firstLightning;
    SeededRandom rng{99};
    double advanced = 0;  // seconds jumped ahead in all: a pane made since has rained that long

    // One frame of `step` seconds: the clock moves on; the view, the rain and the lightning
    // follow the options ("view", "rain") and the weather; a flash comes when lightning is
    // allowed, reduce motion is off and its time has come, and every flash fades at 2.5 per s.
    void update(double step, const SceneOptionValues& options,
                const std::optional<WeatherState>& weather, const SkyState& sky, bool reduceMotion);

    // Jumps ahead (thumbnails): an update for the frame, then the clock grows by `seconds`, and
    // so does `advanced`. The scene runs its panes on by as much (RainPane::runOn), and a pane
    // made later settles that much longer, so that the glass shows the rain of those seconds.
    void advance(double step, const SceneOptionValues& options,
                 const std::optional<WeatherState>& weather, const SkyState& sky, bool reduceMotion,
                 double seconds);
};

// A layer redraw that the gate let through.
struct LayerRedraw {
    float elapsed = 0;   // seconds since the last redraw (0 for the first), at most 0.2
    bool clear = false;  // the layer is new: clear it (full mist) instead of loading it
};

// The GPU-free half of one display's pane: its glass and the clocks and pointer that drive it.
struct RainPane {
    static constexpr double settleSeconds = 25;
    static constexpr double settleKeepStrokes = 12;
    static constexpr std::uint64_t seedStep = 7919;
    static constexpr float aspectTolerance = 0.01f;
    static constexpr double maxStep = 0.1;         // longest glass step after a pause
    static constexpr double layerInterval = 0.09;  // rain layers are redrawn at most this often
    static constexpr double maxRecovery = 0.2;     // most seconds of mist recovery at once
    static constexpr float pointerRadius = 0.035f;
    static constexpr float pointerMinMove = 0.002f;

    // A fresh pane for a view of `aspect`: its glass at the scene's intensity, seeded by the
    // display index (7919 x (index + 1)) and settled for 25 s (and `ahead` seconds more, the
    // time the scene has jumped ahead) keeping the last 12 s of strokes.
    RainPane(float aspect, float intensity, int displayIndex, double ahead = 0);

    // The aspect of a view: width / max(height, 1).
    static float viewAspect(int width, int height);
    static std::uint64_t seed(int displayIndex);

    // Whether this pane serves a view of `aspect`: its glass aspect lies within 0.01 of the
    // view's, with the view's aspect taken at the glass's least (0.2), so that a very narrow view
    // keeps its pane rather than getting a new settled one every frame.
    bool fits(float aspect) const;

    // Steps the glass up to scene time `clock` (at most 0.1 s at once) at `intensity`. The first
    // pass only notes the clock, so a new pane steps from its second pass.
    void stepTo(double clock, float intensity);

    // The redraw gate. None while the layers are neither new nor 0.09 s old; otherwise the
    // redraw's recovery time and whether the layer must be cleared, and the layer counts as
    // drawn at `clock`.
    std::optional<LayerRedraw> beginLayers(double clock);

    // The pointer (lanes -1...1, y up, mapped across the glass's width and height) wipes the
    // mist along its way while the view reacts to it and it is active; otherwise its track is
    // forgotten.
    void followPointer(bool reactsToPointer, bool pointerActive, std::optional<float2> pointer);

    // The glass rains on for `seconds` in settling steps while the scene jumps ahead; the next
    // pass steps from the clock after the jump.
    void runOn(double seconds);

    // Discards the glass's waiting strokes: without a layer texture there is no mist to cut.
    void dropStrokes();

    RainGlass glass;
    bool layersFresh = true;            // the layer texture is new and must be cleared
    std::optional<float2> lastPointer;  // glass-space pointer at the last layer redraw
    std::optional<double> lastClock;    // scene clock when the glass was last stepped
    std::optional<double> layersClock;  // scene clock of the last layer redraw
};

// The rain layer of a view: half its size in each direction, 8 pixels where the view is
// narrower (or lower) than 18 pixels.
int2 rainLayerSize(int width, int height);

// How far the mist recovers toward full in one layer redraw: (0.025 + 0.035 x intensity) x
// elapsed seconds, within 0...1.
float recoverAlpha(float intensity, float elapsed);

// The sideways offset of a display's view: 0 for the main display, -0.95 for odd indices and
// +0.95 for the other even ones.
float displayOffset(int displayIndex);

// Bokeh instances of a light list: two per light, and 48 more in the street.
std::uint32_t bokehInstances(std::size_t lightCount, RainView view);

}  // namespace quill
