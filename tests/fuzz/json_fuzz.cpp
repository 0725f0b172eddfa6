#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed = quill::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (parsed) (void)parsed->dump();
    return 0;
}
