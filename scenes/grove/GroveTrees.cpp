/*
 * Grows procedural trees into a GroveWorld. grow seeds one SeededRandom and starts branch() at the
 * trunk. branch() appends bark tubes to world.solid, recurses depth-first into its children and
 * its continuation, and collects leaf points at the last level. grow then fits a crown box around
 * those points and turns each point into leaf cards in world.leaves. Every draw comes from the one
 * stream passed down by reference, so the order of calls fixes the tree.
 */
#include "scenes/grove/GroveTrees.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/Noise.h"

namespace quill {

namespace {

std::size_t slot(int depth) { return static_cast<std::size_t>(depth); }

// The palette colour at tone c in [0, 1): linear between the two neighbouring entries.
float3 paletteColor(const std::vector<float3>& palette, float c) {
    // Example with three entries and c = 0.6: m = 2, x = 1.2, j = 1, giving mix(palette[1],
    // palette[2], 0.2). A single entry gives m = 0, so both indices are 0.
    const int m = static_cast<int>(palette.size()) - 1;
    const float x = c * static_cast<float>(m);
    const int j = static_cast<int>(std::floor(x));
    return mix(palette[slot(j)], palette[slot(std::min(j + 1, m))], x - static_cast<float>(j));
}

}  // namespace

bool GroveTreeSpec::isWellFormed() const {
    const auto needed = static_cast<std::size_t>(levels);
    // levels >= 0 is tested first, so a negative levels cast to a huge size never reaches the
    // length checks.
    return levels >= 0 && children.size() >= needed && ratio.size() >= needed &&
           spread.size() >= needed && from.size() >= needed && !rise.empty() && !palette.empty();
}

void GroveTrees::grow(const GroveTreeSpec& spec, float3 at, float3 lean, float scale,
                      std::uint64_t seed, GroveWorld& world) {
    if (!spec.isWellFormed()) return;
    SeededRandom random(seed);
    // This must stay the first draw; every later draw depends on its position in the stream.
    const float crownTone = random.nextFloat(0, 1);
    const float3 trunk = normalize(lean + float3(0, 1, 0));

    std::vector<LeafPoint> points;
    branch(0, random, spec, world, points, at, trunk, spec.trunkLength * scale,
           spec.trunkRadius * scale);
    // The box below starts from the first point, so it needs at least one.
    if (points.empty()) return;

    float3 lo = points.front().position, hi = lo;
    for (const LeafPoint& point : points) {
        lo = min(lo, point.position);
        hi = max(hi, point.position);
    }
    float3 crownCenter = (lo + hi) * 0.5f;
    // Example: leaves spanning y 4 to 10 have a centre of 7, lowered by 0.72 to 6.28, which raises
    // q.y for most cards.
    crownCenter.y -= 0.12f * (hi.y - lo.y);
    // The 0.2 floor keeps the division in q finite for a crown that is flat along some axis.
    const float3 crownHalf = max((hi - lo) * 0.5f, float3(0.2f));

    for (const LeafPoint& point : points) {
        // Example: a point tone of 0.5 and a crown tone of 0.9 give 0.35 + 0.27 = 0.62. The cap of
        // 0.999 keeps paletteColor's index below the last entry.
        const float tone = clamp(0.7f * point.tone + 0.3f * crownTone, 0.0f, 0.999f);
        const float3 color = paletteColor(spec.palette, tone);
        for (int card = 0; card < spec.leavesPerPoint; ++card) {
            const float3 b = random.inBall();
            const float3 d = random.direction();
            const float u1 = random.nextFloat(0, 1);
            const float u2 = random.nextFloat(0, 1);
            const float u3 = random.nextFloat(0, 1);

            const float3 p = point.position + b * spec.clusterRadius * scale;
            const float3 q = (p - crownCenter) / crownHalf;
            const float3 normal = normalize(0.45f * d + q + float3(0, 0.15f, 0));
            const float brightness = 0.82f + 0.32f * u1;
            const float size = spec.leafSize * std::sqrt(scale) * (0.7f + 0.55f * u2);
            // Example: q = (0, 1, 0) at the crown's top gives 1 * 0.35 + 1 * 0.65 = 1. q = 0 at
            // its centre gives only 0.175.
            const float open =
                clamp(0.5f * q.y + 0.5f, 0.0f, 1.0f) * 0.35f +
                clamp((std::fmin(length(q), 1.2f) - 0.25f) / 0.75f, 0.0f, 1.0f) * 0.65f;
            world.leaves.emplace_back(p, size, normal, groveTurn * u3, color * brightness, open);
        }
    }
}

void GroveTrees::branch(int depth, SeededRandom& random, const GroveTreeSpec& spec,
                        GroveWorld& world, std::vector<LeafPoint>& leafPoints, float3 start,
                        float3 direction, float length, float radius) {
    if (!spec.isWellFormed() || depth < 0 || depth > spec.levels) return;

    const int n = depth == 0 ? 9 : (depth == 1 ? 7 : 4);
    const float steps = static_cast<float>(n);
    const float stepLength = length / steps;
    // Depths past the end of rise reuse its last entry.
    const float rise = spec.rise[std::min(slot(depth), spec.rise.size() - 1)];
    const float wander = spec.wander * (depth == 0 ? 0.5f : 1.0f);
    // Example: with taper 0.45 the tip radius is 0.55 of the base; on the last level it is 0.12.
    const float taper = depth == spec.levels ? 0.88f : 0.45f;

    std::vector<float3> p(slot(n) + 1), d(slot(n) + 1);
    std::vector<float> r(slot(n) + 1);
    p[0] = start;
    d[0] = direction;
    r[0] = radius;
    for (std::size_t i = 1; i <= slot(n); ++i) {
        const float3 v = random.direction();
        d[i] = normalize(d[i - 1] + wander * v + float3(0, rise / steps, 0));
        p[i] = p[i - 1] + d[i] * stepLength;
        const float fi = static_cast<float>(i);
        const float t = fi / steps;
        r[i] = radius * (1 - taper * fi / steps);
        // Example: at i = 1, t is 1/9 and the factor is about 1.085; by i = 2 it has fallen to
        // about 1.003.
        if (depth == 0 && t < 0.25f) r[i] *= 1 + 4.4f * (0.25f - t) * (0.25f - t);
    }
    // The flare is applied after the loop, so r[1] onward taper from the unflared radius.
    if (depth == 0) r[0] *= 1.55f;  // the root flare

    // Twigs high above the viewpoint are never seen closely enough to need a tube.
    const bool tube = spec.drawn >= depth && (depth < 2 || !world.isSteeplyAbove(start));
    if (tube) {
        std::vector<float3> colors(p.size());
        for (std::size_t i = 0; i < p.size(); ++i)
            colors[i] = mix(spec.bark, spec.barkLight, Noise::value(p[i] * 2.3f, 5));
        constexpr int sidesByDepth[4] = {11, 7, 4, 3};
        int sides = sidesByDepth[std::min(depth, 3)];
        // Example: with drawn 2 the trunk gets 9 sides, and depth 2 gets 4 - 2 = 2, which the max
        // below raises to 3.
        if (spec.drawn < 3 && depth <= 2) sides -= 2;
        const std::vector<float> positionW(p.size(), 0), material(p.size(), GroveMaterial::bark);
        world.solid.addTube(p, r, colors, positionW, material, std::max(sides, 3), false, 0);
    }

    // The last level has no children and no continuation; its path points all become leaf points
    // except p[0], the parent's attachment point.
    if (depth == spec.levels) {
        for (std::size_t i = 1; i <= slot(n); ++i)
            leafPoints.push_back({p[i], random.nextFloat(0, 1)});
        return;
    }

    const int k = spec.children[slot(depth)];
    const float from = spec.from[slot(depth)];
    float azimuth = groveTurn * random.nextFloat(0, 1);
    for (int j = 0; j < k; ++j) {
        const float a = random.nextFloat(0, 1);
        const float b = random.nextFloat(0, 1);
        const float c = random.nextFloat(0, 1);
        const float e = random.nextFloat(0, 1);

        // Example: from 0.3, k 3, j 0 and a 0.5 give t = 0.3 + 0.7 * 0.5 / 3 ≈ 0.417. Each child
        // gets its own jittered share of the span from `from` to the tip.
        const float t = std::fmin(
            from + (1 - from) * (static_cast<float>(j) + 0.1f + 0.8f * a) / static_cast<float>(k),
            1.0f);
        const float x = t * steps;
        // The clamp to n - 1 keeps p[s + 1] valid when t is 1.
        const int s = std::min(static_cast<int>(std::floor(x)), n - 1);
        const float f = x - static_cast<float>(s);
        const float3 childStart = mix(p[slot(s)], p[slot(s) + 1], f);
        const float childRadius = mix(r[slot(s)], r[slot(s) + 1], f) * (depth == 0 ? 0.55f : 0.6f);

        // A step near 2.4 radians with ±0.4 of jitter spreads successive children around the
        // parent.
        azimuth += 2.399f + 0.8f * b - 0.4f;
        const float tilt = spec.spread[slot(depth)] * (0.75f + 0.45f * c);
        const float3 childDirection = turn(d[slot(s)], tilt, azimuth);
        const float childLength = length * spec.ratio[slot(depth)] * (0.8f + 0.35f * e) *
                                  (depth == 0 ? 1.15f - 0.45f * t : 1.1f - 0.3f * t);
        branch(depth + 1, random, spec, world, leafPoints, childStart, childDirection, childLength,
               childRadius);
    }

    // The continuation is grown only after all children, which fixes where its draws fall in the
    // stream.
    branch(depth + 1, random, spec, world, leafPoints, p[slot(n)], d[slot(n)],
           length * spec.ratio[slot(depth)] * 0.8f, r[slot(n)] * 0.85f);
}

float3 GroveTrees::turn(float3 d, float tilt, float azimuth) {
    // The reference switches near vertical so the cross product with d stays well away from zero
    // length.
    const float3 reference = std::fabs(d.y) < 0.95f ? float3(0, 1, 0) : float3(1, 0, 0);
    const float3 u = normalize(cross(d, reference));
    const float3 w = cross(d, u);
    return normalize(std::cos(tilt) * d +
                     std::sin(tilt) * (std::cos(azimuth) * u + std::sin(azimuth) * w));
}

}  // namespace quill
