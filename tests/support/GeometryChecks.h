#pragma once
// Checks shared by the geometry tests: vectors near each other, well-formed and bit-identical
// meshes, and a fingerprint of every bit of a generated world, so that a regression in any lane
// shows.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/Mesh.h"

namespace quill::test {

inline void expectNear(float3 a, float3 b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

inline bool finite(float4 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// Whole triangles naming existing vertices; finite lanes; unit normals (within
// `normalTolerance`); colours not negative.
inline void expectWellFormed(const Mesh& mesh, float normalTolerance = 1e-4f) {
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    for (std::uint32_t i : mesh.indices) ASSERT_LT(i, mesh.vertices.size());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const MeshVertex& v = mesh.vertices[i];
        ASSERT_TRUE(finite(v.position) && finite(v.normal) && finite(v.color)) << "vertex " << i;
        ASSERT_NEAR(length(v.normal.xyz()), 1.0f, normalTolerance) << "vertex " << i;
        ASSERT_GE(std::fmin(v.color.x, std::fmin(v.color.y, v.color.z)), 0.0f) << "vertex " << i;
    }
}

inline bool bitIdentical(const Mesh& a, const Mesh& b) {
    return a.vertices.size() == b.vertices.size() && a.indices == b.indices &&
           (a.vertices.empty() || std::memcmp(a.vertices.data(), b.vertices.data(),
                                              a.vertices.size() * sizeof(MeshVertex)) == 0);
}

// FNV-1a over the bits of every value added.
class Fingerprint {
public:
    void add(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            hash_ ^= (v >> (8 * i)) & 0xFF;
            hash_ *= 0x100000001B3ull;
        }
    }
    void add(float v) { add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v))); }
    void add(float3 v) { add(v.x), add(v.y), add(v.z); }
    void add(float4 v) { add(v.x), add(v.y), add(v.z), add(v.w); }
    void add(const Mesh& mesh) {
        for (const MeshVertex& v : mesh.vertices) add(v.position), add(v.normal), add(v.color);
        for (std::uint32_t i : mesh.indices) add(static_cast<std::uint64_t>(i));
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

}  // namespace quill::test
