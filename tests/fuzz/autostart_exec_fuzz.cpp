// The autostart entry's Exec reader over arbitrary bytes: nothing may crash; a program it reads
// written back (quoted and escaped as entries require) reads back unchanged, and so does any
// absolute path made of the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Utf8.h"
#include "platform/loginitem/AutostartLoginItem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto program = quill::execProgram(bytes)) {
        if (quill::execProgram(quill::execValue(*program)) != *program) std::abort();
    }
    const std::string path = "/" + std::string(bytes);
    if (quill::autostartEntry(path)) {  // a path an entry can hold
        if (quill::execProgram(quill::execValue(path)) != path) std::abort();
    }
    return 0;
}
