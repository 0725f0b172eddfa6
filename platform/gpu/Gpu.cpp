/*
 * Gives every Device a buffer made with initial contents, allocated through makeBuffer.
 */
#include "platform/gpu/Gpu.h"

#include <cstring>

namespace quill::gpu {

Result<std::shared_ptr<Buffer>> Device::makeBufferWithBytes(const void* bytes, std::size_t length,
                                                            std::string label) {
    auto buffer = makeBuffer(length, std::move(label));
    // On failure or zero length nothing is copied and bytes is never read.
    if (buffer && length > 0) std::memcpy((*buffer)->contents(), bytes, length);
    return buffer;
}

}  // namespace quill::gpu
