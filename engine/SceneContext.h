#pragma once
// What a scene's constructor receives: the GPU context, its catalogue entry and its sample count,
// with helpers that upload constant tables and meshes. It lives only for the construction call;
// scenes keep what they build from it, never the context itself.

#include <memory>
#include <span>
#include <string>

#include "core/Expected.h"
#include "core/Mesh.h"
#include "core/SceneInfo.h"
#include "engine/MeshBuffers.h"
#include "engine/MetalContext.h"
#include "engine/SceneError.h"

namespace quill {

class SceneContext {
public:
    SceneContext(MetalContext& metal_, const SceneInfo& info_, int sampleCount_)
        : metal(metal_), info(info_), sampleCount(sampleCount_) {}

    MetalContext& metal;
    const SceneInfo& info;
    int sampleCount;

    // A shared-storage buffer holding a copy of `length` bytes, labelled `label`; 16 zero bytes
    // when `length` is 0. SceneError::resource(label) when the device refuses it.
    Expected<std::shared_ptr<gpu::Buffer>, SceneError> makeBuffer(const void* bytes, std::size_t length,
                                                                  const std::string& label) const;

    template <class T>
    Expected<std::shared_ptr<gpu::Buffer>, SceneError> makeBuffer(std::span<const T> records,
                                                                  const std::string& label) const {
        return makeBuffer(records.data(), records.size_bytes(), label);
    }

    // The mesh's vertices labelled `label` and its indices labelled `label + " indices"`.
    Expected<MeshBuffers, SceneError> makeMesh(const Mesh& mesh, const std::string& label) const;
};

}  // namespace quill
