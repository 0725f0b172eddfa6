#include "platform/gpu/vulkan/VulkanSwapchain.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

#include <xcb/xcb.h>

#include "platform/gpu/vulkan/VulkanInternal.h"

#include <vulkan/vulkan_xcb.h>

namespace quill::gpu {

using namespace vk;

namespace {

constexpr VkImageUsageFlags swapchainImageUsage =
    VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;

// Swapchains, their images and semaphores are destroyed by the submitter, after the queue work
// given to it before, so that the thread that drops them never waits for the GPU. What those jobs
// hold refers to the core by plain pointer: the core ends the submitter (running its last jobs)
// before it destroys the device and the instance.

// The window's Vulkan surface; it outlives every swapchain made on it.
struct Surface {
    VkInstance instance = VK_NULL_HANDLE;
    VkSurfaceKHR handle = VK_NULL_HANDLE;
    ~Surface() {
        if (handle) vkDestroySurfaceKHR(instance, handle, nullptr);
    }
};

// Acquire semaphores not in use, shared by the swapchain and whatever gives them back (the
// command buffers' leases, the submitter); the last holder destroys them.
struct SemaphorePool {
    VkDevice device = VK_NULL_HANDLE;
    Guarded<std::vector<VkSemaphore>> free;
    ~SemaphorePool() {
        for (VkSemaphore s : *free.lock()) vkDestroySemaphore(device, s, nullptr);
    }
    void giveBack(VkSemaphore semaphore) { free.lock()->push_back(semaphore); }
    std::optional<VkSemaphore> take() {
        auto list = free.lock();
        if (list->empty()) return std::nullopt;
        VkSemaphore s = list->back();
        list->pop_back();
        return s;
    }
};

// One set of swapchain images. It outlives the swapchain's switch to a new set for as long as
// command buffers that draw into its images are in flight.
struct Generation {
    std::shared_ptr<Core> core;
    std::shared_ptr<Surface> surface;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    int width = 0, height = 0;
    std::vector<std::shared_ptr<Texture>> images;
    std::vector<VkSemaphore> rendered;  // one per image: its work is done, it may be presented

    ~Generation() {
        images.clear();  // their views; the images are the swapchain's
        // Presentations may still wait on the queue: the semaphores and the swapchain go after it.
        core->submitter().post([core = core.get(), surface = surface, swapchain = swapchain,
                                rendered = rendered](SubmitterState& own) {
            vkQueueWaitIdle(*core->queue.use(own));
            for (VkSemaphore s : rendered) vkDestroySemaphore(core->fixed().device, s, nullptr);
            if (swapchain) vkDestroySwapchainKHR(core->fixed().device, swapchain, nullptr);
        });
    }
};

// Waits, on the submitter, until the queue is past everything given to it before.
void afterQueueIdle(Core& core, std::function<void()> then) {
    core.submitter().post([core = &core, then = std::move(then)](SubmitterState& own) {
        vkQueueWaitIdle(*core->queue.use(own));
        then();
    });
}

}  // namespace

struct VulkanSwapchain::State {
    std::shared_ptr<Core> core;
    std::shared_ptr<Surface> surface;
    VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    int wantedWidth = 0, wantedHeight = 0;
    bool stale = true;
    std::shared_ptr<Generation> generation;
    std::shared_ptr<SemaphorePool> pool;
    struct Held {
        std::uint32_t index;
        VkSemaphore acquired;
    };
    std::optional<Held> held;  // acquired, not yet presented

    ~State() {
        settleHeld();
        generation.reset();
        // The pool's semaphores go once the queue no longer waits on them.
        afterQueueIdle(*core, [pool = std::move(pool)] {});
    }

    // Takes back an acquired image that was never presented: an empty submit consumes its
    // acquisition, so that its semaphore is unsignalled and can be used again once the queue is
    // past it. The submitter does it in turn with the command buffers before it.
    void settleHeld() {
        if (!held) return;
        core->submitter().post(
            [core = core.get(), semaphore = held->acquired, pool = pool](SubmitterState& own) {
                VkSemaphoreSubmitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
                wait.semaphore = semaphore;
                wait.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
                VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
                submit.waitSemaphoreInfoCount = 1;
                submit.pWaitSemaphoreInfos = &wait;
                {
                    auto queue = core->queue.use(own);
                    vkQueueSubmit2(*queue, 1, &submit, VK_NULL_HANDLE);
                    vkQueueWaitIdle(*queue);
                }
                pool->giveBack(semaphore);
            });
        held.reset();
    }

    Result<VkSemaphore> takeSemaphore() {
        if (auto s = pool->take()) return *s;
        VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        VkSemaphore s = VK_NULL_HANDLE;
        if (VkResult r = vkCreateSemaphore(core->fixed().device, &info, nullptr, &s);
            r != VK_SUCCESS)
            return Unexpected(vkError(ErrorCode::outOfMemory, "vkCreateSemaphore", r));
        return s;
    }

    // Images of the old set still in flight keep that set (and its swapchain) until they are done.
    Result<bool> recreate() {
        settleHeld();
        VkSurfaceCapabilitiesKHR caps;
        if (VkResult r = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(core->fixed().physicalDevice,
                                                                   surface->handle, &caps);
            r != VK_SUCCESS)
            return Unexpected(vkError(ErrorCode::deviceUnavailable,
                                      "vkGetPhysicalDeviceSurfaceCapabilitiesKHR", r));
        VkExtent2D extent = caps.currentExtent;
        if (extent.width == 0xFFFFFFFFu) {
            extent.width = std::clamp(static_cast<std::uint32_t>(std::max(wantedWidth, 0)),
                                      caps.minImageExtent.width, caps.maxImageExtent.width);
            extent.height = std::clamp(static_cast<std::uint32_t>(std::max(wantedHeight, 0)),
                                       caps.minImageExtent.height, caps.maxImageExtent.height);
        }
        if (extent.width == 0 || extent.height == 0) return false;
        std::uint32_t count =
            VulkanSwapchain::imageCountFor(caps.minImageCount, caps.maxImageCount);

        VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
        info.surface = surface->handle;
        info.minImageCount = count;
        info.imageFormat = VK_FORMAT_B8G8R8A8_UNORM;
        info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
        info.imageExtent = extent;
        info.imageArrayLayers = 1;
        info.imageUsage = swapchainImageUsage;
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.preTransform = caps.currentTransform;
        info.compositeAlpha = alpha;
        info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
        info.clipped = VK_TRUE;
        info.oldSwapchain = generation ? generation->swapchain : VK_NULL_HANDLE;
        auto next = std::make_shared<Generation>();
        next->core = core;
        next->surface = surface;
        if (VkResult r =
                vkCreateSwapchainKHR(core->fixed().device, &info, nullptr, &next->swapchain);
            r != VK_SUCCESS)
            return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkCreateSwapchainKHR", r));
        next->width = static_cast<int>(extent.width);
        next->height = static_cast<int>(extent.height);
        vkGetSwapchainImagesKHR(core->fixed().device, next->swapchain, &count, nullptr);
        std::vector<VkImage> images(count);
        vkGetSwapchainImagesKHR(core->fixed().device, next->swapchain, &count, images.data());
        for (std::uint32_t i = 0; i < count; ++i) {
            TextureDescriptor d;
            d.pixelFormat = PixelFormat::bgra8Unorm;
            d.width = next->width;
            d.height = next->height;
            d.usage = TextureUsage::renderTarget;
            d.label = "swapchain image " + std::to_string(i);
            auto texture = std::make_shared<VulkanTexture>(core, d);
            if (auto made = texture->wrap(images[i], VK_IMAGE_LAYOUT_UNDEFINED); !made)
                return Unexpected(made.error());
            next->images.push_back(std::move(texture));
            VkSemaphoreCreateInfo semaphoreInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
            VkSemaphore s = VK_NULL_HANDLE;
            if (VkResult r = vkCreateSemaphore(core->fixed().device, &semaphoreInfo, nullptr, &s);
                r != VK_SUCCESS)
                return Unexpected(vkError(ErrorCode::outOfMemory, "vkCreateSemaphore", r));
            next->rendered.push_back(s);
        }
        generation = std::move(next);  // the old set goes once its last command buffer is done
        stale = false;
        return true;
    }
};

namespace {

// Returns an acquire semaphore to its swapchain's pool once the work that waited for it is done.
struct AcquireLease {
    std::shared_ptr<SemaphorePool> pool;
    VkSemaphore semaphore;
    std::shared_ptr<Generation> generation;
    ~AcquireLease() { pool->giveBack(semaphore); }
};

}  // namespace

Result<std::unique_ptr<VulkanSwapchain>> VulkanSwapchain::make(Device& device, void* connection,
                                                               std::uint32_t window, int width,
                                                               int height) {
    auto core = coreOf(device);
    if (!core || !core->fixed().swapchains)
        return Unexpected(Error{ErrorCode::unsupported, "the device cannot present to windows"});
    auto create = reinterpret_cast<PFN_vkCreateXcbSurfaceKHR>(
        vkGetInstanceProcAddr(core->fixed().instance, "vkCreateXcbSurfaceKHR"));
    if (!create || !connection)
        return Unexpected(Error{ErrorCode::unsupported, "no xcb surface support"});
    auto state = std::make_shared<State>();
    state->core = core;
    state->wantedWidth = width;
    state->wantedHeight = height;
    state->surface = std::make_shared<Surface>();
    state->surface->instance = core->fixed().instance;
    state->pool = std::make_shared<SemaphorePool>();
    state->pool->device = core->fixed().device;
    VkXcbSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR};
    info.connection = static_cast<xcb_connection_t*>(connection);
    info.window = window;
    if (VkResult r = create(core->fixed().instance, &info, nullptr, &state->surface->handle);
        r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::unsupported, "vkCreateXcbSurfaceKHR", r));

    VkBool32 supported = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(core->fixed().physicalDevice, core->fixed().queueFamily,
                                         state->surface->handle, &supported);
    if (!supported)
        return Unexpected(Error{ErrorCode::unsupported, "the queue cannot present to this window"});
    std::uint32_t n = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(core->fixed().physicalDevice, state->surface->handle, &n,
                                         nullptr);
    std::vector<VkSurfaceFormatKHR> formats(n);
    vkGetPhysicalDeviceSurfaceFormatsKHR(core->fixed().physicalDevice, state->surface->handle, &n,
                                         formats.data());
    if (std::none_of(formats.begin(), formats.end(), [](const VkSurfaceFormatKHR& f) {
            return f.format == VK_FORMAT_B8G8R8A8_UNORM &&
                   f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
        }))
        return Unexpected(
            Error{ErrorCode::unsupported, "the window offers no bgra8Unorm sRGB images"});
    VkSurfaceCapabilitiesKHR caps;
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(core->fixed().physicalDevice, state->surface->handle,
                                              &caps);
    if ((caps.supportedUsageFlags & swapchainImageUsage) != swapchainImageUsage)
        return Unexpected(
            Error{ErrorCode::unsupported, "swapchain images cannot be drawn and blitted into"});
    if (!(caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR))
        state->alpha = static_cast<VkCompositeAlphaFlagBitsKHR>(caps.supportedCompositeAlpha &
                                                                -caps.supportedCompositeAlpha);
    return std::unique_ptr<VulkanSwapchain>(new VulkanSwapchain(std::move(state)));
}

VulkanSwapchain::~VulkanSwapchain() = default;

void VulkanSwapchain::resize(int width, int height) {
    if (width == state_->wantedWidth && height == state_->wantedHeight) return;
    state_->wantedWidth = width;
    state_->wantedHeight = height;
    state_->stale = true;
}

int VulkanSwapchain::width() const { return state_->generation ? state_->generation->width : 0; }
int VulkanSwapchain::height() const { return state_->generation ? state_->generation->height : 0; }
int VulkanSwapchain::imageCount() const {
    return state_->generation ? static_cast<int>(state_->generation->images.size()) : 0;
}

std::uint32_t VulkanSwapchain::imageCountFor(std::uint32_t least, std::uint32_t greatest) {
    const std::uint32_t count = std::max(least, maxImages);
    return greatest > 0 ? std::min(count, greatest) : count;
}

Result<std::optional<VulkanSwapchain::Image>> VulkanSwapchain::acquire() {
    State& s = *state_;
    // While the submitter presents (on the software rasteriser, until its frame is drawn), no image
    // is taken: the caller tries again at a later tick instead of waiting.
    auto presenting = s.core->queue.tryHold();
    if (!presenting) return std::optional<Image>();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (s.stale || !s.generation) {
            auto made = s.recreate();
            if (!made) return Unexpected(made.error());
            if (!*made) return std::optional<Image>();
        }
        if (s.held)
            return std::optional<Image>(Image{s.generation->images[s.held->index], s.held->index});
        auto semaphore = s.takeSemaphore();
        if (!semaphore) return Unexpected(semaphore.error());
        std::uint32_t index = 0;
        const VkResult r = vkAcquireNextImageKHR(s.core->fixed().device, s.generation->swapchain, 0,
                                                 *semaphore, VK_NULL_HANDLE, &index);
        if (r == VK_SUCCESS || r == VK_SUBOPTIMAL_KHR) {
            if (r == VK_SUBOPTIMAL_KHR)
                s.stale = true;  // this image still goes out; the next set fits
            s.held = State::Held{index, *semaphore};
            return std::optional<Image>(Image{s.generation->images[index], index});
        }
        s.pool->giveBack(*semaphore);  // not signalled: nothing was acquired
        if (r == VK_NOT_READY || r == VK_TIMEOUT) return std::optional<Image>();
        if (r != VK_ERROR_OUT_OF_DATE_KHR)
            return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkAcquireNextImageKHR", r));
        s.stale = true;
    }
    return std::optional<Image>();
}

void VulkanSwapchain::present(const Image& image, CommandBuffer& commandBuffer) {
    State& s = *state_;
    if (!s.held || s.held->index != image.index || !s.generation ||
        s.generation->images[image.index] != image.texture)
        return;
    auto lease = std::make_shared<AcquireLease>();
    lease->pool = s.pool;
    lease->semaphore = s.held->acquired;
    lease->generation = s.generation;
    Presentation p;
    p.swapchain = s.generation->swapchain;
    p.imageIndex = image.index;
    p.acquired = s.held->acquired;
    p.rendered = s.generation->rendered[image.index];
    p.texture = image.texture;
    p.keepAlive = lease;
    p.onPresented = [owner = std::weak_ptr<State>(state_)](VkResult r) {
        if (r == VK_SUCCESS) return;
        if (auto state = owner.lock()) state->stale = true;
    };
    s.held.reset();
    addPresentation(commandBuffer, std::move(p));
}

}  // namespace quill::gpu
