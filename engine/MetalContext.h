#pragma once
// The one owner of the GPU for the whole program: the device, the command queue, the three depth
// states every scene uses, the "Shared" shader library (full-screen fade functions), the cross-fade
// pipelines by sample count and the scenes' shader libraries, compiled at run time from the
// sources in the resource folder and kept by key. Main thread only, except that scenes may be made
// on another thread: the device, the queue, the depth states and `library` may be used from there.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Expected.h"
#include "engine/SceneError.h"
#include "platform/gpu/Gpu.h"

namespace quill {

class MetalContext {
public:
    // A shader source larger than this is refused unread (ours are tens of kilobytes).
    static constexpr std::size_t maxSourceBytes = 4u << 20;

    // A context over `device` whose shader sources are `<shaderDirectory>/<name>.glsl`; none when
    // the queue, a depth state or the "Shared" library cannot be made.
    static std::shared_ptr<MetalContext> make(std::shared_ptr<gpu::Device> device,
                                              std::filesystem::path shaderDirectory);

    // The process-wide context over the device `makeDevice` gives (the program passes the system's
    // Vulkan device) and the resource folder's shaders, made on the first call. A failure is
    // remembered: every later call gets none without trying again.
    static std::shared_ptr<MetalContext> shared(
        const std::function<std::shared_ptr<gpu::Device>()>& makeDevice);
    // The process-wide context ends in two steps before the program returns, since exit handlers
    // run when the driver's own threads may be gone. closeShared closes its device to new work, so
    // that a scene or thumbnail still being made on another thread gives up at its next step.
    // Once everything that used the context is gone, releaseShared lets go of it: the device
    // waits for its last work and ends here. False when something still holds the device, which
    // is then left as it is until the process ends. `shared` gives none after the release.
    static void closeShared();
    static bool releaseShared();

    const std::shared_ptr<gpu::Device>& device() const { return device_; }
    const std::shared_ptr<gpu::CommandQueue>& queue() const { return queue_; }
    const std::shared_ptr<gpu::DepthStencilState>& depthWrite() const {
        return depthWrite_;
    }  // less, writes
    const std::shared_ptr<gpu::DepthStencilState>& depthRead() const {
        return depthRead_;
    }  // lessEqual, no writes
    const std::shared_ptr<gpu::DepthStencilState>& depthOff() const {
        return depthOff_;
    }  // always, no writes
    // The library compiled from the source "Shared".
    const std::shared_ptr<gpu::Library>& sharedLibrary() const { return shared_; }

    // The library of the named sources, concatenated in order, compiled once per key (the names
    // joined with "+"). A line `#include "<name>.glsl"` in a source stands for that source's
    // text, the first time the library meets the name, and for nothing after that: helpers that
    // sources of different libraries share (Camera) are written once. `prelude` (definitions such
    // as `#define NAME value`) goes before the joined text, which keeps its own line numbers, and
    // is part of the key. A failed compile is not kept, so the next call compiles again.
    Expected<std::shared_ptr<gpu::Library>, SceneError> library(
        const std::vector<std::string>& sources, std::string_view prelude = {});

    // The text a library of the named sources compiles: each source after a line naming it, its
    // includes in place. The first source that cannot be read fails it (after its log line).
    Expected<std::string, SceneError> joinedSource(const std::vector<std::string>& sources) const;

    // The text of `<name>.glsl`, or none (and a log line) when it is absent or not UTF-8.
    std::optional<std::string> loadSource(const std::string& name) const;

    // Compiles a source text; the error carries the compiler's message unchanged.
    gpu::Result<std::shared_ptr<gpu::Library>> compile(std::string_view source) const;

    // The cross-fade pipeline for a sample count, made on first need; none when it cannot be made
    // (nothing is kept then, so the next call tries again).
    std::shared_ptr<gpu::RenderPipelineState> fadePipeline(int sampleCount);

    std::size_t libraryCount() {
        std::lock_guard lock(librariesMutex_);
        return libraries_.size();
    }

private:
    MetalContext() = default;

    // Appends source `name` (marked as met) to `text` with its includes; the name of a source
    // that could not be read, or none.
    std::optional<std::string> appendSource(const std::string& name, std::set<std::string>& met,
                                            std::string& text) const;

    std::shared_ptr<gpu::Device> device_;
    std::filesystem::path shaderDirectory_;
    std::shared_ptr<gpu::CommandQueue> queue_;
    std::shared_ptr<gpu::DepthStencilState> depthWrite_, depthRead_, depthOff_;
    std::shared_ptr<gpu::Library> shared_;
    std::map<int, std::shared_ptr<gpu::RenderPipelineState>> fadePipelines_;
    std::mutex librariesMutex_;
    std::map<std::string, std::shared_ptr<gpu::Library>> libraries_;
};

// Holds the result of the first call of its maker, a failure included, and never calls it again.
class SharedContextSlot {
public:
    std::shared_ptr<MetalContext> get(const std::function<std::shared_ptr<MetalContext>()>& make);
    // Closes the context's device to new work (gpu::Device::close).
    void close();
    // Lets go of the context, for good; true when its device has ended with it (nothing else held
    // it).
    bool release();

private:
    bool tried_ = false;
    std::shared_ptr<MetalContext> context_;
};

}  // namespace quill
