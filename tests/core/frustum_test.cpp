#include "core/Frustum.h"

#include <gtest/gtest.h>

#include "core/Camera.h"

namespace quill {
namespace {

// A camera at (0, 2, 10) looking down -z at the origin, 60 degrees high, 16:9, 0.5 to 100.
float4x4 viewProjection() {
    return Matrices::perspective(1.0471976f, 16.0f / 9.0f, 0.5f, 100.0f) *
           Matrices::lookAt({0, 2, 10}, {0, 2, 0}, {0, 1, 0});
}

Box around(float3 c, float half) { return Box(c - float3(half), c + float3(half)); }

TEST(Frustum, KeepsWhatTheViewCanSeeAndDropsTheRest) {
    const Frustum f = Frustum::fromViewProjection(viewProjection());
    struct Case {
        const char* what;
        Box box;
        bool visible;
    };
    const Case cases[] = {
        {"straight ahead", around({0, 2, 0}, 1), true},
        {"behind the eye", around({0, 2, 20}, 1), false},
        {"beyond the far plane", around({0, 2, -120}, 1), false},
        {"far to the left", around({-60, 2, 0}, 1), false},
        {"far above", around({0, 40, 0}, 1), false},
        {"straddling the left edge", Box({-30, 0, 0}, {-5, 4, 1}), true},
        {"holding the eye", around({0, 2, 10}, 1), true},
        {"straddling the far plane", Box({-1, 0, -110}, {1, 4, -80}), true},
    };
    for (const Case& c : cases) EXPECT_EQ(f.intersects(c.box), c.visible) << c.what;
    EXPECT_TRUE(f.intersectsSphere({0, 2, 0}, 1));
    EXPECT_FALSE(f.intersectsSphere({0, 2, 20}, 1));
    EXPECT_TRUE(f.intersectsSphere({-14, 2, 0}, 6));  // reaches in from beyond the left edge
}

TEST(Frustum, AMirroredCameraCullsWithItsOwnPlanes) {
    // The camera looks down at the water from above: the mirrored pass sees the world reflected
    // in y = 0, so a box high above the water shows there and one under the water does not.
    const float4x4 vp = Matrices::perspective(1.0471976f, 16.0f / 9.0f, 0.5f, 100.0f) *
                        Matrices::lookAt({0, 5, 10}, {0, -2, 0}, {0, 1, 0});
    const float4x4 mirror({1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
    const Frustum direct = Frustum::fromViewProjection(vp);
    const Frustum mirrored = Frustum::fromViewProjection(vp * mirror);
    const Box high = around({0, 12, -5}, 1);
    const Box low = around({0, -12, -5}, 1);
    EXPECT_FALSE(direct.intersects(high));
    EXPECT_TRUE(mirrored.intersects(high));
    EXPECT_TRUE(direct.intersects(low));
    EXPECT_FALSE(mirrored.intersects(low));
}

TEST(Frustum, UnionHoldsBothBoxes) {
    const Box u = unionOf(Box({0, 0, 0}, {1, 1, 1}), Box({-2, 0.5f, 3}, {0.5f, 4, 4}));
    EXPECT_EQ(u, Box({-2, 0, 0}, {1, 4, 4}));
}

}  // namespace
}  // namespace quill
