// The camera block the 3D families hand their shaders: the view ray the shaders build from the
// basis meets the rasteriser's matrix, the clock keeps its precision however long the scene has
// run, and a mirrored pass differs from the plain one only by its mirror rule.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/CameraBlock.h"

namespace quill {
namespace {

constexpr CameraLens lens{0.7679449f, 0.5f, 40000};
const CameraPose pose({3, 12, 40}, {-20, 4, -300});

float4 project(const float4x4& m, float3 p) {
    const float4 c = m * float4(p, 1);
    return float4(c.x / c.w, c.y / c.w, c.z / c.w, c.w);
}

// Camera.glsl's view ray through a point in normalised device coordinates.
float3 ray(const CameraBlock& c, float2 ndc) {
    return normalize(c.forward.xyz() + c.right.xyz() * (ndc.x * c.right.w) +
                     c.up.xyz() * (ndc.y * c.up.w));
}

TEST(CameraBlock, TheViewRayThroughAPointLandsOnThatPointOfTheTarget) {
    const int2 sizes[] = {{960, 540}, {1080, 1920}, {16, 9}, {3840, 1000}};
    const float2 points[] = {{0, 0}, {1, 1}, {-1, 1}, {0.5f, -0.8f}, {-0.9f, -0.2f}};
    for (int2 size : sizes) {
        const CameraBlock c =
            CameraBlock::make(lens, {.pose = pose, .width = size.x, .height = size.y});
        EXPECT_EQ(c.viewport,
                  float4(float(size.x), float(size.y), 1.0f / float(size.x), 1.0f / float(size.y)));
        EXPECT_EQ(c.eyeClock.xyz(), pose.eye);
        EXPECT_EQ(c.forward.w, 0) << "the families' own lane starts empty";
        for (float2 ndc : points) {
            const float4 seen = project(c.viewProjection, c.eyeClock.xyz() + ray(c, ndc) * 250.0f);
            EXPECT_NEAR(seen.x, ndc.x, 1e-4) << size.x << "x" << size.y;
            EXPECT_NEAR(seen.y, ndc.y, 1e-4) << size.x << "x" << size.y;
        }
    }
}

TEST(CameraBlock, TheClockIsReducedBeforeItBecomesSinglePrecision) {
    struct Case {
        double clock, wrap;
        float expected;
    };
    const Case cases[] = {
        {1840.25, 1800, 40.25f},
        {30 * 86400.0 + 1234.5678, 3600, 1234.5678f},  // a month: a float clock has 0.25 s steps
        {400 * 86400.0 + 0.015625, 3600, 0.015625f},
    };
    for (const Case& k : cases) {
        const CameraBlock c =
            CameraBlock::make(lens, {.pose = pose, .clock = k.clock, .clockWrap = k.wrap});
        EXPECT_EQ(c.eyeClock.w, k.expected) << k.clock;
    }
}

TEST(CameraBlock, AMirroredPassDiffersFromThePlainOneOnlyByItsMirrorRule) {
    const CameraPass plainPass{.pose = pose, .width = 480, .height = 270, .clock = 7300.5};
    const CameraBlock plain = CameraBlock::make(lens, plainPass);
    const float3 below(pose.eye.x, -pose.eye.y, pose.eye.z);
    const float3 points[] = {{0, 5, -100}, {-40, 0, -800}, {25, -3, -60}};
    for (CameraMirror rule : {CameraMirror::reflectedEye, CameraMirror::reflectedWorld}) {
        const bool eyeRule = rule == CameraMirror::reflectedEye;
        SCOPED_TRACE(eyeRule ? "reflected eye" : "reflected world");
        CameraPass pass = plainPass;
        pass.mirror = rule;
        const CameraBlock mirrored = CameraBlock::make(lens, pass);
        EXPECT_EQ(mirrored.eyeClock, float4(eyeRule ? below : pose.eye, plain.eyeClock.w));
        EXPECT_EQ(mirrored.right, plain.right);
        EXPECT_EQ(mirrored.up, plain.up);
        EXPECT_EQ(mirrored.forward, plain.forward);
        EXPECT_EQ(mirrored.viewport, plain.viewport);
        // The eye rule leaves the reflection to the shaders; the world rule's matrix shows each
        // point where the plain one shows its reflection.
        for (float3 p : points) {
            const float3 shown = eyeRule ? p : float3(p.x, -p.y, p.z);
            EXPECT_EQ(mirrored.viewProjection * float4(p, 1),
                      plain.viewProjection * float4(shown, 1));
        }
    }
}

}  // namespace
}  // namespace quill
