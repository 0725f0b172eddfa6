#pragma once
// CastleMaterial: what a castle vertex is made of. Its raw value is written into the colour's
// fourth lane, where the castle shader reads it. (The lower edge of banner cloth carries 4.5 in
// that lane: a lane value only, not a material.)

#include <cstdint>
#include <optional>

namespace quill {

enum class CastleMaterial : std::uint8_t {
    wall,    // 0
    stone,   // 1
    roof,    // 2
    gold,    // 3
    banner,  // 4
    iron,    // 5
    gate,    // 6
    lamp,    // 7
    wood,    // 8
};

constexpr float rawValue(CastleMaterial material) { return static_cast<float>(material); }

// The material of raw value 0, 1, ..., 8; nothing for any other value.
constexpr std::optional<CastleMaterial> castleMaterialFromRawValue(float raw) {
    for (int i = 0; i <= static_cast<int>(CastleMaterial::wood); ++i)
        if (raw == static_cast<float>(i)) return static_cast<CastleMaterial>(i);
    return std::nullopt;
}

}  // namespace quill
