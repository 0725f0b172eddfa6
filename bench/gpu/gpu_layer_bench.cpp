// What the GPU layer costs per frame: the same full-screen procedural fragment shader at 960x540,
// rendered and waited for through the layer and through a minimal direct Vulkan loop on the same
// device, queue and SPIR-V. Ends with a paired run that alternates the two frame by frame and
// prints the ratio of their median frame times (the layer should stay within 5% of the direct
// loop).
//
//     build/dev/bench/gpu/bench_gpu_layer [--benchmark_min_time=2]

#include "bench/gpu/ReferenceShader.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <shaderc/shaderc.h>
#include <vulkan/vulkan.h>

#include "platform/gpu/ShaderSource.h"
#include "platform/gpu/vulkan/VulkanDevice.h"

namespace {

using namespace quill::gpu;

// Every loop renders into a target of this size, so the layer and direct timings cover the same
// number of fragments, 518,400 per frame.
constexpr int targetWidth = 960, targetHeight = 540;

// Both loops take their shaders from this one source: the layer compiles it through makeLibrary,
// and the direct loop compiles the same text itself through spirv().
const char* referenceSource = quill::bench::referenceShader;

// The one device of the program, made on first use by device(). main resets it only after both
// loops have been destroyed, because DirectLoop's destructor still calls into the Vulkan device it
// borrows from here.
std::shared_ptr<Device> gDevice;

// Returns the shared device, making it on the first call. When no Vulkan device can be made, it
// prints the error and ends the program, so callers never see a missing device.
Device& device() {
    if (!gDevice) {
        auto made = makeVulkanDevice();
        if (!made) {
            std::fprintf(stderr, "no Vulkan device: %s\n", made.error().message.c_str());
            std::exit(1);
        }
        gDevice = *made;
    }
    return *gDevice;
}

// One frame through the layer: command buffer, pass, pipeline, set-bytes, draw, commit, wait.
class LayerLoop {
public:
    // device_ is declared before queue_, so it is bound first and queue_'s initialiser can use it.
    // Library, pipeline and target are made once here, so that frame() times only per-frame work.
    LayerLoop() : device_(device()), queue_(device_.makeCommandQueue("bench")) {
        auto library = *device_.makeLibrary(referenceSource);
        RenderPipelineDescriptor pd;
        pd.label = "plasma";
        pd.vertexFunction = library->function("screen");
        pd.fragmentFunction = library->function("plasma");
        pd.colorAttachments = {{PixelFormat::bgra8Unorm}};
        pipeline_ = *device_.makeRenderPipelineState(pd);
        TextureDescriptor td;
        td.width = targetWidth;
        td.height = targetHeight;
        td.usage = TextureUsage::renderTarget | TextureUsage::shaderRead;
        pass_.colorAttachments[0].texture = *device_.makeTexture(td);
    }

    // Each call encodes, submits and waits for a single frame before it returns. The measured time
    // is therefore the whole round trip through the layer, not only the GPU time.
    void frame() {
        auto cb = queue_->makeCommandBuffer();
        auto* e = cb->makeRenderCommandEncoder(pass_);
        e->setRenderPipelineState(pipeline_);
        // The 16 bytes match the shader's vec4 time; only x moves, by 0.016 a frame, so each frame
        // draws a different picture. After 100 frames, for example, t is about 1.6.
        const float time[4] = {t_ += 0.016f, 0, 0, 0};
        e->setFragmentBytes(time, sizeof time, 0);
        e->drawPrimitives(PrimitiveType::triangle, 0, 3);
        e->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        // Polls the device after the wait, as the scene benchmarks do after each frame, so that
        // both paths do the same per-frame bookkeeping through the layer.
        device_.poll();
    }

private:
    Device& device_;
    std::shared_ptr<CommandQueue> queue_;
    std::shared_ptr<RenderPipelineState> pipeline_;
    RenderPassDescriptor pass_;
    float t_ = 0;
};

// Compiles one entry point of the reference source to SPIR-V words, choosing the vertex or
// fragment shader kind from entry.stage. The stage info built later names each module's entry
// point "main".
std::vector<std::uint32_t> spirv(shaderc_compiler_t compiler, const EntryPoint& entry) {
    const std::string text = entryPointSource(referenceSource, entry);
    shaderc_compile_options_t options = shaderc_compile_options_initialize();
    // The source is compiled as GLSL 460 for a Vulkan 1.3 environment with performance
    // optimisation.
    shaderc_compile_options_set_forced_version_profile(options, 460, shaderc_profile_none);
    shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan,
                                           shaderc_env_version_vulkan_1_3);
    shaderc_compile_options_set_optimization_level(options, shaderc_optimization_level_performance);
    auto result = shaderc_compile_into_spv(
        compiler, text.data(), text.size(),
        entry.stage == FunctionStage::vertex ? shaderc_vertex_shader : shaderc_fragment_shader,
        "source", "main", options);
    // The words are copied out before the result is released, since the released result owns the
    // bytes. The byte length divided by 4 gives the word count, because SPIR-V is made of 32-bit
    // words.
    const auto* words = reinterpret_cast<const std::uint32_t*>(shaderc_result_get_bytes(result));
    std::vector<std::uint32_t> out(words, words + shaderc_result_get_length(result) / 4);
    shaderc_result_release(result);
    shaderc_compile_options_release(options);
    return out;
}

// The same frame written directly against Vulkan: one command buffer re-recorded per frame, a
// plain descriptor set, a barrier into the attachment layout, the draw, submit and wait.
class DirectLoop {
public:
    // Builds the whole direct path once: target image and view, time buffer and descriptor set,
    // pipeline, command pool and fence. The device and queue handles are borrowed from the layer's
    // device and are never destroyed here.
    DirectLoop() {
        const VulkanHandles h = vulkanHandles(device());
        dev = h.device;
        queue = h.queue;
        VkPhysicalDeviceMemoryProperties memory;
        vkGetPhysicalDeviceMemoryProperties(h.physicalDevice, &memory);
        // Picks the first memory type that is allowed by `bits` and has every flag in `flags`.
        // When no type matches, it returns type 0.
        auto memoryType = [&](std::uint32_t bits, VkMemoryPropertyFlags flags) {
            for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i)
                if ((bits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & flags) == flags)
                    return i;
            return 0u;
        };

        // Target image.
        VkImageCreateInfo ii{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        ii.imageType = VK_IMAGE_TYPE_2D;
        ii.format = VK_FORMAT_B8G8R8A8_UNORM;
        ii.extent = {targetWidth, targetHeight, 1};
        ii.mipLevels = ii.arrayLayers = 1;
        ii.samples = VK_SAMPLE_COUNT_1_BIT;
        ii.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
        vkCreateImage(dev, &ii, nullptr, &image);
        VkMemoryRequirements req;
        vkGetImageMemoryRequirements(dev, image, &req);
        VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        ai.allocationSize = req.size;
        ai.memoryTypeIndex = memoryType(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        vkAllocateMemory(dev, &ai, nullptr, &imageMemory);
        vkBindImageMemory(dev, image, imageMemory, 0);
        // vi is kept as a member so that frame() can reuse its subresource range in the layout
        // barrier.
        vi.image = image;
        vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vi.format = ii.format;
        vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCreateImageView(dev, &vi, nullptr, &view);

        // Uniform: a host-visible storage buffer with a plain descriptor set.
        VkBufferCreateInfo bi{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        // 16 bytes hold the shader's one vec4. The buffer lives in host-visible, coherent memory,
        // so a write through `mapped` reaches the GPU without a flush.
        bi.size = 16;
        bi.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
        vkCreateBuffer(dev, &bi, nullptr, &buffer);
        vkGetBufferMemoryRequirements(dev, buffer, &req);
        ai.allocationSize = req.size;
        ai.memoryTypeIndex =
            memoryType(req.memoryTypeBits,
                       VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        vkAllocateMemory(dev, &ai, nullptr, &bufferMemory);
        vkBindBufferMemory(dev, buffer, bufferMemory, 0);
        // The buffer stays mapped for the loop's whole life, and frame() writes the time straight
        // into it.
        vkMapMemory(dev, bufferMemory, 0, 16, 0, reinterpret_cast<void**>(&mapped));

        // The fragment shader reads Time at BIND_FRAGMENT_BUFFER_0, so this binding number, and
        // dstBinding below, must equal the value that name takes in the compiled source.
        VkDescriptorSetLayoutBinding binding{6, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1,
                                             VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
        VkDescriptorSetLayoutCreateInfo dli{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        dli.bindingCount = 1;
        dli.pBindings = &binding;
        vkCreateDescriptorSetLayout(dev, &dli, nullptr, &setLayout);
        VkDescriptorPoolSize poolSize{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1};
        VkDescriptorPoolCreateInfo dpi{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        dpi.maxSets = 1;
        dpi.poolSizeCount = 1;
        dpi.pPoolSizes = &poolSize;
        vkCreateDescriptorPool(dev, &dpi, nullptr, &pool);
        VkDescriptorSetAllocateInfo dsai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        dsai.descriptorPool = pool;
        dsai.descriptorSetCount = 1;
        dsai.pSetLayouts = &setLayout;
        vkAllocateDescriptorSets(dev, &dsai, &set);
        VkDescriptorBufferInfo dbi{buffer, 0, 16};
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = set;
        write.dstBinding = 6;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        write.pBufferInfo = &dbi;
        vkUpdateDescriptorSets(dev, 1, &write, 0, nullptr);
        VkPipelineLayoutCreateInfo pli{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        pli.setLayoutCount = 1;
        pli.pSetLayouts = &setLayout;
        vkCreatePipelineLayout(dev, &pli, nullptr, &layout);

        // Pipeline from the same SPIR-V the layer compiles.
        shaderc_compiler_t compiler = shaderc_compiler_initialize();
        // The stage index doubles as the index into modules[] and stages[]: 0 is the vertex stage,
        // 1 the fragment stage.
        const EntryPoint entries[2] = {{FunctionStage::vertex, "screen"},
                                       {FunctionStage::fragment, "plasma"}};
        VkPipelineShaderStageCreateInfo stages[2]{};
        for (int i = 0; i < 2; ++i) {
            auto code = spirv(compiler, entries[i]);
            VkShaderModuleCreateInfo smi{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
            // codeSize is counted in bytes while code holds 32-bit words, hence the factor of 4.
            smi.codeSize = code.size() * 4;
            smi.pCode = code.data();
            vkCreateShaderModule(dev, &smi, nullptr, &modules[i]);
            stages[i] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
                         nullptr,
                         0,
                         i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT,
                         modules[i],
                         "main",
                         nullptr};
        }
        shaderc_compiler_release(compiler);
        const VkFormat format = VK_FORMAT_B8G8R8A8_UNORM;
        VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachmentFormats = &format;
        VkPipelineVertexInputStateCreateInfo vin{
            VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
        VkPipelineInputAssemblyStateCreateInfo ia{
            VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
        ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        // A negative height flips y. The origin moves to y = 540 and the viewport spans upward by
        // 540 to the top edge.
        VkViewport viewport{0, targetHeight, targetWidth, -static_cast<float>(targetHeight), 0, 1};
        VkPipelineViewportStateCreateInfo vp{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
        vp.viewportCount = vp.scissorCount = 1;
        vp.pViewports = &viewport;
        vp.pScissors = &scissor;
        VkPipelineRasterizationStateCreateInfo rs{
            VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
        rs.lineWidth = 1;
        VkPipelineMultisampleStateCreateInfo ms{
            VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
        ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineColorBlendAttachmentState blend{};
        // The value 15 sets all four write bits, R, G, B and A.
        blend.colorWriteMask = 15;
        VkPipelineColorBlendStateCreateInfo cb{
            VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
        cb.attachmentCount = 1;
        cb.pAttachments = &blend;
        VkGraphicsPipelineCreateInfo gpi{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
        gpi.pNext = &rendering;
        gpi.stageCount = 2;
        gpi.pStages = stages;
        gpi.pVertexInputState = &vin;
        gpi.pInputAssemblyState = &ia;
        gpi.pViewportState = &vp;
        gpi.pRasterizationState = &rs;
        gpi.pMultisampleState = &ms;
        gpi.pColorBlendState = &cb;
        gpi.layout = layout;
        vkCreateGraphicsPipelines(dev, VK_NULL_HANDLE, 1, &gpi, nullptr, &pipeline);

        VkCommandPoolCreateInfo cpi{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        // The pool is reset as a whole at the start of every frame, which also resets its one
        // command buffer so that it can be recorded again.
        cpi.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        cpi.queueFamilyIndex = h.queueFamily;
        vkCreateCommandPool(dev, &cpi, nullptr, &commandPool);
        VkCommandBufferAllocateInfo cbai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        cbai.commandPool = commandPool;
        cbai.commandBufferCount = 1;
        vkAllocateCommandBuffers(dev, &cbai, &cmd);
        VkFenceCreateInfo fi{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        // The fence starts unsignalled. Each frame's submit signals it, and frame() resets it
        // after the wait so the next submit can use it again.
        vkCreateFence(dev, &fi, nullptr, &fence);
    }

    // Waits for the device to go idle before destroying anything the GPU could still be using. The
    // command buffer goes with its pool, and the descriptor set goes with its pool.
    ~DirectLoop() {
        vkDeviceWaitIdle(dev);
        vkDestroyFence(dev, fence, nullptr);
        vkDestroyCommandPool(dev, commandPool, nullptr);
        vkDestroyPipeline(dev, pipeline, nullptr);
        for (VkShaderModule m : modules) vkDestroyShaderModule(dev, m, nullptr);
        vkDestroyPipelineLayout(dev, layout, nullptr);
        vkDestroyDescriptorPool(dev, pool, nullptr);
        vkDestroyDescriptorSetLayout(dev, setLayout, nullptr);
        vkDestroyBuffer(dev, buffer, nullptr);
        vkFreeMemory(dev, bufferMemory, nullptr);
        vkDestroyImageView(dev, view, nullptr);
        vkDestroyImage(dev, image, nullptr);
        vkFreeMemory(dev, imageMemory, nullptr);
    }

    // Records, submits and waits for one frame, mirroring LayerLoop::frame. This is the same work
    // written directly against Vulkan.
    void frame() {
        // The write is done before recording begins. The previous frame's fence wait has already
        // returned, so the GPU has finished reading the buffer.
        mapped[0] = (t += 0.016f);
        vkResetCommandPool(dev, commandPool, 0);
        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(cmd, &begin);
        // oldLayout is left at zero, which is UNDEFINED, so each frame discards the image's old
        // contents while moving it into the attachment layout. The source stage orders this
        // frame's colour writes after the last frame's.
        VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
        barrier.srcStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
        barrier.dstStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
        barrier.dstAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
        barrier.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        barrier.image = image;
        barrier.subresourceRange = vi.subresourceRange;
        VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dep.imageMemoryBarrierCount = 1;
        dep.pImageMemoryBarriers = &barrier;
        vkCmdPipelineBarrier2(cmd, &dep);
        VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        color.imageView = view;
        color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // DONT_CARE is enough here: the full-screen triangle writes every pixel of the render
        // area.
        color.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        VkRenderingInfo ri{VK_STRUCTURE_TYPE_RENDERING_INFO};
        ri.renderArea = scissor;
        ri.layerCount = 1;
        ri.colorAttachmentCount = 1;
        ri.pColorAttachments = &color;
        vkCmdBeginRendering(cmd, &ri);
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0,
                                nullptr);
        vkCmdDraw(cmd, 3, 1, 0, 0);
        vkCmdEndRendering(cmd);
        vkEndCommandBuffer(cmd);
        VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &cmd;
        // The wait makes the timed frame include the GPU's work, just as waitUntilCompleted does
        // on the layer's side.
        vkQueueSubmit(queue, 1, &submit, fence);
        vkWaitForFences(dev, 1, &fence, VK_TRUE, UINT64_MAX);
        // Resets the fence so that the next frame's submit can signal it again.
        vkResetFences(dev, 1, &fence);
    }

private:
    VkDevice dev = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory imageMemory = VK_NULL_HANDLE, bufferMemory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    // Kept after construction; frame() reads its subresource range back for the barrier.
    VkImageViewCreateInfo vi{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    VkBuffer buffer = VK_NULL_HANDLE;
    // Points into the persistently mapped time buffer; element 0 is the shader's time.x.
    float* mapped = nullptr;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkShaderModule modules[2]{};
    VkPipeline pipeline = VK_NULL_HANDLE;
    // The scissor also serves as the render area, so both cover the full 960x540 target.
    VkRect2D scissor{{0, 0}, {targetWidth, targetHeight}};
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    float t = 0;
};

// Real time is used for both benchmarks, because most of a frame is spent waiting for the GPU,
// which processor time would not count.
void BM_Layer(benchmark::State& state) {
    LayerLoop loop;
    for (auto _ : state) loop.frame();
}

void BM_DirectVulkan(benchmark::State& state) {
    DirectLoop loop;
    for (auto _ : state) loop.frame();
}

// Both loops alternate frame by frame, so that the machine's load falls on both alike; the ratio
// is of the median frame times.
void pairedRatio(int frames) {
    // Both loops are made up front, so that their setup stays out of every timed frame.
    LayerLoop layer;
    DirectLoop direct;
    std::vector<double> layerTimes, directTimes;
    auto time = [](auto&& frame) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Runs 10 extra pairs, which are not recorded. Within a pair the layer always draws first and
    // the direct loop second.
    for (int i = 0; i < frames + 10; ++i) {
        const double l = time([&] { layer.frame(); });
        const double d = time([&] { direct.frame(); });
        // The first 10 pairs fill the driver's and the shader caches, so they are left out of the
        // medians.
        if (i < 10) continue;  // warm-up
        layerTimes.push_back(l);
        directTimes.push_back(d);
    }
    // Takes its vector by value, so nth_element reorders only the copy. For an even count the
    // upper middle is used: with 300 frames that is index 150, the 151st smallest time.
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double l = median(layerTimes), d = median(directTimes);
    std::printf(
        "frame time through the layer / direct Vulkan: %.3f (median of %d paired frames: %.3f ms / "
        "%.3f ms at %dx%d)\n",
        l / d, frames, l * 1e3, d * 1e3, targetWidth, targetHeight);
}

}  // namespace

// The two standard benchmarks run first, in the order they are registered here, before the paired
// run in main.
BENCHMARK(BM_DirectVulkan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Layer)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // QUILL_BENCH_FRAMES sets the number of paired frames, with at least 10 kept. A value atoi
    // cannot read gives 0 and so 10, and an unset variable gives 300.
    const char* frames = std::getenv("QUILL_BENCH_FRAMES");
    pairedRatio(frames ? std::max(std::atoi(frames), 10) : 300);
    // The device is released after pairedRatio's loops are gone and before the benchmark library
    // shuts down.
    gDevice.reset();
    benchmark::Shutdown();
    return 0;
}
