#pragma once
// How a library's source text becomes one compile per entry point.
//
// Each entry point is a function guarded by its stage and name:
//
//     #if defined(FRAGMENT_fadeFragment)
//     layout(location = 0) out vec4 color;
//     void fadeFragment() { ... }
//     #endif
//
// Every VERTEX_, FRAGMENT_ and KERNEL_ name in a preprocessor line is an entry point. Its compile
// defines <STAGE>_<name>, <name> as main, STAGE_VERTEX / STAGE_FRAGMENT / STAGE_KERNEL for shared
// code, and the binding macros of BindingTable.h. Sources carry no #version line (the compiler
// is told GLSL 4.60); error lines keep the numbering of the source.

#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/GpuTypes.h"

namespace quill::gpu {

struct EntryPoint {
    FunctionStage stage;
    std::string name;
    bool operator==(const EntryPoint&) const = default;
};

// Entry points in order of first appearance, each once.
std::vector<EntryPoint> findEntryPoints(std::string_view source);

// The full text compiled for one entry point: the definitions above, then the source.
std::string entryPointSource(std::string_view source, const EntryPoint& entry);

}  // namespace quill::gpu
