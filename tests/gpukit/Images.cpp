/*
 * Computes the checks that GPU tests apply to rendered frames: picture statistics, differences
 * between pictures, half-float reads of a texture, and PNG reads and writes. Every picture is BGRA
 * bytes, four per pixel, row after row. statsOf and grainOf weigh blue, green and red into luma,
 * and the difference functions leave out the fourth byte. matchesGolden builds on readPng and
 * writePng: with QUILL_BLESS set it writes the golden picture, and otherwise it reads that picture
 * back and compares it channel by channel.
 */
#include "tests/gpukit/Images.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace quill::testing {

ImageStats statsOf(const std::vector<std::uint8_t>& bgra, int width, int height) {
    ImageStats s;
    std::set<std::uint32_t> colors;
    double luma = 0;
    for (int i = 0; i < width * height; ++i) {
        const std::uint8_t* p = bgra.data() + static_cast<std::size_t>(i) * 4;
        // Alpha is left out of the key, so two pixels that differ only in their fourth byte count
        // as one colour; pure red (bytes 0, 0, 255) keys as 0xff0000.
        colors.insert(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                      static_cast<std::uint32_t>(p[2]) << 16);
        if (p[0] == 0 && p[1] == 0 && p[2] == 0) ++s.blackPixels;
        // These are the Rec. 709 weights, which sum to 1, so white gives 255 and black gives 0.
        luma += 0.0722 * p[0] + 0.7152 * p[1] + 0.2126 * p[2];
    }
    s.distinctColors = static_cast<int>(colors.size());
    s.meanLuma = luma / (width * height);
    return s;
}

ImageStats statsOf(const BgraImage& image) {
    return statsOf(image.bytes, image.width, image.height);
}

double meanDifference(const BgraImage& a, const BgraImage& b, int top, int bottom) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    // A size mismatch fails the test through the checks above and returns 0 without reading a
    // single pixel; an empty or inverted row range also returns 0.
    if (a.width != b.width || a.height != b.height || bottom <= top) return 0;
    double sum = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c) sum += std::abs(int(a.pixel(x, y)[c]) - int(b.pixel(x, y)[c]));
    // The divisor counts three channels per pixel in each row, so for a picture 10 wide over rows
    // 2 to 4 the sum is divided by 60.
    return sum / (3.0 * a.width * (bottom - top));
}

double grainOf(const BgraImage& image, int top, int bottom) {
    auto luma = [&](int x, int y) {
        const std::uint8_t* p = image.pixel(x, y);
        return 0.0722 * p[0] + 0.7152 * p[1] + 0.2126 * p[2];
    };
    std::vector<double> laplacian;
    // Rows are clamped to 1 through height - 2 and columns to 1 through width - 2, so every
    // sampled pixel has all four neighbours.
    for (int y = std::max(top, 1); y < std::min(bottom, image.height - 1); ++y)
        for (int x = 1; x < image.width - 1; ++x)
            laplacian.push_back(std::fabs(4 * luma(x, y) - luma(x - 1, y) - luma(x + 1, y) -
                                          luma(x, y - 1) - luma(x, y + 1)));
    if (laplacian.empty()) return 0.0;
    auto middle = laplacian.begin() + static_cast<std::ptrdiff_t>(laplacian.size() / 2);
    // nth_element puts the median in place without a full sort; with an even count it takes the
    // upper middle value, index 2 of 4.
    std::nth_element(laplacian.begin(), middle, laplacian.end());
    return *middle;
}

double rmsDifference(const BgraImage& a, const BgraImage& b) {
    if (a.width != b.width || a.height != b.height || a.bytes.size() != b.bytes.size())
        return INFINITY;
    double sum = 0;
    std::size_t channels = 0;
    for (std::size_t i = 0; i < a.bytes.size(); ++i) {
        // Two 1x1 pictures that differ by 3 in blue and 4 in green give sqrt((9 + 16) / 3), about
        // 2.89.
        if (i % 4 == 3) continue;  // the fourth byte is not a colour
        const double d = double(a.bytes[i]) - double(b.bytes[i]);
        sum += d * d;
        ++channels;
    }
    return channels ? std::sqrt(sum / static_cast<double>(channels)) : 0.0;
}

float halfToFloat(std::uint16_t h) {
    // The half holds 5 exponent bits with a bias of 15 and 10 mantissa bits.
    const int exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
    const float sign = (h & 0x8000) ? -1.0f : 1.0f;
    // Subnormals are the mantissa times 2^-24, the smallest half step, so a mantissa of 1 gives
    // about 5.96e-8.
    if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
    if (exponent == 31) return mantissa ? NAN : sign * INFINITY;
    // Normal values restore the implicit leading 1 as 1024 and scale by 2^(exponent - 15 - 10);
    // 0x3c00 (exponent 15, mantissa 0) gives 1024 × 2^-10 = 1.0.
    return sign * std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
}

HalfStats halfStats(gpu::Texture& texture) {
    std::vector<std::uint16_t> texels(static_cast<std::size_t>(texture.width() * texture.height()));
    auto read = texture.getBytes(texels.data(), static_cast<std::size_t>(texture.width()) * 2,
                                 {0, 0, 0, texture.width(), texture.height(), 1}, 0);
    EXPECT_TRUE(read) << (read ? "" : read.error().message);
    // min starts at infinity and max at minus infinity, so the first texel sets both; an empty
    // texture leaves them there.
    HalfStats s{true, INFINITY, -INFINITY};
    for (std::uint16_t h : texels) {
        const float v = halfToFloat(h);
        s.finite = s.finite && std::isfinite(v);
        // With NaN as the second argument, std::min and std::max keep the earlier value, so a NaN
        // texel clears finite but never becomes min or max.
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
    }
    return s;
}

// QImage's RGB32 is 0xffRRGGBB in the machine's byte order: blue, green, red, 255 in memory here.
std::optional<BgraImage> readPng(const std::filesystem::path& file) {
    QImage loaded;
    if (!loaded.load(QString::fromStdString(file.string()), "PNG")) return std::nullopt;
    // RGB32 fixes the fourth byte at 255, whatever alpha or palette the file had.
    const QImage rgb = loaded.convertToFormat(QImage::Format_RGB32);
    BgraImage image;
    image.width = rgb.width();
    image.height = rgb.height();
    image.bytes.resize(static_cast<std::size_t>(image.width) *
                       static_cast<std::size_t>(image.height) * 4);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(image.bytes.data() + static_cast<std::size_t>(y) * image.bytesPerRow(),
                    rgb.constScanLine(y), image.bytesPerRow());
    return image;
}

bool writePng(const BgraImage& image, const std::filesystem::path& file) {
    // This QImage wraps the picture's bytes without copying them; converting to RGB888 drops the
    // fourth byte before the save.
    const QImage picture(image.bytes.data(), image.width, image.height,
                         static_cast<qsizetype>(image.bytesPerRow()), QImage::Format_RGB32);
    return picture.convertToFormat(QImage::Format_RGB888)
        .save(QString::fromStdString(file.string()), "PNG");
}

std::filesystem::path goldenFolder(std::string_view relative) {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    // Without QUILL_SOURCE_DIR, the path is relative to the working directory.
    return std::filesystem::path(root ? root : ".") / relative;
}

::testing::AssertionResult matchesGolden(const BgraImage& picture,
                                         const std::filesystem::path& file,
                                         GoldenTolerance tolerance) {
    // Blessing skips the comparison entirely, so the run passes unless the write fails.
    if (std::getenv("QUILL_BLESS")) {
        std::filesystem::create_directories(file.parent_path());
        if (!writePng(picture, file))
            return ::testing::AssertionFailure() << "could not write " << file;
        return ::testing::AssertionSuccess() << "blessed " << file;
    }
    const auto golden = readPng(file);
    if (!golden)
        return ::testing::AssertionFailure()
               << "no golden picture " << file << "; make it with tests/gpukit/bless.sh";
    if (golden->width != picture.width || golden->height != picture.height)
        return ::testing::AssertionFailure()
               << file << " is " << golden->width << "x" << golden->height << ", the picture "
               << picture.width << "x" << picture.height;
    int worst = 0;
    double sum = 0;
    for (std::size_t i = 0; i < picture.bytes.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c) {
            const int d = std::abs(int(picture.bytes[i + c]) - int(golden->bytes[i + c]));
            worst = std::max(worst, d);
            sum += d;
        }
    // The mean divides by three channels per pixel: a 2x2 picture with a total difference of 24
    // gives 24 / 12 = 2.
    const double mean = sum / static_cast<double>(picture.bytes.size() / 4 * 3);
    if (worst <= tolerance.maxChannel && mean <= tolerance.meanChannel)
        return ::testing::AssertionSuccess();
    const auto failed =
        std::filesystem::temp_directory_path() / ("failed-" + file.filename().string());
    // The result of this write is not checked; the message names the path either way.
    writePng(picture, failed);
    return ::testing::AssertionFailure()
           << file.filename() << ": largest channel difference " << worst << " (at most "
           << tolerance.maxChannel << "), mean " << mean << " (at most " << tolerance.meanChannel
           << "); this run's picture: " << failed;
}

}  // namespace quill::testing
