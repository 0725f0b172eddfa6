// The GPU context and scene errors over the null device: library keys and caching, the exact
// source handed to the compiler, the missing-source and compile-failure texts and log lines, a
// failed context that is never retried, the shared context's end, and the fade pipelines.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/MetalContext.h"
#include "platform/gpu/null/NullDevice.h"
#include "platform/log/EventLog.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// Each test gets its own shader folder under the system temp directory, named after the test. The
// folder holds a copy of the real Shared.glsl plus two small sources. Each test also gets a fresh
// null device whose state records every source handed to its compiler.
class MetalContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name in the path keeps tests from sharing a folder. remove_all first clears
        // anything an earlier run left, since copy_file with default options fails when the target
        // already exists.
        dir = fs::temp_directory_path() /
              (std::string("quill-shaders-") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The real Shared.glsl is needed because make() compiles it before any other library;
        // without it make() gives no context, as AContextWithoutItsSharedLibraryIsNone shows.
        fs::copy_file(fs::path(std::getenv("QUILL_SOURCE_DIR")) / "resources/shaders/Shared.glsl",
                      dir / "Shared.glsl");
        write("Common", "float common() { return 1.0; }");
        write("AlpineLake", "#if defined(FRAGMENT_lake)\nvoid lake() {}\n#endif");
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& name, const std::string& text) {
        // Binary mode writes the text byte for byte, so tests can compare the exact source handed
        // to the compiler, including the non-UTF-8 bytes of the missing-source test.
        std::ofstream(dir / (name + ".glsl"), std::ios::binary) << text;
    }
    std::shared_ptr<MetalContext> make() { return MetalContext::make(device, dir); }
    gpu::NullDeviceState& gpu() { return device->state(); }

    fs::path dir;
    std::shared_ptr<gpu::NullDevice> device = std::make_shared<gpu::NullDevice>();
    // Captures event log lines for the whole test; tests that check the lines of one step call
    // clear() first.
    EventLogCapture log;
};

TEST_F(MetalContextTest, MadeWithQueueDepthStatesAndTheSharedLibrary) {
    auto context = make();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->queue()->label(), "Quillmere");
    auto depth = [](const std::shared_ptr<gpu::DepthStencilState>& s) {
        return std::make_pair(s->descriptor().depthCompareFunction,
                              s->descriptor().depthWriteEnabled);
    };
    // Worked pairs: write uses less and writes depth, read uses lessEqual without writing, and off
    // passes always without writing.
    EXPECT_EQ(depth(context->depthWrite()), std::make_pair(gpu::CompareFunction::less, true));
    EXPECT_EQ(depth(context->depthRead()), std::make_pair(gpu::CompareFunction::lessEqual, false));
    EXPECT_EQ(depth(context->depthOff()), std::make_pair(gpu::CompareFunction::always, false));
    // "Shared" is compiled from the bare file text and is not one of the keyed libraries.
    std::ifstream shared(dir / "Shared.glsl", std::ios::binary);
    std::ostringstream contents;
    contents << shared.rdbuf();
    const std::string text = contents.str();
    // Exactly one compile happens during make(): the shared source, byte-identical to the file,
    // without the "// ---- name.glsl" headers that keyed libraries get.
    ASSERT_EQ(gpu().compiledSources.size(), 1u);
    EXPECT_EQ(gpu().compiledSources[0], text);
    EXPECT_EQ(context->libraryCount(), 0u);
    EXPECT_TRUE(context->sharedLibrary()->function("fullscreenVertex"));
    EXPECT_TRUE(context->sharedLibrary()->function("fadeFragment"));
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(MetalContextTest, LibrariesAreKeyedByTheirSourcesInOrder) {
    write("Grove", "void grove() {}");
    auto context = make();
    auto first = context->library({"Common", "Grove"});
    auto again = context->library({"Common", "Grove"});
    ASSERT_TRUE(first && again);
    EXPECT_EQ(*first, *again);
    // After make() the count is 1 (Shared), after the first Common+Grove it is 2, and the
    // identical second request reuses that library, so it stays 2.
    EXPECT_EQ(gpu().compiledSources.size(), 2u) << "Shared, then Common+Grove once";
    // Order is part of the key, so Grove+Common is a third compile and a second cached library.
    auto reversed = context->library({"Grove", "Common"});
    ASSERT_TRUE(reversed);
    EXPECT_NE(*reversed, *first);
    EXPECT_EQ(gpu().compiledSources.size(), 3u);
    EXPECT_EQ(context->libraryCount(), 2u);

    ASSERT_TRUE(context->library({"Common", "AlpineLake"}));
    // The joined text puts "// ---- <name>.glsl" before each source and ends each with a newline,
    // whether or not the file did.
    EXPECT_EQ(gpu().compiledSources.back(),
              "// ---- Common.glsl\nfloat common() { return 1.0; }\n"
              "// ---- AlpineLake.glsl\n#if defined(FRAGMENT_lake)\nvoid lake() {}\n#endif\n");
}

// An `#include "<name>.glsl"` line stands for that source, the first time a library meets it:
// nested, repeated and self-including includes give each text once; other include lines are
// left to the compiler.
TEST_F(MetalContextTest, AnIncludedSourceTakesThePlaceOfItsLineOnceALibrary) {
    write("Lens", "float lens() { return 2.0; }\n");
    write("Camera", "#include \"Lens.glsl\"\nfloat camera() { return lens(); }");
    // Blanks around # and include are accepted. The second quoted Camera include is dropped
    // because the library already met Camera, and the angle-bracket form is left for the compiler.
    write("Lake",
          "  #  include \"Camera.glsl\"  \nvoid lake() {}\n#include \"Camera.glsl\"\n"
          "#include <Camera.glsl>\n");
    write("Sky", "#include \"Sky.glsl\"\nvoid sky() {}");
    auto context = make();
    ASSERT_TRUE(context->library({"Common", "Lake"}));
    // Trace: Lake's first line expands Camera, which expands Lens. Lens's own trailing newline
    // plus the added one give the blank line after lens(). Lake's last line plus the added newline
    // give the closing "\n\n".
    EXPECT_EQ(gpu().compiledSources.back(),
              "// ---- Common.glsl\nfloat common() { return 1.0; }\n"
              "// ---- Lake.glsl\n"
              "// ---- Camera.glsl\n"
              "// ---- Lens.glsl\nfloat lens() { return 2.0; }\n\n"
              "float camera() { return lens(); }\n"
              "void lake() {}\n#include <Camera.glsl>\n\n");
    // Sky includes itself; since the library has already met Sky, that line is dropped and the
    // text appears once.
    ASSERT_TRUE(context->library({"Sky"}));
    EXPECT_EQ(gpu().compiledSources.back(), "// ---- Sky.glsl\nvoid sky() {}\n");
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(MetalContextTest, AMissingSourceFailsAtOnceWithItsText) {
    auto context = make();
    write("Bad", std::string("float x; // \xC3\x28"));  // not UTF-8: treated as missing
    write("Lost", "void lost() {}\n#include \"Nowhere.glsl\"\n");
    // Opening a FIFO for reading would block until a writer appears; the reader refuses it as not
    // a regular file instead.
    ASSERT_EQ(::mkfifo((dir / "Pipe.glsl").c_str(), 0600), 0);  // refused, not waited for
    struct Case {
        std::vector<std::string> sources;
        std::string missing;
        std::string why;
    };
    // Grove is never written in this test's folder, so it is missing. Reading stops at the first
    // missing source, so Nowhere is never reported in the second case. Lost reaches Nowhere only
    // through its include.
    const Case cases[] = {{{"Common", "Grove"}, "Grove", ""},
                          {{"Grove", "Nowhere"}, "Grove", ""},
                          {{"Common", "Bad"}, "Bad", ": it is not UTF-8 text"},
                          {{"Common", "Lost"}, "Nowhere", ""},
                          {{"Pipe"}, "Pipe", ": it is not a regular file"}};
    for (const Case& c : cases) {
        log.clear();
        const auto compiled = gpu().compiledSources.size();
        auto result = context->library(c.sources);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), SceneError::missingShader(c.missing));
        EXPECT_EQ(result.error().description(), c.missing + ".glsl is missing");
        // The log line adds the folder and any reason to the plain text that description() gives.
        EXPECT_EQ(log.messages(), std::vector<std::string>{c.missing + ".glsl is missing from " +
                                                           dir.string() + c.why})
            << "one line, and the sources after it are not read";
        // Nothing reaches the compiler when any source is missing.
        EXPECT_EQ(gpu().compiledSources.size(), compiled);
    }
}

TEST_F(MetalContextTest, ACompileFailureIsLoggedAndNotKept) {
    auto context = make();
    // This hook makes every later compile fail with this text, which flows unchanged into the
    // error, its description and the log line.
    gpu().compileFailure = [](std::string_view) -> std::optional<std::string> {
        return "source:2: error: 'x' : undeclared identifier";
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        log.clear();
        auto result = context->library({"Common", "AlpineLake"});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(),
                  SceneError::shaderCompile("Common+AlpineLake",
                                            "source:2: error: 'x' : undeclared identifier"));
        EXPECT_EQ(result.error().description(),
                  "Common+AlpineLake didn't compile: source:2: error: 'x' : undeclared identifier");
        EXPECT_EQ(log.messages(),
                  std::vector<std::string>{"shader compile failed (Common+AlpineLake): source:2: "
                                           "error: 'x' : undeclared identifier"});
    }
    // Three compiles: Shared in make() and one per attempt, so a failed library is not cached and
    // libraryCount stays 0.
    EXPECT_EQ(gpu().compiledSources.size(), 3u) << "compiled again on the second load";
    EXPECT_EQ(context->libraryCount(), 0u);
}

TEST_F(MetalContextTest, AContextWithoutItsSharedLibraryIsNone) {
    // A failing Shared compile gives no context and no log line; removing the file instead gives a
    // logged missing-source line.
    gpu().compileFailure = [](std::string_view) -> std::optional<std::string> { return "broken"; };
    EXPECT_FALSE(make());
    EXPECT_TRUE(log.messages().empty()) << "only a missing file is logged";
    fs::remove(dir / "Shared.glsl");
    EXPECT_FALSE(make());
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"Shared.glsl is missing from " + dir.string()});
}

// The slot remembers a failed make: the factory runs once, and the second get returns null without
// calling it.
TEST(SharedContextSlot, AFailureIsNeverRetried) {
    SharedContextSlot slot;
    int attempts = 0;
    auto failing = [&]() -> std::shared_ptr<MetalContext> {
        ++attempts;
        return nullptr;
    };
    EXPECT_FALSE(slot.get(failing));
    EXPECT_FALSE(slot.get(failing));
    EXPECT_EQ(attempts, 1);
}

// As the program quits, the slot closes its context's device (a library asked for then fails
// without a failure line: quitting is no failure), then lets go of the context for good, saying
// whether the device ended with it.
TEST_F(MetalContextTest, TheSharedSlotClosesItsDeviceThenLetsGoOfItForGood) {
    SharedContextSlot held;
    auto context = held.get([&] { return make(); });
    ASSERT_TRUE(context);
    // close() ends the device while the test still holds the context; a library request then fails
    // and logs nothing.
    held.close();
    EXPECT_TRUE(device->closed());
    EXPECT_FALSE(context->library({"Common", "AlpineLake"}));
    EXPECT_TRUE(log.messages().empty());
    context.reset();
    // release() reports false here because the fixture's device member still references the
    // device.
    EXPECT_FALSE(held.release()) << "the test still holds the device";
    int attempts = 0;
    // After release the slot makes nothing more: the factory is not called, even though it would
    // succeed.
    EXPECT_FALSE(held.get([&] {
        ++attempts;
        return make();
    }));
    EXPECT_EQ(attempts, 0) << "made again after the release";

    SharedContextSlot last;
    device = std::make_shared<gpu::NullDevice>();
    // The weak pointer shows the device is destroyed once the fixture's reference is dropped and
    // the slot releases the context.
    const std::weak_ptr<gpu::NullDevice> ended = device;
    ASSERT_TRUE(last.get([&] { return make(); }));
    device.reset();
    EXPECT_TRUE(last.release());
    EXPECT_TRUE(ended.expired());
}

TEST_F(MetalContextTest, FadePipelinesAreKeptBySampleCountOnlyWhenMade) {
    auto context = make();
    // Counts the device log entries for making the fade pipeline at one sample count, to show each
    // count is made only once.
    auto made = [&](int samples) {
        return std::count(gpu().log.begin(), gpu().log.end(),
                          "makeRenderPipelineState fade x" + std::to_string(samples));
    };
    auto one = context->fadePipeline(1);
    ASSERT_TRUE(one);
    EXPECT_EQ(context->fadePipeline(1), one);
    auto four = context->fadePipeline(4);
    ASSERT_TRUE(four);
    EXPECT_NE(four, one);
    EXPECT_EQ(made(1), 1);
    EXPECT_EQ(made(4), 1);
    const auto before = gpu().log.size();
    // Three samples are refused. Neither the device log nor the event log gains an entry, and the
    // refusal is not cached, so each call asks again.
    EXPECT_FALSE(context->fadePipeline(3));  // the device refuses three samples
    EXPECT_FALSE(context->fadePipeline(3));
    EXPECT_EQ(gpu().log.size(), before) << "refused silently, and tried again";
    EXPECT_TRUE(log.messages().empty());
}

// Each SceneError kind builds its description in its own format from the name or text it was made
// with.
TEST(SceneError, Descriptions) {
    const std::pair<SceneError, std::string> cases[] = {
        {SceneError::missingShader("DeepReef"), "DeepReef.glsl is missing"},
        {SceneError::shaderCompile("Common+Grove", "source:3: error"),
         "Common+Grove didn't compile: source:3: error"},
        {SceneError::pipeline("backgroundVertex/backgroundFragment"),
         "pipeline backgroundVertex/backgroundFragment couldn't be made"},
        {SceneError::resource("sand indices"), "couldn't make sand indices"},
        {SceneError::unknownScene("NoSuchScene"), "no scene class NoSuchScene"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.description(), text);
}

}  // namespace
}  // namespace quill
