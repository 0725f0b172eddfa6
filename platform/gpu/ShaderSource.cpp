/*
 * Finds the entry points in a shader source and builds the text compiled for each. findEntryPoints
 * hands every preprocessor line to scanDirective, which adds each stage-prefixed name once, in
 * order of first appearance; entryPointSource then puts stage, guard, name and binding-slot
 * defines ahead of the unchanged source.
 */
#include "platform/gpu/ShaderSource.h"

#include <cctype>

#include "platform/gpu/BindingTable.h"

namespace quill::gpu {

namespace {

// The cast keeps isalnum away from negative char values, which it does not accept.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

struct StagePrefix {
    const char* prefix;
    FunctionStage stage;
};
constexpr StagePrefix stagePrefixes[] = {
    {"VERTEX_", FunctionStage::vertex},
    {"FRAGMENT_", FunctionStage::fragment},
    {"KERNEL_", FunctionStage::kernel},
};

const char* stageMacro(FunctionStage stage) {
    switch (stage) {
        case FunctionStage::vertex: return "STAGE_VERTEX";
        case FunctionStage::fragment: return "STAGE_FRAGMENT";
        case FunctionStage::kernel: return "STAGE_KERNEL";
    }
    return "";
}

const char* stagePrefix(FunctionStage stage) {
    for (const auto& p : stagePrefixes)
        if (p.stage == stage) return p.prefix;
    return "";
}

void scanDirective(std::string_view line, std::vector<EntryPoint>& out) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A prefix counts only where a word starts, so MY_VERTEX_a is skipped; in #if
        // defined(FRAGMENT_fade) || defined(VERTEX_fade) both fade entry points are found.
        if (i > 0 && isWordChar(line[i - 1])) continue;
        for (const auto& p : stagePrefixes) {
            const std::string_view prefix = p.prefix;
            if (line.substr(i, prefix.size()) != prefix) continue;
            std::size_t end = i + prefix.size();
            while (end < line.size() && isWordChar(line[end])) ++end;
            // A bare prefix, or a name starting with a digit, is not taken.
            if (end == i + prefix.size()) continue;
            if (std::isdigit(static_cast<unsigned char>(line[i + prefix.size()])) != 0) continue;
            EntryPoint entry{p.stage,
                             std::string(line.substr(i + prefix.size(), end - i - prefix.size()))};
            bool seen = false;
            for (const auto& e : out) seen = seen || e == entry;
            if (!seen) out.push_back(std::move(entry));
            // The loop's ++i then skips line[end], which is not a word character, so no word start
            // is missed.
            i = end;
            break;
        }
    }
}

}  // namespace

std::vector<EntryPoint> findEntryPoints(std::string_view source) {
    std::vector<EntryPoint> out;
    std::size_t start = 0;
    // The <= lets a last line without a newline be scanned; start then moves past the end and
    // stops the loop.
    while (start <= source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string_view::npos) end = source.size();
        std::string_view line = source.substr(start, end - start);
        // Spaces and tabs may come before the '#'.
        std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line[first] == '#')
            scanDirective(line.substr(first), out);
        start = end + 1;
    }
    return out;
}

std::string entryPointSource(std::string_view source, const EntryPoint& entry) {
    std::string text;
    text += "#define ";
    text += stageMacro(entry.stage);
    text += " 1\n#define ";
    text += stagePrefix(entry.stage);
    // For a fragment entry point fade this gives STAGE_FRAGMENT 1, FRAGMENT_fade 1 and fade
    // defined as main.
    text += entry.name + " 1\n#define " + entry.name + " main\n";
    auto defineSlots = [&text](const auto& ranges) {
        // A range with firstBinding 3 and count 2 defines its macroPrefix followed by 0 as 3 and
        // followed by 1 as 4.
        for (const SlotRange& r : ranges)
            for (int i = 0; i < r.count; ++i)
                text += "#define " + std::string(r.macroPrefix) + std::to_string(i) + " " +
                        std::to_string(r.firstBinding + static_cast<std::uint32_t>(i)) + "\n";
    };
    if (entry.stage == FunctionStage::kernel) {
        defineSlots(computeSlots);
        text += "layout(push_constant) uniform QuillGrid { uvec4 quillGridSize; };\n";
    } else {
        defineSlots(renderSlots);
    }
    // The source's first line is numbered 1 again, so compiler errors keep the source's own line
    // numbers.
    text += "#line 1\n";
    text += source;
    return text;
}

}  // namespace quill::gpu
