#pragma once
// A picture read back from the GPU: rows from the top, 4 bytes per pixel in the order blue,
// green, red and a fourth byte that is ignored (the picture is opaque).

#include <cstdint>
#include <vector>

namespace quill {

struct BgraImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;  // width * height * 4

    std::size_t bytesPerRow() const { return static_cast<std::size_t>(width) * 4; }
    const std::uint8_t* pixel(int x, int y) const {
        return bytes.data() + static_cast<std::size_t>(y) * bytesPerRow() +
               static_cast<std::size_t>(x) * 4;
    }
};

}  // namespace quill
