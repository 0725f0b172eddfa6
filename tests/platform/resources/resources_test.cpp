#include <gtest/gtest.h>

#include <filesystem>

#include "platform/resources/Resources.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

class ResourceLookup : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("quill-resources-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "bin");
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(ResourceLookup, VariableThenBesideTheExecutableThenInstalled) {
    EXPECT_EQ(findResourceDirectory("/somewhere/else", root / "bin"), fs::path("/somewhere/else"));
    // Nothing there: the folder beside the executable is named, so that readers say what is missing.
    EXPECT_EQ(findResourceDirectory(nullptr, root / "bin"), root / "bin" / "resources");
    fs::create_directories(root / "share" / "quillmere" / "resources");
    EXPECT_EQ(findResourceDirectory("", root / "bin"), root / "share" / "quillmere" / "resources");
    fs::create_directories(root / "bin" / "resources");
    EXPECT_EQ(findResourceDirectory(nullptr, root / "bin"), root / "bin" / "resources");
}

TEST(Resources, ExecutableDirectoryIsThisTestsFolder) {
    EXPECT_TRUE(fs::exists(executableDirectory() / "platform_resources"));
}

}  // namespace
}  // namespace quill
