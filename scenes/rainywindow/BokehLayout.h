#pragma once
// The blurred lights seen through the café window: the wet street at night from inside, or the
// lit café from outside.
//
// Layout space: x grows to the right around 0, y grows downward from 0 at the top; the street's
// rows of lights converge toward (0.25, 0.47) with distance. The shader maps this space to the
// screen.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Math.h"

namespace quill {

struct BokehLight {
    enum class Kind : std::int32_t {
        lamp = 0,
        window = 1,
        neon = 2,
        traffic = 3,
        shop = 4,
        bulb = 5,
        candle = 6
    };

    float2 position;  // layout space
    float size = 0;   // layout units
    float3 color;     // values above 1 are meant
    Kind kind = Kind::lamp;
    float phase = 0;       // 0...6.28, the light's own phase for its animation
    float reflection = 0;  // 0...1, strength of the light's reflection on the wet street

    // The kind of a raw value 0...6; none for any other.
    static std::optional<Kind> kindFromRaw(std::int32_t raw);

    friend bool operator==(const BokehLight&, const BokehLight&) = default;
};

namespace BokehLayout {

// The lights of a view, drawn from one generator seeded with `seed`: "cafe" gives the café's
// 126 lights, any other text the street (lamps, shop fronts, neon signs, lit windows and a
// traffic light). The same seed gives the same list on every run.
std::vector<BokehLight> lights(std::string_view view, std::uint64_t seed);

}  // namespace BokehLayout

}  // namespace quill
