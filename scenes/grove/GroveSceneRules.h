#pragma once
// What makes each grove scene itself, without the GPU: the class-level values the grove renderer
// reads from its scene class, and the per-frame rules (sky, moonlight, falling particles, the
// moving mesh, extra lamps and extra shader vectors) as pure functions of the frame.
//
// The grove renderer keeps one GroveSceneValues per scene class and the fields of its last
// update as a GroveFrameState. Its update applies the scene's adjustSky to the frame's sky (with
// the frame's options); every other rule reads the state after that update. A scene class only
// names its values and forwards its hooks to the functions here:
//
//   hook            Autumn                       Cherry                   Desert Snow adjustSky
//   AutumnStreamRules::GoldenSky CherryGardenRules        DesertNightRules        SnowRailwayRules
//   moonlight       values.moonlight             values.moonlight         DesertNightRules
//   values.moonlight fallingCount    AutumnStreamRules            CherryGardenRules
//   DesertNightRules        SnowRailwayRules moverOffset     none                         none none
//   SnowRailwayRules lampList        empty                        empty                    empty
//   SnowRailwayRules extraUniforms   three zero vectors           three zero vectors
//   DesertNightRules        three zero vectors
//
// Option values are read by key every frame; an absent option takes its default, and a value
// that is none of the listed ones takes the last case of its rule.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Math.h"
#include "core/Mesh.h"
#include "core/NightExposure.h"
#include "core/Settings.h"
#include "core/SkyClock.h"
#include "core/TimeZone.h"
#include "scenes/grove/AutumnWoods.h"
#include "scenes/grove/CherryGarden.h"
#include "scenes/grove/DesertDunes.h"
#include "scenes/grove/GroveWorld.h"
#include "scenes/grove/SnowRailway.h"

namespace quill {

// The world of a scene class that builds none.
inline GroveWorld emptyGroveWorld() { return GroveWorld{}; }

// A grove scene class's fixed values. The member initialisers are the renderer's own; each
// scene's record below changes only what differs for it.
struct GroveSceneValues {
    // Scene kind, also sent to the shaders: above 1.5 the wide-landscape camera (parallax reach
    // 0.9, near plane 0.5) and a ground that casts sun shadow; below 0.5 leaf cards of 6
    // vertices instead of 4.
    float variant = 0;
    float viewAzimuth = 180;         // compass direction the camera faces (degrees)
    float fieldOfView = 0.8028514f;  // vertical, radians (46 degrees)
    float3 eyePosition{0, 1.9f, 7.5f};
    float3 targetPosition{0, 2.2f, -6};
    GroveWorld (*makeWorld)() = emptyGroveWorld;
    float displayYawStep = 0.5f;  // radians, for displays other than the first
    float shadowHalfExtent = 17;  // the sun-shadow box
    float3 shadowCentre{0, 2, -4};
    float fogDensity = 0.01f;
    float farDistance = 160;
    NightExposure::Curve exposureCurve = NightExposure::Curve::cherryGarden();
    float nightAmbient = 1;         // scale of the ambient light's night floor
    float2 waterSpan{-44, 9.5f};    // (far z, near z) of the water quad
    Mesh (*moverMesh)() = nullptr;  // the moving mesh, none when null
    bool hasWater = true;           // water plane and reflection pass
    std::optional<std::string_view> extraShaderSource = std::nullopt;  // a fourth shader source
    // The main pass's sky vertex shader (the reflection's is always the grove's own).
    std::string_view skyVertexName = "groveSkyVertex";
    std::string_view skyFragmentName = "groveSkyFragment";
    std::string_view solidFragmentName = "groveSolidFragment";
    std::string_view groundVertexName = "groveSolidVertex";
    // The ground's grid as a ground vertex shader of the class's own reads it (GROVE_GROUND_ROWS,
    // GROVE_GROUND_COLUMNS); none when the rows are 0.
    GroundGrid groundGrid{};
    // Strength of the moon's light; the Desert replaces it by its sky rule.
    float moonlight = 0.06f;
    // Whether the main pass leaves out the back faces of the trees' tubes
    // (GrovePasses::cullsBackFaces): where no view looks into a branch's open end. The garden's
    // low boughs, seen from under them, show the insides of a few.
    bool cullsBark = false;
};

// The fields of a grove scene's last update that its per-frame rules read.
struct GroveFrameState {
    SceneOptionValues options;
    SkyState sky;      // the frame's sky after the scene's adjustSky
    double clock = 0;  // the scene clock, seconds
    bool lowPower = false;
    bool reduceMotion = false;
};

// The scene vectors of a frame (uniforms 28 to 30).
using GroveExtraUniforms = std::array<float4, 3>;

namespace AutumnStreamRules {

inline constexpr GroveSceneValues values{
    .variant = 1,
    .viewAzimuth = 215,
    .fieldOfView = 0.8377581f,
    .eyePosition = {0.3f, 1.75f, 8.2f},
    .targetPosition = {0.6f, 2.3f, -6},
    .makeWorld = AutumnWoods::world,
    .shadowHalfExtent = 19,
    .shadowCentre = {0, 2, -6},
    .fogDensity = 0.0115f,
    .exposureCurve = NightExposure::Curve::autumnStream(),
    .nightAmbient = 3.2f,
    .moonlight = 0.11f,
    .cullsBark = true,
};

// Falling leaves for the "leaves" option: "many" 230, "few" 69, anything else ("some") 138.
int fallingCount(const GroveFrameState& state);

// The sky rule of the "light" option: "golden" shows the sky of 15.5 h on the frame sky's local
// date at its place, whatever the hour; anything else ("clock") the frame's sky. The golden sky
// is made once for each frame sky date (the host makes a new frame sky, with a new date, only now
// and then) and kept until another date comes; the scene keeps one GoldenSky.
class GoldenSky {
public:
    // `currentZone` gives the machine's current time zone, asked each time a golden sky is made.
    explicit GoldenSky(std::function<TimeZone()> currentZone = TimeZone::current)
        : currentZone_(std::move(currentZone)) {}

    SkyState adjust(const SkyState& sky, const SceneOptionValues& options);

private:
    std::function<TimeZone()> currentZone_;
    std::optional<std::pair<Date, SkyState>> golden_;  // the frame sky date it was made for
};

}  // namespace AutumnStreamRules

namespace CherryGardenRules {

inline constexpr GroveSceneValues values{
    .viewAzimuth = 200,
    .fieldOfView = 0.7679449f,
    .eyePosition = {0, 1.75f, 7.6f},
    .targetPosition = {0.1f, 2.35f, -6},
    .makeWorld = CherryGarden::world,
    .fogDensity = 0.008f,
};

// CherryGarden::sky of the "light" option ("clock" when absent).
SkyState adjustSky(const SkyState& sky, const SceneOptionValues& options);
// CherryGarden::petals of the "petals" option.
int fallingCount(const GroveFrameState& state);

}  // namespace CherryGardenRules

namespace DesertNightRules {

inline constexpr float3 eye{0, DesertDunes::eyeHeight, 12};

inline constexpr GroveSceneValues values{
    .variant = 3,
    .fieldOfView = DesertDunes::fovY,
    .eyePosition = eye,
    .targetPosition = eye + DesertDunes::look,
    .makeWorld = DesertDunes::world,
    .displayYawStep = 0.52f,
    .shadowHalfExtent = 150,
    .shadowCentre = {0, 5, -110},
    .fogDensity = 0.0016f,
    .farDistance = 1400,
    .exposureCurve = NightExposure::Curve::desertNight(),
    .hasWater = false,
    .extraShaderSource = "DesertNight",
    .skyVertexName = "desertSkyVertex",
    .skyFragmentName = "desertSky",
    .solidFragmentName = "desertSolid",
    .groundVertexName = "desertGroundVertex",
    .groundGrid = DesertDunes::groundGrid,
};

// Whether the "sky" option asks for the fixed best night ("best", the default) rather than the
// real sky (any other value).
bool bestSky(const SceneOptionValues& options);

// The best sky: the frame's sky with the sun at -30 and a 20 % moon at 13 degrees up, azimuth 74
// (illumination 0.6); the real sky: the frame's sky.
SkyState adjustSky(const SkyState& sky, const SceneOptionValues& options);

// DesertDunes::moonlight for the sky option and the state's sun.
float moonlight(const GroveFrameState& state);

// No falling particles.
int fallingCount(const GroveFrameState& state);

// The celestial axes x, y, z (CelestialFrame::axes) and the shooting stars:
// (x, meteor interval), (y, 0), (z, real sky flag). The best sky takes
// CelestialFrame::bestView of the sky's latitude and the scene clock; the real sky the sidereal
// time of the sky's date and longitude, its latitude, facing south. The meteor interval is
// DesertMeteors::interval of the "meteors" option ("sometimes" when absent), 0 under reduce
// motion; the flag is 1 for the real sky, 0 for the best.
GroveExtraUniforms extraUniforms(const GroveFrameState& state);

}  // namespace DesertNightRules

namespace SnowRailwayRules {

inline constexpr GroveSceneValues values{
    .variant = 2,
    .viewAzimuth = 225,
    .fieldOfView = 0.6981316f,
    .eyePosition = {0, 6.2f, 27},
    .targetPosition = {0, 7.6f, -10},
    .makeWorld = SnowRailway::world,
    .displayYawStep = 0.42f,
    .shadowHalfExtent = 46,
    .shadowCentre = {0, 6, -10},
    .fogDensity = 0.0035f,
    .farDistance = 420,
    .exposureCurve = NightExposure::Curve::snowRailway(),
    .waterSpan = {-175, 30},
    .moverMesh = SnowRailway::trainMesh,
    .cullsBark = true,
};

// SnowRailway::sky of the "light" option ("clock" when absent).
SkyState adjustSky(const SkyState& sky, const SceneOptionValues& options);
// SnowRailway::flakes of the "snow" option ("light" when absent).
int fallingCount(const GroveFrameState& state);

// The train now: SnowRailway::train of the "train" option ("sometimes" when absent) at the scene
// clock; never under reduce motion.
std::optional<SnowRailway::TrainPosition> train(const GroveFrameState& state);

// Where the train mesh stands now, (x, 9.32, -10) on the viaduct; none (not drawn) without a
// train.
std::optional<float3> moverOffset(const GroveFrameState& state);

// The train's two lamps, warm lights 8 units behind and 12 ahead of its centre (reach 5.5); none
// without a train.
std::vector<GroveLamp> lampList(const GroveFrameState& state);

}  // namespace SnowRailwayRules

}  // namespace quill
