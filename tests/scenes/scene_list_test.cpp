// The registration list against the catalogue: after registerSceneClasses() every entry's class
// is registered under the entry's class name and can be made, so no catalogue scene is left
// without its renderer; and every entry has its ready-made thumbnail where the program reads it,
// gathered from its family's folder.

#include <filesystem>

#include <gtest/gtest.h>

#include "core/SceneCatalog.h"
#include "engine/SceneClasses.h"
#include "platform/resources/Resources.h"
#include "scenes/SceneList.h"

namespace quill {
namespace {

TEST(SceneList, EveryCatalogueEntryHasAClassThatCanBeMade) {
    registerSceneClasses();
    const std::vector<SceneInfo> entries = SceneRegistry::development();
    ASSERT_FALSE(entries.empty());
    for (const SceneInfo& info : entries) {
        SCOPED_TRACE(info.id.rawValue);
        const SceneClass* sceneClass = SceneClasses::find(info.className);
        ASSERT_NE(sceneClass, nullptr) << info.className << " is not registered";
        EXPECT_EQ(sceneClass->name, info.className);
        EXPECT_TRUE(SceneClasses::canMake(info.className)) << info.className;
    }
    EXPECT_TRUE(scenesWithoutClass().empty());
}

TEST(SceneList, EveryCatalogueEntryHasItsReadyMadeThumbnail) {
    for (const SceneInfo& info : SceneRegistry::all()) {
        const std::filesystem::path picture =
            resourcePath("thumbnails/" + info.id.rawValue + "-thumb.png");
        EXPECT_TRUE(std::filesystem::is_regular_file(picture)) << picture;
    }
}

}  // namespace
}  // namespace quill
