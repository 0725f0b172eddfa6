// The Vulkan device object: it makes queues, buffers, textures, samplers, depth states, shader
// libraries (compiled with shaderc) and pipelines over one device core. Making the core itself is
// in VulkanInstance.cpp.

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include <shaderc/shaderc.h>

#include "platform/gpu/ShaderSource.h"
#include "platform/gpu/vulkan/VulkanInternal.h"

namespace quill::gpu::vk {

namespace {

// The workgroup size a compute module declares (LocalSize or LocalSizeId of constants).
Size3 localSizeOf(const std::vector<std::uint32_t>& words) {
    // The walk starts after the five-word SPIR-V header, and each instruction's first word carries
    // its word count in the high 16 bits and its opcode in the low 16 bits.
    std::map<std::uint32_t, std::uint32_t> constants;
    std::array<std::uint32_t, 3> ids{};
    bool byId = false;
    Size3 size;
    for (std::size_t i = 5; i < words.size();) {
        const std::uint32_t count = words[i] >> 16, op = words[i] & 0xffff;
        // A zero count, or a count that runs past the end, stops the walk and keeps whatever was
        // found so far.
        if (count == 0 || i + count > words.size()) break;
        if (op == 16 && count >= 6 && words[i + 2] == 17) {  // OpExecutionMode ... LocalSize x y z
            size = {words[i + 3], words[i + 4], words[i + 5]};
        } else if (op == 331 && count >= 6 &&
                   words[i + 2] == 38) {  // OpExecutionModeId ... LocalSizeId
            ids = {words[i + 3], words[i + 4], words[i + 5]};
            byId = true;
        } else if (op == 43 && count >= 4) {  // OpConstant type id value
            // Constants are stored by result id, so that LocalSizeId operands can be resolved
            // after the walk whatever the order of the instructions.
            constants[words[i + 2]] = words[i + 3];
        }
        i += count;
    }
    // An id with no recorded constant reads as 0 through map operator[], which the clamp below
    // turns into 1.
    if (byId) size = {constants[ids[0]], constants[ids[1]], constants[ids[2]]};
    // Each axis is at least 1, so the round-up division in the compute encoder never divides by
    // zero.
    return Size3{std::max(size.width, 1u), std::max(size.height, 1u), std::max(size.depth, 1u)};
}

VkBlendFactor toVk(BlendFactor f) {
    switch (f) {
        case BlendFactor::zero: return VK_BLEND_FACTOR_ZERO;
        case BlendFactor::one: return VK_BLEND_FACTOR_ONE;
        case BlendFactor::sourceColor: return VK_BLEND_FACTOR_SRC_COLOR;
        case BlendFactor::oneMinusSourceColor: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
        case BlendFactor::sourceAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
        case BlendFactor::oneMinusSourceAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::destinationColor: return VK_BLEND_FACTOR_DST_COLOR;
        case BlendFactor::oneMinusDestinationColor: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
        case BlendFactor::destinationAlpha: return VK_BLEND_FACTOR_DST_ALPHA;
        case BlendFactor::oneMinusDestinationAlpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
        case BlendFactor::blendColor: return VK_BLEND_FACTOR_CONSTANT_COLOR;
        case BlendFactor::oneMinusBlendColor: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
        case BlendFactor::blendAlpha: return VK_BLEND_FACTOR_CONSTANT_ALPHA;
        case BlendFactor::oneMinusBlendAlpha: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA;
    }
    // Values outside the enum fall back to ONE.
    return VK_BLEND_FACTOR_ONE;
}

VkBlendOp toVk(BlendOperation op) {
    switch (op) {
        case BlendOperation::add: return VK_BLEND_OP_ADD;
        case BlendOperation::subtract: return VK_BLEND_OP_SUBTRACT;
        case BlendOperation::reverseSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
        case BlendOperation::min: return VK_BLEND_OP_MIN;
        case BlendOperation::max: return VK_BLEND_OP_MAX;
    }
    return VK_BLEND_OP_ADD;
}

VkSamplerAddressMode toVk(SamplerAddressMode m) {
    switch (m) {
        case SamplerAddressMode::clampToEdge: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case SamplerAddressMode::repeat: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case SamplerAddressMode::mirrorRepeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    }
    return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
}

VkFilter toVk(SamplerMinMagFilter f) {
    return f == SamplerMinMagFilter::linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
}

shaderc_shader_kind shaderKind(FunctionStage stage) {
    switch (stage) {
        case FunctionStage::vertex: return shaderc_vertex_shader;
        case FunctionStage::fragment: return shaderc_fragment_shader;
        case FunctionStage::kernel: return shaderc_compute_shader;
    }
    // Values outside the enum fall back to the vertex kind.
    return shaderc_vertex_shader;
}

// Strips trailing newlines and spaces from the compiler's error messages.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

class VulkanDeviceImpl final : public Device {
public:
    // One shaderc compiler is made per device and is reused by every makeLibrary call until the
    // destructor releases it.
    explicit VulkanDeviceImpl(std::shared_ptr<Core> core)
        : core_(std::move(core)),
          inFlight_(std::make_shared<InFlightList>()),
          compiler_(shaderc_compiler_initialize()) {}
    ~VulkanDeviceImpl() override {
        // In-flight work is drained before anything else is torn down.
        drainInFlight(*inFlight_);
        core_->dropFreeSlots();  // their arena blocks refer to the core
        shaderc_compiler_release(compiler_);
    }

    std::string name() const override { return core_->fixed().properties.deviceName; }
    Core& core() { return *core_; }
    const std::shared_ptr<Core>& corePointer() const { return core_; }
    const std::shared_ptr<InFlightList>& inFlight() const { return inFlight_; }

    std::shared_ptr<CommandQueue> makeCommandQueue(std::string label) override {
        return makeQueue(core_, inFlight_, std::move(label));
    }

    Result<std::shared_ptr<Buffer>> makeBuffer(std::size_t length, std::string label) override {
        if (closed()) return Unexpected(closedDeviceError("buffer " + label));
        auto buffer = std::make_shared<VulkanBuffer>(core_, std::move(label));
        // A zero length still makes a 16-byte buffer, and every buffer gets the same storage,
        // index and transfer usage.
        auto made = buffer->create(length == 0 ? 16 : length, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                                                                  VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                                                                  VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                                                                  VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        if (!made) return Unexpected(made.error());
        return std::shared_ptr<Buffer>(buffer);
    }

    Result<std::shared_ptr<Texture>> makeTexture(const TextureDescriptor& descriptor) override {
        if (closed()) return Unexpected(closedDeviceError("texture " + descriptor.label));
        auto texture = std::make_shared<VulkanTexture>(core_, descriptor);
        auto made = texture->create();
        if (!made) return Unexpected(made.error());
        return std::shared_ptr<Texture>(texture);
    }

    Result<std::shared_ptr<SamplerState>> makeSamplerState(const SamplerDescriptor& d) override {
        if (closed()) return Unexpected(closedDeviceError("sampler " + d.label));
        auto sampler = std::make_shared<VulkanSampler>(core_, d.label);
        VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
        info.magFilter = toVk(d.magFilter);
        info.minFilter = toVk(d.minFilter);
        info.mipmapMode = d.mipFilter == SamplerMipFilter::linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                  : VK_SAMPLER_MIPMAP_MODE_NEAREST;
        info.addressModeU = toVk(d.sAddressMode);
        info.addressModeV = toVk(d.tAddressMode);
        info.addressModeW = toVk(d.rAddressMode);
        // For notMipmapped, a maxLod of 0 limits sampling to the base level; otherwise the level
        // of detail is left unclamped.
        info.maxLod = d.mipFilter == SamplerMipFilter::notMipmapped ? 0.0f : VK_LOD_CLAMP_NONE;
        if (VkResult r = vkCreateSampler(core_->fixed().device, &info, nullptr, &sampler->sampler);
            r != VK_SUCCESS)
            return Unexpected(vkError(ErrorCode::outOfMemory, "vkCreateSampler", r));
        return std::shared_ptr<SamplerState>(sampler);
    }

    Result<std::shared_ptr<DepthStencilState>> makeDepthStencilState(
        const DepthStencilDescriptor& d) override {
        // No device call is made, so this neither checks the closed flag nor fails.
        return std::shared_ptr<DepthStencilState>(std::make_shared<VulkanDepthState>(d));
    }

    Result<std::shared_ptr<Library>> makeLibrary(std::string_view source) override {
        if (closed()) return Unexpected(closedDeviceError("library"));
        auto library = std::make_shared<VulkanLibrary>();
        // Every failure below breaks out of its loop instead of returning, so these options are
        // always released before the function returns.
        shaderc_compile_options_t options = shaderc_compile_options_initialize();
        shaderc_compile_options_set_source_language(options, shaderc_source_language_glsl);
        // GLSL 460 is forced with no profile, and the target is Vulkan 1.3.
        shaderc_compile_options_set_forced_version_profile(options, 460, shaderc_profile_none);
        shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan,
                                               shaderc_env_version_vulkan_1_3);
        shaderc_compile_options_set_optimization_level(options,
                                                       shaderc_optimization_level_performance);
        std::optional<Error> failure;
        // Each entry point is compiled on its own, from the text that entryPointSource gives for
        // it, as a module whose entry is "main".
        const std::vector<EntryPoint> entries = findEntryPoints(source);
        if (entries.empty()) {
            // Nothing to compile: still let the compiler read the text, so that a source that is
            // not GLSL at all fails here with the compiler's own words rather than later as a
            // function that is not there.
            const std::string text = std::string(source) + "\nvoid main() {}\n";
            shaderc_compilation_result_t result =
                shaderc_compile_into_spv(compiler_, text.data(), text.size(), shaderc_vertex_shader,
                                         "source", "main", options);
            if (shaderc_result_get_compilation_status(result) != shaderc_compilation_status_success)
                failure = Error{ErrorCode::compileFailed,
                                trimmed(shaderc_result_get_error_message(result))};
            shaderc_result_release(result);
        }
        // Each successful entry point adds one VulkanFunction to the library; on any failure the
        // partly filled library is dropped and only the error is returned.
        for (const EntryPoint& entry : entries) {
            // Checked again before each entry point: a large library takes seconds to compile.
            if (closed()) {
                failure = closedDeviceError("library");
                break;
            }
            const std::string text = entryPointSource(source, entry);
            shaderc_compilation_result_t result =
                shaderc_compile_into_spv(compiler_, text.data(), text.size(),
                                         shaderKind(entry.stage), "source", "main", options);
            if (shaderc_result_get_compilation_status(result) !=
                shaderc_compilation_status_success) {
                failure = Error{ErrorCode::compileFailed,
                                trimmed(shaderc_result_get_error_message(result))};
                shaderc_result_release(result);
                break;
            }
            const auto* bytes =
                reinterpret_cast<const std::uint32_t*>(shaderc_result_get_bytes(result));
            // The byte length is divided by 4 into 32-bit words, which the function keeps so that
            // localSizeOf can read them later.
            std::vector<std::uint32_t> words(bytes, bytes + shaderc_result_get_length(result) / 4);
            shaderc_result_release(result);
            auto function =
                std::make_shared<VulkanFunction>(core_, entry.name, entry.stage, std::move(words));
            VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
            // The module size is given in bytes again, so the word count is multiplied by 4.
            info.codeSize = function->spirv().size() * 4;
            info.pCode = function->spirv().data();
            if (VkResult r =
                    vkCreateShaderModule(core_->fixed().device, &info, nullptr, &function->module);
                r != VK_SUCCESS) {
                failure = vkError(ErrorCode::compileFailed,
                                  "vkCreateShaderModule (" + entry.name + ")", r);
                break;
            }
            library->functions.push_back(std::move(function));
        }
        shaderc_compile_options_release(options);
        if (failure) return Unexpected(*failure);
        return std::shared_ptr<Library>(library);
    }

    Result<std::shared_ptr<RenderPipelineState>> makeRenderPipelineState(
        const RenderPipelineDescriptor& d) override {
        // Each message is prefixed with the label, for example "pipeline blit: no vertex
        // function".
        auto fail = [&](ErrorCode code, const std::string& why) {
            return Unexpected(Error{code, "pipeline " + d.label + ": " + why});
        };
        if (closed()) return Unexpected(closedDeviceError("pipeline " + d.label));
        auto vertex = std::dynamic_pointer_cast<VulkanFunction>(d.vertexFunction);
        auto fragment = std::dynamic_pointer_cast<VulkanFunction>(d.fragmentFunction);
        if (!vertex || vertex->stage() != FunctionStage::vertex)
            return fail(ErrorCode::invalidDescriptor, "no vertex function");
        // Without a fragment function the pipeline gets only the vertex stage.
        if (d.fragmentFunction && (!fragment || fragment->stage() != FunctionStage::fragment))
            return fail(ErrorCode::invalidDescriptor,
                        "the fragment function is not a fragment entry point");
        if (d.rasterSampleCount != 1 && d.rasterSampleCount != 4)
            return fail(ErrorCode::invalidDescriptor, "sample count must be 1 or 4");
        if (d.colorAttachments.size() > static_cast<std::size_t>(maxColorAttachments))
            return fail(ErrorCode::invalidDescriptor, "too many colour attachments");
        if (d.depthAttachmentPixelFormat != PixelFormat::invalid &&
            !isDepthFormat(d.depthAttachmentPixelFormat))
            return fail(ErrorCode::invalidDescriptor,
                        "the depth attachment format is not a depth format");

        // There are at most two stages, vertex then fragment, and a null fragment is skipped, so
        // stageCount ends as 1 or 2.
        VkPipelineShaderStageCreateInfo stages[2]{};
        std::uint32_t stageCount = 0;
        for (auto* f : {vertex.get(), fragment.get()}) {
            if (!f) continue;
            VkPipelineShaderStageCreateInfo& s = stages[stageCount++];
            s.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            s.stage = f->stage() == FunctionStage::vertex ? VK_SHADER_STAGE_VERTEX_BIT
                                                          : VK_SHADER_STAGE_FRAGMENT_BIT;
            s.module = f->module;
            s.pName = "main";
        }
        std::vector<VkFormat> formats;
        std::vector<VkPipelineColorBlendAttachmentState> blends;
        for (const auto& c : d.colorAttachments) {
            formats.push_back(toVkFormat(c.pixelFormat));
            VkPipelineColorBlendAttachmentState b{};
            b.blendEnable = c.blendingEnabled ? VK_TRUE : VK_FALSE;
            b.srcColorBlendFactor = toVk(c.sourceRGBBlendFactor);
            b.dstColorBlendFactor = toVk(c.destinationRGBBlendFactor);
            b.colorBlendOp = toVk(c.rgbBlendOperation);
            b.srcAlphaBlendFactor = toVk(c.sourceAlphaBlendFactor);
            b.dstAlphaBlendFactor = toVk(c.destinationAlphaBlendFactor);
            b.alphaBlendOp = toVk(c.alphaBlendOperation);
            // Only the low four bits of writeMask are passed on.
            b.colorWriteMask = c.writeMask & 15u;
            blends.push_back(b);
        }
        // This uses dynamic rendering with no render pass, so the formats here must be in the same
        // attachment order as blends.
        VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
        rendering.colorAttachmentCount = static_cast<std::uint32_t>(formats.size());
        rendering.pColorAttachmentFormats = formats.data();
        rendering.depthAttachmentFormat = toVkFormat(d.depthAttachmentPixelFormat);

        // It declares no vertex bindings or attributes.
        VkPipelineVertexInputStateCreateInfo vertexInput{
            VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
        VkPipelineInputAssemblyStateCreateInfo assembly{
            VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
        // Topology, cull mode, front face, depth test, depth write, depth compare and depth bias
        // are dynamic below, so Vulkan ignores the values set here and uses the ones recorded at
        // encoding time.
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        VkPipelineViewportStateCreateInfo viewport{
            VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
        viewport.viewportCount = 1;
        viewport.scissorCount = 1;
        VkPipelineRasterizationStateCreateInfo raster{
            VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo multisample{
            VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
        // After the check above the count is 1 or 4, which equals VK_SAMPLE_COUNT_1_BIT or
        // VK_SAMPLE_COUNT_4_BIT as a number, so a direct cast is enough.
        multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(d.rasterSampleCount);
        multisample.alphaToCoverageEnable = d.alphaToCoverageEnabled ? VK_TRUE : VK_FALSE;
        VkPipelineDepthStencilStateCreateInfo depth{
            VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
        depth.depthCompareOp = VK_COMPARE_OP_ALWAYS;
        VkPipelineColorBlendStateCreateInfo blend{
            VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
        blend.attachmentCount = static_cast<std::uint32_t>(blends.size());
        blend.pAttachments = blends.data();
        const VkDynamicState dynamics[] = {
            VK_DYNAMIC_STATE_VIEWPORT,           VK_DYNAMIC_STATE_SCISSOR,
            VK_DYNAMIC_STATE_DEPTH_BIAS,         VK_DYNAMIC_STATE_BLEND_CONSTANTS,
            VK_DYNAMIC_STATE_CULL_MODE,          VK_DYNAMIC_STATE_FRONT_FACE,
            VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY, VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE,
            VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE, VK_DYNAMIC_STATE_DEPTH_COMPARE_OP,
            VK_DYNAMIC_STATE_DEPTH_BIAS_ENABLE,
        };
        VkPipelineDynamicStateCreateInfo dynamic{
            VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
        dynamic.dynamicStateCount = static_cast<std::uint32_t>(std::size(dynamics));
        dynamic.pDynamicStates = dynamics;

        VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
        info.pNext = &rendering;
        info.stageCount = stageCount;
        info.pStages = stages;
        info.pVertexInputState = &vertexInput;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewport;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depth;
        info.pColorBlendState = &blend;
        info.pDynamicState = &dynamic;
        // Every render pipeline shares the core's one render layout, and every compute pipeline
        // shares the compute layout.
        info.layout = core_->fixed().renderLayout;
        auto pipeline = std::make_shared<VulkanRenderPipeline>(core_, d.label);
        if (VkResult r = vkCreateGraphicsPipelines(core_->fixed().device, VK_NULL_HANDLE, 1, &info,
                                                   nullptr, &pipeline->pipeline);
            r != VK_SUCCESS)
            return Unexpected(vkError(ErrorCode::pipelineFailed,
                                      "vkCreateGraphicsPipelines (" + d.label + ")", r));
        // The pipeline is given its label for debug tools, and nothing happens when names are
        // unavailable or the label is empty.
        core_->name(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<std::uint64_t>(pipeline->pipeline),
                    d.label);
        return std::shared_ptr<RenderPipelineState>(pipeline);
    }

    Result<std::shared_ptr<ComputePipelineState>> makeComputePipelineState(
        const std::shared_ptr<Function>& kernel) override {
        if (closed()) return Unexpected(closedDeviceError("compute pipeline"));
        auto function = std::dynamic_pointer_cast<VulkanFunction>(kernel);
        if (!function || function->stage() != FunctionStage::kernel)
            return Unexpected(
                Error{ErrorCode::invalidDescriptor, "compute pipeline: not a kernel function"});
        VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
        info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        info.stage.module = function->module;
        info.stage.pName = "main";
        info.layout = core_->fixed().computeLayout;
        auto pipeline = std::make_shared<VulkanComputePipeline>(core_, function->name());
        // The workgroup size read from the SPIR-V is what the compute encoder divides the thread
        // grid by.
        pipeline->localSize = localSizeOf(function->spirv());
        if (VkResult r = vkCreateComputePipelines(core_->fixed().device, VK_NULL_HANDLE, 1, &info,
                                                  nullptr, &pipeline->pipeline);
            r != VK_SUCCESS)
            return Unexpected(vkError(ErrorCode::pipelineFailed,
                                      "vkCreateComputePipelines (" + function->name() + ")", r));
        return std::shared_ptr<ComputePipelineState>(pipeline);
    }

    void poll() override { pollInFlight(*inFlight_); }
    // Sets the core's flag, which the make functions here and submitNow check, so later creation
    // and one-shot submissions fail with closedDeviceError.
    void close() override { core_->closed.set(); }
    bool closed() const override { return core_->closed.isSet(); }

private:
    std::shared_ptr<Core> core_;
    std::shared_ptr<InFlightList> inFlight_;
    shaderc_compiler_t compiler_;
};

}  // namespace

std::shared_ptr<Device> makeDevice(std::shared_ptr<Core> core) {
    return std::make_shared<VulkanDeviceImpl>(std::move(core));
}

// Returns null for a device that makeDevice did not create.
std::shared_ptr<Core> coreOf(Device& device) {
    auto* vulkan = dynamic_cast<VulkanDeviceImpl*>(&device);
    return vulkan ? vulkan->corePointer() : nullptr;
}

}  // namespace quill::gpu::vk
