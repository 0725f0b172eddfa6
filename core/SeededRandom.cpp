/*
 * Derives geometric samples from the generator's draws by rejection.
 */
#include "core/SeededRandom.h"

#include <cmath>

namespace quill {

float3 SeededRandom::inBall() {
    for (;;) {
        const float x = nextFloat(-1.0f, 1.0f);
        const float y = nextFloat(-1.0f, 1.0f);
        const float z = nextFloat(-1.0f, 1.0f);
        if (x * x + y * y + z * z <= 1.0f) return {x, y, z};
    }
}

float3 SeededRandom::direction() {
    for (;;) {
        const float3 p = inBall();
        const float length = std::sqrt(p.z * p.z + (p.x * p.x + p.y * p.y));
        // Rejecting short vectors avoids dividing by near zero; the sum's grouping fixes its float
        // rounding.
        if (length > 0.05f) return {p.x / length, p.y / length, p.z / length};
    }
}

}  // namespace quill
