#pragma once
// FishWorld: the reef's fish as a flocking simulation. Twelve species school, wander, keep to a
// home region, circle it, stay clear of the walls, the floor and the reef's spheres, flee the
// pointer and are kept from overlapping. Single precision throughout except the clock; the same
// seed, layout and steps give bit-identical fish. Nothing here draws.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Math.h"
#include "core/Mesh.h"
#include "scenes/reef/ReefLayout.h"
#include "scenes/reef/SpatialGrid.h"

namespace quill {

struct FishSpecies {
    std::string name;         // label, never shown
    int count = 0;            // fish spawned of this species
    float length = 0;         // body length in metres
    float minSpeed = 0;       // metres per second
    float maxSpeed = 0;       // raised while fleeing
    float maxAccel = 0;       // the limit is 1.5 times this
    float viewRadius = 0;     // flocking neighbour radius (capped by the grid cell)
    float personalSpace = 0;  // separation distance
    float alignment = 0;      // velocity matching; 1 or more also shares the wander phase
    float cohesion = 0;       // pull to the neighbours' centre
    float separation = 0;     // separation push
    float3 home;              // centre of the home ellipsoid
    float3 homeRadius;        // its semi-axes
    float homePull = 0;       // pull back into the ellipsoid
    float orbit = 0;          // circling about the home's vertical axis, 0 for none
    float wander = 0;         // strength of the wander term

    float bodyRadius() const { return 0.3f * length; }

    friend bool operator==(const FishSpecies&, const FishSpecies&) = default;
};

struct Fish {
    float3 position;
    float3 velocity;
    int species = 0;      // index into FishWorld::species()
    float tailPhase = 0;  // radians, 0 ... 2 pi
    float size = 1;       // scale factor, 0.85 ... 1.15
    float seed = 0;       // 0 ... 1, fixed per fish

    friend bool operator==(const Fish&, const Fish&) = default;
};

// How far a point is from a threat's ray, and the unit direction away from it.
struct ThreatApproach {
    float distance = 0;
    float3 away;
};

// A ray the fish flee (the pointer's line of sight), with the radius of its influence.
struct Threat {
    float3 origin;
    float3 direction;  // unit length
    float radius = 0;

    Threat() = default;
    Threat(float3 origin_, float3 direction_, float radius_)
        : origin(origin_), direction(normalize(direction_)), radius(radius_) {}

    // None for a point behind the ray's origin.
    std::optional<ThreatApproach> closestApproach(float3 p) const;

    friend bool operator==(const Threat&, const Threat&) = default;
};

// What one fish sees of the others in a flocking step.
struct Neighbourhood {
    int accepted = 0;     // fish within view, at most FishWorld::maxNeighbours
    int sameSpecies = 0;  // of those, fish of its own species
    float3 velocitySum;   // over the same-species neighbours
    float3 positionSum;   // over the same-species neighbours
    float3 separation;    // push away from every neighbour closer than the personal space
};

class FishWorld {
public:
    // A fish stops looking once it has accepted this many neighbours.
    static constexpr int maxNeighbours = 24;

    // The reef's twelve species, 310 fish; the clownfish live around the layout's anemone.
    static std::vector<FishSpecies> reefSpecies(const ReefLayout& layout);

    // Spawns the fish of every species (none given: the reef's species) around their homes from
    // one random stream seeded with `seed`, then settles overlaps.
    FishWorld(const ReefLayout& layout, std::optional<std::vector<FishSpecies>> species,
              std::uint64_t seed);

    // Advances by dt seconds, at most 1/15 s at a time. A dt that is zero, negative or not a
    // number changes nothing.
    void step(float dt);

    int count() const { return static_cast<int>(fish_.size()); }
    const std::vector<Fish>& fish() const { return fish_; }
    const std::vector<FishSpecies>& species() const { return species_; }
    const std::vector<Obstacle>& obstacles() const { return obstacles_; }
    double time() const { return time_; }
    float cell() const { return cell_; }
    float bodyCell() const { return bodyGrid_.cell; }

    // The pointer threat the fish flee; none means no fleeing.
    std::optional<Threat> threat;
    // The swim box and the floor. Writing them does not rebuild the obstacle cells or the floor
    // lattice made from them at construction.
    Box bounds;
    Terrain terrain;

    // Diagnostics: the smallest centre distance over the sum of the two collision radii over all
    // pairs (+infinity with fewer than two fish), and the deepest a fish reaches into an obstacle
    // (at least 0).
    float tightestPair() const;
    float worstObstaclePenetration() const;

    // The floor height from the 0.5 m lattice, interpolated.
    float floorHeight(float x, float z) const;
    // Columns (x) and rows (z) of the 2 m obstacle cells and of the 0.5 m floor lattice.
    int2 obstacleDims() const { return obstacleDims_; }
    int2 floorDims() const { return floorDims_; }

    // The neighbourhood of fish i among `fish`, scanned through `grid` (rebuilt over `fish`),
    // within the smaller of its species' view radius and the grid's cell.
    static Neighbourhood neighbourhood(const std::vector<Fish>& fish,
                                       const std::vector<FishSpecies>& species,
                                       const SpatialGrid& grid, std::size_t i);

private:
    void buildObstacleCells();
    void buildFloorGrid();
    void relax();
    float3 constrain(float3 p, float radius) const;
    const std::vector<std::int32_t>& obstaclesNear(float3 p) const;
    Fish advanced(std::size_t i, float h, float clock) const;

    std::vector<Fish> fish_;
    std::vector<Fish> next_;  // the step's new fish, kept to reuse its storage
    std::vector<FishSpecies> species_;
    std::vector<float> bodyRadii_;  // per species, 0.3 of the body length
    std::vector<Obstacle> obstacles_;
    std::vector<std::vector<std::int32_t>> obstacleCells_;  // per 2 m floor cell, x fastest
    int2 obstacleDims_{1, 1};
    std::vector<float> floorGrid_;  // 0.5 m lattice of floor heights, x fastest
    int2 floorDims_{1, 1};
    double time_ = 0;
    float cell_ = 1.2f;
    SpatialGrid flockGrid_;
    SpatialGrid bodyGrid_;
};

}  // namespace quill
