#include "scenes/SceneList.h"

#include "core/SceneClassNames.h"
#include "engine/SceneClasses.h"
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
    SceneClasses::add<DeepReefScene>(sceneClass::deepReef);
    SceneClasses::add<RainyWindowScene>(sceneClass::rainyWindow);
    SceneClasses::add<FairytaleCastleScene>(sceneClass::fairytaleCastle);
    SceneClasses::add<AlpineLakeScene>(sceneClass::alpineLake);
    SceneClasses::add<KoiPondScene>(sceneClass::koiPond);
    SceneClasses::add<CozyLibraryScene>(sceneClass::cozyLibrary);
    SceneClasses::add<HarborCityScene>(sceneClass::harborCity);
    SceneClasses::add<NorthernLightsScene>(sceneClass::northernLights);
    SceneClasses::add<TropicalBeachScene>(sceneClass::tropicalBeach);
    SceneClasses::add<AutumnStreamScene>(sceneClass::autumnStream);
    SceneClasses::add<CherryGardenScene>(sceneClass::cherryGarden);
    SceneClasses::add<DesertNightScene>(sceneClass::desertNight);
    SceneClasses::add<SnowRailwayScene>(sceneClass::snowRailway);
    SceneClasses::add<EarthOrbitScene>(sceneClass::earthOrbit);
    SceneClasses::add<NebulaScene>(sceneClass::nebula);
    SceneClasses::add<NeonCityScene>(sceneClass::neonCity);
    SceneClasses::add<SeaOfCloudsScene>(sceneClass::seaOfClouds);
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
