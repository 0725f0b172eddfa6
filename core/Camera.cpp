/*
 * Builds camera poses and the matrices drawn from them. CameraDrift::pose sums slow sine waves of
 * the scene time around the rest eye and target, each with its own period in seconds. It shifts
 * the eye per display, leans it along the view's own right and up axes by the clamped parallax,
 * then keeps its height between floor and ceiling. lookAt and ray rebuild the same orthonormal
 * basis from eye, target and up that pose uses for its lean.
 */
#include "core/Camera.h"

#include <numbers>

namespace quill {

float3 CameraPose::forward() const { return normalize(target - eye); }

float3 CameraPose::right() const { return normalize(cross(forward(), up)); }

float CameraDrift::wave(double t, double period, double phase) {
    return static_cast<float>(std::sin(phase + 2 * t * std::numbers::pi / period));
}

CameraPose CameraDrift::pose(double time, int display, float2 parallax) const {
    // Displays 1, 2, 3, 4, ... stand at -7, +7, -14, +14, ... along x.
    float offset = 0;
    if (display != 0)
        offset = static_cast<float>((display % 2 != 0 ? -7 : 7) * ((display + 1) / 2));

    // Display d runs 47 d seconds ahead, so w(period, shift) is sin(2 pi (time + 47 d) / period +
    // shift); the phase stays in double before the float cast.
    const double phase = (time + 47.0 * display) * 2 * std::numbers::pi;
    auto w = [phase](double period, double shift) {
        return static_cast<float>(std::sin(phase / period + shift));
    };

    float3 eye;
    eye.x = center.x + offset + 2.6f * w(173, 0) + 0.9f * w(71, 1.3);
    eye.y = center.y + 0.55f * w(97, 0.4) + 0.2f * w(41, 2.0);
    eye.z = center.z + 1.3f * w(131, 2.2) + 0.4f * w(59, 0);

    // The target follows the eye's sideways offset a little but never the parallax.
    float3 target;
    target.x = lookAt.x + 1.4f * w(149, 0.7) + 0.45f * (eye.x - center.x);
    target.y = lookAt.y + 0.35f * w(89, 1.1);
    target.z = lookAt.z + w(113, 0.2);

    // The lean uses axes built with world up from the unleaned eye, so parallax moves the eye
    // without turning these axes.
    const float3 fw = normalize(target - eye);
    const float3 s = normalize(cross(fw, float3(0, 1, 0)));
    const float3 u = cross(s, fw);
    const float2 lean = parallaxReach * float2(clamp(parallax.x, -1, 1), clamp(parallax.y, -1, 1));
    eye += lean.x * s + lean.y * u;

    // The ceiling wins when the two limits cross.
    if (eye.y <= floorY + 0.4f) eye.y = floorY + 0.4f;
    if (eye.y > ceilingY - 0.5f) eye.y = ceilingY - 0.5f;

    return CameraPose(eye, target, float3(0, 1, 0));
}

namespace Matrices {

float4x4 perspective(float fovY, float aspect, float near, float far) {
    // Here clip z = (far z + near far) / (near - far) and w = -z, so z = -near gives depth 0 and z
    // = -far gives far / far = 1.
    const float f = 1 / std::tan(fovY / 2);
    return {{f / aspect, 0, 0, 0},
            {0, f, 0, 0},
            {0, 0, far / (near - far), -1},
            {0, 0, near * far / (near - far), 0}};
}

float4x4 lookAt(float3 eye, float3 target, float3 up) {
    const float3 fw = normalize(target - eye);
    const float3 s = normalize(cross(fw, up));
    const float3 u = cross(s, fw);
    return {{s.x, u.x, -fw.x, 0},
            {s.y, u.y, -fw.y, 0},
            {s.z, u.z, -fw.z, 0},
            {-dot(s, eye), -dot(u, eye), dot(fw, eye), 1}};
}

float3 ray(const CameraPose& pose, float fovY, float aspect, float2 ndc) {
    const float3 fw = normalize(pose.target - pose.eye);
    const float3 s = normalize(cross(fw, pose.up));
    const float3 u = cross(s, fw);
    const float k = std::tan(fovY / 2);
    // ndc.x is scaled by aspect as well, so (1, 0) meets the right edge of a view whose vertical
    // half-angle is fovY / 2.
    return normalize(fw + s * (ndc.x * aspect * k) + u * (ndc.y * k));
}

}  // namespace Matrices

}  // namespace quill
