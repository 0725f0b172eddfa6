#pragma once
// A frameless window that shows a surface's frames. Where the device can present to X11 windows,
// its layer draws through a Vulkan swapchain that matches the window: a drawable of the window's
// size is the swapchain image itself, a smaller one (half resolution) is an image of its own that
// is scaled into the swapchain image in the same command buffer. Otherwise (no presentation
// support, or the swapchain failed) the layer hands out CPU-readable drawables (three, used in
// turn) and paints a presented one into the window once its command buffer has completed. The
// wallpaper and idle windows of the application build on it.

#include <functional>
#include <memory>
#include <optional>

#include <QBackingStore>
#include <QImage>
#include <QTimer>
#include <QWindow>

#include "platform/display/SurfaceLayer.h"
#include "platform/gpu/Gpu.h"
#include "platform/gpu/vulkan/VulkanSwapchain.h"

namespace quill {

class SceneWindow;

class WindowLayer final : public SurfaceLayer {
public:
    static constexpr int drawableCount = 3;

    enum class Path {
        undecided,  // no frame asked for yet
        swapchain,  // presented through a Vulkan swapchain
        readBack,   // read back to the CPU and painted
    };

    WindowLayer(std::shared_ptr<gpu::Device> device, SceneWindow& window);
    ~WindowLayer() override;

    int drawableWidth() const override { return width_; }
    int drawableHeight() const override { return height_; }
    void setDrawableSize(int width, int height) override;
    void setContentsScale(double scale) override { contentsScale_ = scale; }
    double contentsScale() const { return contentsScale_; }
    std::optional<Drawable> nextDrawable() override;
    void present(const Drawable& drawable, gpu::CommandBuffer& commandBuffer) override;

    // The window is going away: presentations still in flight show nothing.
    void detach();
    // The native window is about to be destroyed (Qt may make a new one for the same window).
    void windowDestroyed();
    // The window's size in pixels changed.
    void windowResized(int width, int height);

    Path path() const { return path_; }
    // The swapchain's image size (0 before the first frame or off the swapchain path).
    int swapchainWidth() const { return swapchain_ ? swapchain_->width() : 0; }
    int swapchainHeight() const { return swapchain_ ? swapchain_->height() : 0; }
    int swapchainImageCount() const { return swapchain_ ? swapchain_->imageCount() : 0; }

private:
    struct Slot {
        std::shared_ptr<gpu::Texture> texture;
        std::shared_ptr<gpu::Buffer>
            pixels;  // read-back path: the frame's copy, read once it is done
        bool pending = false;
    };
    static constexpr int swapchainTag = 3;  // a drawable's serial tag for the swapchain image
    void choosePath();
    void dropSwapchain();
    std::optional<Drawable> nextSwapchainDrawable();
    std::optional<int> freeSlot();
    void show(int slot);

    std::shared_ptr<gpu::Device> device_;
    SceneWindow* window_;
    Path path_ = Path::undecided;
    std::unique_ptr<gpu::VulkanSwapchain> swapchain_;
    std::optional<gpu::VulkanSwapchain::Image> image_;  // acquired for the drawable handed out last
    int width_ = 1, height_ = 1;
    double contentsScale_ = 1;
    Slot slots_[drawableCount];
    int next_ = 0;
    std::uint64_t serial_ = 0;
    QTimer poll_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class SceneWindow : public QWindow {
public:
    explicit SceneWindow(std::shared_ptr<gpu::Device> device, QScreen* screen = nullptr);
    ~SceneWindow() override;

    const std::shared_ptr<WindowLayer>& layer() const { return layer_; }

    // The last picture shown (read-back path only) and how many frames were shown.
    const QImage& shownImage() const { return shown_; }
    long shownCount() const { return shownCount_; }

    // Called after the window was shown or hidden, moved or resized.
    std::function<void()> onGeometryChanged;

    void showPicture(QImage picture);
    // A frame went to the window through the swapchain.
    void countPresented() { ++shownCount_; }

protected:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void paint();

    std::shared_ptr<WindowLayer> layer_;
    QBackingStore backingStore_;
    QImage shown_;
    long shownCount_ = 0;
};

}  // namespace quill
