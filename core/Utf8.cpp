/*
 * Validates UTF-8 one character at a time. utf8CharacterLength decodes the sequence at a position
 * and gives 0 for any malformed one. isUtf8 walks the whole text with it. printable walks the text
 * the same way, copying well-formed characters and writing everything else as \xNN, one byte at a
 * time.
 */
#include "core/Utf8.h"

#include <cstdint>

namespace quill {

std::size_t utf8CharacterLength(std::string_view text, std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    // The lead byte's high bits choose the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx
    // gives 3 and 11110xxx gives 4. A continuation byte (10xxxxxx) or 0xF8 and above gives 0.
    const std::size_t n = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
    if (n == 0 || at + n > text.size()) return 0;
    // The mask keeps only the lead byte's payload bits. For n = 3, 0x7F >> 3 is 0x0F, the four x
    // bits of 1110xxxx.
    std::uint32_t code = n == 1 ? c : c & (0x7Fu >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto d = static_cast<unsigned char>(text[at + k]);
        if ((d & 0xC0) != 0x80) return 0;
        code = (code << 6) | (d & 0x3F);
    }
    // The shortest form is required. For example, C0 80 decodes to 0 in two bytes and is rejected.
    const bool overlong =
        (n == 2 && code < 0x80) || (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8CharacterLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string printable(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = utf8CharacterLength(text, i);
        if (n == 0 || (n == 1 && (c < 0x20 || c == 0x7F) && c != '\n' && c != '\t')) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
            // Only one byte is escaped, so the walk resynchronises at the very next byte: a bad
            // lead byte before valid text costs just that byte.
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

}  // namespace quill
