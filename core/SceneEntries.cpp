// The catalogue entries of the seventeen scenes: their texts, options and measured costs.

#include "core/SceneClassNames.h"
#include "core/SceneInfo.h"

namespace quill {

namespace {
using Choice = SceneOption::Choice;
constexpr auto noHelp = std::nullopt;
const std::string liveWeatherHelp =
    "Live weather is from MET Norway for the place in Settings \u203a Weather. With no place, or "
    "offline, the sky stays fair.";
}  // namespace

const SceneInfo& SceneInfo::deepReef() {
    static const SceneInfo info(
        SceneID::deepReef(), "Deep Reef",
        "A coral reef with twelve kinds of fish, giant clams and soft coral, sunbeams and "
        "caustics; it glows at night.",
        sceneClass::deepReef, {}, false, 12.0f, SceneCost(1.4, 0.59), false);
    return info;
}

const SceneInfo& SceneInfo::fairytaleCastle() {
    static const SceneInfo info(
        SceneID::fairytaleCastle(), "Fairytale Castle",
        "A lantern-lit castle over a misty lake at night, with fireworks now and then.",
        sceneClass::fairytaleCastle,
        {SceneOption(
             "fireworks", "Fireworks",
             {Choice("often", "Often"), Choice("sometimes", "Now and then"), Choice("off", "Off")},
             "sometimes", "On battery (with Run on Battery on) there are fewer bursts."),
         SceneOption("sky", "Sky",
                     {Choice("clock", "Darker as the night goes on"),
                      Choice("twilight", "Always twilight"), Choice("night", "Always deep night")},
                     "clock", noHelp)},
        false, 21.0f, SceneCost(1.07, 0.45), false);
    return info;
}

const SceneInfo& SceneInfo::rainyWindowCafe() {
    static const SceneInfo info(
        SceneID::rainyWindowCafe(), "Rainy Window Caf\u00e9",
        "Rain runs down the glass of a caf\u00e9 window; the city glows softly beyond. Heavier "
        "when it really rains.",
        sceneClass::rainyWindow,
        {SceneOption("view", "View",
                     {Choice("street", "From the caf\u00e9, out to the street"),
                      Choice("cafe", "From the street, into the caf\u00e9")},
                     "street", noHelp),
         SceneOption("rain", "Rain",
                     {Choice("weather", "Follows the real weather"), Choice("light", "Light"),
                      Choice("steady", "Steady"), Choice("heavy", "Heavy")},
                     "weather",
                     "Following the weather needs a place (Settings \u203a Weather). When it "
                     "isn\u2019t raining there, a light rain still falls.")},
        true, 20.5f, SceneCost(0.26, 0.145), false);
    return info;
}

const SceneInfo& SceneInfo::alpineLake() {
    static const SceneInfo info(
        SceneID::alpineLake(), "Alpine Lake",
        "Peaks, pines and a mirror lake under your real sky: the sun, moon, clouds, rain, snow "
        "and fog where you are.",
        sceneClass::alpineLake,
        {SceneOption("weather", "Weather",
                     {Choice("live", "Live weather where you are"), Choice("clear", "Always clear"),
                      Choice("partlyCloudy", "Always a few clouds"),
                      Choice("cloudy", "Always overcast"), Choice("rain", "Always rain"),
                      Choice("snow", "Always snow"), Choice("fog", "Always fog")},
                     "live", liveWeatherHelp)},
        true, 7.3f, SceneCost(1.24, 0.55), true);
    return info;
}

const SceneInfo& SceneInfo::northernLightsCabin() {
    static const SceneInfo info(
        SceneID::northernLightsCabin(), "Northern Lights Cabin",
        "A log cabin in deep snow by a frozen lake, the northern lights dancing over the peaks.",
        sceneClass::northernLights,
        {SceneOption("aurora", "Northern lights",
                     {Choice("strong", "Bright and lively"), Choice("gentle", "Soft and slow")},
                     "strong", noHelp),
         SceneOption("snow", "Snowfall",
                     {Choice("gentle", "A few flakes"),
                      Choice("heavy", "Snowing (more, bigger flakes)"), Choice("none", "None")},
                     "gentle", noHelp),
         SceneOption("sky", "Sky",
                     {Choice("clock", "Follows the clock (the lights come out at night)"),
                      Choice("night", "Always night")},
                     "clock", noHelp)},
        false, 22.0f, SceneCost(0.13, 1.191), true);
    return info;
}

const SceneInfo& SceneInfo::earthOrbit() {
    static const SceneInfo info(
        SceneID::earthOrbit(), "Earth from Orbit",
        "The Earth below a slow orbit, lit by the real sun right now: day, the twilight line, "
        "city lights at night.",
        sceneClass::earthOrbit,
        {SceneOption("view", "View",
                     {Choice("orbit", "From orbit, drifting over your part of the world"),
                      Choice("globe", "The whole globe, your side")},
                     "orbit", noHelp),
         SceneOption("clouds", "Clouds", {Choice("some", "Some"), Choice("few", "Few")}, "some",
                     noHelp)},
        false, 12.0f, SceneCost(0.03, 0.283), false);
    return info;
}

const SceneInfo& SceneInfo::zenKoiPond() {
    static const SceneInfo info(
        SceneID::zenKoiPond(), "Zen Koi Pond",
        "Koi glide under lily pads in a quiet garden pond. Blossoms in spring, lotus in summer, "
        "maple leaves in autumn, frost in winter.",
        sceneClass::koiPond,
        {SceneOption(
             "season", "Season",
             {Choice("date", "Follows the date"), Choice("spring", "Spring"),
              Choice("summer", "Summer"), Choice("autumn", "Autumn"), Choice("winter", "Winter")},
             "date", "South of the equator the seasons follow your hemisphere (with a place set)."),
         SceneOption("rain", "Rain on the water",
                     {Choice("weather", "When it really rains"), Choice("never", "Never")},
                     "weather", noHelp)},
        true, 11.0f, SceneCost(0.09, 1.89), true);
    return info;
}

const SceneInfo& SceneInfo::neonCityRain() {
    static const SceneInfo info(
        SceneID::neonCityRain(), "Neon City Rain",
        "Rain on a narrow city street at night: neon signs buzzing, their colors smeared across "
        "the wet road.",
        sceneClass::neonCity,
        {SceneOption("time", "Time",
                     {Choice("night", "Always night"),
                      Choice("clock", "Follows the clock (a grey rainy day by day)")},
                     "night", noHelp),
         SceneOption(
             "rain", "Rain",
             {Choice("steady", "Steady"), Choice("light", "Light"), Choice("heavy", "Heavy")},
             "steady", noHelp)},
        false, 22.0f, SceneCost(0.06, 1.529), true);
    return info;
}

const SceneInfo& SceneInfo::nebulaFlythrough() {
    static const SceneInfo info(
        SceneID::nebulaFlythrough(), "Nebula Flythrough",
        "A slow drift through glowing clouds of gas and dust, past young blue and golden stars.",
        sceneClass::nebula,
        {SceneOption("speed", "Speed", {Choice("drift", "Drifting"), Choice("cruise", "Cruising")},
                     "drift", noHelp),
         SceneOption("palette", "Colors",
                     {Choice("classic", "Rose and teal"), Choice("ember", "Ember and gold"),
                      Choice("ice", "Ice and violet")},
                     "classic", noHelp)},
        false, 12.0f, SceneCost(0.06, 1.165), false);
    return info;
}

const SceneInfo& SceneInfo::tropicalBeach() {
    static const SceneInfo info(
        SceneID::tropicalBeach(), "Tropical Beach Sunset",
        "Waves wash up a quiet beach under swaying palms as the sun sets over the sea.",
        sceneClass::tropicalBeach,
        {SceneOption("sky", "Sky",
                     {Choice("sunset", "Always sunset"),
                      Choice("clock", "Follows the clock (day, sunset, moonlit night)")},
                     "sunset", noHelp),
         SceneOption("waves", "Waves", {Choice("gentle", "Gentle"), Choice("rolling", "Rolling")},
                     "gentle", noHelp)},
        false, 18.5f, SceneCost(0.03, 1.196), false);
    return info;
}

const SceneInfo& SceneInfo::cozyLibrary() {
    static const SceneInfo info(
        SceneID::cozyLibrary(), "Cozy Fireplace Library",
        "A fire crackles between shelves of books while rain runs down the window; an armchair "
        "waits by the lamp.",
        sceneClass::cozyLibrary,
        {SceneOption("rain", "Rain on the window",
                     {Choice("steady", "Steady"), Choice("light", "Light"), Choice("none", "None")},
                     "steady", noHelp),
         SceneOption("outside", "Outside",
                     {Choice("clock", "Follows the clock"), Choice("night", "Always evening")},
                     "clock", noHelp)},
        false, 21.0f, SceneCost(0.04, 0.481), false);
    return info;
}

const SceneInfo& SceneInfo::snowRailway() {
    static const SceneInfo info(
        SceneID::snowRailway(), "Snowy Mountain Railway",
        "Snow falls on a mountain valley; now and then a lit train crosses the stone viaduct over "
        "the river.",
        sceneClass::snowRailway,
        {SceneOption(
             "train", "Train",
             {Choice("sometimes", "Now and then"), Choice("often", "Often"), Choice("off", "Off")},
             "sometimes", noHelp),
         SceneOption("snow", "Snowfall",
                     {Choice("light", "Light"), Choice("heavy", "Heavy"), Choice("none", "None")},
                     "light", noHelp),
         SceneOption("light", "Light",
                     {Choice("clock", "Follows the clock"), Choice("night", "Always night"),
                      Choice("dusk", "Always blue hour")},
                     "clock", noHelp)},
        false, 17.2f, SceneCost(1.23, 0.455), false);
    return info;
}

const SceneInfo& SceneInfo::harborCity() {
    static const SceneInfo info(
        SceneID::harborCity(), "Harbor City Lights",
        "A skyline across the water: windows come on at dusk, ferries cross, cars stream over the "
        "bridge; rain and snow when it's real.",
        sceneClass::harborCity,
        {SceneOption("light", "Light",
                     {Choice("clock", "Follows the clock"), Choice("night", "Always night"),
                      Choice("dusk", "Always dusk")},
                     "clock", noHelp),
         SceneOption("weather", "Weather",
                     {Choice("live", "Live weather where you are"), Choice("clear", "Always clear"),
                      Choice("rain", "Always rain"), Choice("snow", "Always snow"),
                      Choice("fog", "Always fog")},
                     "live", liveWeatherHelp)},
        true, 19.5f, SceneCost(0.22, 1.173), false);
    return info;
}

const SceneInfo& SceneInfo::seaOfClouds() {
    static const SceneInfo info(
        SceneID::seaOfClouds(), "Above the Clouds",
        "A sea of clouds drifts toward you, snowy peaks standing far off: golden mornings, blue "
        "days, moonlit nights.",
        sceneClass::seaOfClouds,
        {SceneOption("light", "Light",
                     {Choice("clock", "Follows the clock"), Choice("golden", "Always golden hour"),
                      Choice("night", "Always moonlit night")},
                     "clock", noHelp),
         SceneOption("speed", "Speed", {Choice("drift", "Drifting"), Choice("cruise", "Cruising")},
                     "drift", noHelp)},
        false, 16.2f, SceneCost(0.45, 1.19), false);
    return info;
}

const SceneInfo& SceneInfo::cherryGarden() {
    static const SceneInfo info(
        SceneID::cherryGarden(), "Cherry Blossom Garden",
        "Cherry trees in full bloom around a still pond; petals drift down, and lamps light the "
        "blossoms after dark.",
        sceneClass::cherryGarden,
        {SceneOption("petals", "Falling petals",
                     {Choice("some", "Some"), Choice("many", "Many"), Choice("few", "A few")},
                     "some", noHelp),
         SceneOption("light", "Light",
                     {Choice("clock", "Follows the clock"), Choice("morning", "Always morning"),
                      Choice("night", "Always lamplit night")},
                     "clock", noHelp)},
        false, 9.5f, SceneCost(2.4, 0.439), false);
    return info;
}

const SceneInfo& SceneInfo::autumnStream() {
    static const SceneInfo info(
        SceneID::autumnStream(), "Autumn Forest Stream",
        "A brook runs over stones through a forest in full autumn color; leaves drift down and "
        "float away.",
        sceneClass::autumnStream,
        {SceneOption("leaves", "Falling leaves",
                     {Choice("some", "Some"), Choice("many", "Many"), Choice("few", "A few")},
                     "some", noHelp),
         SceneOption(
             "light", "Light",
             {Choice("clock", "Follows the clock"), Choice("golden", "Always golden afternoon")},
             "clock", noHelp)},
        false, 15.5f, SceneCost(2.28, 0.444), false);
    return info;
}

const SceneInfo& SceneInfo::desertNight() {
    static const SceneInfo info(
        SceneID::desertNight(), "Desert Night Sky",
        "Moonlit dunes under the arch of the Milky Way, with a shooting star now and then.",
        sceneClass::desertNight,
        {SceneOption("sky", "Sky",
                     {Choice("best", "The Milky Way's bright core, always night"),
                      Choice("real", "The real sky for your place and time")},
                     "best", "The real sky turns with the hours; by day it shows a desert day."),
         SceneOption(
             "meteors", "Shooting stars",
             {Choice("sometimes", "Now and then"), Choice("often", "Often"), Choice("off", "Off")},
             "sometimes", noHelp)},
        false, 23.0f, SceneCost(0.65, 0.502), false);
    return info;
}

}  // namespace quill
