// The JSON readers over arbitrary bytes. Reading an object member by member never fails where
// reading it whole succeeds, and then finds the same values and no damage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = quill::parseJson(text);
    if (parsed) (void)parsed->dump();

    static constexpr std::string_view wanted[] = {"a", "b", "scene", ""};
    auto members = quill::parseJsonMembers(text, wanted);
    // The parser takes a NUL byte for the end of the text; the member reader reads on.
    if (!parsed || !parsed->is_object() || text.find('\0') != std::string_view::npos) return 0;
    if (!members || !members->damage.empty()) std::abort();
    nlohmann::json expected = nlohmann::json::object();
    for (std::string_view key : wanted)
        if (const auto it = parsed->find(std::string(key)); it != parsed->end())
            expected[std::string(key)] = *it;
    if (members->values != expected) std::abort();
    return 0;
}
