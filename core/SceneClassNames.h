#pragma once
// The class name of each catalogue scene, written once: the catalogue entry (SceneEntries.cpp)
// names its class with it and the registration list (scenes/SceneList.cpp) enters the class
// under it, so that the two cannot drift apart.

namespace quill::sceneClass {

inline constexpr char deepReef[] = "DeepReefScene";
inline constexpr char fairytaleCastle[] = "FairytaleCastleScene";
inline constexpr char rainyWindow[] = "RainyWindowScene";
inline constexpr char alpineLake[] = "AlpineLakeScene";
inline constexpr char northernLights[] = "NorthernLightsScene";
inline constexpr char earthOrbit[] = "EarthOrbitScene";
inline constexpr char koiPond[] = "KoiPondScene";
inline constexpr char neonCity[] = "NeonCityScene";
inline constexpr char nebula[] = "NebulaScene";
inline constexpr char tropicalBeach[] = "TropicalBeachScene";
inline constexpr char cozyLibrary[] = "CozyLibraryScene";
inline constexpr char snowRailway[] = "SnowRailwayScene";
inline constexpr char harborCity[] = "HarborCityScene";
inline constexpr char seaOfClouds[] = "SeaOfCloudsScene";
inline constexpr char cherryGarden[] = "CherryGardenScene";
inline constexpr char autumnStream[] = "AutumnStreamScene";
inline constexpr char desertNight[] = "DesertNightScene";

}  // namespace quill::sceneClass
