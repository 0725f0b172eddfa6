#include <string>

#include <gtest/gtest.h>

#include "core/Json.h"

namespace {

TEST(ParseJson, AcceptsDocumentsAndRefusesDamageWithAReason) {
    auto ok = quill::parseJson(R"({"scene":"deepReef","n":[1,2]})");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ((*ok)["scene"], "deepReef");

    for (std::string bad : {"", "{", "{\"a\":}", "[1,2", "nul", "{\"a\":1}x"}) {
        auto r = quill::parseJson(bad);
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_NE(r.error().find("malformed"), std::string::npos) << bad;
    }
}

TEST(ParseJson, RefusesDeepNestingAndOversizeDocuments) {
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto r = quill::parseJson(deep);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "document is nested too deeply");

    std::string within = std::string(63, '[') + std::string(63, ']');
    EXPECT_TRUE(quill::parseJson(within).has_value());

    auto big = quill::parseJson(std::string(100, ' ') + "1", {.maxBytes = 50});
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error(), "document is too large");
}

}  // namespace
