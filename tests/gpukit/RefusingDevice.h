#pragma once
// A device that passes everything to a real one, except what a test tells it to refuse: buffers
// and textures by label, pipelines by label (render) or kernel name (compute), and the level views
// of textures of a label. Scene tests use it to show that every refusal becomes the right
// SceneError, and that drawing stays sound without what was refused.

#include <functional>
#include <memory>
#include <string>

#include "platform/gpu/Gpu.h"

namespace quill::testing {

class RefusingDevice final : public gpu::Device {
public:
    using Refuse = std::function<bool(const std::string& label)>;

    explicit RefusingDevice(std::shared_ptr<gpu::Device> inner) : inner_(std::move(inner)) {}

    Refuse refuseResource;
    Refuse refusePipeline;
    std::string refuseViewsOf;  // textures of this label cannot make views

    // Refuses nothing again.
    void reset() {
        refuseResource = nullptr;
        refusePipeline = nullptr;
        refuseViewsOf.clear();
    }

    std::string name() const override { return inner_->name(); }
    std::shared_ptr<gpu::CommandQueue> makeCommandQueue(std::string label) override {
        return inner_->makeCommandQueue(std::move(label));
    }
    gpu::Result<std::shared_ptr<gpu::Buffer>> makeBuffer(std::size_t length,
                                                         std::string label) override;
    gpu::Result<std::shared_ptr<gpu::Texture>> makeTexture(
        const gpu::TextureDescriptor& d) override;
    gpu::Result<std::shared_ptr<gpu::SamplerState>> makeSamplerState(
        const gpu::SamplerDescriptor& d) override {
        return inner_->makeSamplerState(d);
    }
    gpu::Result<std::shared_ptr<gpu::DepthStencilState>> makeDepthStencilState(
        const gpu::DepthStencilDescriptor& d) override {
        return inner_->makeDepthStencilState(d);
    }
    gpu::Result<std::shared_ptr<gpu::Library>> makeLibrary(std::string_view source) override {
        return inner_->makeLibrary(source);
    }
    gpu::Result<std::shared_ptr<gpu::RenderPipelineState>> makeRenderPipelineState(
        const gpu::RenderPipelineDescriptor& d) override;
    gpu::Result<std::shared_ptr<gpu::ComputePipelineState>> makeComputePipelineState(
        const std::shared_ptr<gpu::Function>& kernel) override;
    void poll() override { inner_->poll(); }
    void close() override { inner_->close(); }
    bool closed() const override { return inner_->closed(); }

private:
    static bool says(const Refuse& refuse, const std::string& label) {
        return refuse && refuse(label);
    }

    std::shared_ptr<gpu::Device> inner_;
};

}  // namespace quill::testing
