/*
 * Checks that englishList follows English list rules. An empty list gives an empty string and one
 * item stands alone. Two items are joined by the conjunction with no comma. Three or more take
 * commas, with the conjunction before the last item.
 */
#include <gtest/gtest.h>

#include "core/EnglishList.h"

namespace quill {
namespace {

TEST(EnglishList, JoinsLikeAnEnglishSentence) {
    struct Case {
        std::vector<std::string> items;
        const char* conjunction;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "and", ""},
        {{"Alpine Lake"}, "and", "Alpine Lake"},
        {{"Alpine Lake", "Zen Koi Pond"}, "and", "Alpine Lake and Zen Koi Pond"},
        {{"A", "B", "C"}, "and", "A, B, and C"},
        {{"Rainy Window Café", "Alpine Lake", "Zen Koi Pond", "Harbor City Lights"},
         "or",
         "Rainy Window Café, Alpine Lake, Zen Koi Pond, or Harbor City Lights"},
    };
    for (const Case& c : cases) EXPECT_EQ(englishList(c.items, c.conjunction), c.expected);
}

}  // namespace
}  // namespace quill
