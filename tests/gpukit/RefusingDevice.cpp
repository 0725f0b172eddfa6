/*
 * Implements the refusals of RefusingDevice. Each maker asks the matching Refuse predicate about
 * the label or kernel name, then either returns an error or forwards the call to the inner device.
 * Refused resources carry outOfMemory and refused pipelines carry pipelineFailed. A texture whose
 * label equals refuseViewsOf is made for real and then wrapped, so that only making its views
 * fails.
 */
#include "tests/gpukit/RefusingDevice.h"

namespace quill::testing {

namespace {

// Every refused resource or view shares the outOfMemory code; only the message names what was
// refused.
gpu::Error refused(const std::string& what) {
    return gpu::Error{gpu::ErrorCode::outOfMemory, "refused " + what};
}

// A texture that cannot make views of its levels.
class NoViews final : public gpu::Texture {
public:
    explicit NoViews(std::shared_ptr<gpu::Texture> inner) : inner_(std::move(inner)) {}
    const std::string& label() const override { return inner_->label(); }
    const gpu::TextureDescriptor& descriptor() const override { return inner_->descriptor(); }
    // Every level and count is refused, and the arguments are ignored; byte reads and writes still
    // reach the wrapped texture.
    gpu::Result<std::shared_ptr<gpu::Texture>> makeView(int, int) override {
        return Unexpected(refused("a view of " + label()));
    }
    gpu::Result<void> getBytes(void* out, std::size_t bytesPerRow, gpu::Region region,
                               int level) override {
        return inner_->getBytes(out, bytesPerRow, region, level);
    }
    gpu::Result<void> replaceRegion(gpu::Region region, int level, const void* bytes,
                                    std::size_t bytesPerRow) override {
        return inner_->replaceRegion(region, level, bytes, bytesPerRow);
    }

private:
    std::shared_ptr<gpu::Texture> inner_;
};

}  // namespace

gpu::Result<std::shared_ptr<gpu::Buffer>> RefusingDevice::makeBuffer(std::size_t length,
                                                                     std::string label) {
    if (says(refuseResource, label)) return Unexpected(refused(label));
    return inner_->makeBuffer(length, std::move(label));
}

gpu::Result<std::shared_ptr<gpu::Texture>> RefusingDevice::makeTexture(
    const gpu::TextureDescriptor& d) {
    if (says(refuseResource, d.label)) return Unexpected(refused(d.label));
    auto texture = inner_->makeTexture(d);
    // An empty refuseViewsOf matches no label, not even an empty one. The texture is made first,
    // so a refused view never stops the texture itself from existing.
    if (texture && !refuseViewsOf.empty() && d.label == refuseViewsOf)
        return std::shared_ptr<gpu::Texture>(std::make_shared<NoViews>(*texture));
    return texture;
}

gpu::Result<std::shared_ptr<gpu::RenderPipelineState>> RefusingDevice::makeRenderPipelineState(
    const gpu::RenderPipelineDescriptor& d) {
    if (says(refusePipeline, d.label))
        return Unexpected(
            gpu::Error{gpu::ErrorCode::pipelineFailed, "the driver refused " + d.label});
    return inner_->makeRenderPipelineState(d);
}

gpu::Result<std::shared_ptr<gpu::ComputePipelineState>> RefusingDevice::makeComputePipelineState(
    const std::shared_ptr<gpu::Function>& kernel) {
    // A null kernel skips the refusal check and goes to the inner device as it is.
    if (kernel && says(refusePipeline, kernel->name()))
        return Unexpected(
            gpu::Error{gpu::ErrorCode::pipelineFailed, "the driver refused " + kernel->name()});
    return inner_->makeComputePipelineState(kernel);
}

}  // namespace quill::testing
