#pragma once
// UTF-8 checks for text from outside (files, answers, stored settings), and a printable form of
// such text for the log.

#include <cstddef>
#include <string>
#include <string_view>

namespace quill {

// The length of the well-formed UTF-8 character that starts at `at` (1 to 4), or 0 when the bytes
// there are not one (a stray or truncated sequence, an overlong form, a surrogate, past U+10FFFF).
std::size_t utf8CharacterLength(std::string_view text, std::size_t at);

bool isUtf8(std::string_view text);

// `text` with every byte that is not part of a well-formed character, and every control character
// but the line feed and the tab, written as \xNN: safe to write to a log or a terminal, and still
// valid UTF-8 whatever came in.
std::string printable(std::string_view text);

}  // namespace quill
