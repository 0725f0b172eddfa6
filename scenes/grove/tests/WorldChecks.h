#pragma once
// Checks every grove world must pass, shared by the world builders' tests.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "scenes/grove/GroveWorld.h"
#include "tests/support/GeometryChecks.h"

namespace quill::grove_test {

inline void expectSoundLeaves(const std::vector<GroveLeaf>& leaves) {
    using test::finite;
    for (const GroveLeaf& leaf : leaves) {
        ASSERT_TRUE(finite(leaf.position) && finite(leaf.normal) && finite(leaf.color));
        ASSERT_GT(leaf.size(), 0.0f);
        ASSERT_NEAR(length(leaf.normal.xyz()), 1.0f, 1e-4f);
    }
}

// Finite records, whole triangles naming existing vertices, unit normals, and the 16 sectors
// laid end to end from the first leaf (the thinned remainder after them).
inline void expectSoundWorld(const GroveWorld& world) {
    test::expectWellFormed(world.solid);
    test::expectWellFormed(world.ground);
    for (const auto* leaves : {&world.leaves, &world.litter, &world.blades, &world.floats})
        expectSoundLeaves(*leaves);
    ASSERT_EQ(world.sectors.size(), static_cast<std::size_t>(GroveWorld::sectorCount));
    std::size_t next = 0;
    for (const LeafRange& range : world.sectors) {
        EXPECT_EQ(range.lower, next);
        EXPECT_LE(range.lower, range.upper);
        next = range.upper;
    }
    EXPECT_LE(next, world.leaves.size());
}

template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
    // Empty vectors may hold no storage at all, which memcmp must not be given.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

inline bool bitIdentical(const GroveWorld& a, const GroveWorld& b) {
    return test::bitIdentical(a.solid, b.solid) && test::bitIdentical(a.ground, b.ground) &&
           sameBits(a.leaves, b.leaves) && a.sectors == b.sectors && sameBits(a.litter, b.litter) &&
           sameBits(a.blades, b.blades) && sameBits(a.floats, b.floats) && a.lamps == b.lamps &&
           a.eye == b.eye && a.steepest == b.steepest;
}

// The sizes of a built world, recorded as regression figures: a change to any draw or rule of a
// builder almost always moves one of them.
struct WorldFigures {
    std::size_t leaves, sectorLeaves, litter, blades, floats;
    std::size_t solidVertices, solidIndices, groundVertices, groundIndices;

    friend bool operator==(const WorldFigures&, const WorldFigures&) = default;
    friend void PrintTo(const WorldFigures& f, std::ostream* os) {
        *os << "{" << f.leaves << ", " << f.sectorLeaves << ", " << f.litter << ", " << f.blades
            << ", " << f.floats << ", " << f.solidVertices << ", " << f.solidIndices << ", "
            << f.groundVertices << ", " << f.groundIndices << "}";
    }
};

inline WorldFigures figuresOf(const GroveWorld& w) {
    return {w.leaves.size(),        w.sectors.empty() ? 0 : w.sectors.back().upper,
            w.litter.size(),        w.blades.size(),
            w.floats.size(),        w.solid.vertices.size(),
            w.solid.indices.size(), w.ground.vertices.size(),
            w.ground.indices.size()};
}

}  // namespace quill::grove_test
