/*
 * Maps the GPU layer's enums to names and byte sizes, and counts mip levels. The switches name
 * every enumerator and have no default, so a new enumerator can be flagged by compilers that warn
 * on unhandled enum cases. The returns after the switches are reached only by values outside the
 * enum.
 */
#include "platform/gpu/GpuTypes.h"

#include <algorithm>

namespace quill::gpu {

const char* errorCodeName(ErrorCode code) {
    switch (code) {
        case ErrorCode::deviceUnavailable: return "deviceUnavailable";
        case ErrorCode::outOfMemory: return "outOfMemory";
        case ErrorCode::unsupported: return "unsupported";
        case ErrorCode::invalidDescriptor: return "invalidDescriptor";
        case ErrorCode::compileFailed: return "compileFailed";
        case ErrorCode::pipelineFailed: return "pipelineFailed";
        case ErrorCode::indexOutOfRange: return "indexOutOfRange";
        case ErrorCode::bytesTooLarge: return "bytesTooLarge";
        case ErrorCode::encoderMisuse: return "encoderMisuse";
    }
    // Reached only for a code cast from an integer that names no enumerator.
    return "unknown";
}

std::size_t bytesPerPixel(PixelFormat format) {
    switch (format) {
        // Invalid has no size, so a size computed from it comes out zero.
        case PixelFormat::invalid: return 0;
        case PixelFormat::r8Unorm: return 1;
        case PixelFormat::rg8Unorm:
        // Cases are grouped by size: rg8Unorm and r16Float both take 2 bytes.
        case PixelFormat::r16Float: return 2;
        case PixelFormat::bgra8Unorm:
        case PixelFormat::rgba8Unorm:
        case PixelFormat::rgba8UnormSrgb:
        case PixelFormat::r32Float:
        case PixelFormat::depth32Float: return 4;
        case PixelFormat::rgba16Float: return 8;
    }
    return 0;
}

// Only depth32Float counts as a depth format.
bool isDepthFormat(PixelFormat format) { return format == PixelFormat::depth32Float; }

const char* pixelFormatName(PixelFormat format) {
    switch (format) {
        case PixelFormat::invalid: return "invalid";
        case PixelFormat::bgra8Unorm: return "bgra8Unorm";
        case PixelFormat::rgba8Unorm: return "rgba8Unorm";
        case PixelFormat::rgba8UnormSrgb: return "rgba8UnormSrgb";
        case PixelFormat::r8Unorm: return "r8Unorm";
        case PixelFormat::rg8Unorm: return "rg8Unorm";
        case PixelFormat::r16Float: return "r16Float";
        case PixelFormat::rgba16Float: return "rgba16Float";
        case PixelFormat::r32Float: return "r32Float";
        case PixelFormat::depth32Float: return "depth32Float";
    }
    return "invalid";
}

int fullMipLevelCount(int width, int height, int depth) {
    // The largest side decides the count. The 1 in the list makes zero or negative sizes give a
    // single level.
    int side = std::max({width, height, depth, 1});
    int levels = 1;
    // Halves with integer division until reaching 1, counting each level. For example, side 300
    // goes 150, 75, 37, 18, 9, 4, 2, 1, which gives 9 levels.
    while (side > 1) {
        side /= 2;
        ++levels;
    }
    return levels;
}

}  // namespace quill::gpu
