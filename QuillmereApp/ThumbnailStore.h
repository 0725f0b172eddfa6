#pragma once
// A picture of every scene, for the settings window's scene cards (full thumbnails) and the menu
// (small rounded ones).
//
// A scene's picture comes, in this order, from the ready-made image in the resource folder
// ("thumbnails/<id>-thumb.png"), from the thumbnail cache ("Quillmere-thumbs/<id>-<tag>.png" in
// the user's cache folder), or from an off-screen render of the scene, which is then written to
// the cache. Requests wait in a queue and are worked off one scene per step, one step every
// 1.2 seconds, on the main thread; a render runs on a thread of its own, and the next step waits
// for its picture.
//
// Every full thumbnail has the same logical size, 288 x 162 (the device pixel ratio carries the
// rest: a 576 x 324 picture has ratio 2); every small one is 128 x 72 pixels at 64 x 36.
//
// The cache tag is "<version>-<build>-<hash>": the hash is 64-bit FNV-1a over every shader
// source (the resource folder's shaders/*.glsl, by file name), written in lower-case base 36, so
// that a new version, build or shader source gives every cache file a new name. Cache files are
// never removed.
//
// Failures (a missing or damaged file, no renderer, a failed render or write) give no picture for
// that step and are not reported. A scene whose render failed is tried again only when it is
// requested again.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include "core/SceneInfo.h"
#include "engine/BgraImage.h"

namespace quill {

class ThumbnailStore final : public QObject {
    Q_OBJECT
public:
    // Renders one picture of a scene at a size in pixels and a local hour of today: the picture,
    // or none when it cannot be made.
    using RenderFunction =
        std::function<std::optional<QImage>(const SceneInfo& scene, QSize pixels, float hour)>;

    struct Config {
        QString resourceDirectory;  // empty: the program's resource folder
        QString
            cacheDirectory;  // folder that holds "Quillmere-thumbs"; empty: the user's cache folder
        QString version;     // the program's version; empty counts as "0"
        QString build;       // the build number; empty counts as "0"
        std::chrono::milliseconds stepInterval{1200};
    };

    static constexpr int shownWidth = 288;
    static constexpr int shownHeight = 162;
    static constexpr int renderWidth = 576;
    static constexpr int renderHeight = 324;
    static constexpr int smallWidth = 128;  // pixels; shown at half
    static constexpr int smallHeight = 72;
    static constexpr qreal smallCornerRadius = 8;  // pixels
    static inline const QString cacheFolderName = QStringLiteral("Quillmere-thumbs");

    explicit ThumbnailStore(Config config, QObject* parent = nullptr);
    // Waits for a render under way; its picture is dropped.
    ~ThumbnailStore() override;

    // The renderer used when neither a ready-made nor a cached picture exists; without one, such
    // scenes get no picture.
    void setRender(RenderFunction render) { render_ = std::move(render); }

    // Takes the ready-made pictures of these scenes that have none yet. Renders nothing, queues
    // nothing.
    void preload(const std::vector<SceneInfo>& scenes);

    // The scene's full thumbnail; when there is none yet, requests it and gives none
    // (imageArrived tells when it comes).
    std::optional<QImage> image(const SceneInfo& scene);

    // The scene's menu picture: the full thumbnail drawn into 128 x 72 pixels with corners of
    // radius 8, made once from whatever full thumbnail is present. None (and a request) while the
    // full thumbnail is missing.
    std::optional<QImage> smallImage(const SceneInfo& scene);

    // Queues the scene unless it has a picture or is already waiting.
    void request(const SceneInfo& scene);

    // ---- state
    const QString& versionTag() const { return versionTag_; }
    // Where the scene's rendered picture is cached under the current tag.
    QString cacheFilePath(const SceneID& id) const;
    // Where the scene's ready-made picture would be.
    QString bundleFilePath(const SceneID& id) const;
    bool working() const { return working_; }
    std::size_t queued() const { return queue_.size(); }
    bool hasImage(const SceneID& id) const { return images_.count(id) > 0; }

    // ---- pieces, usable on their own
    // "<version>-<build>-<hash>" over the *.glsl files of `shaderDirectory`, in file-name order.
    static QString makeVersionTag(const QString& version, const QString& build,
                                  const QString& shaderDirectory);
    // 64-bit FNV-1a, continuing from `hash`.
    static constexpr std::uint64_t fnvOffsetBasis = 0xcbf29ce484222325ULL;
    static std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t hash = fnvOffsetBasis);
    // Lower-case base 36 without leading zeros ("0" for zero).
    static std::string base36(std::uint64_t value);
    // `picture` at the full thumbnails' logical size; a picture not in their proportion is
    // stretched to 576 x 324 pixels first.
    static QImage atShownSize(QImage picture);
    // The rounded menu picture of a full thumbnail; none for a null picture.
    static std::optional<QImage> makeSmall(const QImage& full);
    // A copy of a picture read back from the GPU.
    static QImage imageFromBgra(const BgraImage& picture);

signals:
    // A scene's full thumbnail has arrived (from preload or a step).
    void imageArrived(const QString& sceneId);
    // A step found no picture for the scene and could make none: nothing more comes for it
    // unless it is asked for again.
    void imageUnavailable(const QString& sceneId);

private:
    void pump();
    void processNext();
    std::optional<QImage> loadBundleImage(const SceneID& id) const;
    void store(const SceneID& id, QImage picture);
    void writeCache(const SceneID& id, const QImage& picture) const;

    Config config_;
    QString versionTag_;
    RenderFunction render_;
    std::unordered_map<SceneID, QImage> images_;
    std::unordered_map<SceneID, QImage> small_;
    std::deque<SceneInfo> queue_;
    bool working_ = false;
    // A render's thread, and the picture it hands back (under the lock) for renderDone.
    std::thread renderer_;
    struct Rendered {
        SceneID id;
        std::optional<QImage> picture;
    };
    std::mutex renderedMutex_;
    std::optional<Rendered> rendered_;
    Q_INVOKABLE void renderDone();
};

}  // namespace quill
