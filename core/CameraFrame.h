#pragma once
// A camera as the full-screen shader scenes hand it to their shaders: where it stands and its
// three unit axes, each sent as one four-float vector whose fourth lane carries a value of the
// scene's own.

#include <array>

#include "core/Math.h"

namespace quill {

struct CameraFrame {
    float3 position;
    float3 forward;
    float3 right;
    float3 up;

    // (position, w0), (forward, w1), (right, w2), (up, w3).
    std::array<float4, 4> vectors(float w0, float w1, float w2, float w3) const {
        return {float4(position, w0), float4(forward, w1), float4(right, w2), float4(up, w3)};
    }

    friend constexpr bool operator==(const CameraFrame&, const CameraFrame&) = default;
};

}  // namespace quill
