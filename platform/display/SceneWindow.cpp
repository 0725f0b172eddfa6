#include "platform/display/SceneWindow.h"

#include <QExposeEvent>
#include <QPainter>
#include <QResizeEvent>

namespace quill {

WindowLayer::WindowLayer(std::shared_ptr<gpu::Device> device, SceneWindow& window)
    : device_(std::move(device)), window_(&window) {
    // Completed presentations are found by polling the device while any is on its way.
    poll_.setInterval(2);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
        const std::shared_ptr<bool> alive = alive_;
        device_->poll();
        if (!*alive) return;
        bool pending = false;
        for (const Slot& s : slots_) pending = pending || s.pending;
        if (!pending) poll_.stop();
    });
}

WindowLayer::~WindowLayer() { *alive_ = false; }

void WindowLayer::setDrawableSize(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
}

std::optional<Drawable> WindowLayer::nextDrawable() {
    for (int i = 0; i < drawableCount; ++i) {
        const int index = (next_ + i) % drawableCount;
        Slot& slot = slots_[index];
        if (slot.pending) continue;
        if (!slot.texture || slot.texture->width() != width_ || slot.texture->height() != height_) {
            gpu::TextureDescriptor d;
            d.width = width_;
            d.height = height_;
            d.usage = gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead;
            d.storageMode = gpu::StorageMode::shared;
            d.label = "drawable";
            auto texture = device_->makeTexture(d);
            if (!texture) return std::nullopt;
            slot.texture = *texture;
        }
        next_ = (index + 1) % drawableCount;
        return Drawable{slot.texture, static_cast<std::uint64_t>(index) | (++serial_ << 2)};
    }
    return std::nullopt;  // every drawable is on its way to the screen
}

void WindowLayer::present(const Drawable& drawable, gpu::CommandBuffer& commandBuffer) {
    const int index = static_cast<int>(drawable.serial & 3);
    if (index >= drawableCount || slots_[index].texture != drawable.texture) return;
    slots_[index].pending = true;
    std::weak_ptr<bool> alive = alive_;
    commandBuffer.addCompletedHandler([this, alive, index](gpu::CommandBuffer& cb) {
        if (alive.expired()) return;
        slots_[index].pending = false;
        if (cb.status() == gpu::CommandBufferStatus::completed) show(index);
    });
    poll_.start();
}

void WindowLayer::show(int index) {
    if (!window_) return;
    const auto& texture = slots_[index].texture;
    QImage picture(texture->width(), texture->height(), QImage::Format_RGB32);
    // Blue, green, red and an ignored byte per pixel: RGB32 on a little-endian machine.
    auto read = texture->getBytes(picture.bits(), static_cast<std::size_t>(picture.bytesPerLine()),
                                  {0, 0, 0, texture->width(), texture->height(), 1}, 0);
    if (read) window_->showPicture(std::move(picture));
}

SceneWindow::SceneWindow(std::shared_ptr<gpu::Device> device, QScreen* screen)
    : QWindow(screen), layer_(std::make_shared<WindowLayer>(std::move(device), *this)), backingStore_(this) {
    setFlags(Qt::Window | Qt::FramelessWindowHint);
    setSurfaceType(QSurface::RasterSurface);
}

SceneWindow::~SceneWindow() { layer_->detach(); }

void SceneWindow::showPicture(QImage picture) {
    shown_ = std::move(picture);
    ++shownCount_;
    paint();
}

void SceneWindow::paint() {
    if (!isExposed()) return;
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

void SceneWindow::exposeEvent(QExposeEvent*) {
    paint();
    if (onGeometryChanged) onGeometryChanged();
}

void SceneWindow::resizeEvent(QResizeEvent* event) {
    backingStore_.resize(event->size());
    if (onGeometryChanged) onGeometryChanged();
}

void SceneWindow::moveEvent(QMoveEvent*) {
    if (onGeometryChanged) onGeometryChanged();
}

}  // namespace quill
