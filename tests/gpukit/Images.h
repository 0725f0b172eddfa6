#pragma once
// Checks of the pictures and maps that scenes render: statistics of a picture, half floats of an
// r16Float map, PNG files, and comparison with a golden picture within a largest and a mean
// channel difference (or, while blessing, writing the golden picture instead).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/BgraImage.h"
#include "platform/gpu/Gpu.h"

namespace quill::testing {

struct ImageStats {
    int distinctColors = 0;
    int blackPixels = 0;  // a NaN or an undrawn pixel shows as black
    double meanLuma = 0;  // 0...255
};
ImageStats statsOf(const std::vector<std::uint8_t>& bgra, int width, int height);
ImageStats statsOf(const BgraImage& image);

// How grainy rows [top, bottom) of a picture are: the median absolute Laplacian of luma (four
// times a pixel less its four neighbours, 0...1020) over the pixels that have all four. Edges
// touch too few pixels to move the median; noise that changes from pixel to pixel raises it.
double grainOf(const BgraImage& image, int top, int bottom);

// The root-mean-square difference of two pictures of one size over their colour channels
// (0...255); infinity when their sizes differ.
double rmsDifference(const BgraImage& a, const BgraImage& b);

// The mean difference of the colour channels of rows [top, bottom) of two pictures of one size,
// 0...255: how much a picture changed from one frame to the next.
double meanDifference(const BgraImage& a, const BgraImage& b, int top, int bottom);

float halfToFloat(std::uint16_t half);

struct HalfStats {
    bool finite = true;
    float min = 0, max = 0;
};
// Level 0 of an r16Float texture that the CPU can read.
HalfStats halfStats(gpu::Texture& texture);

// A PNG file as BGRA bytes (the fourth byte 255), or none.
std::optional<BgraImage> readPng(const std::filesystem::path& file);
// Writes the picture (its fourth byte ignored) as an RGB PNG file.
bool writePng(const BgraImage& image, const std::filesystem::path& file);

struct GoldenTolerance {
    int maxChannel = 40;       // the largest difference of any channel of any pixel, 0...255
    double meanChannel = 1.0;  // the mean difference over every channel of every pixel
};

// A folder of golden pictures in the source tree, e.g. "scenes/reef/tests/golden".
std::filesystem::path goldenFolder(std::string_view relative);

// Whether `picture` matches the golden picture `file` within the tolerance; a picture that does
// not is written to the temporary folder and named in the failure. With QUILL_BLESS set in the
// environment the picture becomes the golden one instead (tests/gpukit/bless.sh).
::testing::AssertionResult matchesGolden(const BgraImage& picture,
                                         const std::filesystem::path& file,
                                         GoldenTolerance tolerance = {});

}  // namespace quill::testing
