#pragma once
// The one table from Metal-style slots (stage, kind, index) to descriptor bindings of set 0.
//
// Render pipelines and compute pipelines each have one layout, shared by every pipeline of the
// kind, written with push descriptors. Shaders name their bindings with the macros the library
// defines from this table, e.g.
//
//     layout(std430, binding = BIND_VERTEX_BUFFER_2) readonly buffer Instances { vec4 v[]; };
//     layout(binding = BIND_FRAGMENT_TEXTURE_0) uniform texture2D colorTexture;
//     layout(binding = BIND_FRAGMENT_SAMPLER_0) uniform sampler colorSampler;
//
// Buffers and set-bytes share a slot, as in Metal, and are storage buffers (std430). Render-stage
// textures are sampled images; kernel textures are storage images (imageLoad / imageStore).
//
// Kernels see the grid they were dispatched over as `quillGridSize.xyz` (a push constant the
// library declares for them); threads outside it must return at once:
//
//     if (any(greaterThanEqual(gl_GlobalInvocationID, quillGridSize.xyz))) return;

#include <cstdint>
#include <iterator>
#include <optional>

namespace quill::gpu {

enum class SlotStage { vertex, fragment, kernel };
enum class SlotKind { buffer, texture, sampler };

struct SlotRange {
    SlotStage stage;
    SlotKind kind;
    int count;
    std::uint32_t firstBinding;
    const char* macroPrefix;  // the shader macro of index i is macroPrefix + i
};

// Render layout: 32 descriptors, the push-descriptor limit of the smallest device we run on.
inline constexpr SlotRange renderSlots[] = {
    {SlotStage::vertex, SlotKind::buffer, 6, 0, "BIND_VERTEX_BUFFER_"},
    {SlotStage::fragment, SlotKind::buffer, 6, 6, "BIND_FRAGMENT_BUFFER_"},
    {SlotStage::vertex, SlotKind::texture, 4, 12, "BIND_VERTEX_TEXTURE_"},
    {SlotStage::fragment, SlotKind::texture, 10, 16, "BIND_FRAGMENT_TEXTURE_"},
    {SlotStage::vertex, SlotKind::sampler, 2, 26, "BIND_VERTEX_SAMPLER_"},
    {SlotStage::fragment, SlotKind::sampler, 4, 28, "BIND_FRAGMENT_SAMPLER_"},
};
inline constexpr std::uint32_t renderBindingCount = 32;

inline constexpr SlotRange computeSlots[] = {
    {SlotStage::kernel, SlotKind::buffer, 8, 0, "BIND_KERNEL_BUFFER_"},
    {SlotStage::kernel, SlotKind::texture, 8, 8, "BIND_KERNEL_TEXTURE_"},
};
inline constexpr std::uint32_t computeBindingCount = 16;

// Push-constant bytes of every kernel: the dispatched grid size as a uvec4.
inline constexpr std::uint32_t kernelPushConstantBytes = 16;

// The binding of a slot, or none when the index is outside the table.
constexpr std::optional<std::uint32_t> bindingFor(SlotStage stage, SlotKind kind, int index) {
    const bool kernel = stage == SlotStage::kernel;
    const SlotRange* begin = kernel ? computeSlots : renderSlots;
    const SlotRange* end =
        kernel ? computeSlots + std::size(computeSlots) : renderSlots + std::size(renderSlots);
    for (const SlotRange* r = begin; r != end; ++r) {
        if (r->stage == stage && r->kind == kind) {
            if (index < 0 || index >= r->count) return std::nullopt;
            return r->firstBinding + static_cast<std::uint32_t>(index);
        }
    }
    return std::nullopt;
}

}  // namespace quill::gpu
