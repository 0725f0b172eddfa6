// Making a Vulkan device: the instance (with the validation layer when asked), the choice of the
// physical device, the logical device with the features the layer needs, and the pipeline layouts
// of the binding table. Also the validation messages and the accessors for window layers.

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/gpu/vulkan/VulkanDevice.h"
#include "platform/gpu/vulkan/VulkanInternal.h"

namespace quill::gpu {

using namespace vk;

namespace {

constexpr const char* validationLayer = "VK_LAYER_KHRONOS_validation";

// Written by the validation layer from whichever thread made the call it reports.
Guarded<std::vector<std::string>>& validationMessages() {
    // A function-local static, so it is built on first use. It is shared by every device made in
    // the process, and each thread that reports a message reaches it through the lock.
    static Guarded<std::vector<std::string>> messages;
    return messages;
}

VKAPI_ATTR VkBool32 VKAPI_CALL onDebugMessage(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                              VkDebugUtilsMessageTypeFlagsEXT,
                                              const VkDebugUtilsMessengerCallbackDataEXT* data,
                                              void*) {
    // Severity and type are ignored because the messenger's create info already limits calls to
    // validation warnings and errors. A null `data` or message is stored as "(no text)". Returning
    // VK_FALSE lets the reported Vulkan call go on as usual.
    validationMessages().lock()->emplace_back(data && data->pMessage ? data->pMessage
                                                                     : "(no text)");
    return VK_FALSE;
}

Error unavailable(const std::string& why) { return Error{ErrorCode::deviceUnavailable, why}; }

}  // namespace

std::vector<std::string> takeValidationMessages() {
    // Swaps in an empty list while the lock is held. Messages that arrive later go into the new
    // list, and a message is never both returned and kept.
    return std::exchange(*validationMessages().lock(), {});
}

bool validationLayerAvailable() {
    // The usual two-call enumeration: the first call gets the count and the second fills a vector
    // of that size.
    std::uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    return std::any_of(layers.begin(), layers.end(), [](const VkLayerProperties& l) {
        return std::strcmp(l.layerName, validationLayer) == 0;
    });
}

namespace {

// A linear scan comparing each extension name with `name`. An empty list gives false.
bool hasExtension(const std::vector<VkExtensionProperties>& list, const char* name) {
    return std::any_of(list.begin(), list.end(), [&](const VkExtensionProperties& e) {
        return std::strcmp(e.extensionName, name) == 0;
    });
}

// The pipeline layouts of the binding table, and the pool of one-off command buffers.
Result<VkCommandPool> makeLayouts(Core::Fixed& fixed) {
    // Makes one binding per slot. For example, a range with firstBinding 4 and count 3 gives
    // bindings 4, 5 and 6, each with descriptorCount 1. Any stage other than vertex or fragment
    // becomes compute.
    auto makeSetLayout = [&](const auto& ranges, VkDescriptorSetLayout& out) {
        std::vector<VkDescriptorSetLayoutBinding> bindings;
        for (const SlotRange& r : ranges) {
            for (int i = 0; i < r.count; ++i) {
                VkDescriptorSetLayoutBinding b{};
                b.binding = r.firstBinding + static_cast<std::uint32_t>(i);
                b.descriptorCount = 1;
                b.stageFlags = r.stage == SlotStage::vertex     ? VK_SHADER_STAGE_VERTEX_BIT
                               : r.stage == SlotStage::fragment ? VK_SHADER_STAGE_FRAGMENT_BIT
                                                                : VK_SHADER_STAGE_COMPUTE_BIT;
                b.descriptorType = descriptorType(r);
                bindings.push_back(b);
            }
        }
        VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        // Push-descriptor set layouts are never allocated from a pool; their bindings are pushed
        // while recording through fixed.pushDescriptorSet.
        info.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
        info.bindingCount = static_cast<std::uint32_t>(bindings.size());
        info.pBindings = bindings.data();
        return vkCreateDescriptorSetLayout(fixed.device, &info, nullptr, &out);
    };
    // On failure, the handles already written into `fixed` are left for ~Fixed to destroy.
    if (VkResult r = makeSetLayout(renderSlots, fixed.renderSetLayout); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkCreateDescriptorSetLayout", r));
    if (VkResult r = makeSetLayout(computeSlots, fixed.computeSetLayout); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkCreateDescriptorSetLayout", r));
    // The render layout has one set and no push constants. The same `info` is then reused for the
    // compute layout, so this call must come before the push-constant fields are filled in.
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = 1;
    info.pSetLayouts = &fixed.renderSetLayout;
    if (VkResult r = vkCreatePipelineLayout(fixed.device, &info, nullptr, &fixed.renderLayout);
        r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkCreatePipelineLayout", r));
    // Compute pipelines get one push-constant range, visible to the compute stage only, starting
    // at offset 0 and kernelPushConstantBytes long.
    VkPushConstantRange grid{VK_SHADER_STAGE_COMPUTE_BIT, 0, kernelPushConstantBytes};
    info.pSetLayouts = &fixed.computeSetLayout;
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &grid;
    if (VkResult r = vkCreatePipelineLayout(fixed.device, &info, nullptr, &fixed.computeLayout);
        r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkCreatePipelineLayout", r));
    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // The transient flag suits the short-lived one-off command buffers of submitNow. The pool is
    // tied to fixed.queueFamily, so it has to be made after the physical device is chosen.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = fixed.queueFamily;
    VkCommandPool pool = VK_NULL_HANDLE;
    if (VkResult r = vkCreateCommandPool(fixed.device, &poolInfo, nullptr, &pool); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkCreateCommandPool", r));
    // The pool is not stored in `fixed`. The caller hands it to Core as its guarded one-shot pool.
    return pool;
}

// A higher rank wins. Any type not listed ranks 0, which still beats the starting rank of -1, so a
// usable device is never skipped because of its type.
int deviceRank(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
        default: return 0;
    }
}

}  // namespace

Result<std::shared_ptr<Device>> makeVulkanDevice(const VulkanDeviceOptions& options) {
    // The fixed part of the core, written here by this thread alone; the core takes it once it is
    // complete.
    auto fixed = std::make_unique<Core::Fixed>();
    std::uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> instanceExtensions(count);
    vkEnumerateInstanceExtensionProperties(nullptr, &count, instanceExtensions.data());
    // Validation needs both the request and an installed layer. The extension list is enumerated
    // without a layer name, so it lists only the implementation's extensions; debug utils is
    // therefore enabled whenever validation is, since the layer provides it.
    const bool validation = options.validation && validationLayerAvailable();
    const bool debugUtils =
        hasExtension(instanceExtensions, VK_EXT_DEBUG_UTILS_EXTENSION_NAME) || validation;

    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "Quillmere";
    app.pEngineName = "Quillmere";
    app.apiVersion = VK_API_VERSION_1_3;
    std::vector<const char*> extensions;
    if (debugUtils) extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    // Window surfaces are optional: a headless system renders offscreen only.
    fixed->surfaces = options.presentation &&
                      hasExtension(instanceExtensions, VK_KHR_SURFACE_EXTENSION_NAME) &&
                      hasExtension(instanceExtensions, "VK_KHR_xcb_surface");
    // Both surface extensions are enabled together, or neither.
    if (fixed->surfaces) {
        extensions.push_back(VK_KHR_SURFACE_EXTENSION_NAME);
        extensions.push_back("VK_KHR_xcb_surface");
    }
    std::vector<const char*> layers;
    if (validation) layers.push_back(validationLayer);
    // Synchronization validation is switched on through VkValidationFeaturesEXT. The messenger
    // create info is chained after it, so messages raised during instance creation and destruction
    // are also kept.
    const VkValidationFeatureEnableEXT enables[] = {
        VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
    VkValidationFeaturesEXT features{VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT};
    features.enabledValidationFeatureCount = 1;
    features.pEnabledValidationFeatures = enables;
    VkDebugUtilsMessengerCreateInfoEXT messenger{
        VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    // Only warnings and errors of the validation type reach onDebugMessage.
    messenger.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    messenger.pfnUserCallback = onDebugMessage;
    features.pNext = &messenger;
    VkInstanceCreateInfo instanceInfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    // Without validation the chain is dropped, so neither the validation features nor the
    // messenger apply.
    instanceInfo.pNext = validation ? &features : nullptr;
    instanceInfo.pApplicationInfo = &app;
    instanceInfo.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    instanceInfo.ppEnabledExtensionNames = extensions.data();
    instanceInfo.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
    instanceInfo.ppEnabledLayerNames = layers.data();
    if (VkResult r = vkCreateInstance(&instanceInfo, nullptr, &fixed->instance); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkCreateInstance", r));
    if (validation) {
        // The messenger create function comes from the instance because it belongs to an
        // extension. If it is not found, fixed->messenger stays null.
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(fixed->instance, "vkCreateDebugUtilsMessengerEXT"));
        messenger.pNext = nullptr;
        if (create) create(fixed->instance, &messenger, nullptr, &fixed->messenger);
    }

    vkEnumeratePhysicalDevices(fixed->instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(fixed->instance, &count, devices.data());
    // Starts below every rank, so the first usable candidate is always taken.
    int bestRank = -1;
    std::string reasons;
    // Each candidate is checked in a fixed order: API version, push descriptors, the three 1.3
    // features, then a queue family. Only the first thing missing is recorded for it.
    for (VkPhysicalDevice candidate : devices) {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(candidate, &props);
        std::uint32_t n = 0;
        vkEnumerateDeviceExtensionProperties(candidate, nullptr, &n, nullptr);
        std::vector<VkExtensionProperties> exts(n);
        vkEnumerateDeviceExtensionProperties(candidate, nullptr, &n, exts.data());
        VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
        VkPhysicalDeviceFeatures2 f2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
        f2.pNext = &f13;
        vkGetPhysicalDeviceFeatures2(candidate, &f2);
        vkGetPhysicalDeviceQueueFamilyProperties(candidate, &n, nullptr);
        std::vector<VkQueueFamilyProperties> families(n);
        vkGetPhysicalDeviceQueueFamilyProperties(candidate, &n, families.data());
        std::optional<std::uint32_t> family;
        // Takes the lowest-numbered family that has graphics, compute and timestamp support
        // together; the loop stops at the first match.
        for (std::uint32_t i = 0; i < n && !family; ++i)
            if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) &&
                (families[i].queueFlags & VK_QUEUE_COMPUTE_BIT) &&
                families[i].timestampValidBits > 0)
                family = i;
        std::string missing;
        if (props.apiVersion < VK_API_VERSION_1_3) missing = "Vulkan 1.3";
        else if (!hasExtension(exts, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME))
            missing = "push descriptors";
        else if (!f13.dynamicRendering || !f13.synchronization2 || !f13.maintenance4)
            missing = "Vulkan 1.3 features";
        else if (!family) missing = "a graphics queue with timestamps";
        if (!missing.empty()) {
            // Joins the reasons with "; ", for example "A lacks push descriptors; B lacks Vulkan
            // 1.3 features".
            reasons +=
                std::string(reasons.empty() ? "" : "; ") + props.deviceName + " lacks " + missing;
            continue;
        }
        // A strictly higher rank is needed to replace the current pick, so among devices of equal
        // rank the first one enumerated is kept. Swapchain support is worked out for the chosen
        // device only.
        if (deviceRank(props.deviceType) > bestRank) {
            bestRank = deviceRank(props.deviceType);
            fixed->physicalDevice = candidate;
            fixed->properties = props;
            fixed->queueFamily = *family;
            fixed->swapchains =
                fixed->surfaces && hasExtension(exts, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
        }
    }
    // Returns "no Vulkan device" when nothing was enumerated. Otherwise it returns every
    // candidate's reason, because all of them were rejected.
    if (!fixed->physicalDevice)
        return Unexpected(unavailable(devices.empty() ? "no Vulkan device"
                                                      : "no usable Vulkan device: " + reasons));
    // Memory properties kept for Core::memoryType.
    vkGetPhysicalDeviceMemoryProperties(fixed->physicalDevice, &fixed->memory);

    // The optional core features are copied from what the device supports, so none is requested
    // that it lacks. The required 1.3 features were already checked in the selection loop.
    VkPhysicalDeviceFeatures supported;
    vkGetPhysicalDeviceFeatures(fixed->physicalDevice, &supported);
    VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    f13.dynamicRendering = VK_TRUE;
    f13.synchronization2 = VK_TRUE;
    f13.maintenance4 = VK_TRUE;
    VkPhysicalDeviceFeatures2 f2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    f2.pNext = &f13;
    f2.features.shaderStorageImageExtendedFormats = supported.shaderStorageImageExtendedFormats;
    f2.features.shaderStorageImageWriteWithoutFormat =
        supported.shaderStorageImageWriteWithoutFormat;
    f2.features.shaderStorageImageReadWithoutFormat = supported.shaderStorageImageReadWithoutFormat;
    f2.features.depthBiasClamp = supported.depthBiasClamp;
    // Clip distances let a vertex stage cut geometry at a plane (mirror passes) without a discard,
    // which would cost the pass its early depth test.
    f2.features.shaderClipDistance = supported.shaderClipDistance;
    // A single queue with priority 1.0. It is the only queue the layer creates.
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queueInfo.queueFamilyIndex = fixed->queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    // Push descriptors are always required. The swapchain extension is enabled only when selection
    // found it alongside the surface extensions.
    std::vector<const char*> deviceExtensions = {VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};
    if (fixed->swapchains) deviceExtensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    VkDeviceCreateInfo deviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    deviceInfo.pNext = &f2;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    deviceInfo.enabledExtensionCount = static_cast<std::uint32_t>(deviceExtensions.size());
    deviceInfo.ppEnabledExtensionNames = deviceExtensions.data();
    if (VkResult r = vkCreateDevice(fixed->physicalDevice, &deviceInfo, nullptr, &fixed->device);
        r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkCreateDevice", r));
    VkQueue queue = VK_NULL_HANDLE;
    // Queue 0 of the chosen family, which is later wrapped in QueueAccess by Core.
    vkGetDeviceQueue(fixed->device, fixed->queueFamily, 0, &queue);
    // A device-level function pointer. If it is null, device creation fails just below, after the
    // properties are read.
    fixed->pushDescriptorSet = reinterpret_cast<PFN_vkCmdPushDescriptorSetKHR>(
        vkGetDeviceProcAddr(fixed->device, "vkCmdPushDescriptorSetKHR"));
    // Without debug utils, setObjectName stays null.
    if (debugUtils)
        fixed->setObjectName = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
            vkGetInstanceProcAddr(fixed->instance, "vkSetDebugUtilsObjectNameEXT"));
    // Properties2 chain: subgroup properties, then driver properties.
    VkPhysicalDeviceSubgroupProperties subgroup{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SUBGROUP_PROPERTIES};
    VkPhysicalDeviceDriverProperties driver{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
    subgroup.pNext = &driver;
    VkPhysicalDeviceProperties2 props2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    props2.pNext = &subgroup;
    vkGetPhysicalDeviceProperties2(fixed->physicalDevice, &props2);
    // Kept at least 1, because threadExecutionWidth reports this value.
    fixed->subgroupSize = std::max(subgroup.subgroupSize, 1u);
    // True only for the llvmpipe driver ID, the software rasteriser whose timestamp behaviour
    // Fixed describes.
    fixed->binnedTimestamps = driver.driverID == VK_DRIVER_ID_MESA_LLVMPIPE;
    if (!fixed->pushDescriptorSet)
        return Unexpected(unavailable("vkCmdPushDescriptorSetKHR is missing"));
    // The layouts need the logical device, so they are made last. The one-shot pool returned here
    // goes to Core.
    auto oneShotPool = makeLayouts(*fixed);
    if (!oneShotPool) return Unexpected(oneShotPool.error());
    // Core takes the finished fixed part only now, after every field is written, and makeDevice
    // wraps it in the public device object.
    return makeDevice(std::make_shared<Core>(std::move(fixed), queue, *oneShotPool));
}

// coreOf gives no core for a device of another kind, which yields false.
bool canPresentToWindows(Device& device) {
    auto core = coreOf(device);
    return core && core->fixed().swapchains;
}

// Other kinds of device get all-null handles. The queue is the bare handle, which bypasses
// QueueAccess's lock.
VulkanHandles vulkanHandles(Device& device) {
    auto core = coreOf(device);
    if (!core) return {};
    const Core::Fixed& fixed = core->fixed();
    return VulkanHandles{fixed.instance, fixed.physicalDevice, fixed.device,
                         core->queue.outsideHandle(), fixed.queueFamily};
}

// A device without a Vulkan core gets invalidDescriptor. The descriptor is marked as a render
// target only, with the caller's size and format.
Result<std::shared_ptr<Texture>> wrapVulkanImage(Device& device, VkImage image, PixelFormat format,
                                                 int width, int height, VkImageLayout currentLayout,
                                                 std::string label) {
    auto core = coreOf(device);
    if (!core) return Unexpected(Error{ErrorCode::invalidDescriptor, "not a Vulkan device"});
    TextureDescriptor d;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    d.usage = TextureUsage::renderTarget;
    d.label = std::move(label);
    auto texture = std::make_shared<VulkanTexture>(core, d);
    // wrap records `currentLayout` as the image's tracked layout. Its error is passed on
    // unchanged, and on failure the texture is dropped.
    if (auto made = texture->wrap(image, currentLayout); !made) return Unexpected(made.error());
    return std::shared_ptr<Texture>(texture);
}

}  // namespace quill::gpu
