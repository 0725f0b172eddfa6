#pragma once
// The misuse rules of the layer, written once for every device: what a command buffer or an
// encoder refuses before any driver sees it, with the error code and the text of each case.
//
// A refused call is dropped. The first misuse of an encoder is kept by the encoder and by its
// command buffer (CommandBuffer::error), so that a test can assert it and a frame can be judged.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/BindingTable.h"
#include "platform/gpu/Gpu.h"

namespace quill::gpu {

namespace misuse {
Error afterEndEncoding(std::string_view call);
Error outsideBindingTable(std::string_view what, int index);
Error bytesTooLarge(std::size_t length);
Error withoutPipeline(std::string_view call);
Error withoutIndexBuffer(std::string_view call);
Error indexRangeOutside(std::string_view bufferLabel);
Error copyOutsideBuffer();
// Why a texture cannot be copied into a buffer by copyTextureToBuffer, if it cannot.
std::optional<Error> textureToBuffer(const Texture& source, const Buffer& destination);
Error encoderAfterCommit();
Error encoderWhileOpen();
Error committedTwice();
Error committedWithOpenEncoder();
Error presentationAfterCommit();
Error renderPass(std::string_view problem);
}  // namespace misuse

// The size a render pass draws over.
struct PassExtent {
    int width = 0;
    int height = 0;
};

// The attachments of a pass checked against each other: render targets of the right kind of
// format, 2D, of one size and (resolve textures aside) one sample count, a resolve texture for a
// resolving store. The extent, or the misuse (ErrorCode::invalidDescriptor).
Result<PassExtent> checkRenderPass(const RenderPassDescriptor& pass);

// A CPU read or write of a texture region: the texture has CPU-visible contents, the level and
// the region lie inside it, and rows of `bytesPerRow` hold the region's width. The bytes of one
// row of the region, or the misuse.
Result<std::size_t> checkRegion(const TextureDescriptor& texture, const Region& region, int level,
                                std::size_t bytesPerRow);

// A command buffer's side of the rules: its first misuse, its encoders, and the one open encoder.
class CommandBufferRules {
public:
    void misuse(Error e) {
        if (!error_) error_ = std::move(e);
    }
    const std::optional<Error>& firstMisuse() const { return error_; }

    // Whether an encoder may be opened: the command buffer is still recording and no other
    // encoder is open. Records the misuse otherwise.
    bool mayOpenEncoder(bool recording);
    // Keeps the encoder (it lives until dropEncoders) as the open one.
    template <class E>
    E* open(std::unique_ptr<E> encoder) {
        E* raw = encoder.get();
        open_ = raw;
        encoders_.push_back(std::move(encoder));
        return raw;
    }
    void encoderEnded() { open_ = nullptr; }
    // Whether commit may go ahead (not committed before); records the misuse otherwise.
    bool mayCommit(bool recording);
    // Ends an encoder left open, recording that the command buffer was committed with it.
    void closeOpenEncoder();
    void dropEncoders() { encoders_.clear(); }

private:
    std::optional<Error> error_;
    std::vector<std::unique_ptr<CommandEncoder>> encoders_;
    CommandEncoder* open_ = nullptr;
};

// An encoder's side of the rules, for every encoder kind of every device.
template <class Base>
class EncoderRules : public Base {
public:
    explicit EncoderRules(CommandBufferRules& commandBuffer) : commandBuffer_(commandBuffer) {}
    std::optional<Error> error() const override { return error_; }

protected:
    void fail(Error e) {
        if (!error_) error_ = e;
        commandBuffer_.misuse(std::move(e));
    }
    // Whether the encoder still takes calls; a call after endEncoding is misuse.
    bool active(std::string_view call) {
        if (!ended_) return true;
        fail(misuse::afterEndEncoding(call));
        return false;
    }
    // The binding of a slot, or none (recorded) for an index outside the binding table.
    std::optional<std::uint32_t> slot(SlotStage stage, SlotKind kind, int index,
                                      std::string_view what) {
        auto binding = bindingFor(stage, kind, index);
        if (!binding) fail(misuse::outsideBindingTable(what, index));
        return binding;
    }
    bool bytesFit(std::size_t length) {
        if (length <= maxSetBytes) return true;
        fail(misuse::bytesTooLarge(length));
        return false;
    }
    // Draws and dispatches need a pipeline.
    bool hasPipeline(bool set, std::string_view call) {
        if (set) return true;
        fail(misuse::withoutPipeline(call));
        return false;
    }
    // An indexed draw needs an index buffer that holds the whole, aligned, index range.
    bool indexRangeFits(const std::shared_ptr<Buffer>& buffer, IndexType type, std::size_t offset,
                        int count, std::string_view call) {
        if (!buffer) {
            fail(misuse::withoutIndexBuffer(call));
            return false;
        }
        const std::size_t stride = type == IndexType::uint16 ? 2 : 4;
        if (offset % stride == 0 &&
            offset + stride * static_cast<std::size_t>(std::max(count, 0)) <= buffer->length())
            return true;
        fail(misuse::indexRangeOutside(buffer->label()));
        return false;
    }
    // Ends the encoder; false (recorded) when it had ended before.
    bool end() {
        if (!active("endEncoding")) return false;
        ended_ = true;
        commandBuffer_.encoderEnded();
        return true;
    }
    bool ended() const { return ended_; }

    CommandBufferRules& commandBuffer_;

private:
    std::optional<Error> error_;
    bool ended_ = false;
};

}  // namespace quill::gpu
