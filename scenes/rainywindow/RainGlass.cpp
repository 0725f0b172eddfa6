/*
 * Simulates rain on a pane whose x runs from 0 to the aspect and whose y grows downward from near
 * 0 to near 1. Each step spawns drops at a rate set by the intensity, slides the larger drops down
 * while they shed droplets and wipe strokes, merges touching drops on every second step through a
 * uniform grid, and then removes spent drops and enforces the cap. Strokes build up until
 * takeStrokes hands them over.
 */
#include "scenes/rainywindow/RainGlass.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quill {

namespace {

// Merge looks only in the 3 × 3 cells around a drop, so the cell size bounds how far apart two
// merging centres can be found.
constexpr float gridCell = 0.034f;  // merge grid cell, pane heights
constexpr std::int32_t gridRows = 36;
constexpr float mergeReach = 0.82f;  // merge when centres are closer than this x the radii's sum

// The radius of a small drop for a draw s in 0...1.
float smallRadius(float s) { return 0.0016f + 0.0085f * (s * s); }

// Truncates toward zero like a plain conversion, with the value held in a range where the
// conversion is defined (not-a-number counts as 0).
std::int32_t truncated(float v) {
    // std::clamp returns not-a-number unchanged and converting it to an integer is undefined, so
    // it is caught first.
    if (std::isnan(v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, -1.0e6f, 1.0e6f));
}

}  // namespace

void RainDrop::absorb(const RainDrop& other) {
    const float wa = area();
    const float wb = other.area();
    const float sum = wa + wb;
    position = (position * wa + other.position * wb) / sum;
    // The seed follows the larger drop; the comparison uses the radius before it grows.
    if (other.radius > radius) seed = other.seed;
    radius = std::sqrt(sum);
    // The merged drop keeps the faster speed and the shorter pause.
    speed = std::fmax(speed, other.speed);
    pause = std::fmin(pause, other.pause);
}

RainGlass::RainGlass(float aspect, float intensity_, std::uint64_t seed,
                     std::vector<RainDrop> drops_)
    : drops(std::move(drops_)),
      intensity(intensity_),
      aspect_(aspect > minAspect ? aspect : minAspect),
      rng_(seed) {
    // A step ends with at most 460 drops and each sliding drop leaves at most one droplet and one
    // stroke in the next, so neither the drops nor the droplets ever outgrow these, nor do the
    // strokes while their owner takes them every step.
    drops.reserve(2 * maxDrops);
    trailBuffer_.reserve(maxDrops);
    strokes_.reserve(maxDrops);
}

float RainGlass::arrivalRate(float intensity, float aspect) {
    if (!(intensity > 0)) return 0;
    const float i = std::fmin(intensity, 1.0f);
    // At intensity 0.5 this is 22 + 27.5 + 57.5 = 107 drops per second per unit of aspect; above 1
    // it stops growing.
    return aspect * (22.0f + 55.0f * i + 230.0f * (i * i));
}

void RainGlass::step(float dt) {
    // Long frames are cut to 0.1 s; a not-a-number step passes clamp unchanged and is rejected
    // with the zero step.
    dt = std::clamp(dt, 0.0f, 0.1f);
    if (!(dt > 0)) return;
    time_ += static_cast<double>(dt);

    // Fractional arrivals carry over: at a rate of 160.5 and dt = 1/60 the carry gains 2.675, so
    // two drops arrive and 0.675 waits.
    spawnCarry_ += dt * arrivalRate(intensity, aspect_);
    while (spawnCarry_ >= 1) {
        spawnCarry_ -= 1;
        arrive();
    }

    move(dt);

    const std::uint64_t before = stepCount_++;
    if (before % 2 == 1) merge();

    removeSpent();
}

void RainGlass::arrive() {
    if (drops.size() >= maxDrops) {
        // A full pane: the new water joins a random drop.
        const float count = static_cast<float>(drops.size());
        const auto pick = static_cast<std::size_t>(rng_.nextFloat(0, 1) * count);
        RainDrop& drop = drops[std::min(drops.size() - 1, pick)];
        const float grow = smallRadius(rng_.nextFloat(0, 1));
        drop.radius = std::sqrt(drop.radius * drop.radius + grow * grow);
        return;
    }
    float radius = smallRadius(rng_.nextFloat(0, 1));
    // The small radius is drawn even when a big drop replaces it; the big-drop chance is 4 % plus
    // 8 % of the intensity.
    if (rng_.nextFloat(0, 1) < 0.04f + 0.08f * intensity) radius = rng_.nextFloat(0.0075f, 0.0135f);
    const float x = rng_.nextFloat(0, aspect_);
    const float y = rng_.nextFloat(-0.02f, 1.0f);
    const float seed = rng_.nextFloat(0, 1);
    drops.emplace_back(float2(x, y), radius, seed);
}

void RainGlass::move(float dt) {
    trailBuffer_.clear();
    // At dt = 1/60 a paused drop keeps about 79 % of its speed per step, and a moving one closes a
    // twelfth of the gap to its target.
    const float decay = std::exp(-14.0f * dt);
    const float follow = std::fmin(5.0f * dt, 1.0f);
    for (RainDrop& d : drops) {
        if (d.radius < slideRadius) {
            d.speed = 0;
            if (d.radius < 0.0032f) d.radius -= dt * 1.2e-5f;  // tiny droplets dry away
        } else {
            if (d.pause > 0) {
                d.speed *= decay;
                d.pause -= dt;
            } else {
                // 0.01 past slideRadius gives 0.13 + 0.045 = 0.175; the target never passes 0.32.
                const float target = std::fmin((d.radius - slideRadius) * 13.0f + 0.045f, 0.32f);
                d.speed += follow * (target - d.speed);
                if (rng_.nextFloat(0, 1) < dt * (0.35f + 0.5f * d.seed))
                    d.pause = rng_.nextFloat(0.04f, 0.45f);
            }
            const float w = rng_.nextFloat(-1, 1);
            // A random walk pulled back toward 0 and held within ±0.6; sideways motion is speed
            // times wobble.
            d.wobble = std::clamp(d.wobble + dt * (1.4f * w - 4.0f * d.wobble), -0.6f, 0.6f);

            const float2 from = d.position;
            const float2 to(std::clamp(from.x + dt * d.speed * d.wobble, 0.0f, aspect_),
                            from.y + dt * d.speed);
            d.position = to;
            const float moved = distance(from, to);
            if (moved > 1e-6f) {
                strokes_.push_back({from, to, 0.95f * d.radius});
                d.trailDistance += moved;
            }

            // After sliding 0.013 to 0.043, by seed, the drop sheds a droplet of 16 to 28 % of its
            // radius, keeping r² = kept + e²; the droplet sits 1.02 times the radii's sum back up
            // the path, beyond the 0.82 merge reach, so it is not swallowed at once.
            if (d.trailDistance > 0.013f + 0.03f * d.seed) {
                const float e = d.radius * rng_.nextFloat(0.16f, 0.28f);
                const float kept = d.radius * d.radius - e * e;
                if (kept > 0) {
                    d.radius = std::sqrt(kept);
                    const float x =
                        std::clamp(to.x + d.radius * rng_.nextFloat(-0.35f, 0.35f), 0.0f, aspect_);
                    const float y = to.y - 1.02f * (e + d.radius);
                    trailBuffer_.emplace_back(float2(x, y), e, rng_.nextFloat(0, 1));
                }
                d.trailDistance = 0;
            }
        }
        d.age += dt;
    }
    // Droplets join after the loop, since inserting during it could move the drops the loop refers
    // to; they first move next step.
    drops.insert(drops.end(), trailBuffer_.begin(), trailBuffer_.end());
}

void RainGlass::merge() {
    const std::size_t count = drops.size();
    if (count < 2) return;

    // Columns 1...n+1 cover x from 0 to the aspect, with a spare column on each side; for aspect
    // 1.5, n = 44 and there are 47 columns.
    const std::int32_t n = truncated(aspect_ / gridCell);
    const std::int32_t columns = n + 3;
    const std::size_t cells = static_cast<std::size_t>(columns) * gridRows;
    if (cellStart_.size() != cells + 1) cellStart_.assign(cells + 1, 0);
    if (cellOf_.size() < count) {
        cellOf_.resize(2 * count);
        order_.resize(2 * count);
        alive_.resize(2 * count);
    }

    // Counting sort: cellStart_ first counts each cell's drops, then holds running ends, and
    // after the drops are placed from the last one down, each cell's start; a cell's drops are
    // order_[cellStart_[c]] ... order_[cellStart_[c + 1] - 1], in index order.
    std::fill(cellStart_.begin(), cellStart_.end(), 0);
    for (std::size_t i = 0; i < count; ++i) {
        const float2 p = drops[i].position;
        const std::int32_t column = std::clamp(truncated(p.x / gridCell) + 1, 0, n + 2);
        const std::int32_t row =
            std::clamp(truncated((p.y + 0.05f) / gridCell) + 1, 0, gridRows - 1);
        cellOf_[i] = column + columns * row;
        ++cellStart_[static_cast<std::size_t>(cellOf_[i])];
        alive_[i] = 1;
    }
    for (std::size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
    // Placing from the last index down leaves each cell's list in ascending order.
    for (std::size_t i = count; i-- > 0;)
        order_[static_cast<std::size_t>(--cellStart_[static_cast<std::size_t>(cellOf_[i])])] =
            static_cast<std::int32_t>(i);

    for (std::size_t ia = 0; ia < count; ++ia) {
        if (!alive_[ia]) continue;
        RainDrop& a = drops[ia];
        // The cell comes from the sort, so after a absorbs others and moves, it still searches
        // around its old position.
        const std::int32_t column = cellOf_[ia] % columns;
        const std::int32_t row = cellOf_[ia] / columns;
        for (std::int32_t r = std::max(row - 1, 0); r <= std::min(row + 1, gridRows - 1); ++r) {
            for (std::int32_t c = std::max(column - 1, 0); c <= std::min(column + 1, n + 2); ++c) {
                const auto cell = static_cast<std::size_t>(c + columns * r);
                for (std::int32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
                    const auto ib = static_cast<std::size_t>(order_[static_cast<std::size_t>(k)]);
                    if (ib == ia || !alive_[ib]) continue;
                    const RainDrop& b = drops[ib];
                    // The negated test keeps not-a-number distances from merging.
                    if (!(distance(a.position, b.position) < mergeReach * (a.radius + b.radius)))
                        continue;
                    a.absorb(b);
                    alive_[ib] = 0;
                }
            }
        }
    }

    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (alive_[i]) drops[kept++] = drops[i];
    drops.resize(kept);
}

void RainGlass::removeSpent() {
    std::erase_if(drops, [](const RainDrop& d) {
        return d.radius < minRadius || d.position.y - d.radius > 1.02f;
    });
    while (drops.size() > maxDrops) {
        // The smallest resting drop gives way, or the first drop when all of them slide.
        std::size_t victim = 0;
        bool resting = false;
        for (std::size_t i = 0; i < drops.size(); ++i) {
            // Among drops with speed exactly 0 the smallest is picked, the first of equals; the
            // victim is overwritten by the last drop, so order changes.
            if (drops[i].speed != 0) continue;
            if (!resting || drops[i].radius < drops[victim].radius) victim = i;
            resting = true;
        }
        drops[victim] = drops.back();
        drops.pop_back();
    }
}

void RainGlass::settle(double seconds, double keepStrokes) {
    if (seconds <= 0) return;
    std::int64_t i = 0;
    do {
        const double t = static_cast<double>(i) / 15.0;
        // Steps run at t = i / 15 while t < seconds, at least one, with strokes cleared until the
        // final keepStrokes seconds; with seconds = 2 and keepStrokes = 0.5 the last clear is
        // before step 22, so steps 22...29 keep theirs.
        if (t < seconds - keepStrokes) strokes_.clear();
        step(settleStep);
        ++i;
    } while (static_cast<double>(i) / 15.0 < seconds);
}

std::vector<WipeStroke> RainGlass::takeStrokes() {
    // Copying leaves strokes_ with its reserved capacity for later steps.
    std::vector<WipeStroke> taken = strokes_;
    strokes_.clear();
    return taken;
}

double RainGlass::totalArea() const {
    double sum = 0;
    for (const RainDrop& d : drops) sum += static_cast<double>(d.area());
    return sum;
}

}  // namespace quill
