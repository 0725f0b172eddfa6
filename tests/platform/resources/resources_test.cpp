#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/resources/OutsideFile.h"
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
    EXPECT_EQ(none.searched[0], prefix / "bin" / resourceSubfolder);
    EXPECT_EQ(none.searched[1], prefix / resourceSubfolder);
    EXPECT_EQ(none.searched.back(), fs::path("/") / resourceSubfolder);
    const std::string text = missingResourcesText(none);
    EXPECT_EQ(
        text.rfind("Quillmere's files are missing: looked in " + none.searched[0].string() + ", ",
                   0),
        0u)
        << text;
    EXPECT_NE(text.find((prefix / resourceSubfolder).string()), std::string::npos);

    // An install: <prefix>/bin finds <prefix>/share/..., as does a program deeper in the prefix
    // (a build tree's tests); the search stops there.
    fs::create_directories(prefix / resourceSubfolder);
    for (const fs::path& from :
         {prefix / "bin", prefix / "lib" / "tools", prefix / "bin" / ".." / "bin"}) {
        const ResourceSearch found = searchResources(from);
        ASSERT_TRUE(found.found) << from;
        EXPECT_EQ(*found.found, prefix / resourceSubfolder);
        EXPECT_EQ(found.searched.back(), *found.found);
    }

    // A nearer folder shadows the prefix's, and a file of that name is no folder.
    fs::create_directories(prefix / "lib" / resourceSubfolder);
    EXPECT_EQ(searchResources(prefix / "lib" / "tools").found, prefix / "lib" / resourceSubfolder);
    fs::create_directories(prefix / "bin" / "share" / "quillmere");
    std::ofstream(prefix / "bin" / resourceSubfolder) << "not a folder";
    EXPECT_EQ(searchResources(prefix / "bin").found, prefix / resourceSubfolder);

    EXPECT_FALSE(searchResources({}).found);
    EXPECT_TRUE(searchResources({}).searched.empty());
}

// The test programs find the build tree's files by the same rule as the application.
TEST(ResourceSearch, ThisBuildTreeHasItsFiles) {
    EXPECT_TRUE(fs::exists(executableDirectory() / "platform_resources"));
    ASSERT_TRUE(processResources().found) << missingResourcesText(processResources());
    EXPECT_TRUE(fs::is_regular_file(resourcePath("shaders/Shared.glsl")));
}

// Whatever stands in a file's place, reading it never waits: only a regular file within the
// limit is read, anything else is refused at once with its reason.
TEST(OutsideFile, OnlyARegularFileWithinTheLimitIsRead) {
    test::TempDir root("quill-outside");
    const fs::path regular = root.path / "regular", large = root.path / "large",
                   fifo = root.path / "fifo", socketPath = root.path / "socket";
    std::ofstream(regular) << "1234";
    std::ofstream(large) << "12345";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    EXPECT_EQ(readOutsideFile(regular, 4), std::string("1234"));
    EXPECT_EQ(checkOutsideFile(regular), std::nullopt);
    const std::pair<fs::path, FileRefusal::Kind> refused[] = {
        {large, FileRefusal::Kind::tooLarge},
        {root.path / "none", FileRefusal::Kind::missing},
        {fifo, FileRefusal::Kind::notRegular},
        {root.path, FileRefusal::Kind::notRegular},
        {"/dev/zero", FileRefusal::Kind::notRegular},
        {socketPath, FileRefusal::Kind::unreadable},
        {regular / "below", FileRefusal::Kind::unreadable},
    };
    for (const auto& [path, kind] : refused) {
        SCOPED_TRACE(path.string());
        const auto read = readOutsideFile(path, 4);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind, kind);
        EXPECT_FALSE(read.error().reason.empty());
        if (kind != FileRefusal::Kind::tooLarge) {
            EXPECT_EQ(checkOutsideFile(path).value().kind, kind);
        }
    }
    ::close(listener);
}

}  // namespace
}  // namespace quill
