#pragma once
// Fireworks over the castle lake: a scheduler that launches volleys of shells at seeded random
// times, the shell record the renderer turns into GPU data, and the firework mathematics (the
// rising shell, star directions, drag, fading, and the light a burst throws on the scene).
//
// Everything is deterministic for a seed and a sequence of update times: the draws come from one
// SeededRandom stream in a fixed order. The castle shaders compute stars and rising shells on the
// GPU from the shell records, so hash, starDirection, position, risePosition and starBrightness
// use exactly this 32-bit float and wrapping 32-bit integer arithmetic, and take 2 pi as
// 2 * 3.1415925.
//
// Units: seconds, metres, linear RGB. y is up; shells are launched from the water (y = 0).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Math.h"
#include "core/SeededRandom.h"

namespace quill {

enum class FireworkPace { often, sometimes, off };

inline constexpr std::array<FireworkPace, 3> allFireworkPaces = {
    FireworkPace::often, FireworkPace::sometimes, FireworkPace::off};

// "often", "sometimes", "off".
std::string_view rawValue(FireworkPace pace);
// The pace of a stored name; none for any other text.
std::optional<FireworkPace> fireworkPaceFromRaw(std::string_view raw);

// The burst pattern; the number is what the shaders read.
enum class ShellKind : std::int32_t {
    peony = 0,
    chrysanthemum = 1,
    willow = 2,
    ring = 3,
    palm = 4,
    crackle = 5
};

inline constexpr std::array<ShellKind, 6> allShellKinds = {
    ShellKind::peony, ShellKind::chrysanthemum, ShellKind::willow,
    ShellKind::ring,  ShellKind::palm,          ShellKind::crackle};

// A closed range lower...upper.
template <class T>
struct Bounds {
    T lower{};
    T upper{};

    friend constexpr bool operator==(const Bounds&, const Bounds&) = default;
};

struct Shell {
    double launchTime = 0;   // clock time of the launch
    float3 origin;           // launch point (x, 0, z)
    float3 burst;            // burst point
    float riseDuration = 0;  // seconds from launch to burst
    ShellKind kind = ShellKind::peony;
    float3 colorA;  // first star colour
    float3 colorB;  // second star colour
    int starCount = 0;
    float speed = 0;         // initial star speed, m/s
    float drag = 0;          // linear drag, 1/s
    float life = 0;          // star lifetime, seconds
    float trail = 0;         // how long a star's trail lingers, seconds
    std::uint32_t seed = 0;  // hash seed of the star directions

    double burstTime() const { return launchTime + riseDuration; }
    // 0.2 s after the last trail has gone.
    double endTime() const {
        return launchTime + riseDuration + static_cast<double>(life + trail) + 0.2;
    }

    friend constexpr bool operator==(const Shell&, const Shell&) = default;
};

struct FireworkScheduler {
    // The nine volley colours: red, orange, gold, green, teal, blue, violet, pink, white.
    static constexpr std::array<float3, 9> palette = {
        float3(1, 0.1f, 0.06f),  float3(1, 0.42f, 0.06f),   float3(1, 0.66f, 0.22f),
        float3(0.18f, 1, 0.28f), float3(0.1f, 0.88f, 0.8f), float3(0.16f, 0.34f, 1),
        float3(0.62f, 0.2f, 1),  float3(1, 0.28f, 0.62f),   float3(0.92f, 0.94f, 1)};
    static constexpr float3 silver{0.95f, 0.96f, 1.0f};
    static constexpr float3 palmGold{1, 0.66f, 0.26f};
    static constexpr float3 willowGold{1, 0.62f, 0.22f};
    static constexpr float3 willowAmber{1, 0.48f, 0.12f};

    std::vector<Shell> shells;  // from their volley until they end, in launch order
    int volleys = 0;            // volleys launched so far; every 5th (often) or 4th is a finale
    SeededRandom rng;
    double nextVolley;
    Bounds<float> launchX{-130, 110};
    Bounds<float> launchZ{-540, -470};
    Bounds<float> burstHeight{72, 128};

    // The first volley comes five seconds after `start`.
    FireworkScheduler(std::uint64_t seed, double start) : rng(seed), nextVolley(start + 5) {}

    // Drops shells that have ended, then: with pace off, drops shells not yet launched and holds
    // the next volley at least 4 s away; otherwise launches a volley when one is due. A clock
    // that jumped more than 30 s past the due time (after sleep) waits 2 s instead.
    void update(double now, FireworkPace pace, bool lowPower);

    // The shells in the air or on their way at t (launchTime <= t < endTime), in launch order.
    std::vector<Shell> active(double t) const;

    // The gap between volleys: 7...16 s often, 32...75 s otherwise; 2.5 times as long on low power.
    static Bounds<double> pause(FireworkPace pace, bool lowPower);

    friend bool operator==(const FireworkScheduler&, const FireworkScheduler&) = default;

private:
    void launchVolley(double now, FireworkPace pace, bool lowPower);
    Shell makeShell(double t, const std::array<float3, 3>& colors, bool finale);
};

// A burst's light: where it is and what colour it throws.
struct BurstLight {
    float3 position;
    float3 color;

    friend constexpr bool operator==(const BurstLight&, const BurstLight&) = default;
};

// A star's initial direction (a unit vector) and the factor on the shell's speed.
struct StarLaunch {
    float3 direction;
    float speedFactor = 0;

    friend constexpr bool operator==(const StarLaunch&, const StarLaunch&) = default;
};

namespace FireworkMath {

inline constexpr float gravity = 9.8f;  // m/s^2

// The low-bias 32-bit integer hash, as a float in [0, 1) from its low 24 bits.
float hash(std::uint32_t x);

// A star at t seconds after leaving p0 with velocity v0 under gravity and linear drag (> 0): the
// exact solution of dv/dt = g - drag v. It falls ever closer to 9.8 / drag m/s.
float3 position(float3 p0, float3 v0, float drag, float t);

// Star `index` of `count` (0 counts as 1) of a shell: palms send rising fronds, rings a tilted
// circle, every other kind a jittered Fibonacci sphere, turned by the seed.
StarLaunch starDirection(ShellKind kind, std::uint32_t index, int count, std::uint32_t seed);

// The rising shell at fraction u (clamped to 0...1) of its rise: fast at launch, slowing toward
// the burst.
float3 risePosition(const Shell& shell, float u);

// A star's brightness `age` seconds after the burst: a flash, full brightness until 55 % of its
// life, then a smooth fade; 0 outside 0 <= age < life.
float starBrightness(const Shell& shell, float age);

// The light colour the shell's burst throws on the scene at `time`; black outside its stars' life.
float3 light(const Shell& shell, double time);

// The bursts' lights at `time`, brightest first by r + g + b (equal sums in shell order), those
// not above 0.01 in any channel left out, at most `limit` of them.
std::vector<BurstLight> lights(const std::vector<Shell>& shells, double time, int limit);

}  // namespace FireworkMath

}  // namespace quill
