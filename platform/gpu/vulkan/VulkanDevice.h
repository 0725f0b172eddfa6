#pragma once
// The GPU layer over Vulkan 1.3 (dynamic rendering, synchronization2, maintenance4, push
// descriptors, timestamp queries). Runs on Mesa's lavapipe and on any Vulkan 1.3 driver.

#include <memory>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

#include "platform/gpu/Gpu.h"

namespace quill::gpu {

struct VulkanDeviceOptions {
    // Turns on the Khronos validation layer (with synchronization validation) when it is
    // installed. Every message it reports is kept for takeValidationMessages().
    bool validation = false;
    // Enables presenting to X11 windows when the driver offers it; without it every frame is
    // rendered offscreen.
    bool presentation = true;
};

// The system's best Vulkan 1.3 device (discrete, then integrated, then any other), or why there
// is none (ErrorCode::deviceUnavailable).
Result<std::shared_ptr<Device>> makeVulkanDevice(const VulkanDeviceOptions& options = {});

// Validation messages reported so far by devices made with validation on; clears the list.
std::vector<std::string> takeValidationMessages();

// Whether the validation layer is installed on this system.
bool validationLayerAvailable();

// What a window system layer needs to present frames rendered by the layer.
struct VulkanHandles {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::uint32_t queueFamily = 0;
};

// The handles of a device made by makeVulkanDevice (all null for another kind of device).
VulkanHandles vulkanHandles(Device& device);

// A texture over an image the caller owns (a swapchain image): the layer tracks its layout from
// `currentLayout` and never destroys the image. Formats: bgra8Unorm, rgba8Unorm.
Result<std::shared_ptr<Texture>> wrapVulkanImage(Device& device, VkImage image, PixelFormat format,
                                                 int width, int height, VkImageLayout currentLayout,
                                                 std::string label);

// Whether the device can present to X11 windows (xcb surfaces and swapchains are enabled); see
// VulkanSwapchain.h.
bool canPresentToWindows(Device& device);

}  // namespace quill::gpu
