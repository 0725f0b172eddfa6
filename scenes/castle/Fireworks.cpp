/*
 * Runs the fireworks schedule and the maths that is shared with the shaders.
 * FireworkScheduler::update prunes ended shells and, when a volley is due, calls launchVolley.
 * That draws a shell count, a start delay and three colours, calls makeShell once per shell and
 * sets nextVolley from pause. Every value comes from the one rng in a fixed order. The
 * FireworkMath functions are pure: hash feeds starDirection, position and risePosition move stars
 * and shells, and starBrightness, light and lights turn shells into brightness and scene lights.
 */
#include "scenes/castle/Fireworks.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quill {

namespace {

constexpr float twoPi = 2 * floatPi;

}  // namespace

// Every enumerator returns inside the switch, and the last return covers values outside the enum.
std::string_view rawValue(FireworkPace pace) {
    switch (pace) {
        case FireworkPace::often: return "often";
        case FireworkPace::sometimes: return "sometimes";
        case FireworkPace::off: return "off";
    }
    return "off";
}

// Searches allFireworkPaces in turn and needs an exact, case-sensitive match.
std::optional<FireworkPace> fireworkPaceFromRaw(std::string_view raw) {
    for (FireworkPace pace : allFireworkPaces) {
        if (rawValue(pace) == raw) return pace;
    }
    return std::nullopt;
}

void FireworkScheduler::update(double now, FireworkPace pace, bool lowPower) {
    // A shell is removed only once its end time lies strictly before now.
    std::erase_if(shells, [now](const Shell& s) { return s.endTime() < now; });
    if (pace == FireworkPace::off) {
        nextVolley = max(nextVolley, now + 4);
        std::erase_if(shells, [now](const Shell& s) { return now < s.launchTime; });
        return;
    }
    // For example, with nextVolley 100 and now 140, 140 − 30 = 110 is above 100. So nextVolley
    // becomes 142 and no volley is launched on this call.
    if (nextVolley < now - 30) nextVolley = now + 2;
    // At most one volley is launched per call.
    if (now >= nextVolley) launchVolley(now, pace, lowPower);
}

std::vector<Shell> FireworkScheduler::active(double t) const {
    std::vector<Shell> result;
    std::copy_if(shells.begin(), shells.end(), std::back_inserter(result),
                 [t](const Shell& s) { return s.launchTime <= t && t < s.endTime(); });
    return result;
}

Bounds<double> FireworkScheduler::pause(FireworkPace pace, bool lowPower) {
    Bounds<double> gap =
        pace == FireworkPace::often ? Bounds<double>{7, 16} : Bounds<double>{32, 75};
    if (lowPower) gap = {gap.lower * 2.5, gap.upper * 2.5};
    return gap;
}

void FireworkScheduler::launchVolley(double now, FireworkPace pace, bool lowPower) {
    volleys += 1;
    // volleys is counted before the test, so under often the 5th, 10th and later volleys are
    // finales. On low power there is never a finale.
    const bool finale = !lowPower && volleys % (pace == FireworkPace::often ? 5 : 4) == 0;

    // The float is truncated, so a normal volley has 3 to 7 shells and a finale 12 to 17, or 18
    // only if the draw reaches its upper bound. On low power the count is halved with a floor of
    // 1: 5 becomes 2 and 3 becomes 1.
    int count = static_cast<int>(finale ? rng.nextFloat(12, 18) : rng.nextFloat(3, 7.99f));
    if (lowPower) count = std::max(count / 2, 1);
    // The first shell leaves up to 0.4 s after now.
    double t = now + static_cast<double>(rng.nextFloat(0, 0.4f));
    std::array<float3, 3> colors;
    // The three volley colours are drawn independently and may repeat.
    for (float3& c : colors) c = palette[rng.next() % palette.size()];

    for (int i = 0; i < count; ++i) {
        shells.push_back(makeShell(t, colors, finale));
        // Shells leave 0.22 to 0.55 s apart in a finale and 0.7 to 2.6 s apart otherwise. After
        // the loop, t is one gap past the last launch, and the pause is counted from there.
        t += static_cast<double>(finale ? rng.nextFloat(0.22f, 0.55f) : rng.nextFloat(0.7f, 2.6f));
    }
    const Bounds<double> gap = pause(pace, lowPower);
    nextVolley = t + static_cast<double>(rng.nextFloat(static_cast<float>(gap.lower),
                                                       static_cast<float>(gap.upper)));
}

// The draws come in this order: kind, x, z, x offset, height, the finale factor (finales only), z
// offset, colours, rise, seed, then the per-kind values. Adding or moving a draw changes every
// later shell.
Shell FireworkScheduler::makeShell(double t, const std::array<float3, 3>& colors, bool finale) {
    auto u = [this] { return rng.nextFloat(0, 1); };
    auto in = [this](Bounds<float> range) { return rng.nextFloat(range.lower, range.upper); };
    auto pick = [&] { return colors[rng.next() % colors.size()]; };

    Shell shell;
    shell.launchTime = t;
    const float r = u();
    // The kinds have shares of 27, 23, 14, 12, 10 and 14 percent. For example, r = 0.6 gives
    // willow, since 0.5 ≤ r < 0.64.
    shell.kind = r < 0.27f   ? ShellKind::peony
                 : r < 0.5f  ? ShellKind::chrysanthemum
                 : r < 0.64f ? ShellKind::willow
                 : r < 0.76f ? ShellKind::ring
                 : r < 0.86f ? ShellKind::palm
                             : ShellKind::crackle;
    const float x = in(launchX);
    const float z = in(launchZ);
    const float offsetX = rng.nextFloat(-25, 25);
    float h = in(burstHeight);
    if (finale) h *= rng.nextFloat(0.85f, 1.05f);
    const float offsetZ = rng.nextFloat(-20, 20);
    shell.origin = float3(x, 0, z);
    shell.burst = float3(x + offsetX, h, z + offsetZ);

    const float3 primary = pick();
    // The coin is always drawn, but a second pick is drawn only below 0.4, and it can still return
    // the primary colour.
    const float3 second = u() < 0.4f ? pick() : primary;
    shell.riseDuration = rng.nextFloat(1.6f, 2.4f);
    shell.seed = static_cast<std::uint32_t>(rng.next());
    shell.colorA = primary;
    shell.colorB = second;

    // Per kind: star count, speed, life (in that order of draws), then the fixed drag and trail.
    auto stars = [&](Bounds<float> count, Bounds<float> speed, float drag, Bounds<float> life,
                     float trail) {
        shell.starCount = static_cast<int>(in(count));
        shell.speed = in(speed);
        shell.drag = drag;
        shell.life = in(life);
        shell.trail = trail;
    };
    switch (shell.kind) {
        case ShellKind::peony: stars({120, 180}, {34, 44}, 1.25f, {1.9f, 2.4f}, 0.28f); break;
        case ShellKind::chrysanthemum:
            stars({110, 160}, {36, 46}, 1.1f, {2.2f, 2.8f}, 0.75f);
            break;
        case ShellKind::willow:
            stars({90, 130}, {26, 34}, 1.55f, {3.6f, 4.6f}, 1.5f);
            // Willow replaces the colours, but their draws have already been taken, so the stream
            // stays the same.
            shell.colorA = willowGold;
            shell.colorB = willowAmber;
            break;
        case ShellKind::ring: stars({60, 84}, {38, 44}, 1.2f, {1.9f, 2.3f}, 0.35f); break;
        case ShellKind::palm:
            // Palm draws its colour coin before its star draws, unlike the other kinds.
            shell.colorA = shell.colorB = u() < 0.5f ? palmGold : silver;
            stars({9, 13}, {42, 50}, 0.95f, {2.4f, 2.9f}, 1.0f);
            break;
        case ShellKind::crackle:
            stars({120, 160}, {34, 42}, 1.3f, {1.5f, 1.9f}, 0.3f);
            shell.colorA = silver;
            // A crackle shell keeps the second colour only if it differs from the primary, and
            // uses silver otherwise.
            shell.colorB = second != primary ? second : silver;
            break;
    }
    // The finale star count is truncated: 150 stars become 127, from 127.5.
    if (finale) shell.starCount = static_cast<int>(static_cast<float>(shell.starCount) * 0.85f);
    return shell;
}

namespace FireworkMath {

// The multiplies wrap in 32-bit unsigned arithmetic. The low 24 bits are divided by 2^24, so the
// result is below 1.
float hash(std::uint32_t x) {
    std::uint32_t h = x ^ (x >> 16);
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFFu) / 16777216.0f;
}

// drag must not be zero, since it divides. At t = 0 the exp term is 1 and the result is p0.
float3 position(float3 p0, float3 v0, float drag, float t) {
    const float3 g{0, -gravity, 0};
    const float k = drag;
    return p0 + (g / k) * t + (v0 - g / k) * (1 - std::exp(-k * t)) / k;
}

StarLaunch starDirection(ShellKind kind, std::uint32_t index, int count, std::uint32_t seed) {
    const std::uint32_t i = index, s = seed;
    const float fi = static_cast<float>(i);
    // A count of 0 is treated as 1 so that the divisions below stay finite.
    const float n = static_cast<float>(std::max(count, 1));
    const float phi0 = twoPi * hash(s);  // the pattern's random turn
    // These are per-star hash values, from the seed mixed with the index under wrapping
    // multiplication.
    const float t0 = hash(s + 747796405u * i);
    const float t1 = hash(s ^ (2891336453u * i));

    switch (kind) {
        case ShellKind::palm: {
            // Fronds rising and arching out.
            const float a = twoPi * fi / n + phi0 + (t1 - 0.5f) * 0.4f;
            // The elevation y lies between 0.2 and 0.65, so every frond rises. Its speed factor is
            // 0.9 to 1.1.
            const float y = 0.2f + 0.45f * t0;
            const float r = std::sqrt(max(1 - y * y, 0.0f));
            return {normalize(float3(std::cos(a) * r, y, std::sin(a) * r)), 0.9f + 0.2f * t1};
        }
        case ShellKind::ring: {
            // A circle tilted by tau about x, then rolled by rho about z; the same for every star.
            const float theta = twoPi * fi / n + phi0;
            // tau is 0.5 to 1.4 rad and rho is ±0.4 rad, both from the seed alone, so all the
            // ring's stars lie in one plane.
            const float tau = 0.5f + 0.9f * hash(s + 11);
            const float rho = (hash(s + 23) - 0.5f) * 0.8f;
            const float ct = std::cos(theta), st = std::sin(theta);
            const float cr = std::cos(rho), sr = std::sin(rho);
            const float ctau = std::cos(tau), stau = std::sin(tau);
            return {
                normalize(float3(ct * cr - sr * st * ctau, ct * sr + cr * st * ctau, st * stau)),
                0.97f + 0.06f * t0};
        }
        default: {
            // A Fibonacci sphere (golden-angle steps), jittered.
            const float y = 1 - 2 * (fi + 0.5f) / n;
            const float r = std::sqrt(max(1 - y * y, 0.0f));
            const float theta = 2.399963f * fi + phi0;
            const float b = hash(s + 1181783497u * i + 7);
            return {
                normalize(float3(r * std::cos(theta) + 0.16f * (t0 - 0.5f), y + 0.16f * (t1 - 0.5f),
                                 r * std::sin(theta) + 0.16f * (b - 0.5f))),
                0.86f + 0.28f * b};
        }
    }
}

float3 risePosition(const Shell& shell, float u) {
    // 1 − v² equals 2u − u², whose slope 2(1 − u) is 2 at launch and 0 at the burst. At u = 0.5
    // the shell is 0.75 of the way up.
    const float v = 1 - saturate(u);
    return shell.origin + (shell.burst - shell.origin) * (1 - v * v);
}

float starBrightness(const Shell& shell, float age) {
    // The negated test also returns 0 for a NaN age.
    if (!(age >= 0 && age < shell.life)) return 0;
    // For example, with life 2 the fade is 0 up to age 1.1 and reaches 1 at age 2.
    const float fade = smoothCurve(saturate((age - 0.55f * shell.life) / (0.45f * shell.life)));
    // At age 0 the flash adds 1.4, giving 2.4, and it decays with a time constant of 0.12 s.
    return (1 + 1.4f * std::exp(-age / 0.12f)) * (1 - fade);
}

float3 light(const Shell& shell, double time) {
    // Age is counted from the burst time, and the same range test as starBrightness applies.
    const auto age = static_cast<float>(time - (shell.launchTime + shell.riseDuration));
    if (!(age >= 0 && age < shell.life)) return {};
    // The light uses the average of the two colours, lifted by 0.15 in each channel.
    const float3 color = (shell.colorA + shell.colorB) / 2 + float3(0.15f);
    const float strength =
        2.2f * std::exp(-age / 0.22f) + 0.35f * (1 - smoothCurve(saturate(age / shell.life)));
    // Dividing by 140 scales the light by the star count, so a palm with 9 to 13 stars throws far
    // less light.
    return color * strength * static_cast<float>(shell.starCount) / 140;
}

std::vector<BurstLight> lights(const std::vector<Shell>& shells, double time, int limit) {
    std::vector<BurstLight> result;
    for (const Shell& shell : shells) {
        const float3 l = light(shell, time);
        if (max(max(l.x, l.y), l.z) > 0.01f) result.push_back({shell.burst, l});
    }
    auto brightness = [](const BurstLight& b) { return b.color.x + b.color.y + b.color.z; };
    // stable_sort keeps shell order among equal sums.
    std::stable_sort(result.begin(), result.end(), [&](const BurstLight& a, const BurstLight& b) {
        return brightness(a) > brightness(b);
    });
    // A negative limit gives an empty result.
    result.resize(std::min(result.size(), static_cast<std::size_t>(std::max(limit, 0))));
    return result;
}

}  // namespace FireworkMath

}  // namespace quill
