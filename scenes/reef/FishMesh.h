#pragma once
// FishMesh: the one fish template every fish of every species is drawn from, in a normalised
// space (length 1 along z, head toward +z). A lathe-turned body with a cap at each end comes
// first, then six flat fin grids whose vertices carry only their place in the fin; the fish
// shaders shape, bend and colour each instance from these lanes.
//
// Body vertex: position (x, y, z, 0) on the unit body, normal (x, y, z, 0), colour
// (t, c, 0, 0) with t the ring's place along the body and c the cosine of the angle around it
// (1 on top, -1 underneath). Fin vertex: position 0, normal (1, 0, 0, 0), colour (u, v, fin, 0)
// with (u, v) its place in the fin grid and `fin` the fin's number 1...6. The colour's third lane
// is therefore 0 on the body and 1...6 on the fins.

#include <array>
#include <optional>

#include "core/Mesh.h"

namespace quill {

struct FishMesh {
    static constexpr int rings = 28;  // body rings the scene asks for
    static constexpr int sides = 16;  // vertices per body ring
    // Indices of the body and its caps for `rings` and `sides`; the fins' indices follow.
    static constexpr int bodyIndexCount = 6 * rings * sides + 6 * sides;
    // The template of a fish a view sees only a few pixels long (ReefCull::farFishPixels): the
    // same fins on a body of fewer rings and sides, whose facets stay under a pixel there.
    static constexpr int farRings = 10;
    static constexpr int farSides = 8;
    static constexpr int farBodyIndexCount = 6 * farRings * farSides + 6 * farSides;

    enum class Fin : int {
        caudal = 1,
        dorsal = 2,
        anal = 3,
        pectoralLeft = 4,
        pectoralRight = 5,
        pelvic = 6
    };
    // Every fin, in mesh order.
    static constexpr std::array<Fin, 6> allFins = {
        Fin::caudal, Fin::dorsal, Fin::anal, Fin::pectoralLeft, Fin::pectoralRight, Fin::pelvic};
    // The fin numbered `raw` (1...6), or none.
    static constexpr std::optional<Fin> fin(int raw) {
        if (raw < 1 || raw > 6) return std::nullopt;
        return static_cast<Fin>(raw);
    }
    // Cells of a fin's grid.
    static constexpr int rows(Fin fin) {
        constexpr std::array<int, 6> table = {5, 4, 3, 4, 4, 2};
        return table[static_cast<int>(fin) - 1];
    }
    static constexpr int columns(Fin fin) {
        constexpr std::array<int, 6> table = {12, 14, 9, 6, 6, 4};
        return table[static_cast<int>(fin) - 1];
    }

    // Body radius at the place t along the body (clamped to 0...1): t^0.55 (1 - t)^0.62 / 0.452,
    // 0 at both ends, about 0.985 at its widest near t = 0.47.
    static float profile(float t);

    // The template: body rings crowding toward both ends, the caps, then the fins in the order of
    // `allFins`. Empty when rings or sides is below 1.
    static Mesh build(int rings, int sides);
};

}  // namespace quill
