#pragma once
// The rain on one window pane: drops land, stick, grow, slide down in jerks, leave droplets
// behind, merge and run off the bottom edge; sliding drops (and the pointer, through `wipe`) cut
// clear strokes through the mist.
//
// Glass space: x runs from 0 at the left edge to `aspect` at the right edge, y from 0 at the top
// to 1 at the bottom, both in pane heights; drops run toward growing y. Speeds are pane heights
// per second, times seconds.
//
// Every random value comes from the glass's own generator in a fixed order, so the same seed and
// the same steps give the same rain on every run. The glass is a plain value: a copy runs on by
// itself. Its scratch lists keep their capacity, so a steady step at the drop limit allocates
// nothing.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/Math.h"
#include "core/SeededRandom.h"

namespace quill {

struct RainDrop {
    float2 position;   // centre in glass space
    float radius = 0;  // pane heights
    float speed = 0;   // downward speed; exactly 0 while the drop is not sliding
    float wobble = 0;  // sideways factor -0.6...0.6: the drop moves sideways by speed x wobble
    float seed = 0;    // the drop's own random value in 0...1, fixed at birth
    float trailDistance = 0;  // path slid since the last droplet was left behind
    float pause = 0;          // seconds left of a pause in the slide
    float age = 0;            // seconds since birth

    RainDrop() = default;
    RainDrop(float2 position_, float radius_, float seed_, float speed_ = 0)
        : position(position_), radius(radius_), speed(speed_), seed(seed_) {}

    // radius squared, without the factor pi: merges and growth keep the sum of these.
    float area() const { return radius * radius; }

    // Takes `other` into this drop: the areas add up, the centre moves to the mean of both
    // weighted by area, the faster speed, the shorter pause and the bigger drop's seed (this
    // drop's when equal) are kept; wobble, trail and age stay this drop's.
    void absorb(const RainDrop& other);

    friend bool operator==(const RainDrop&, const RainDrop&) = default;
};

// A capsule of clear glass from `from` to `to`.
struct WipeStroke {
    float2 from;
    float2 to;
    float radius = 0;

    friend bool operator==(const WipeStroke&, const WipeStroke&) = default;
};

class RainGlass {
public:
    static constexpr float slideRadius = 0.0145f;  // drops at least this big slide
    static constexpr std::size_t maxDrops = 460;
    static constexpr float minRadius = 0.0012f;  // smaller drops vanish
    static constexpr float minAspect = 0.2f;
    static constexpr float settleStep = 1.0f / 15.0f;

    // `aspect` at or below 0.2 becomes 0.2; `intensity` is kept as given; `seed` is the
    // generator's starting state.
    RainGlass(float aspect, float intensity, std::uint64_t seed, std::vector<RainDrop> drops = {});

    // Drops per second landing on a pane: 0 without rain, aspect x (22 + 55 i + 230 i^2) for
    // i = min(intensity, 1), so 307 x aspect at full rain.
    static float arrivalRate(float intensity, float aspect);

    // Advances the rain by dt seconds, clamped to 0...0.1; a dt that is not above 0 does nothing.
    void step(float dt);

    // Pre-runs the glass in steps of 1/15 s so that it does not start dry: step i runs while
    // i / 15 is below `seconds` (at least one step), and the strokes are emptied before every
    // step that starts more than `keepStrokes` seconds before the end. Counting steps with an
    // integer keeps the count exact (25 s are 375 steps). Nothing happens when seconds <= 0.
    void settle(double seconds, double keepStrokes);

    // Adds a clear stroke to the strokes waiting for the owner.
    void wipe(const WipeStroke& stroke) { strokes_.push_back(stroke); }
    // The waiting strokes; the list is left empty with its capacity kept.
    std::vector<WipeStroke> takeStrokes();
    // Calls `use` once with the waiting strokes, then empties the list (capacity kept).
    template <class Use>
    void drainStrokes(Use&& use) {
        use(static_cast<const std::vector<WipeStroke>&>(strokes_));
        strokes_.clear();
    }
    const std::vector<WipeStroke>& strokes() const { return strokes_; }

    // The sum of radius^2 over all drops (each area in single precision, summed in double).
    double totalArea() const;

    float aspect() const { return aspect_; }
    double time() const { return time_; }
    float spawnCarry() const { return spawnCarry_; }
    std::uint64_t stepCount() const { return stepCount_; }
    const SeededRandom& rng() const { return rng_; }

    // The drops on the pane in birth order (merges and removals keep the survivors' order).
    std::vector<RainDrop> drops;
    // Rain strength, nominally 0...1; the owner sets it before stepping.
    float intensity = 0;

private:
    void arrive();
    void move(float dt);
    void merge();
    void removeSpent();

    float aspect_;
    double time_ = 0;
    std::vector<WipeStroke> strokes_;
    std::vector<RainDrop> trailBuffer_;  // droplets left behind in the current step
    SeededRandom rng_;
    float spawnCarry_ = 0;  // fractional drops owed to the next step
    std::uint64_t stepCount_ = 0;
    // Merge grid scratch, kept between steps.
    std::vector<std::int32_t> cellStart_;
    std::vector<std::int32_t> cellOf_;
    std::vector<std::int32_t> order_;
    std::vector<std::uint8_t> alive_;
};

}  // namespace quill
