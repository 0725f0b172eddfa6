#include "engine/SceneClasses.h"

#include <cstdio>
#include <map>

#include "core/SceneCatalog.h"
#include "platform/log/EventLog.h"

namespace quill {

namespace {

std::map<std::string, SceneClass, std::less<>>& registry() {
    static std::map<std::string, SceneClass, std::less<>> classes;
    return classes;
}

}  // namespace

void SceneClasses::add(SceneClass sceneClass) {
    std::string name = sceneClass.name;
    registry().insert_or_assign(std::move(name), std::move(sceneClass));
}

void SceneClasses::remove(std::string_view name) {
    if (auto it = registry().find(name); it != registry().end()) registry().erase(it);
}

const SceneClass* SceneClasses::find(std::string_view name) {
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : &it->second;
}

bool SceneClasses::canMake(std::string_view name) {
    const SceneClass* c = find(name);
    return c && c->make;
}

Expected<MadeScene, SceneError> makeScene(const SceneInfo& info, MetalContext& metal, const MediaClock& clock,
                                          const SceneSwitches& switches) {
    const SceneClass* sceneClass = SceneClasses::find(info.className);
    if (!sceneClass || !sceneClass->make) return Unexpected(SceneError::unknownScene(info.className));
    const double start = clock();
    const int sampleCount = sceneClass->sampleCount;
    SceneContext context(metal, info, sampleCount, switches);
    auto scene = sceneClass->make(context);
    if (!scene) return Unexpected(scene.error());
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.0f", (clock() - start) * 1000.0);
    logEvent("scene " + info.id.rawValue + " ready in " + ms + " ms");
    return MadeScene{std::move(*scene), sampleCount};
}

std::optional<SceneInfo> sceneEntry(std::string_view id) {
    if (auto info = SceneRegistry::catalog().info(SceneID(std::string(id)))) return info;
    for (const auto& [name, sceneClass] : registry())
        if (sceneClass.entry && sceneClass.entry->id.rawValue == id) return sceneClass.entry;
    return std::nullopt;
}

std::vector<SceneInfo> scenesWithoutClass() {
    std::vector<SceneInfo> missing;
    for (const SceneInfo& info : SceneRegistry::development())
        if (!SceneClasses::canMake(info.className)) missing.push_back(info);
    return missing;
}

}  // namespace quill
