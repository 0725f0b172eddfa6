#include "scenes/SceneList.h"

#include "core/SceneClassNames.h"
#include "engine/SceneClasses.h"
// The scene classes' headers, which every family adds its line to.
#include "scenes/alpine/AlpineLakeScene.h"
#include "scenes/castle/FairytaleCastleScene.h"
#include "scenes/grove/GroveScene.h"
#include "scenes/rainywindow/RainyWindowScene.h"
#include "scenes/reef/DeepReefScene.h"
#include "scenes/shader/EarthOrbitScene.h"
#include "scenes/shader/KoiPondScene.h"
#include "scenes/shader/LookScenes.h"
#include "scenes/shader/NebulaScene.h"
#include "scenes/shader/NeonCityScene.h"
#include "scenes/shader/SeaOfCloudsScene.h"
#include "scenes/testpattern/TestPatternScene.h"

namespace quill {

namespace {

void addEveryClass() {
    // Every catalogue entry's class under the entry's class name: the name is the class's own, and
    // a class that does not exist stops the build here.
#define QUILL_SCENE(name, constant, Class, ...) SceneClasses::add<Class>(sceneClass::constant);
#include "core/SceneNames.def"
#undef QUILL_SCENE
    // Outside the catalogue: the classes carry their own entries.
    SceneClasses::add<TestPatternScene>(TestPatternScene::info());
    SceneClasses::add<TestPatternScene4>(TestPatternScene4::info());
}

}  // namespace

void registerSceneClasses() {
    static const bool entered = (addEveryClass(), true);
    (void)entered;
}

}  // namespace quill
