#pragma once
// Unicode helpers for the feed's texts: UTF-8 to scalars, user-perceived character (extended
// grapheme cluster) counts and the general-category tests of the text rule.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quill::shelftext {

// The scalars of well-formed UTF-8; none for ill-formed input (overlong forms, surrogates,
// values above U+10FFFF, truncated sequences).
std::optional<std::u32string> scalars(std::string_view utf8);

// The number of user-perceived characters.
std::size_t characterCount(const std::u32string& text);

// The first `n` user-perceived characters of well-formed UTF-8 (the whole text when shorter).
std::string prefix(std::string_view utf8, std::size_t n);

// Scalars with the Unicode White_Space property.
bool isWhiteSpace(char32_t c);

// Space separators (Zs) and the tab: what is trimmed from both ends of a text.
bool isTrimmedSpace(char32_t c);

// Line and paragraph separators, controls, format characters, surrogates, private use and
// unassigned scalars: none of these may appear in a shown text.
bool isForbiddenInText(char32_t c);

}  // namespace quill::shelftext
