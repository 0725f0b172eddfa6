/*
 * Builds the error values for calls that command buffers and encoders refuse, and holds the checks
 * that need more than one message: render pass attachments, CPU texture regions and
 * texture-to-buffer copies. The misuse helpers only make errors; CommandBufferRules and the
 * encoder rules decide when to record one, keeping the first. checkRenderPass and checkRegion
 * return either the value a caller needs (the pass size, the row size in bytes) or the error, so a
 * refused call stops before any storage is touched. CommandBufferRules follows the single open
 * encoder through mayOpenEncoder, open, encoderEnded and closeOpenEncoder.
 */
#include "platform/gpu/Misuse.h"

#include <algorithm>

namespace quill::gpu {

namespace misuse {

namespace {
Error make(ErrorCode code, std::string text) { return Error{code, std::move(text)}; }
}  // namespace

Error afterEndEncoding(std::string_view call) {
    return make(ErrorCode::encoderMisuse, std::string(call) + " after endEncoding");
}
Error outsideBindingTable(std::string_view what, int index) {
    return make(ErrorCode::indexOutOfRange, std::string(what) + " index " + std::to_string(index) +
                                                " is outside the binding table");
}
// The message gives both the refused length and the per-call limit maxSetBytes that bytesFit
// compares against.
Error bytesTooLarge(std::size_t length) {
    return make(ErrorCode::bytesTooLarge, "set-bytes of " + std::to_string(length) +
                                              " bytes; at most " + std::to_string(maxSetBytes) +
                                              " per call");
}
Error withoutPipeline(std::string_view call) {
    return make(ErrorCode::encoderMisuse, std::string(call) + " without a pipeline");
}
Error withoutIndexBuffer(std::string_view call) {
    return make(ErrorCode::encoderMisuse, std::string(call) + " without an index buffer");
}
Error indexRangeOutside(std::string_view bufferLabel) {
    return make(ErrorCode::indexOutOfRange,
                "index range outside buffer " + std::string(bufferLabel));
}
Error copyOutsideBuffer() {
    return make(ErrorCode::indexOutOfRange, "copyBuffer outside a buffer");
}
std::optional<Error> textureToBuffer(const Texture& source, const Buffer& destination) {
    // Depth, multisample and 3D sources are refused as invalidDescriptor before any size is
    // compared.
    if (isDepthFormat(source.pixelFormat()) || source.sampleCount() > 1 ||
        source.textureType() == TextureType::type3D)
        return make(ErrorCode::invalidDescriptor,
                    "copyTextureToBuffer works on single-sample 2D colour textures");
    // The copy covers level 0 as one image with rows packed at bytesPerPixel times width: a 64x32
    // texture at 4 bytes per pixel needs 8192 bytes, and a destination of that length or longer
    // passes.
    const std::size_t bytes = bytesPerPixel(source.pixelFormat()) *
                              static_cast<std::size_t>(source.width()) *
                              static_cast<std::size_t>(source.height());
    if (bytes > destination.length())
        return make(ErrorCode::indexOutOfRange, "copyTextureToBuffer outside a buffer");
    return std::nullopt;
}
Error encoderAfterCommit() {
    return make(ErrorCode::encoderMisuse, "encoder requested after commit");
}
Error encoderWhileOpen() {
    return make(ErrorCode::encoderMisuse, "encoder requested while another is open");
}
Error committedTwice() { return make(ErrorCode::encoderMisuse, "command buffer committed twice"); }
Error committedWithOpenEncoder() {
    return make(ErrorCode::encoderMisuse, "command buffer committed with an open encoder");
}
Error presentationAfterCommit() {
    return make(ErrorCode::encoderMisuse, "presentation added after commit");
}
Error renderPass(std::string_view problem) {
    return make(ErrorCode::invalidDescriptor, "render pass: " + std::string(problem));
}

}  // namespace misuse

Result<PassExtent> checkRenderPass(const RenderPassDescriptor& pass) {
    std::optional<PassExtent> extent;
    std::optional<int> samples;
    std::string problem;
    // Returns at once for an unused slot or once a problem is set, so the first failure is the one
    // reported. depth says whether a depth format is required; resolve keeps a resolve texture out
    // of the sample-count comparison, though its size is still compared.
    auto check = [&](const std::shared_ptr<Texture>& texture, bool depth, std::string_view role,
                     bool resolve) {
        if (!texture || !problem.empty()) return;
        const std::string named = std::string(role) + " " + texture->label();
        if (!(texture->descriptor().usage & TextureUsage::renderTarget))
            problem = named + " is not a render target";
        else if (isDepthFormat(texture->pixelFormat()) != depth)
            problem = named + " has the wrong kind of format";
        else if (texture->textureType() == TextureType::type3D)
            problem = named + " is a 3D texture";
        else {
            const PassExtent e{texture->width(), texture->height()};
            // Every accepted texture must match the size of the first one; a mismatch is stored in
            // problem and turns later checks into no-ops.
            if (extent && (extent->width != e.width || extent->height != e.height))
                problem = "attachments differ in size";
            extent = e;
            if (!resolve) {
                if (samples && *samples != texture->sampleCount())
                    problem = "attachments differ in sample count";
                samples = texture->sampleCount();
            }
        }
    };
    for (const auto& a : pass.colorAttachments) {
        check(a.texture, false, "colour attachment", false);
        // A resolving store is looked at only when the attachment has a texture; a missing resolve
        // texture is reported unless an earlier problem stands.
        if (a.texture && a.storeAction == StoreAction::multisampleResolve) {
            if (!a.resolveTexture && problem.empty())
                problem = "multisample resolve without a resolve texture";
            check(a.resolveTexture, false, "resolve texture", true);
        }
    }
    // The depth attachment is checked last, against the size and sample count set by the colour
    // attachments.
    check(pass.depthAttachment.texture, true, "depth attachment", false);
    // An all-empty pass leaves extent unset and is refused here; when problem is still empty after
    // this line some texture was accepted, so extent has a value below.
    if (!extent && problem.empty()) problem = "a render pass without attachments";
    if (!problem.empty()) return Unexpected(misuse::renderPass(problem));
    return *extent;
}

Result<std::size_t> checkRegion(const TextureDescriptor& d, const Region& r, int level,
                                std::size_t bytesPerRow) {
    if (d.storageMode == StorageMode::memoryless || d.sampleCount > 1)
        return Unexpected(Error{ErrorCode::invalidDescriptor,
                                "texture " + d.label + " has no CPU-visible contents"});
    if (level < 0 || level >= d.mipmapLevelCount)
        return Unexpected(Error{ErrorCode::indexOutOfRange, "level out of range for " + d.label});
    // Each mip level halves and stops at 1: a 100x60x1 texture at level 3 is 12x7x1.
    const int w = std::max(d.width >> level, 1), h = std::max(d.height >> level, 1),
              depth = std::max(d.depth >> level, 1);
    // The region's far edge may equal the level's size, so x 4 with width 8 fits a width of 12; an
    // empty region is refused.
    if (r.x < 0 || r.y < 0 || r.z < 0 || r.width < 1 || r.height < 1 || r.depth < 1 ||
        r.x + r.width > w || r.y + r.height > h || r.z + r.depth > depth)
        return Unexpected(Error{ErrorCode::indexOutOfRange, "region outside texture " + d.label});
    // The packed row of the region: width 8 at 4 bytes per pixel is 32; bytesPerRow may exceed it
    // for padded rows but not fall short.
    const std::size_t row = bytesPerPixel(d.pixelFormat) * static_cast<std::size_t>(r.width);
    if (bytesPerRow < row)
        return Unexpected(Error{ErrorCode::invalidDescriptor, "bytesPerRow too small"});
    return row;
}

bool CommandBufferRules::mayOpenEncoder(bool recording) {
    // Commit is checked before the open encoder, so after commit the error is encoderAfterCommit
    // whatever else holds.
    if (!recording) {
        misuse(misuse::encoderAfterCommit());
        return false;
    }
    if (open_) {
        misuse(misuse::encoderWhileOpen());
        return false;
    }
    return true;
}

bool CommandBufferRules::mayCommit(bool recording) {
    if (recording) return true;
    misuse(misuse::committedTwice());
    return false;
}

void CommandBufferRules::closeOpenEncoder() {
    if (!open_) return;
    // The misuse is recorded before the encoder is ended through its own endEncoding; for encoders
    // built on EncoderRules that end clears open_ through encoderEnded.
    misuse(misuse::committedWithOpenEncoder());
    open_->endEncoding();
}

}  // namespace quill::gpu
