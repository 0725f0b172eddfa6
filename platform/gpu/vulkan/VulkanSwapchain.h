#pragma once
// A swapchain over an X11 window, for devices that can present (canPresentToWindows). Images are
// bgra8Unorm in the sRGB non-linear colour space, presented in order (FIFO): every driver offers
// it and keeps to the image count asked for, where in MAILBOX mode some add images of their own
// (Mesa gives an X11 window five). The swapchain follows the window: it is made again at the next
// acquire after a resize or when the window system reports it out of date or suboptimal.
//
// An acquired image is drawn into by any command buffer of the device and handed to present(); the
// command buffer's submit waits for the acquisition, and the image is queued for presentation right
// after the submit. One command buffer may present images of any number of swapchains.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/gpu/Gpu.h"

namespace quill::gpu {

class VulkanSwapchain {
public:
    struct Image {
        std::shared_ptr<Texture> texture;  // a render target of the swapchain's size
        std::uint32_t index = 0;
    };

    // A swapchain for the window `window` on the xcb connection `connection` (an xcb_connection_t),
    // of `width` x `height` pixels unless the window system knows the window's size.
    static Result<std::unique_ptr<VulkanSwapchain>> make(Device& device, void* connection,
                                                         std::uint32_t window, int width,
                                                         int height);
    ~VulkanSwapchain();
    VulkanSwapchain(const VulkanSwapchain&) = delete;
    VulkanSwapchain& operator=(const VulkanSwapchain&) = delete;

    // The window's new size in pixels; the swapchain follows at the next acquire.
    void resize(int width, int height);
    // The size of the current images (0 before the first acquire).
    int width() const;
    int height() const;
    // The number of images of the current set (0 before the first acquire).
    int imageCount() const;

    // A swapchain keeps at most as many images as the frame driver lets frames be in flight, unless
    // the window system needs more: the count asked for, given the window system's least and
    // greatest counts (a greatest of 0 means no limit).
    static constexpr std::uint32_t maxImages = 3;
    static std::uint32_t imageCountFor(std::uint32_t least, std::uint32_t greatest);

    // The next image to draw into; none when no image is free now or the window has no area.
    // An image acquired and not yet presented is handed out again.
    Result<std::optional<Image>> acquire();
    // Queues the image for presentation at the commit of `commandBuffer` (not yet committed).
    void present(const Image& image, CommandBuffer& commandBuffer);

    struct State;

private:
    explicit VulkanSwapchain(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace quill::gpu
