#pragma once
// GroveTrees: the recursive tree grower of the grove worlds. A tree is a trunk that splits into
// side branches level by level; the branches of the last level carry leaf points, and each leaf
// point becomes a cluster of leaf cards coloured from the recipe's palette. Branch tubes go into
// the world's solid mesh (material GroveMaterial::bark), leaf cards are appended to its leaves.
//
// Each tree draws from a SeededRandom of its own, started from its seed, so a tree does not
// depend on what was grown before it; the order of draws below is part of the result.

#include <cstdint>
#include <vector>

#include "core/Math.h"
#include "core/SeededRandom.h"
#include "scenes/grove/GroveWorld.h"

namespace quill {

// The recipe of one kind of tree. The per-level lists are indexed by branch depth (0 is the
// trunk) and need an entry for every depth below `levels`; `rise` needs at least one entry (its
// last serves every deeper level) and `palette` at least one colour.
struct GroveTreeSpec {
    float trunkLength = 0;        // before scaling
    float trunkRadius = 0;        // base radius before scaling
    int levels = 0;               // depth of the last branch level, the one carrying the leaves
    std::vector<int> children;    // side branches grown from a branch of each depth
    std::vector<float> ratio;     // child length as a fraction of its parent's
    std::vector<float> spread;    // tilt of the children away from their parent, radians
    std::vector<float> from;      // fraction of the parent's length where the first child may sit
    std::vector<float> rise;      // upward bend of a branch over its length
    float wander = 0;             // strength of the random bend per step
    int leavesPerPoint = 0;       // leaf cards around each leaf point
    float clusterRadius = 0;      // radius of a leaf cluster before scaling
    float leafSize = 0;           // leaf card size before scaling
    std::vector<float3> palette;  // leaf colour ramp
    float3 bark;                  // darker bark colour
    float3 barkLight;             // lighter bark colour
    int drawn = 0;                // deepest branch level drawn as a tube

    // Whether the lists are long enough for `levels` (and `levels` is not negative).
    bool isWellFormed() const;

    friend bool operator==(const GroveTreeSpec&, const GroveTreeSpec&) = default;
};

// A point of a last-level branch where leaves grow, with the tone draw that picks its colour.
struct LeafPoint {
    float3 position;
    float tone = 0;  // in [0, 1)
};

struct GroveTrees {
    // Grows one tree standing at `at` into `world`. The tree's stream starts at `seed`; its first
    // float draw u0 is the crown's tone. The trunk grows along normalize(lean + (0, 1, 0)) with
    // length trunkLength * scale and radius trunkRadius * scale (branch() below), gathering leaf
    // points. The crown box is the leaf points' bounding box with its centre lowered by 0.12 of
    // its height and half extents of at least 0.2. Each leaf point, in order, takes the palette
    // colour at tone clamp(0.7 r + 0.3 u0, 0, 0.999) (linear between neighbours) and grows
    // `leavesPerPoint` cards: draws inBall b, direction d, then floats u1, u2, u3; position
    // p = point + b * clusterRadius * scale; with q = p relative to the crown (per axis, in half
    // extents) normal normalize(0.45 d + q + (0, 0.15, 0)), colour * (0.82 + 0.32 u1), size
    // leafSize * sqrt(scale) * (0.7 + 0.55 u2), phase groveTurn * u3 and open
    // clamp(0.5 q.y + 0.5, 0, 1) * 0.35 + clamp((min(|q|, 1.2) - 0.25) / 0.75, 0, 1) * 0.65 (more
    // light at the top and the outside of the crown). A malformed spec grows nothing.
    static void grow(const GroveTreeSpec& spec, float3 at, float3 lean, float scale,
                     std::uint64_t seed, GroveWorld& world);

    // One branch of depth `depth` and, recursively, everything that grows from it.
    // Its path has n = 9 (trunk), 7 (depth 1) or 4 steps of length / n; step i draws a direction
    // v and bends: d_i = normalize(d_(i-1) + wander * (0.5 on the trunk, else 1) * v +
    // (0, rise / n, 0)). Radii taper linearly by 0.88 (last level) or 0.45 over the path; the
    // trunk swells near its foot and flares by 1.55 at its first point. The tube (bark colours
    // from Noise::value at 2.3 times the point, seed 5) is drawn for depth <= spec.drawn, except
    // for twigs of depth 2 or more that start steeply above the world's eye; it has 11, 7, 4 or 3
    // sides by depth, two fewer on the first three levels of trees with drawn < 3, at least 3.
    // On the last level every path point but the first becomes a leaf point (one tone draw each)
    // and the branch ends. Below it, one draw sets a start azimuth (also when there are no
    // children); each child then takes four draws (place along the parent, azimuth step of about
    // the golden angle, tilt, length) and grows its whole subtree before the next child; last,
    // the branch continues from its tip at depth + 1 with 0.8 of the child length ratio.
    // Does nothing for a malformed spec or a depth outside 0...levels.
    static void branch(int depth, SeededRandom& random, const GroveTreeSpec& spec,
                       GroveWorld& world, std::vector<LeafPoint>& leafPoints, float3 start,
                       float3 direction, float length, float radius);

    // The unit direction `tilt` radians away from `d`, turned `azimuth` radians about it from a
    // reference side (d x (0, 1, 0), or d x (1, 0, 0) when d is within about 18 degrees of
    // vertical).
    static float3 turn(float3 d, float tilt, float azimuth);
};

}  // namespace quill
