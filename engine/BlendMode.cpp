/*
 * Translates a BlendMode into a color attachment's blend operation and factors, through a helper
 * that turns blending on and gives color and alpha the same operation.
 */
#include "engine/BlendMode.h"

namespace quill {

void applyBlending(gpu::ColorAttachmentDescriptor& a, BlendMode mode) {
    using gpu::BlendFactor;
    using gpu::BlendOperation;
    // The helper writes every blend field, so nothing from an earlier mode survives. Opaque only
    // turns blending off and leaves the old factors in place, unused.
    auto set = [&a](BlendOperation op, BlendFactor srcRGB, BlendFactor dstRGB, BlendFactor srcA,
                    BlendFactor dstA) {
        a.blendingEnabled = true;
        a.rgbBlendOperation = op;
        a.alphaBlendOperation = op;
        a.sourceRGBBlendFactor = srcRGB;
        a.destinationRGBBlendFactor = dstRGB;
        a.sourceAlphaBlendFactor = srcA;
        a.destinationAlphaBlendFactor = dstA;
    };
    switch (mode) {
        case BlendMode::opaque: a.blendingEnabled = false; return;
        // Colors add at full weight. The source alpha factor is zero, so the destination alpha
        // stays as it was.
        case BlendMode::additive:
            set(BlendOperation::add, BlendFactor::one, BlendFactor::one, BlendFactor::zero,
                BlendFactor::one);
            return;
        // Color becomes src × srcAlpha + dst × (1 − srcAlpha), and alpha becomes srcAlpha +
        // dstAlpha × (1 − srcAlpha).
        case BlendMode::alpha:
            set(BlendOperation::add, BlendFactor::sourceAlpha, BlendFactor::oneMinusSourceAlpha,
                BlendFactor::one, BlendFactor::oneMinusSourceAlpha);
            return;
        // With factors of one, min and max compare the raw source and destination values per
        // channel.
        case BlendMode::minimum:
            set(BlendOperation::min, BlendFactor::one, BlendFactor::one, BlendFactor::one,
                BlendFactor::one);
            return;
        case BlendMode::maximum:
            set(BlendOperation::max, BlendFactor::one, BlendFactor::one, BlendFactor::one,
                BlendFactor::one);
            return;
        case BlendMode::premultiplied:
        // Also catches any int cast to BlendMode outside 0...5.
        default:
            set(BlendOperation::add, BlendFactor::one, BlendFactor::oneMinusSourceAlpha,
                BlendFactor::one, BlendFactor::oneMinusSourceAlpha);
            return;
    }
}

}  // namespace quill
