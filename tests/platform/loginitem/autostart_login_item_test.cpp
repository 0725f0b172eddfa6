/*
 * Tests how an executable path becomes the Exec value of an autostart desktop entry and reads
 * back. It also covers how AutostartLoginItem writes, reads and removes that entry in a folder,
 * and how setLoginItem turns a login-item service's result into a toggle state and a message.
 * status() is worked out from the file on disk at each call, so the tests edit the entry by hand
 * and expect the status to change.
 */
#include "platform/loginitem/AutostartLoginItem.h"
#include "platform/loginitem/LoginItem.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace quill;

namespace {

using test::readFile;

using test::TempDir;

}  // namespace

// execValue doubles every %. It quotes the whole path when the path holds a space or a character
// that must be escaped. Inside quotes, a backslash, $, ` or " gets a backslash, and then every
// backslash is doubled again as a string escape, so one backslash in the path becomes four.
// Newline and tab become \n and \t, and non-ASCII UTF-8 stays unquoted.
TEST(AutostartExec, QuotesAndEscapesPathsSoTheyReadBackUnchanged) {
    struct Case {
        std::string path;
        std::string value;
    };
    const Case cases[] = {
        {"/usr/bin/quillmere", "/usr/bin/quillmere"},
        {"/opt/My Apps/quillmere", "\"/opt/My Apps/quillmere\""},
        {"/home/k/100%/quillmere", "/home/k/100%%/quillmere"},
        {"/home/k/a\\b",
         "\"/home/k/a\\\\\\\\b\""},  // a backslash: escaped in quotes, then as a string
        {"/home/k/$HOME/`id`", "\"/home/k/\\\\$HOME/\\\\`id\\\\`\""},
        {"/home/k/say \"hi\"; rm -rf ~", "\"/home/k/say \\\\\"hi\\\\\"; rm -rf ~\""},
        {"/home/k/new\nline\ttab", "\"/home/k/new\\nline\\ttab\""},
        {"/home/k/caf\u00e9/\u65e5\u672c/quillmere", "/home/k/caf\u00e9/\u65e5\u672c/quillmere"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(execValue(c.path), c.value) << c.path;
        EXPECT_EQ(execProgram(execValue(c.path)), c.path) << c.path;
    }
    // execProgram returns only the first word: unquoted up to whitespace, or quoted up to the
    // closing quote. Arguments after it, such as %U, are dropped.
    EXPECT_EQ(execProgram("quillmere --minimized %U"), "quillmere");
    EXPECT_EQ(execProgram("\"/a b/quillmere\" -x"), "/a b/quillmere");
    // Empty or blank text, an unclosed quote, an unknown escape, and text joined straight onto a
    // closing quote all give no program.
    for (const char* malformed : {"", "   ", "\"/unclosed", "\"/bad\\escape\"", "\"/a\"b"})
        EXPECT_EQ(execProgram(malformed), std::nullopt) << malformed;
}

// A relative name, an empty path, a control character, or bytes that are not valid UTF-8
// (including the overlong \xc0\xaf) yield no entry.
TEST(AutostartExec, RefusesPathsThatCannotBeWrittenIntoAnEntry) {
    EXPECT_TRUE(autostartEntry("/usr/bin/quillmere").has_value());
    for (const std::string& bad :
         {std::string("quillmere"), std::string(""), std::string("/usr/bin/quill\x01mere"),
          std::string("/usr/bin/\xff\xfe"), std::string("/usr/bin/\xc0\xaf")})
        EXPECT_EQ(autostartEntry(bad), std::nullopt) << bad;
}

// After registerItem, status() reads enabled only while the file's Desktop Entry group names this
// executable in Exec and is neither hidden nor autostart-disabled.
TEST(AutostartLoginItem, RegisterWritesTheEntryAndStatusFollowsIt) {
    TempDir dir;
    const fs::path folder = dir.path / "autostart";  // created when missing
    const std::string exe = "/opt/Quill Apps/quillmere";
    AutostartLoginItem item(exe, folder.string());
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    ASSERT_TRUE(item.registerItem().has_value());
    EXPECT_EQ(item.entryPath(), (folder / "com.kelda3920.Quillmere.desktop").string());
    EXPECT_EQ(
        readFile(item.entryPath()),
        "[Desktop Entry]\nType=Application\nName=Quillmere\nComment=Live wallpaper\n"
        "Exec=\"/opt/Quill Apps/quillmere\"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
              1);  // no temp left

    // Switched off by the user in the desktop's settings, or left by a copy elsewhere: not on.
    for (const char* edited :
         {"[Desktop Entry]\nType=Application\nExec=\"/opt/Quill Apps/quillmere\"\nHidden=true\n",
          "[Desktop Entry]\nType=Application\nExec=\"/opt/Quill "
          "Apps/quillmere\"\nX-GNOME-Autostart-enabled=false\n",
          "[Desktop Entry]\nType=Application\nExec=/old/place/quillmere\n",
          "[Other]\nExec=\"/opt/Quill Apps/quillmere\"\n[Desktop Entry]\nType=Application\n"}) {
        // Each edit overwrites the entry with one of four variants: hidden, autostart disabled, a
        // different Exec, or Exec outside the Desktop Entry group.
        std::ofstream(item.entryPath()) << edited;
        EXPECT_EQ(item.status(), LoginItemStatus::notRegistered) << edited;
    }
    ASSERT_TRUE(item.registerItem().has_value());  // replaces the stale entry
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);

    ASSERT_TRUE(item.unregisterItem().has_value());
    EXPECT_FALSE(fs::exists(item.entryPath()));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(item.unregisterItem().has_value());  // nothing to remove is no failure
}

// A file standing where the folder should be makes the save fail with a message that starts with
// the fixed prefix. A relative executable is refused before anything is written.
TEST(AutostartLoginItem, FailuresGiveATextAndLeaveNothingBehind) {
    TempDir dir;
    std::ofstream(dir.path / "autostart") << "a file where the folder should be";
    AutostartLoginItem blocked("/usr/bin/quillmere", (dir.path / "autostart").string());
    const auto result = blocked.registerItem();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().rfind("The login item could not be saved: ", 0), 0u) << result.error();

    AutostartLoginItem relative("quillmere", dir.path.string());
    ASSERT_FALSE(relative.registerItem().has_value());
    EXPECT_FALSE(fs::exists(relative.entryPath()));
    EXPECT_EQ(relative.status(), LoginItemStatus::notRegistered);
}

// With no arguments, the item uses $XDG_CONFIG_HOME/autostart and the running program read from
// /proc/self/exe.
TEST(AutostartLoginItem, DefaultFolderIsTheXdgAutostartFolder) {
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    AutostartLoginItem item;
    EXPECT_EQ(item.entryPath(),
              (dir.path / "autostart" / "com.kelda3920.Quillmere.desktop").string());
    EXPECT_EQ(item.executable(), fs::read_symlink("/proc/self/exe").string());
    ASSERT_TRUE(item.registerItem().has_value());
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
}

// state.on follows the service's status after the call, not the value asked for. message is the
// failure text if there was one, else the approval hint when approval is required, else empty.
TEST(SetLoginItem, ReportsTheServicesStatusAndItsMessages) {
    FakeLoginItem service;
    LoginItemState state = setLoginItem(service, true);
    EXPECT_TRUE(state.on);
    EXPECT_EQ(state.message, std::nullopt);

    // A desktop that asks for approval: no error, not on, and the hint.
    service.current = LoginItemStatus::notRegistered;
    service.statusAfterRegister = LoginItemStatus::requiresApproval;
    state = setLoginItem(service, true);
    EXPECT_FALSE(state.on);
    EXPECT_EQ(state.message, loginItemApprovalText);

    // An error replaces the hint, and the toggle shows the actual status.
    service.failure = "The login item could not be saved: Permission denied.";
    state = setLoginItem(service, false);
    EXPECT_FALSE(state.on);
    EXPECT_EQ(state.message, "The login item could not be saved: Permission denied.");
    // With the failure still set and the service reporting enabled, asking for off still shows on.
    service.current = LoginItemStatus::enabled;
    state = setLoginItem(service, false);
    EXPECT_TRUE(state.on);

    // A later success clears it.
    service.failure.reset();
    state = setLoginItem(service, false);
    EXPECT_FALSE(state.on);
    EXPECT_EQ(state.message, std::nullopt);
}
