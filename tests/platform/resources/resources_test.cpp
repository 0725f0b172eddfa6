#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/resources/Resources.h"
#include "tests/support/TempDir.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

TEST(ResourceSearch, NearestPrefixAboveTheExecutableWins) {
    test::TempDir root("quill-resources");
    const fs::path prefix = root.path / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "lib" / "tools");

    // Nothing anywhere: every folder up to the root was looked at, nearest first, and named.
    ResourceSearch none = searchResources(prefix / "bin");
    EXPECT_FALSE(none.found);
    ASSERT_GE(none.searched.size(), 3u);
    EXPECT_EQ(none.searched[0], prefix / "bin" / kResourceSubfolder);
    EXPECT_EQ(none.searched[1], prefix / kResourceSubfolder);
    EXPECT_EQ(none.searched.back(), fs::path("/") / kResourceSubfolder);
    const std::string text = missingResourcesText(none);
    EXPECT_EQ(text.rfind("Quillmere's files are missing: looked in " + none.searched[0].string() + ", ", 0), 0u) << text;
    EXPECT_NE(text.find((prefix / kResourceSubfolder).string()), std::string::npos);

    // An install: <prefix>/bin finds <prefix>/share/..., as does a program deeper in the prefix
    // (a build tree's tests); the search stops there.
    fs::create_directories(prefix / kResourceSubfolder);
    for (const fs::path& from : {prefix / "bin", prefix / "lib" / "tools", prefix / "bin" / ".." / "bin"}) {
        const ResourceSearch found = searchResources(from);
        ASSERT_TRUE(found.found) << from;
        EXPECT_EQ(*found.found, prefix / kResourceSubfolder);
        EXPECT_EQ(found.searched.back(), *found.found);
    }

    // A nearer folder shadows the prefix's, and a file of that name is no folder.
    fs::create_directories(prefix / "lib" / kResourceSubfolder);
    EXPECT_EQ(searchResources(prefix / "lib" / "tools").found, prefix / "lib" / kResourceSubfolder);
    fs::create_directories(prefix / "bin" / "share" / "quillmere");
    std::ofstream(prefix / "bin" / kResourceSubfolder) << "not a folder";
    EXPECT_EQ(searchResources(prefix / "bin").found, prefix / kResourceSubfolder);

    EXPECT_FALSE(searchResources({}).found);
    EXPECT_TRUE(searchResources({}).searched.empty());
}

// The test programs find the build tree's files by the same rule as the application.
TEST(ResourceSearch, ThisBuildTreeHasItsFiles) {
    EXPECT_TRUE(fs::exists(executableDirectory() / "platform_resources"));
    ASSERT_TRUE(processResources().found) << missingResourcesText(processResources());
    EXPECT_TRUE(fs::is_regular_file(resourcePath("shaders/Shared.glsl")));
}

}  // namespace
}  // namespace quill
