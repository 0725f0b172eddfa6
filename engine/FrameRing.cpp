/*
 * Writes each frame's records into the next buffer of a ring, remaking all of them together when
 * their number is wrong or the first is too small.
 */
#include "engine/FrameRing.h"

#include <algorithm>
#include <cstring>

namespace quill {

std::shared_ptr<gpu::Buffer> FrameRing::write(const void* records, std::size_t stride,
                                              std::size_t n) {
    // Zero records still need one stride, so an empty write returns a buffer. For example, 10
    // records of 16 bytes need 160 bytes, and buffers of 240 are made.
    const std::size_t need = std::max<std::size_t>(n, 1) * stride;
    if (buffers_.size() != count || buffers_.front()->length() < need) {
        buffers_.clear();
        for (int i = 0; i < count; ++i) {
            auto buffer = device_->makeBuffer(need * 3 / 2, label_);
            if (!buffer) break;
            buffers_.push_back(*buffer);
        }
        // A partial set fails the size check on the next call, so that call tries again.
        if (buffers_.size() != count) return nullptr;
    }
    index_ = (index_ + 1) % count;
    const auto& buffer = buffers_[static_cast<std::size_t>(index_)];
    if (n > 0) std::memcpy(buffer->contents(), records, n * stride);
    return buffer;
}

}  // namespace quill
