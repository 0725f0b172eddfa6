#include "QuillmereApp/ThumbnailStore.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include <QBrush>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QTimer>

#include "engine/MetalContext.h"
#include "engine/SceneClasses.h"
#include "platform/log/EventLog.h"
#include "platform/resources/OutsideFile.h"
#include "platform/resources/Resources.h"

namespace quill {

namespace {

QString orZero(const QString& text) { return text.isEmpty() ? QStringLiteral("0") : text; }

QString fromPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Pictures come from the resource folder and the cache folder: read like any outside file, so
// that a FIFO or a device named like a picture is refused rather than waited for.
constexpr std::size_t maxPictureBytes = 16u << 20;

std::optional<QImage> readImage(const QString& path) {
    const auto bytes = readOutsideFile(path.toStdString(), maxPictureBytes);
    if (!bytes) return std::nullopt;
    QImage picture = QImage::fromData(QByteArray::fromStdString(*bytes));
    if (picture.isNull()) return std::nullopt;
    return picture;
}

}  // namespace

ThumbnailStore::~ThumbnailStore() {
    if (renderer_.joinable()) renderer_.join();
}

ThumbnailStore::ThumbnailStore(Config config, QObject* parent)
    : QObject(parent), config_(std::move(config)) {
    if (config_.resourceDirectory.isEmpty())
        config_.resourceDirectory = fromPath(resourceDirectory());
    if (config_.cacheDirectory.isEmpty())
        config_.cacheDirectory = QString::fromStdString(userCacheDirectory());
    versionTag_ = makeVersionTag(config_.version, config_.build,
                                 QDir(config_.resourceDirectory).filePath("shaders"));
}

// ---- pieces

std::uint64_t ThumbnailStore::fnv1a64(std::string_view bytes, std::uint64_t hash) {
    constexpr std::uint64_t prime = 0x100000001b3ULL;
    for (const char byte : bytes) {
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= prime;
    }
    return hash;
}

std::string ThumbnailStore::base36(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    do {
        text.push_back(digits[value % 36]);
        value /= 36;
    } while (value != 0);
    std::reverse(text.begin(), text.end());
    return text;
}

QString ThumbnailStore::makeVersionTag(const QString& version, const QString& build,
                                       const QString& shaderDirectory) {
    // Every shader source in file-name order (byte order, so that it never depends on the locale).
    std::vector<std::filesystem::path> sources;
    std::error_code error;
    for (std::filesystem::directory_iterator it(shaderDirectory.toStdString(), error), end;
         !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".glsl") sources.push_back(it->path());
    }
    std::sort(sources.begin(), sources.end());

    std::uint64_t hash = fnvOffsetBasis;
    for (const auto& path : sources) {
        // A file that cannot be read to its end adds nothing.
        const auto bytes = readOutsideFile(path, MetalContext::maxSourceBytes);
        if (!bytes) continue;
        hash = fnv1a64(*bytes, hash);
    }
    return orZero(version) + u'-' + orZero(build) + u'-' + QString::fromStdString(base36(hash));
}

QImage ThumbnailStore::atShownSize(QImage picture) {
    if (picture.isNull()) return picture;
    if (qint64(picture.width()) * shownHeight != qint64(picture.height()) * shownWidth) {
        picture = picture.scaled(renderWidth, renderHeight, Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    }
    picture.setDevicePixelRatio(qreal(picture.width()) / shownWidth);
    return picture;
}

std::optional<QImage> ThumbnailStore::makeSmall(const QImage& full) {
    if (full.isNull()) return std::nullopt;
    QImage result(smallWidth, smallHeight, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull()) return std::nullopt;
    result.fill(Qt::transparent);

    // The picture stretched over the whole rectangle, then painted through the rounded outline
    // with smooth edges.
    QImage stretched =
        full.scaled(smallWidth, smallHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    stretched.setDevicePixelRatio(1);
    QPainter painter(&result);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(stretched));
    painter.drawRoundedRect(QRectF(0, 0, smallWidth, smallHeight), smallCornerRadius,
                            smallCornerRadius);
    painter.end();

    result.setDevicePixelRatio(2);
    return result;
}

QImage ThumbnailStore::imageFromBgra(const BgraImage& picture) {
    if (picture.width < 1 || picture.height < 1 ||
        picture.bytes.size() < picture.bytesPerRow() * static_cast<std::size_t>(picture.height)) {
        return {};
    }
    // Blue, green, red and an ignored byte per pixel is RGB32 on a little-endian machine.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "BGRA bytes are read as RGB32");
    return QImage(picture.bytes.data(), picture.width, picture.height,
                  static_cast<qsizetype>(picture.bytesPerRow()), QImage::Format_RGB32)
        .copy();
}

// ---- paths

QString ThumbnailStore::cacheFilePath(const SceneID& id) const {
    return QDir(config_.cacheDirectory)
        .filePath(cacheFolderName + u'/' + QString::fromStdString(id.rawValue) + u'-' +
                  versionTag_ + ".png");
}

QString ThumbnailStore::bundleFilePath(const SceneID& id) const {
    return QDir(config_.resourceDirectory)
        .filePath("thumbnails/" + QString::fromStdString(id.rawValue) + "-thumb.png");
}

std::optional<QImage> ThumbnailStore::loadBundleImage(const SceneID& id) const {
    return readImage(bundleFilePath(id));
}

// ---- the table

void ThumbnailStore::store(const SceneID& id, QImage picture) {
    images_[id] = atShownSize(std::move(picture));
    emit imageArrived(QString::fromStdString(id.rawValue));
}

void ThumbnailStore::preload(const std::vector<SceneInfo>& scenes) {
    for (const SceneInfo& scene : scenes) {
        if (images_.count(scene.id)) continue;
        if (auto picture = loadBundleImage(scene.id)) store(scene.id, std::move(*picture));
    }
}

std::optional<QImage> ThumbnailStore::image(const SceneInfo& scene) {
    if (auto it = images_.find(scene.id); it != images_.end()) return it->second;
    request(scene);
    return std::nullopt;
}

std::optional<QImage> ThumbnailStore::smallImage(const SceneInfo& scene) {
    if (auto it = small_.find(scene.id); it != small_.end()) return it->second;
    const std::optional<QImage> full = image(scene);
    if (!full) return std::nullopt;
    std::optional<QImage> made = makeSmall(*full);
    if (made) small_[scene.id] = *made;
    return made;
}

// ---- the queue

void ThumbnailStore::request(const SceneInfo& scene) {
    if (images_.count(scene.id)) return;
    const bool waiting = std::any_of(queue_.begin(), queue_.end(),
                                     [&](const SceneInfo& s) { return s.id == scene.id; });
    if (waiting) return;
    queue_.push_back(scene);
    if (!working_) pump();
}

void ThumbnailStore::pump() {
    working_ = true;
    QTimer::singleShot(config_.stepInterval, this, [this] { processNext(); });
}

void ThumbnailStore::processNext() {
    // A scene whose picture came meanwhile (the ready-made ones taken at start-up, after the menu
    // asked for every scene) is neither read again nor waited for.
    while (!queue_.empty() && images_.count(queue_.front().id)) queue_.pop_front();
    if (queue_.empty()) {
        working_ = false;
        return;
    }
    const SceneInfo scene = queue_.front();
    queue_.pop_front();

    if (auto bundled = loadBundleImage(scene.id)) {
        store(scene.id, std::move(*bundled));
    } else if (auto cached = readImage(cacheFilePath(scene.id))) {
        store(scene.id, std::move(*cached));
    } else if (!render_) {
        // Nothing to render with (no GPU, or Quillmere's files are missing): said at once, and
        // the next scene follows without a pause, since no render needs spacing out.
        emit imageUnavailable(QString::fromStdString(scene.id.rawValue));
        processNext();
        return;
    } else {
        if (renderer_.joinable()) renderer_.join();
        // A render makes the scene by its class: the class registry is closed before the thread
        // starts, which reads it without a lock.
        renderer_ =
            std::thread([this, render = render_, scene, reading = SceneClasses::ReadingThread()] {
                std::optional<QImage> picture =
                    render(scene, QSize(renderWidth, renderHeight), scene.thumbnailHour);
                {
                    std::lock_guard lock(renderedMutex_);
                    rendered_ = Rendered{scene.id, std::move(picture)};
                }
                // Back on the main thread; a store that is going away waits for this thread first
                // and drops the queued call with itself.
                QMetaObject::invokeMethod(this, "renderDone", Qt::QueuedConnection);
            });
        return;
    }
    pump();
}

void ThumbnailStore::renderDone() {
    renderer_.join();
    std::optional<Rendered> done;
    {
        std::lock_guard lock(renderedMutex_);
        done = std::exchange(rendered_, std::nullopt);
    }
    if (done && done->picture && !done->picture->isNull()) {
        writeCache(done->id, *done->picture);
        store(done->id, std::move(*done->picture));
    } else if (done) {
        emit imageUnavailable(QString::fromStdString(done->id.rawValue));
    }
    pump();
}

void ThumbnailStore::writeCache(const SceneID& id, const QImage& picture) const {
    QDir(config_.cacheDirectory).mkpath(cacheFolderName);  // a failure shows as a failed open below
    // Written whole under a temporary name and then renamed, so that a reader never sees half a
    // file.
    QSaveFile file(cacheFilePath(id));
    if (!file.open(QIODevice::WriteOnly)) return;
    QImageWriter writer(&file, "png");
    if (!writer.write(picture)) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

}  // namespace quill
