#pragma once
// The scene kit: what every scene family builds its GPU side with. It makes render and compute
// pipelines, textures, samplers, buffers and meshes and turns every refusal into the SceneError a
// scene reports (the texts are SceneError's); it knows the common texture shapes and samplers,
// runs compute kernels over a grid of threads, and builds family scenes in two phases.
//
// A scene gets its kit from the SceneContext at construction and keeps it (it holds the device,
// never the context), so that per-view resources made later fail the same way.
//
// Two-phase construction. A C++ base class constructor cannot call the overrides of the subclass
// being made, yet a family base class (the shader-scene and grove bases) builds its pipelines from
// the subclass's values and ends with the subclass's set-up hook. Such a base therefore keeps its
// construction in `Made<void> setUp(SceneContext&)` and makes its classes with
// SceneConstruction::make<Scene>(context): the whole object is built first (each subclass
// constructor gives its own fields their starting values), then setUp runs, and a failure leaves
// no scene behind. The classes declare `friend class SceneConstruction;` and keep their
// constructors and setUp protected. The test scene (scenes/testpattern) shows the pattern.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Expected.h"
#include "core/Mesh.h"
#include "engine/BlendMode.h"
#include "engine/MeshBuffers.h"
#include "engine/QuillScene.h"
#include "engine/SceneError.h"
#include "platform/gpu/Gpu.h"

namespace quill {

class SceneContext;

// What a construction step gives: the thing made, or the SceneError that ends the construction.
template <class T>
using Made = Expected<T, SceneError>;

// One colour attachment of a pipeline: format, blend mode and write mask.
gpu::ColorAttachmentDescriptor colorTarget(gpu::PixelFormat format = gpu::PixelFormat::bgra8Unorm,
                                           BlendMode blend = BlendMode::opaque,
                                           unsigned writeMask = gpu::ColorWriteMask::all);

// A render pipeline of a scene's library. The defaults are those of the engine's main pass: one
// bgra8Unorm colour target, no blending, a depth32Float depth target, one sample.
struct PipelineSpec {
    std::string label;
    std::string vertex;
    std::string fragment;  // empty: a depth-only pipeline (no fragment function, no colour)
    std::vector<gpu::ColorAttachmentDescriptor> colors = {colorTarget()};
    gpu::PixelFormat depth = gpu::PixelFormat::depth32Float;  // invalid: no depth target
    int samples = 1;
    bool alphaToCoverage = false;  // honoured only with more than one sample
};

// The common texture shapes. Sizes below 1 are made 1; more than one sample makes a multisample
// texture, a depth above 1 a 3D texture; `levels` fullMipChain asks for every mip level.
inline constexpr int fullMipChain = 0;
// A target that later passes sample: private storage, shader read and render target.
gpu::TextureDescriptor renderTarget(std::string label, gpu::PixelFormat format, int width,
                                    int height, int samples = 1, int levels = 1);
// A target whose contents never leave its pass (memoryless): multisample colour, depth.
gpu::TextureDescriptor transientTarget(std::string label, gpu::PixelFormat format, int width,
                                       int height, int samples = 1);
// A texture kernels write and passes sample (2D, or 3D for a depth above 1): private storage,
// shader read and write.
gpu::TextureDescriptor computeTexture(std::string label, gpu::PixelFormat format, int width,
                                      int height, int depth = 1, int levels = 1);

// The samplers scenes share, with linear filtering unless named nearest; "mipmapped" samplers
// filter between mip levels too.
enum class CommonSampler {
    nearestClamp,
    linearClamp,
    linearRepeat,
    mipmappedClamp,
    mipmappedRepeat
};
gpu::SamplerDescriptor samplerDescriptor(CommonSampler sampler);

// Threadgroups of one SIMD width across and as many rows as the pipeline allows.
gpu::Size3 threadgroupFor(const gpu::ComputePipelineState& pipeline);
// Sets the pipeline and runs it over exactly `threads` threads.
void dispatchThreads(gpu::ComputeCommandEncoder& encoder,
                     const std::shared_ptr<gpu::ComputePipelineState>& pipeline,
                     gpu::Size3 threads);

class SceneKit {
public:
    SceneKit() = default;
    explicit SceneKit(std::shared_ptr<gpu::Device> device) : device_(std::move(device)) {}

    gpu::Device& device() const { return *device_; }
    const std::shared_ptr<gpu::Device>& devicePointer() const { return device_; }

    // SceneError::pipeline with "<vertex>/<fragment>" when a function is missing from the library
    // (the vertex name alone for a depth-only pipeline), and with "<fragment>: <the device's
    // reason>" when the device refuses the pipeline.
    Made<std::shared_ptr<gpu::RenderPipelineState>> renderPipeline(const gpu::Library& library,
                                                                   const PipelineSpec& spec) const;
    // SceneError::pipeline with the kernel's name when it is missing, and with "<kernel>: <the
    // device's reason>" when the device refuses it.
    Made<std::shared_ptr<gpu::ComputePipelineState>> computePipeline(
        const gpu::Library& library, const std::string& kernel) const;

    // SceneError::resource with the label for anything the device cannot make.
    Made<std::shared_ptr<gpu::Texture>> texture(const gpu::TextureDescriptor& descriptor) const;
    // One single-level view per level of the texture, for kernels that write a mip chain level by
    // level; SceneError::resource with the texture's label when one cannot be made.
    Made<std::vector<std::shared_ptr<gpu::Texture>>> levelViews(gpu::Texture& texture) const;
    Made<std::shared_ptr<gpu::SamplerState>> sampler(CommonSampler sampler) const;
    Made<std::shared_ptr<gpu::SamplerState>> sampler(
        const gpu::SamplerDescriptor& descriptor) const;
    Made<std::shared_ptr<gpu::DepthStencilState>> depthState(
        const gpu::DepthStencilDescriptor& descriptor) const;

    // A shared-storage buffer holding a copy of `length` bytes (16 zero bytes when length is 0).
    Made<std::shared_ptr<gpu::Buffer>> buffer(const void* bytes, std::size_t length,
                                              const std::string& label) const;
    template <class T>
    Made<std::shared_ptr<gpu::Buffer>> buffer(std::span<const T> records,
                                              const std::string& label) const {
        return buffer(records.data(), records.size_bytes(), label);
    }
    // The mesh's vertices labelled `label` and its indices labelled `label + " indices"`.
    Made<MeshBuffers> mesh(const Mesh& mesh, const std::string& label) const;

private:
    std::shared_ptr<gpu::Device> device_;
};

// Keeps what a construction step made in `slot`, or gives the step's error, so that a step reads
//     if (auto failed = store(sand_, kit.renderPipeline(library, sandSpec))) return *failed;
template <class T>
std::optional<Unexpected<SceneError>> store(T& slot, Made<T> made) {
    if (!made) return Unexpected(made.error());
    slot = std::move(*made);
    return std::nullopt;
}

// Builds family scenes in two phases (see the top of this file).
class SceneConstruction {
public:
    template <class Scene, class... Args>
    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context, Args&&... args) {
        auto made = makeAs<Scene>(context, std::forward<Args>(args)...);
        if (!made) return Unexpected(made.error());
        return std::unique_ptr<QuillScene>(std::move(*made));
    }
    // The same, keeping the scene's own type (for tests and tools that look inside it).
    template <class Scene, class... Args>
    static Made<std::unique_ptr<Scene>> makeAs(SceneContext& context, Args&&... args) {
        std::unique_ptr<Scene> scene(new Scene(std::forward<Args>(args)...));
        if (auto ready = scene->setUp(context); !ready) return Unexpected(ready.error());
        return scene;
    }
};

}  // namespace quill
