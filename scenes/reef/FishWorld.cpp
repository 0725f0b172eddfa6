/*
 * Runs the reef fish as a flocking simulation. The constructor picks the species, sizes a flocking
 * grid and a body grid, and builds the obstacle cell lists and floor lattice from the bounds once.
 * It then spawns the fish from one seeded stream and settles their overlaps. Each step rebuilds
 * the flocking grid and computes every fish's next state from the snapshot at the start of the
 * step. It swaps that state in, then relaxes overlaps and pushes each fish out of walls, obstacles
 * and floor. The diagnostics compare every pair by brute force.
 */
#include "scenes/reef/FishWorld.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/SeededRandom.h"

namespace quill {

namespace {

constexpr float twoPi = 6.2831855f;  // 2 pi rounded to float

float square(float v) { return v * v; }

// A count of grid nodes from a float extent: at least `least`, and never an overflowing
// conversion (a box with a non-finite or crossed extent gets the least).
std::int32_t gridCount(float v, std::int32_t least) {
    // The cap keeps the float-to-int32 conversion in range and bounds the cell count.
    constexpr float most = 1 << 20;
    // NaN fails this comparison and gets the least. A value such as 7.0 becomes 7.
    if (!(v >= static_cast<float>(least))) return least;
    return static_cast<std::int32_t>(std::min(v, most));
}

// Floors v and clamps it to 0 ... hi without an undefined conversion.
std::int32_t floorIndex(float v, std::int32_t hi) { return clampedIndex(std::floor(v), hi); }

// The repulsion of the walls at distance g inside them.
float wall(float g) {
    // No force from 1.5 m inward of the wall onward, and none for NaN.
    if (!(g < 1.5f)) return 0.0f;
    // Full strength 12 at the wall or beyond it. At 0.75 m inside it falls to 12 × 0.25 = 3.
    return 12.0f * square(1.0f - max(g, 0.0f) / 1.5f);
}

}  // namespace

std::optional<ThreatApproach> Threat::closestApproach(float3 p) const {
    // direction is unit length, so t is the distance along the ray to the foot of the
    // perpendicular from p.
    const float t = dot(direction, p - origin);
    if (!(t > 0.0f)) return std::nullopt;
    const float3 offset = p - (origin + t * direction);
    const float distance = length(offset);
    // A point on the ray itself is sent straight up.
    const float3 away = distance > 1e-4f ? offset / distance : float3(0.0f, 1.0f, 0.0f);
    return ThreatApproach{distance, away};
}

std::vector<FishSpecies> FishWorld::reefSpecies(const ReefLayout& layout) {
    // Most homes are offsets from this shared anchor. Only the silversides use an absolute home,
    // and only the clownfish use the layout's anemone. In this table only the silversides have
    // alignment 1 or more, and only the silversides and wrasse orbit.
    const float3 c{0.0f, 2.4f, -5.5f};
    // name, count, length, minSpeed, maxSpeed, maxAccel, viewRadius, personalSpace, alignment,
    // cohesion, separation, home, homeRadius, homePull, orbit, wander
    return {
        {"Silverside",
         170,
         0.27f,
         1.1f,
         2.2f,
         3.2f,
         1.1f,
         0.42f,
         1.4f,
         1.2f,
         1.6f,
         {0.5f, 4.9f, -3.5f},
         {7.0f, 1.5f, 3.5f},
         0.9f,
         0.25f,
         0.6f},
        {"Anthias",
         60,
         0.24f,
         0.45f,
         1.3f,
         2.4f,
         1.2f,
         0.3f,
         0.6f,
         0.35f,
         1.4f,
         c + float3(0.0f, 1.0f, 0.5f),
         {6.5f, 1.1f, 3.5f},
         1.2f,
         0.0f,
         0.8f},
        {"Yellow tang",
         12,
         0.5f,
         0.35f,
         1.0f,
         1.6f,
         1.2f,
         0.6f,
         0.5f,
         0.4f,
         1.2f,
         c + float3(2.5f, 0.6f, 2.0f),
         {6.0f, 1.4f, 3.5f},
         0.8f,
         0.0f,
         0.7f},
        {"Blue tang",
         9,
         0.55f,
         0.4f,
         1.1f,
         1.6f,
         1.2f,
         0.65f,
         0.5f,
         0.4f,
         1.2f,
         c + float3(-3.5f, 0.8f, 2.0f),
         {6.0f, 1.6f, 3.5f},
         0.8f,
         0.0f,
         0.7f},
        {"Clownfish",
         5,
         0.28f,
         0.18f,
         0.6f,
         1.6f,
         0.9f,
         0.3f,
         0.2f,
         0.2f,
         1.4f,
         layout.anemoneHome,
         {0.9f, 0.45f, 0.9f},
         2.4f,
         0.0f,
         0.9f},
        {"Butterflyfish",
         8,
         0.38f,
         0.3f,
         0.9f,
         1.5f,
         1.2f,
         0.5f,
         0.4f,
         0.5f,
         1.2f,
         c + float3(0.5f, 0.0f, 3.0f),
         {6.0f, 1.0f, 2.5f},
         0.9f,
         0.0f,
         0.8f},
        {"Parrotfish",
         4,
         1.0f,
         0.3f,
         0.75f,
         1.0f,
         1.2f,
         1.1f,
         0.2f,
         0.1f,
         1.0f,
         c + float3(0.0f, 0.9f, 1.0f),
         {9.0f, 1.4f, 5.0f},
         0.7f,
         0.0f,
         0.6f},
        {"Angelfish",
         4,
         0.42f,
         0.25f,
         0.8f,
         1.3f,
         1.2f,
         0.6f,
         0.3f,
         0.3f,
         1.2f,
         c + float3(-1.5f, 0.4f, 1.5f),
         {6.0f, 1.0f, 3.0f},
         0.9f,
         0.0f,
         0.8f},
        {"Bannerfish",
         6,
         0.36f,
         0.3f,
         0.9f,
         1.4f,
         1.3f,
         0.5f,
         0.8f,
         0.7f,
         1.2f,
         c + float3(3.0f, 1.6f, 0.5f),
         {5.0f, 1.2f, 3.0f},
         0.9f,
         0.0f,
         0.6f},
        {"Grouper",
         2,
         0.95f,
         0.2f,
         0.6f,
         0.8f,
         1.2f,
         1.2f,
         0.1f,
         0.05f,
         1.0f,
         c + float3(0.0f, -0.6f, 1.5f),
         {8.0f, 0.8f, 4.0f},
         0.8f,
         0.0f,
         0.5f},
        {"Damselfish",
         24,
         0.12f,
         0.2f,
         0.8f,
         2.2f,
         0.8f,
         0.16f,
         0.3f,
         0.6f,
         1.4f,
         c + float3(1.0f, 0.3f, 2.6f),
         {2.2f, 0.7f, 1.4f},
         1.6f,
         0.0f,
         1.0f},
        {"Wrasse",
         6,
         0.3f,
         0.4f,
         1.2f,
         2.0f,
         1.0f,
         0.4f,
         0.2f,
         0.2f,
         1.3f,
         c + float3(-2.0f, 0.0f, 2.5f),
         {6.0f, 0.9f, 3.0f},
         0.75f,
         0.4f,
         1.0f},
    };
}

FishWorld::FishWorld(const ReefLayout& layout, std::optional<std::vector<FishSpecies>> species,
                     std::uint64_t seed)
    : bounds(layout.swimBounds),
      terrain(layout.terrain),
      species_(species ? std::move(*species) : reefSpecies(layout)),
      obstacles_(layout.obstacles) {
    // Starting from minus infinity lets any species win. With no species, the fixed fallbacks
    // below apply instead.
    float largestView = -std::numeric_limits<float>::infinity();
    float largestBody = -std::numeric_limits<float>::infinity();
    for (const FishSpecies& s : species_) {
        largestView = max(largestView, s.viewRadius);
        largestBody = max(largestBody, s.bodyRadius());
        bodyRadii_.push_back(s.bodyRadius());
    }
    // neighbourhood caps its search radius at this cell, so the view radius only counts up to 1.2.
    cell_ = species_.empty() ? 1.2f : clamp(largestView, 0.8f, 1.2f);
    // With sizes up to 1.15, two of the largest fish touch at 2.3 body radii, which is exactly one
    // cell. A 1.0 m fish (body radius 0.3) gives 0.69, the same as the empty fallback.
    const float bodyCell = species_.empty() ? 0.69f : max(largestBody * 1.15f * 2.0f, 0.3f);
    flockGrid_ = SpatialGrid(bounds.min - float3(cell_), cell_);
    bodyGrid_ = SpatialGrid(bounds.min - float3(bodyCell), bodyCell);

    // Both are built from bounds and terrain as they are now and are never rebuilt.
    buildObstacleCells();
    buildFloorGrid();

    SeededRandom random(seed);
    // Shifting the value right by 40 bits leaves at most 24 of them, and scaling by 2^-24 maps
    // that into 0 ... 1, with each result exact in a float. The draws per fish keep a fixed order
    // (ball, direction, three units), so changing it changes every later fish.
    const auto unit = [&random] { return static_cast<float>(random.next() >> 40) * 0x1p-24f; };
    for (std::size_t s = 0; s < species_.size(); ++s) {
        const FishSpecies& sp = species_[s];
        for (int k = 0; k < sp.count; ++k) {
            const float3 p = random.inBall();
            const float3 d = random.direction();
            const float u1 = unit();
            const float u2 = unit();
            const float u3 = unit();
            Fish f;
            // Spawns within 0.8 of the home ellipsoid, kept 0.2 inside the box.
            f.position = clamp(sp.home + 0.8f * (sp.homeRadius * p), bounds.min + float3(0.2f),
                               bounds.max - float3(0.2f));
            // Squashes the climb to a fifth and starts each fish halfway between its minimum and
            // maximum speed.
            f.velocity =
                normalize(float3(d.x, 0.2f * d.y, d.z)) * 0.5f * (sp.minSpeed + sp.maxSpeed);
            f.species = static_cast<int>(s);
            f.tailPhase = 6.28f * u1;
            f.size = 0.85f + (1.15f - 0.85f) * u2;
            f.seed = u3;
            fish_.push_back(f);
        }
    }
    // Random spawns can overlap heavily, so this runs several relax passes of up to two sweeps
    // each.
    for (int pass = 0; pass < 6; ++pass) relax();
}

void FishWorld::buildObstacleCells() {
    const float3 e = bounds.max - bounds.min;
    // 2 m cells. A 20 m wide box gives ceil(10) + 1 = 11 columns.
    const std::int32_t columns = gridCount(std::ceil(0.5f * e.x), 0) + 1;
    const std::int32_t rows = gridCount(std::ceil(0.5f * e.z), 0) + 1;
    obstacleDims_ = {columns, rows};
    obstacleCells_.assign(static_cast<std::size_t>(columns) * rows, {});
    for (std::size_t o = 0; o < obstacles_.size(); ++o) {
        const Obstacle& ob = obstacles_[o];
        // Each obstacle goes into every cell its square, grown by 1.6 m, touches. A fish in any of
        // those cells then sees it for the 1.2 m push and the look-ahead. Centres outside the box
        // clamp to the edge cells.
        const float reach = ob.radius + 1.6f;
        const std::int32_t x0 =
            floorIndex((ob.center.x - reach - bounds.min.x) * 0.5f, columns - 1);
        const std::int32_t x1 =
            floorIndex((ob.center.x + reach - bounds.min.x) * 0.5f, columns - 1);
        const std::int32_t z0 = floorIndex((ob.center.z - reach - bounds.min.z) * 0.5f, rows - 1);
        const std::int32_t z1 = floorIndex((ob.center.z + reach - bounds.min.z) * 0.5f, rows - 1);
        for (std::int32_t z = z0; z <= z1; ++z)
            for (std::int32_t x = x0; x <= x1; ++x)
                obstacleCells_[static_cast<std::size_t>(z) * columns + x].push_back(
                    static_cast<std::int32_t>(o));
    }
}

void FishWorld::buildFloorGrid() {
    const float3 e = bounds.max - bounds.min;
    // 0.5 m nodes, plus two extra, so the interpolation's i + 1 exists at the far edge. A 20 m box
    // gives 40 + 2 = 42 columns.
    const std::int32_t columns = gridCount(std::ceil(2.0f * e.x), 0) + 2;
    const std::int32_t rows = gridCount(std::ceil(2.0f * e.z), 0) + 2;
    floorDims_ = {columns, rows};
    floorGrid_.resize(static_cast<std::size_t>(columns) * rows);
    for (std::int32_t j = 0; j < rows; ++j)
        for (std::int32_t i = 0; i < columns; ++i)
            floorGrid_[static_cast<std::size_t>(j) * columns + i] =
                terrain.height(bounds.min.x + 0.5f * static_cast<float>(i),
                               bounds.min.z + 0.5f * static_cast<float>(j));
}

float FishWorld::floorHeight(float x, float z) const {
    const std::int32_t columns = floorDims_.x, rows = floorDims_.y;
    // Clamping to columns - 2 keeps i + 1 inside the lattice. Worked value: x = bounds.min.x + 1.3
    // gives fx = 2.6, blending nodes 2 and 3 with weight 0.6.
    const float fx = clamp(2.0f * (x - bounds.min.x), 0.0f, static_cast<float>(columns - 2));
    const float fz = clamp(2.0f * (z - bounds.min.z), 0.0f, static_cast<float>(rows - 2));
    const std::int32_t i = clampedIndex(fx, columns - 2);
    const std::int32_t j = clampedIndex(fz, rows - 2);
    const float tx = fx - static_cast<float>(i);
    const float tz = fz - static_cast<float>(j);
    const auto at = [&](std::int32_t ci, std::int32_t cj) {
        return floorGrid_[static_cast<std::size_t>(cj) * columns + ci];
    };
    // Bilinear blend: along x on the near and far rows, then along z.
    const float near = mix(at(i, j), at(i + 1, j), tx);
    const float far = mix(at(i, j + 1), at(i + 1, j + 1), tx);
    return mix(near, far, tz);
}

const std::vector<std::int32_t>& FishWorld::obstaclesNear(float3 p) const {
    // Points outside the box read the nearest edge cell.
    const std::int32_t cx =
        clampedIndex(std::trunc(0.5f * (p.x - bounds.min.x)), obstacleDims_.x - 1);
    const std::int32_t cz =
        clampedIndex(std::trunc(0.5f * (p.z - bounds.min.z)), obstacleDims_.y - 1);
    return obstacleCells_[static_cast<std::size_t>(cz) * obstacleDims_.x + cx];
}

void FishWorld::step(float dt) {
    // NaN also fails this test.
    if (!(dt > 0.0f)) return;
    // A long frame advances only 1/15 s; the rest of the time is dropped, not sub-stepped.
    const float h = min(dt, 1.0f / 15.0f);
    time_ += static_cast<double>(h);
    // time_ stays in double, and the wrapped clock keeps the float wander phase precise over long
    // runs.
    const float clock = static_cast<float>(std::fmod(time_, 10000.0));

    // The grid must match the current positions before any fish reads its neighbours.
    flockGrid_.rebuild(fish_);
    next_.resize(fish_.size());
    // Every fish reads the unchanged fish_, so the result does not depend on the order of i.
    for (std::size_t i = 0; i < fish_.size(); ++i) next_[i] = advanced(i, h, clock);
    // Swapping keeps the old buffer in next_ for the next step.
    fish_.swap(next_);
    relax();
}

Neighbourhood FishWorld::neighbourhood(const std::vector<Fish>& fish,
                                       const std::vector<FishSpecies>& species,
                                       const SpatialGrid& grid, std::size_t i) {
    const Fish& f = fish[i];
    const FishSpecies& s = species[static_cast<std::size_t>(f.species)];
    const float3 p = f.position;
    const float r = min(s.viewRadius, grid.cell);
    const float r2 = r * r;
    Neighbourhood near;
    grid.forEachNear(grid.cellOf(p), [&](std::int32_t j) {
        // Returning true continues the scan. The false returned once maxNeighbours are accepted
        // stops it, so which neighbours count depends on the grid's visiting order.
        if (static_cast<std::size_t>(j) == i) return true;
        const Fish& other = fish[static_cast<std::size_t>(j)];
        const float d2 = length_squared(other.position - p);
        if (!(d2 < r2)) return true;
        const bool same = other.species == f.species;
        if (same) {
            near.velocitySum += other.velocity;
            near.positionSum += other.position;
            ++near.sameSpecies;
        }
        // The larger of the two personal spaces, widened for other species. A silverside (0.42)
        // and an anthias (0.3) keep 0.42 × 1.4 = 0.588 apart.
        const float space =
            max(s.personalSpace, species[static_cast<std::size_t>(other.species)].personalSpace) *
            (same ? 1.0f : 1.4f);
        // The push has magnitude space / d: 2.1 at d = 0.2 with space 0.42. d² is floored so
        // coincident fish do not divide by zero.
        if (d2 < space * space) near.separation += (p - other.position) * space / max(d2, 1e-4f);
        return ++near.accepted < maxNeighbours;
    });
    return near;
}

// Fish i after h seconds, computed from the fish as they were at the start of the step.
Fish FishWorld::advanced(std::size_t i, float h, float clock) const {
    const Fish& f = fish_[i];
    const FishSpecies& s = species_[static_cast<std::size_t>(f.species)];
    const float3 p = f.position;
    const float3 v = f.velocity;
    float3 a;

    // Neighbours: schooling with the same species, spacing from every fish.
    const Neighbourhood near = neighbourhood(fish_, species_, flockGrid_, i);
    if (near.sameSpecies > 0) {
        const float n = static_cast<float>(near.sameSpecies);
        a += s.alignment * (near.velocitySum / n - v) + s.cohesion * (near.positionSum / n - p);
    }
    a += s.separation * near.separation;

    // Wander; a schooling species shares one phase so that the school turns together.
    const float phi =
        s.alignment >= 1.0f ? 0.37f * static_cast<float>(f.species) + 0.03f * f.seed : f.seed;
    // The phase turns at 0.21 ... 0.34 rad/s as phi runs from 0 to 1.
    const float theta = 40.0f * phi + (0.13f * phi + 0.21f) * clock;
    a += s.wander *
         float3(std::sin(theta), 0.35f * std::sin(0.7f * theta + 1.3f), std::cos(0.83f * theta));

    // Home ellipsoid.
    const float e = length((p - s.home) / s.homeRadius);
    if (e > 1.0f) a -= 2.0f * s.homePull * (e - 1.0f) * normalize(p - s.home);

    // Circling about the home's vertical axis.
    if (s.orbit > 0.0f) {
        const float3 d{p.x - s.home.x, 0.0f, p.z - s.home.z};
        // The 0.5 m dead zone keeps normalize away from the axis. cross(up, d) is horizontal and
        // tangent to the circle.
        if (length(d) > 0.5f) a += s.orbit * normalize(cross(float3(0.0f, 1.0f, 0.0f), d));
    }

    // Walls, floor and surface.
    const float floorLevel = max(floorHeight(p.x, p.z) + 0.35f, bounds.min.y);
    a.x += wall(p.x - bounds.min.x) - wall(bounds.max.x - p.x);
    a.y += 1.5f * wall(p.y - floorLevel) - wall(bounds.max.y - p.y);
    a.z += wall(p.z - bounds.min.z) - wall(bounds.max.z - p.z);

    // Reef obstacles: a push away from nearby spheres and a turn when the path ahead hits one.
    const float3 ahead = p + 0.7f * v;
    for (const std::int32_t o : obstaclesNear(p)) {
        const Obstacle& ob = obstacles_[static_cast<std::size_t>(o)];
        const float3 delta = p - ob.center;
        const float dl = length(delta);
        if (dl < ob.radius + 1.2f) {
            // k falls from 1 at the surface to 0 at 1.2 m out. At 0.6 m out, the push is 4 × 0.25
            // = 1.
            const float k = 1.0f - max(dl - ob.radius, 0.0f) / 1.2f;
            a += 4.0f * k * k * delta / max(dl, 0.001f);
        }
        const float3 toAhead = ahead - ob.center;
        if (length(toAhead) < ob.radius) {
            // A path that runs straight through the centre turns upward.
            a += 2.0f *
                 (length_squared(toAhead) > 0.0f ? normalize(toAhead) : float3(0.0f, 1.0f, 0.0f));
        }
    }

    // The pointer.
    float boost = 1.0f;
    if (threat) {
        // Only points ahead of the pointer's origin and within its radius react.
        if (const auto approach = threat->closestApproach(p);
            approach && approach->distance < threat->radius) {
            // k runs from 1 on the ray to 0 at the radius. boost reaches 2.2, raising both the
            // acceleration limit and the top speed.
            const float k = 1.0f - approach->distance / threat->radius;
            a += 14.0f * k * approach->away;
            boost = 1.0f + 1.2f * k;
        }
    }

    // Integration.
    const float accelLimit = 1.5f * s.maxAccel * boost;
    const float accel = length(a);
    if (accel > accelLimit) a *= accelLimit / accel;
    float3 nv = v + h * a;
    // Climb and dive are limited to 0.55 of the horizontal speed plus 0.05: at 1 m/s across, |vy|
    // ≤ 0.6.
    const float m = 0.55f * length(float2(nv.x, nv.z));
    nv.y = clamp(nv.y, -(m + 0.05f), m + 0.05f);
    // Rescaling for speed preserves the vertical ratio just set.
    const float speed = length(nv);
    const float top = s.maxSpeed * boost;
    if (speed > top) {
        nv *= top / speed;
    } else if (speed < s.minSpeed) {
        // A fish that has all but stopped is sent along +x at minimum speed.
        if (speed > 1e-4f) nv *= s.minSpeed / speed;
        else nv = s.minSpeed * normalize(nv + float3(0.01f, 0.0f, 0.0f));
    }

    Fish out = f;
    out.velocity = nv;
    // Position uses the new velocity, not the old one.
    out.position = p + h * nv;
    // A silverside (length 0.27) at full speed beats at (9 + 4) / max(0.594, 0.6) ≈ 21.7 rad/s.
    const float beat = h * (9.0f * length(nv) / s.maxSpeed + 4.0f) / max(2.2f * s.length, 0.6f);
    out.tailPhase = std::fmod(f.tailPhase + beat, twoPi);
    return out;
}

// Positions change in place during a sweep, so later fish see earlier fish already moved. The grid
// is rebuilt only at the start of each sweep.
void FishWorld::relax() {
    const auto radiusOf = [&](const Fish& f) {
        return bodyRadii_[static_cast<std::size_t>(f.species)] * f.size;
    };

    for (int sweep = 0; sweep < 2; ++sweep) {
        bodyGrid_.rebuild(fish_);
        bool moved = false;
        for (std::size_t i = 0; i < fish_.size(); ++i) {
            const float3 pi = fish_[i].position;
            const float ri = radiusOf(fish_[i]);
            float3 push;
            bodyGrid_.forEachNear(bodyGrid_.cellOf(pi), [&](std::int32_t j) {
                if (static_cast<std::size_t>(j) == i) return true;
                const Fish& other = fish_[static_cast<std::size_t>(j)];
                const float reach = ri + radiusOf(other);
                const float3 delta = pi - other.position;
                const float d2 = length_squared(delta);
                if (!(d2 < reach * reach)) return true;
                const float d = std::sqrt(d2);
                // Coincident fish get a direction from their index; fish 4 goes (0, 0.3, -0.5).
                const float3 dir = d > 1e-5f
                                       ? delta / d
                                       : float3(static_cast<float>(static_cast<int>(i % 3) - 1),
                                                0.3f, static_cast<float>(i & 1) - 0.5f);
                // Both fish of a pair move, each by 0.52 of the overlap, so the pair ends just
                // past touching.
                push += dir * (reach - d) * 0.52f;
                return true;
            });
            if (push != float3()) {
                fish_[i].position = pi + push;
                moved = true;
            }
        }
        // Stops early once a sweep moves nothing.
        if (!moved) break;
    }
    // Constraining after the sweeps can leave small overlaps, which tightestPair reports.
    for (Fish& f : fish_) f.position = constrain(f.position, radiusOf(f));
}

float3 FishWorld::constrain(float3 p, float radius) const {
    // Clamping first makes obstaclesNear read a cell under the box.
    p = clamp(p, bounds.min, bounds.max);
    for (const std::int32_t o : obstaclesNear(p)) {
        const Obstacle& ob = obstacles_[static_cast<std::size_t>(o)];
        const float3 delta = p - ob.center;
        const float reach = ob.radius + radius;
        const float d = length(delta);
        // Moves the fish to the sphere's surface plus its own radius; one at the centre goes
        // straight up.
        if (d < reach) p = ob.center + reach * (d > 1e-4f ? delta / d : float3(0.0f, 1.0f, 0.0f));
    }
    // The floor bound is 0.25 m, below the 0.35 m level the steering aims for.
    p.y = max(p.y, max(floorHeight(p.x, p.z) + 0.25f, bounds.min.y));
    // An obstacle push can leave the box, so the box wins last.
    return clamp(p, bounds.min, bounds.max);
}

float FishWorld::tightestPair() const {
    float tightest = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < fish_.size(); ++i)
        for (std::size_t j = i + 1; j < fish_.size(); ++j) {
            const float reach =
                species_[static_cast<std::size_t>(fish_[i].species)].bodyRadius() * fish_[i].size +
                species_[static_cast<std::size_t>(fish_[j].species)].bodyRadius() * fish_[j].size;
            // A ratio below 1 means a pair overlaps.
            tightest = min(tightest, distance(fish_[i].position, fish_[j].position) / reach);
        }
    return tightest;
}

float FishWorld::worstObstaclePenetration() const {
    float worst = 0.0f;
    for (const Fish& f : fish_)
        for (const Obstacle& ob : obstacles_)
            worst = max(worst, ob.radius - distance(f.position, ob.center));
    return worst;
}

}  // namespace quill
