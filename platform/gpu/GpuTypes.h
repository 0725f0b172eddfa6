#pragma once
// Plain values of the GPU layer: formats, descriptors, actions, errors. Shaped after the Metal API
// that scene code is written against, so that a pipeline or pass reads the same in both.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Expected.h"

namespace quill::gpu {

class Texture;
class Function;

// ---- Errors ------------------------------------------------------------------------------------

// Failures are values. Misuse of an encoder (an index outside the binding table, set-bytes larger
// than the limit, a call after endEncoding) is recorded as the first error of the encoder and of
// its command buffer; the offending command is dropped.
enum class ErrorCode {
    deviceUnavailable,  // no Vulkan 1.3 device with what the layer needs, or the device is closed
    outOfMemory,        // the driver could not allocate
    unsupported,        // a format, size or usage the device does not offer
    invalidDescriptor,  // a descriptor that cannot describe a valid object
    compileFailed,      // a shader source did not compile; the message is the compiler's text
    pipelineFailed,     // the driver refused a pipeline
    indexOutOfRange,    // a binding index outside the binding table
    bytesTooLarge,      // set-bytes above maxSetBytes
    encoderMisuse,      // a call on an ended encoder, a second open encoder, a missing pipeline
};

const char* errorCodeName(ErrorCode code);

struct Error {
    ErrorCode code;
    std::string message;
};

// What a call refused by a closed device (Device::close) fails with, naming what was asked for.
inline Error closedDeviceError(const std::string& what) {
    return Error{ErrorCode::deviceUnavailable, what + ": the device is closed"};
}

template <class T>
using Result = Expected<T, Error>;

inline constexpr std::size_t maxSetBytes = 4096;

// ---- Formats and textures
// ------------------------------------------------------------------------

enum class PixelFormat {
    invalid,
    bgra8Unorm,
    rgba8Unorm,
    rgba8UnormSrgb,  // stored sRGB-encoded: sampling decodes to linear, rendering encodes
    r8Unorm,
    rg8Unorm,
    r16Float,
    rgba16Float,
    r32Float,
    depth32Float,
};

std::size_t bytesPerPixel(PixelFormat format);
bool isDepthFormat(PixelFormat format);
const char* pixelFormatName(PixelFormat format);

enum class TextureType { type2D, type2DMultisample, type3D };

// shared: the CPU may read and write it (getBytes / replaceRegion); private: the GPU only;
// memoryless: a render target whose contents never leave the pass (a transient attachment).
enum class StorageMode { shared, privateStorage, memoryless };

namespace TextureUsage {
inline constexpr unsigned shaderRead = 1;
inline constexpr unsigned shaderWrite = 2;
inline constexpr unsigned renderTarget = 4;
}  // namespace TextureUsage

struct TextureDescriptor {
    TextureType textureType = TextureType::type2D;
    PixelFormat pixelFormat = PixelFormat::bgra8Unorm;
    int width = 1;
    int height = 1;
    int depth = 1;
    int mipmapLevelCount = 1;
    int sampleCount = 1;
    unsigned usage = TextureUsage::shaderRead;
    StorageMode storageMode = StorageMode::privateStorage;
    std::string label;
};

// Levels of a full mip chain for the largest side (1 for 1x1x1).
int fullMipLevelCount(int width, int height, int depth = 1);

struct Region {
    int x = 0, y = 0, z = 0;
    int width = 0, height = 0, depth = 1;
};

// ---- Samplers and depth states
// -------------------------------------------------------------------

enum class SamplerMinMagFilter { nearest, linear };
enum class SamplerMipFilter { notMipmapped, nearest, linear };
enum class SamplerAddressMode { clampToEdge, repeat, mirrorRepeat };

struct SamplerDescriptor {
    SamplerMinMagFilter minFilter = SamplerMinMagFilter::nearest;
    SamplerMinMagFilter magFilter = SamplerMinMagFilter::nearest;
    SamplerMipFilter mipFilter = SamplerMipFilter::notMipmapped;
    SamplerAddressMode sAddressMode = SamplerAddressMode::clampToEdge;
    SamplerAddressMode tAddressMode = SamplerAddressMode::clampToEdge;
    SamplerAddressMode rAddressMode = SamplerAddressMode::clampToEdge;
    std::string label;
};

enum class CompareFunction {
    never,
    less,
    equal,
    lessEqual,
    greater,
    notEqual,
    greaterEqual,
    always
};

struct DepthStencilDescriptor {
    CompareFunction depthCompareFunction = CompareFunction::always;
    bool depthWriteEnabled = false;
    std::string label;
};

// ---- Pipelines
// -----------------------------------------------------------------------------------

enum class BlendOperation { add, subtract, reverseSubtract, min, max };

enum class BlendFactor {
    zero,
    one,
    sourceColor,
    oneMinusSourceColor,
    sourceAlpha,
    oneMinusSourceAlpha,
    destinationColor,
    oneMinusDestinationColor,
    destinationAlpha,
    oneMinusDestinationAlpha,
    blendColor,
    oneMinusBlendColor,
    blendAlpha,
    oneMinusBlendAlpha,
};

namespace ColorWriteMask {
inline constexpr unsigned red = 1;
inline constexpr unsigned green = 2;
inline constexpr unsigned blue = 4;
inline constexpr unsigned alpha = 8;
inline constexpr unsigned none = 0;
inline constexpr unsigned all = 15;
}  // namespace ColorWriteMask

struct ColorAttachmentDescriptor {
    PixelFormat pixelFormat = PixelFormat::invalid;
    bool blendingEnabled = false;
    BlendOperation rgbBlendOperation = BlendOperation::add;
    BlendOperation alphaBlendOperation = BlendOperation::add;
    BlendFactor sourceRGBBlendFactor = BlendFactor::one;
    BlendFactor destinationRGBBlendFactor = BlendFactor::zero;
    BlendFactor sourceAlphaBlendFactor = BlendFactor::one;
    BlendFactor destinationAlphaBlendFactor = BlendFactor::zero;
    unsigned writeMask = ColorWriteMask::all;
};

struct RenderPipelineDescriptor {
    std::string label;
    std::shared_ptr<Function> vertexFunction;
    std::shared_ptr<Function> fragmentFunction;  // none: a depth-only pipeline
    std::vector<ColorAttachmentDescriptor> colorAttachments;
    PixelFormat depthAttachmentPixelFormat = PixelFormat::invalid;
    int rasterSampleCount = 1;
    bool alphaToCoverageEnabled = false;
};

enum class FunctionStage { vertex, fragment, kernel };

// ---- Passes
// --------------------------------------------------------------------------------------

enum class LoadAction { dontCare, load, clear };
enum class StoreAction { dontCare, store, multisampleResolve };

struct ClearColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
};

struct RenderPassColorAttachment {
    std::shared_ptr<Texture> texture;
    std::shared_ptr<Texture> resolveTexture;  // with StoreAction::multisampleResolve
    LoadAction loadAction = LoadAction::dontCare;
    StoreAction storeAction = StoreAction::store;
    ClearColor clearColor;
};

struct RenderPassDepthAttachment {
    std::shared_ptr<Texture> texture;
    LoadAction loadAction = LoadAction::clear;
    StoreAction storeAction = StoreAction::dontCare;
    double clearDepth = 1.0;
};

inline constexpr int maxColorAttachments = 4;

struct RenderPassDescriptor {
    std::array<RenderPassColorAttachment, maxColorAttachments> colorAttachments;
    RenderPassDepthAttachment depthAttachment;
};

// ---- Encoding
// ------------------------------------------------------------------------------------

enum class CullMode { none, front, back };
enum class Winding { clockwise, counterClockwise };
enum class PrimitiveType { triangle, triangleStrip };
enum class IndexType { uint16, uint32 };

// Metal's coordinates: origin at the top-left of the target, y down; depth 0..1.
struct Viewport {
    double originX = 0, originY = 0, width = 0, height = 0, znear = 0, zfar = 1;
};

struct ScissorRect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Size3 {
    std::uint32_t width = 1, height = 1, depth = 1;
};

enum class CommandBufferStatus { notEnqueued, committed, completed, error };

}  // namespace quill::gpu
