#pragma once
// What a scene's constructor receives: the GPU context, its catalogue entry, its sample count and
// the developer switches, and the scene kit over the context's device. It lives only for the
// construction call; scenes keep what they build from it (the kit included), never the context
// itself.

#include <memory>
#include <span>
#include <string>

#include "core/Mesh.h"
#include "core/SceneInfo.h"
#include "engine/MeshBuffers.h"
#include "engine/MetalContext.h"
#include "engine/SceneError.h"
#include "engine/SceneKit.h"
#include "engine/SceneSwitches.h"

namespace quill {

class SceneContext {
public:
    SceneContext(MetalContext& metal_, const SceneInfo& info_, int sampleCount_,
                 SceneSwitches switches_ = {})
        : metal(metal_), info(info_), sampleCount(sampleCount_), switches(switches_) {}

    MetalContext& metal;
    const SceneInfo& info;
    int sampleCount;
    SceneSwitches switches;

    SceneKit kit() const { return SceneKit(metal.device()); }

    // A shared-storage buffer holding a copy of `length` bytes, labelled `label`; 16 zero bytes
    // when `length` is 0. SceneError::resource(label) when the device refuses it.
    Made<std::shared_ptr<gpu::Buffer>> makeBuffer(const void* bytes, std::size_t length,
                                                  const std::string& label) const {
        return kit().buffer(bytes, length, label);
    }
    template <class T>
    Made<std::shared_ptr<gpu::Buffer>> makeBuffer(std::span<const T> records,
                                                  const std::string& label) const {
        return kit().buffer(records, label);
    }
    // The mesh's vertices labelled `label` and its indices labelled `label + " indices"`.
    Made<MeshBuffers> makeMesh(const Mesh& mesh, const std::string& label) const {
        return kit().mesh(mesh, label);
    }
};

}  // namespace quill
