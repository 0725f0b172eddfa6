#pragma once
// Four buffers written in turn, for instance data that changes every frame. A buffer is written
// again only four frames later, one more than the command buffers the frame driver lets be in
// flight, so the GPU never reads a buffer while it is rewritten. The buffers grow (with half again
// as much room) only when the records outgrow them.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gpu/Gpu.h"

namespace quill {

class FrameRing {
public:
    static constexpr int count = 4;

    FrameRing(std::shared_ptr<gpu::Device> device, std::string label)
        : device_(std::move(device)), label_(std::move(label)) {}

    // Copies `n` records of `stride` bytes into the next buffer and returns it; none when the four
    // buffers cannot all be made (the next write tries again).
    std::shared_ptr<gpu::Buffer> write(const void* records, std::size_t stride, std::size_t n);

    template <class T>
    std::shared_ptr<gpu::Buffer> write(std::span<const T> records) {
        return write(records.data(), sizeof(T), records.size());
    }

    // The buffer a draw of some of a list's records reads (those a pass can see, say): `whole`,
    // the list as uploaded, when `records` are all `total` of them; none when there are none;
    // otherwise the records written into the next buffer here.
    template <class T>
    std::shared_ptr<gpu::Buffer> writeSome(std::span<const T> records, std::size_t total,
                                           const std::shared_ptr<gpu::Buffer>& whole) {
        if (records.empty()) return nullptr;
        if (records.size() == total) return whole;
        return write(records);
    }

    const std::vector<std::shared_ptr<gpu::Buffer>>& buffers() const { return buffers_; }
    int index() const { return index_; }
    const std::string& label() const { return label_; }

private:
    std::shared_ptr<gpu::Device> device_;
    std::string label_;
    std::vector<std::shared_ptr<gpu::Buffer>> buffers_;
    int index_ = 0;
};

}  // namespace quill
