#include "scenes/SceneList.h"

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
    SceneClasses::add<DeepReefScene>("DeepReefScene");
    SceneClasses::add<RainyWindowScene>("RainyWindowScene");
    SceneClasses::add<FairytaleCastleScene>("FairytaleCastleScene");
    SceneClasses::add<AlpineLakeScene>("AlpineLakeScene");
    SceneClasses::add<KoiPondScene>("KoiPondScene");
    SceneClasses::add<CozyLibraryScene>("CozyLibraryScene");
    SceneClasses::add<HarborCityScene>("HarborCityScene");
    SceneClasses::add<NorthernLightsScene>("NorthernLightsScene");
    SceneClasses::add<TropicalBeachScene>("TropicalBeachScene");
    SceneClasses::add<AutumnStreamScene>("AutumnStreamScene");
    SceneClasses::add<CherryGardenScene>("CherryGardenScene");
    SceneClasses::add<DesertNightScene>("DesertNightScene");
    SceneClasses::add<SnowRailwayScene>("SnowRailwayScene");
    SceneClasses::add<EarthOrbitScene>("EarthOrbitScene");
    SceneClasses::add<NebulaScene>("NebulaScene");
    SceneClasses::add<NeonCityScene>("NeonCityScene");
    SceneClasses::add<SeaOfCloudsScene>("SeaOfCloudsScene");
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
