/*
 * Keeps the process-wide map of scene classes by name, with a closed flag and a count of reading
 * threads. add and remove abort once the registry is closed. makeScene looks up the class,
 * constructs the scene and logs how long that took. sceneEntry and scenesWithoutClass search the
 * catalogue together with the registry.
 */
#include "engine/SceneClasses.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/SceneCatalog.h"
#include "platform/log/EventLog.h"

namespace quill {

namespace {

// The map is a function-local static, so it is built on first use whatever order static
// initialisers run in. std::less<> lets lookups take a string_view without building a string.
std::map<std::string, SceneClass, std::less<>>& registry() {
    static std::map<std::string, SceneClass, std::less<>> classes;
    return classes;
}

// Whether the registry is closed; written on the main thread, before any reading thread starts.
std::atomic<bool> closedNow{false};
// The threads that read the registry now (each ends its count as it ends).
std::atomic<int> readingThreads{0};

// The message is flushed before abort, because abort runs no cleanup that would flush it.
[[noreturn]] void misuse(const std::string& what) {
    std::fprintf(stderr, "SceneClasses: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void requireOpen(std::string_view call, std::string_view name) {
    if (closedNow.load(std::memory_order_acquire))
        misuse(std::string(call) + " " + std::string(name) + " after the registry was closed");
}

}  // namespace

void SceneClasses::add(SceneClass sceneClass) {
    requireOpen("add", sceneClass.name);
    // The name is copied first because sceneClass is moved in the same call, and the order in
    // which arguments are evaluated is unspecified.
    std::string name = sceneClass.name;
    registry().insert_or_assign(std::move(name), std::move(sceneClass));
}

void SceneClasses::remove(std::string_view name) {
    requireOpen("remove", name);
    // Removing a name that is not there does nothing.
    if (auto it = registry().find(name); it != registry().end()) registry().erase(it);
}

void SceneClasses::close() { closedNow.store(true, std::memory_order_release); }

bool SceneClasses::closed() { return closedNow.load(std::memory_order_acquire); }

SceneClasses::ReadingThread::ReadingThread() {
    // The constructor runs on the creating thread before the object is moved into the new thread,
    // so the release store comes before any read that thread makes.
    close();
    readingThreads.fetch_add(1, std::memory_order_relaxed);
}

SceneClasses::ReadingThread::~ReadingThread() {
    // A moved-from object has live_ false, so each thread is counted off exactly once.
    if (live_) readingThreads.fetch_sub(1, std::memory_order_release);
}

SceneClasses::ReopenedForTest::ReopenedForTest() : wasClosed_(closed()) {
    // The check comes before reopening, because any live ReadingThread means another thread may be
    // reading the map.
    if (readingThreads.load(std::memory_order_acquire) != 0)
        misuse("reopened while a thread that reads the registry runs");
    closedNow.store(false, std::memory_order_release);
}

SceneClasses::ReopenedForTest::~ReopenedForTest() {
    // Only a closed state is restored; a registry that was open before stays open.
    if (wasClosed_) close();
}

const SceneClass* SceneClasses::find(std::string_view name) {
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : &it->second;
}

bool SceneClasses::canMake(std::string_view name) {
    const SceneClass* c = find(name);
    // A name entered with an empty factory can be found but not made.
    return c && c->make;
}

Expected<MadeScene, SceneError> makeScene(const SceneInfo& info, MetalContext& metal,
                                          const MediaClock& clock, const SceneSwitches& switches) {
    const SceneClass* sceneClass = SceneClasses::find(info.className);
    if (!sceneClass || !sceneClass->make)
        return Unexpected(SceneError::unknownScene(info.className));
    // Construction is timed on the caller's clock and logged in whole milliseconds, so 0.0123 s is
    // printed as 12.
    const double start = clock();
    const int sampleCount = sceneClass->sampleCount;
    SceneContext context(metal, info, sampleCount, switches);
    auto scene = sceneClass->make(context);
    // The class's own error is passed on unchanged.
    if (!scene) return Unexpected(scene.error());
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.0f", (clock() - start) * 1000.0);
    logEvent("scene " + info.id.rawValue + " ready in " + ms + " ms");
    return MadeScene{std::move(*scene), sampleCount};
}

std::optional<SceneInfo> sceneEntry(std::string_view id) {
    // The catalogue wins. Registered entries are scanned one by one only for ids the catalogue
    // does not know.
    if (auto info = SceneRegistry::catalog().info(SceneID(std::string(id)))) return info;
    for (const auto& [name, sceneClass] : registry())
        if (sceneClass.entry && sceneClass.entry->id.rawValue == id) return sceneClass.entry;
    return std::nullopt;
}

std::vector<SceneInfo> scenesWithoutClass() {
    std::vector<SceneInfo> missing;
    // Results keep the order of the development list.
    for (const SceneInfo& info : SceneRegistry::development())
        if (!SceneClasses::canMake(info.className)) missing.push_back(info);
    return missing;
}

}  // namespace quill
