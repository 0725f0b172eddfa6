#pragma once
// The koi pond: nine koi, each a chain of eight spine points that follows its head. They wander,
// keep off the pond's edge and off each other, come up to food under the pointer, sink deeper and
// slower in winter, and now and then leave a wake ring; raindrops ring the surface too.
//
// Pond coordinates: y runs from -1 to 1 and x from -halfWidth to halfWidth; headings are radians
// counter-clockwise from +x; times are seconds. Every random draw comes from the pond's one
// SeededRandom stream in a fixed order, so a seed gives the same pond on every run.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Math.h"
#include "core/SeededRandom.h"

namespace quill {

enum class KoiSeason { spring = 0, summer = 1, autumn = 2, winter = 3 };

namespace KoiSeasons {

// Spring from day 60, summer from 152, autumn from 244, winter from 335 to day 59; south of the
// equator (latitude < 0) each season is swapped with its opposite.
KoiSeason from(int dayOfYear, double latitude);
// The "season" option: a season's name gives that season; anything else ("date") follows the date.
KoiSeason resolve(std::string_view option, int dayOfYear, double latitude);

}  // namespace KoiSeasons

struct Koi {
    static constexpr int spinePoints = 8;

    float2 spine[spinePoints];  // head first, length / 7 apart
    float heading = 0;          // direction of travel
    float speed = 0;            // pond units per second
    float length = 0;           // body length
    int pattern = 0;            // colour pattern 0...5
    float wag = 0;              // tail-wave phase
    float depth = 0;            // 0 at the surface; larger is deeper
    float wander = 0;           // slowly varying turn bias, -1...1
    float seed = 0;             // per-fish constant, 0...1

    float2 head() const { return spine[0]; }

    friend bool operator==(const Koi&, const Koi&) = default;
};

struct Ripple {
    float2 position;
    double born = 0;  // pond time
    float strength = 0;

    friend bool operator==(const Ripple&, const Ripple&) = default;
};

class KoiPond {
public:
    static constexpr int count = 9;
    static constexpr int maxRipples = 14;
    // Ripples fade after this many seconds of pond time.
    static constexpr double rippleLife = 6;

    // A pond of nine koi scattered over its middle; halfWidth must not be negative.
    KoiPond(float halfWidth, std::uint64_t seed);

    // Moves the pond on by dt seconds (clamped to 0.1; nothing happens unless dt > 0). `food`
    // draws the fish up toward it; `rain` (0...1) rings the surface; `calm` (0 or 1) slows the
    // fish and keeps them deeper.
    void step(float dt, std::optional<float2> food, float rain, float calm);

    // Adds a ring at the pond's present time, pushing out the oldest when 14 are there.
    void addRipple(float2 position, float strength);

    // |x| < 0.92 x halfWidth - margin and |y| < 0.9 - margin.
    bool inside(float2 point, float margin) const;

    float halfWidth() const { return halfWidth_; }
    const std::vector<Koi>& fish() const { return fish_; }
    const std::vector<Ripple>& ripples() const { return ripples_; }  // oldest first
    double time() const { return time_; }
    float rainCarry() const { return rainCarry_; }
    const SeededRandom& random() const { return rng_; }

private:
    void updateFish(std::size_t index, float dt, std::optional<float2> food, float calm);

    float halfWidth_;
    std::vector<Koi> fish_;
    std::vector<Ripple> ripples_;
    double time_ = 0;
    SeededRandom rng_;
    float rainCarry_ = 0;  // fractional raindrops carried to the next step
};

namespace KoiPondLayout {

// Three numbers in 0...1 that place pad (or leaf) `index`: the first three draws of a
// SeededRandom with seed index x 7919 + 13.
float3 padSeeds(int index);

}  // namespace KoiPondLayout

}  // namespace quill
