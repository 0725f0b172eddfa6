#pragma once
// Joining titles into an English sentence part, the same whatever the user's language:
// "A", "A and B", "A, B, and C".

#include <string>
#include <string_view>
#include <vector>

namespace quill {

// One item alone; two joined by " <conjunction> "; three or more separated by ", " with
// ", <conjunction> " before the last. Empty for no items.
std::string englishList(const std::vector<std::string>& items,
                        std::string_view conjunction = "and");

}  // namespace quill
