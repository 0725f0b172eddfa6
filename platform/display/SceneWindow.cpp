/*
 * WindowLayer hands out drawables for a window and shows what is presented. At the first frame
 * after a native window exists, it chooses between a Vulkan swapchain and a read-back path over
 * three slots used in turn. Each drawable's serial carries its slot index, or tag 3 for the
 * swapchain image, in its low two bits. present() uses that tag to find the slot and ignores
 * drawables that no longer match. A slot stays pending until its command buffer's completed
 * handler runs, which a 2 ms timer drives by polling the device. SceneWindow owns the layer,
 * paints read-back frames through a backing store, and forwards surface destruction and resizes.
 */
#include "platform/display/SceneWindow.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <QExposeEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QResizeEvent>

#include "platform/gpu/vulkan/VulkanDevice.h"

namespace quill {

WindowLayer::WindowLayer(std::shared_ptr<gpu::Device> device, SceneWindow& window)
    : device_(std::move(device)), window_(&window) {
    // Completed presentations are found by polling the device while any is on its way.
    poll_.setInterval(2);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
        // The copy keeps the flag readable even if device_->poll() ends up destroying the layer.
        // When that happens the flag is false, and this must not be touched again.
        const std::shared_ptr<bool> alive = alive_;
        device_->poll();
        if (!*alive) return;
        bool pending = false;
        for (const Slot& s : slots_) pending = pending || s.pending;
        // The timer stops itself once no slot is pending; present() starts it again.
        if (!pending) poll_.stop();
    });
}

WindowLayer::~WindowLayer() { *alive_ = false; }

void WindowLayer::setDrawableSize(int width, int height) {
    // A zero or negative size is raised to 1 pixel, so textures are never asked for an empty area.
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
}

void WindowLayer::detach() {
    // With no window, later completions show nothing and nextDrawable() gives none while the path
    // is undecided.
    window_ = nullptr;
    dropSwapchain();
}

void WindowLayer::windowResized(int width, int height) {
    if (swapchain_) swapchain_->resize(width, height);
}

// The path stays readBack unless X11 is in use, the device can present, and the swapchain is made.
// The size is in device pixels: 800 logical pixels at ratio 1.25 give 1000.
void WindowLayer::choosePath() {
    path_ = Path::readBack;
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !gpu::canPresentToWindows(*device_)) return;
    const qreal ratio = window_->devicePixelRatio();
    auto made = gpu::VulkanSwapchain::make(
        *device_, x11->connection(), static_cast<std::uint32_t>(window_->winId()),
        static_cast<int>(std::lround(window_->width() * ratio)),
        static_cast<int>(std::lround(window_->height() * ratio)));
    if (made) {
        swapchain_ = std::move(*made);
        path_ = Path::swapchain;
    } else {
        std::fprintf(stderr, "quillmere: frames are read back to the CPU: %s\n",
                     made.error().message.c_str());
    }
#endif
}

void WindowLayer::dropSwapchain() {
    if (!swapchain_) return;
    // The frames the swapchain still holds are reclaimed now, before its window goes.
    image_.reset();
    swapchain_.reset();
    device_->poll();
}

void WindowLayer::windowDestroyed() {
    dropSwapchain();
    // A new native window gets a swapchain of its own at the next frame.
    path_ = Path::undecided;
}

std::optional<int> WindowLayer::freeSlot() {
    for (int i = 0; i < drawableCount; ++i) {
        // Slots are searched round-robin from next_. With next_ at 1, slot 1 pending and slot 2
        // free, slot 2 is returned and next_ becomes 0. A failed texture creation returns none
        // without advancing next_.
        const int index = (next_ + i) % drawableCount;
        Slot& slot = slots_[index];
        if (slot.pending) continue;
        if (!slot.texture || slot.texture->width() != width_ || slot.texture->height() != height_) {
            gpu::TextureDescriptor d;
            d.width = width_;
            d.height = height_;
            d.usage = gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead;
            d.storageMode = gpu::StorageMode::privateStorage;
            d.label = "drawable";
            auto texture = device_->makeTexture(d);
            if (!texture) return std::nullopt;
            slot.texture = *texture;
        }
        next_ = (index + 1) % drawableCount;
        return index;
    }
    return std::nullopt;  // every drawable is on its way to the screen
}

std::optional<Drawable> WindowLayer::nextDrawable() {
    if (path_ == Path::undecided) {
        // Frames start once the window has its native window.
        if (!window_ || !window_->handle()) return std::nullopt;
        choosePath();
    }
    if (path_ == Path::swapchain) return nextSwapchainDrawable();
    const auto index = freeSlot();
    if (!index) return std::nullopt;
    // The slot index fills the low two bits and the counter the rest. For slot 2 with the counter
    // reaching 5, the serial is 2 | 20 = 22, and 22 & 3 gives back 2.
    return Drawable{slots_[*index].texture, static_cast<std::uint64_t>(*index) | (++serial_ << 2)};
}

std::optional<Drawable> WindowLayer::nextSwapchainDrawable() {
    auto image = swapchain_->acquire();
    if (!image) {
        std::fprintf(stderr,
                     "quillmere: the swapchain failed, frames are read back to the CPU: %s\n",
                     image.error().message.c_str());
        // path_ is now readBack, so the recursive call takes the read-back branch and cannot come
        // back here.
        dropSwapchain();
        path_ = Path::readBack;
        return nextDrawable();
    }
    // The outer optional carries an error and the inner one an image, so an empty inner value is
    // not a failure.
    if (!*image) return std::nullopt;  // no image free now, or the window has no area
    image_ = **image;
    // A drawable of the window's size is the swapchain image itself (tag 3).
    if (image_->texture->width() == width_ && image_->texture->height() == height_)
        return Drawable{image_->texture, swapchainTag | (++serial_ << 2)};
    // Another size is drawn apart and scaled into the image at present. Without a free drawable
    // the acquired image is kept for the next frame.
    const auto index = freeSlot();
    if (!index) return std::nullopt;
    return Drawable{slots_[*index].texture, static_cast<std::uint64_t>(*index) | (++serial_ << 2)};
}

void WindowLayer::present(const Drawable& drawable, gpu::CommandBuffer& commandBuffer) {
    // Masking with 3 gives 0 to 2 for a slot or 3 for the swapchain image, as encoded in
    // nextDrawable().
    const int index = static_cast<int>(drawable.serial & 3);
    if (path_ == Path::swapchain) {
        if (!image_) return;
        if (index == swapchainTag) {
            if (drawable.texture != image_->texture) return;
        } else {
            if (slots_[index].texture != drawable.texture) return;
            gpu::BlitCommandEncoder* blit = commandBuffer.makeBlitCommandEncoder();
            if (!blit) return;
            blit->setLabel("scale to window");
            blit->scaleTexture(drawable.texture, image_->texture);
            blit->endEncoding();
            // The slot stays pending until the completed handler runs, so freeSlot() skips it
            // while the GPU still reads it.
            slots_[index].pending = true;
        }
        swapchain_->present(*image_, commandBuffer);
        image_.reset();
    } else {
        // Tag 3 is rejected here, so a swapchain drawable handed out before a fall back to
        // read-back is ignored.
        if (index >= drawableCount || slots_[index].texture != drawable.texture) return;
        // The frame is copied where the CPU reads it when the work is done: showing it never
        // waits for the GPU.
        Slot& slot = slots_[index];
        // Four bytes per pixel: a 1920×1080 frame needs 8,294,400 bytes. The buffer is remade
        // whenever that size changes.
        const std::size_t bytes = static_cast<std::size_t>(drawable.texture->width()) *
                                  static_cast<std::size_t>(drawable.texture->height()) * 4;
        if (!slot.pixels || slot.pixels->length() != bytes) {
            auto buffer = device_->makeBuffer(bytes, "read-back");
            if (!buffer) return;
            slot.pixels = *buffer;
        }
        gpu::BlitCommandEncoder* blit = commandBuffer.makeBlitCommandEncoder();
        if (!blit) return;
        blit->setLabel("read back");
        blit->copyTextureToBuffer(drawable.texture, slot.pixels);
        blit->endEncoding();
        slot.pending = true;
    }
    std::weak_ptr<bool> alive = alive_;
    const bool swapchain = path_ == Path::swapchain;
    commandBuffer.addCompletedHandler([this, alive, index, swapchain](gpu::CommandBuffer& cb) {
        if (alive.expired()) return;
        // Pending is cleared even when the command buffer failed, so the slot can be reused. Tag 3
        // is not a slot and is skipped.
        if (index < drawableCount) slots_[index].pending = false;
        if (cb.status() != gpu::CommandBufferStatus::completed) return;
        if (!swapchain) show(index);
        else if (window_) window_->countPresented();
    });
    poll_.start();
}

void WindowLayer::show(int index) {
    if (!window_) return;
    const Slot& slot = slots_[index];
    const int width = slot.texture->width(), height = slot.texture->height();
    const auto row = static_cast<std::size_t>(width) * 4;
    // Nothing is shown when the buffer is smaller than the slot's texture now needs.
    if (!slot.pixels || slot.pixels->length() < row * static_cast<std::size_t>(height)) return;
    QImage picture(width, height, QImage::Format_RGB32);
    // Blue, green, red and an ignored byte per pixel: RGB32 on a little-endian machine.
    const auto* bytes = static_cast<const unsigned char*>(slot.pixels->contents());
    for (int y = 0; y < height; ++y)
        std::memcpy(picture.scanLine(y), bytes + row * static_cast<std::size_t>(y), row);
    window_->showPicture(std::move(picture));
}

SceneWindow::SceneWindow(std::shared_ptr<gpu::Device> device, QScreen* screen)
    : QWindow(screen),
      layer_(std::make_shared<WindowLayer>(std::move(device), *this)),
      backingStore_(this) {
    setFlags(Qt::Window | Qt::FramelessWindowHint);
    // A raster surface lets the backing store paint the read-back frames.
    setSurfaceType(QSurface::RasterSurface);
}

// The layer is shared and can outlive the window, so it is told first to stop reaching back into
// it.
SceneWindow::~SceneWindow() { layer_->detach(); }

void SceneWindow::showPicture(QImage picture) {
    shown_ = std::move(picture);
    ++shownCount_;
    paint();
}

void SceneWindow::paint() {
    // Swapchain frames reach the window without the backing store.
    if (!isExposed() || layer_->path() == WindowLayer::Path::swapchain) return;
    const QRect rect(QPoint(0, 0), size());
    backingStore_.beginPaint(rect);
    {
        QPainter painter(backingStore_.paintDevice());
        if (shown_.isNull()) {
            // The background shown before the first frame.
            painter.fillRect(rect, QColor::fromRgbF(0.01f, 0.05f, 0.09f));
        } else {
            painter.drawImage(rect, shown_);
        }
    }
    backingStore_.endPaint();
    backingStore_.flush(rect);
}

bool SceneWindow::event(QEvent* event) {
    // The swapchain is dropped while its native window still exists.
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        layer_->windowDestroyed();
    return QWindow::event(event);
}

void SceneWindow::exposeEvent(QExposeEvent*) {
    paint();
    if (onGeometryChanged) onGeometryChanged();
}

void SceneWindow::resizeEvent(QResizeEvent* event) {
    backingStore_.resize(event->size());
    // The swapchain is sized in device pixels, not in the logical size that the backing store
    // uses.
    const qreal ratio = devicePixelRatio();
    layer_->windowResized(static_cast<int>(std::lround(event->size().width() * ratio)),
                          static_cast<int>(std::lround(event->size().height() * ratio)));
    if (onGeometryChanged) onGeometryChanged();
}

void SceneWindow::moveEvent(QMoveEvent*) {
    if (onGeometryChanged) onGeometryChanged();
}

}  // namespace quill
