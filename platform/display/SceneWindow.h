#pragma once
// A frameless window that shows a surface's frames. Its layer hands out drawables (three
// CPU-readable bgra8Unorm textures of the drawable size, used in turn) and shows a presented
// drawable once its command buffer has completed, scaled to the window (a half-resolution drawable
// is scaled up). The wallpaper and idle windows of the application build on it.

#include <functional>
#include <memory>

#include <QBackingStore>
#include <QImage>
#include <QTimer>
#include <QWindow>

#include "platform/display/SurfaceLayer.h"
#include "platform/gpu/Gpu.h"

namespace quill {

class SceneWindow;

class WindowLayer final : public SurfaceLayer {
public:
    static constexpr int drawableCount = 3;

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
    void detach() { window_ = nullptr; }

private:
    struct Slot {
        std::shared_ptr<gpu::Texture> texture;
        bool pending = false;
    };
    void show(int slot);

    std::shared_ptr<gpu::Device> device_;
    SceneWindow* window_;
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

    // The last picture shown and how many were shown.
    const QImage& shownImage() const { return shown_; }
    long shownCount() const { return shownCount_; }

    // Called after the window was shown or hidden, moved or resized.
    std::function<void()> onGeometryChanged;

    void showPicture(QImage picture);

protected:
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
