// The settings reader over arbitrary bytes: decoding never fails, gives a sanitised record, and a
// record that encodes reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quill::QuillSettings;
    const QuillSettings first =
        QuillSettings::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!(first.sanitized() == first)) std::abort();
    const auto text = first.encoded();
    if (!text) return 0;
    if (text->empty()) std::abort();
    if (!(QuillSettings::decode(*text) == first)) std::abort();
    return 0;
}
