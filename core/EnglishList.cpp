/*
 * Joins the items with commas and the conjunction, treating two items apart because they take no
 * comma.
 */
#include "core/EnglishList.h"

namespace quill {

std::string englishList(const std::vector<std::string>& items, std::string_view conjunction) {
    const std::string last = std::string(conjunction) + " ";
    if (items.size() == 2) return items[0] + " " + last + items[1];
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        // Three items give "A, B, and C".
        if (i > 0 && i + 1 == items.size()) out += last;
        out += items[i];
    }
    return out;
}

}  // namespace quill
