#pragma once
// The small look rules of four full-screen shader scenes (the fireplace library, the harbour city,
// the northern-lights cabin and the tropical beach): how much rain, how many lit windows, the
// aurora's strength and pace, the snowfall, the pinned skies, and how far each display's view is
// shifted from the main display's. The scenes pass these values to their shaders.

#include <optional>
#include <string_view>

#include "core/SkyClock.h"

namespace quill {

namespace CozyLibraryLook {

// Rain on the window: "light" 0.4, "none" 0, anything else ("steady") 0.8.
float rain(std::string_view option);
// The shift of a display's view: 0 for the main display, -0.25 and +0.25 for the others.
float displayOffset(int display);

}  // namespace CozyLibraryLook

namespace HarborCityLook {

// The fraction of the city's windows lit (0...1) at a clock hour and daylight (0...1): a few
// all day, most in the evening around 20:00 and some in the morning around 6:48, dimmed by day.
float litFraction(float hour, float daylight);
// The "light" option's sky: "night" a moonlit 20:30, "dusk" the sun just set at 18:30; anything
// else ("clock") the sky unchanged.
SkyState sky(const SkyState& sky, std::string_view light);
// The sideways shift of a display's view: +5.3 per place for odd displays, -5.3 for even ones.
float displayOffset(int display);

}  // namespace HarborCityLook

namespace NorthernLightsLook {

struct Aurora {
    float strength;
    float speed;
    friend constexpr bool operator==(const Aurora&, const Aurora&) = default;
};

// "gentle" (0.55, 0.45); anything else ("strong") (1, 1).
Aurora aurora(std::string_view option);
// Snowfall: 0 for "none" or under reduce motion; else 2 for "heavy" and 1 for anything else,
// halved in low power.
float snowfall(std::string_view option, bool reduceMotion, bool lowPower);
// The clock hour the "sky" option pins: 23.5 for "night"; none otherwise (the real hour stays).
std::optional<float> hour(std::string_view option);
// The sun of the pinned night stands at least this far below the horizon (degrees), so that the
// night is dark and the lights are out even where the summer sun never sets.
inline constexpr float nightSunCeiling = -18;
// The pinned night from the real sky at the pinned hour: its date, moon and sun kept, the sun
// lowered to `nightSunCeiling` where it stands higher.
SkyState night(const SkyState& atHour);
// The sideways shift of a display's view: -0.75 per place for odd displays, +0.75 for even ones.
float displayOffset(int display);

}  // namespace NorthernLightsLook

namespace TropicalBeachLook {

// The beach looks west.
inline constexpr float facing = 270;

struct Sun {
    float elevation;  // degrees
    float azimuth;    // degrees
    friend constexpr bool operator==(const Sun&, const Sun&) = default;
};

// The sun of the endless sunset: a ten-minute cycle from 3.2 degrees down to the horizon and
// back, in the west-south-west (azimuth 262).
Sun sunsetSun(double clock);
// The shift of a display's view: 0 for the main display, -0.8 and +0.8 for the others.
float displayOffset(int display);

}  // namespace TropicalBeachLook

}  // namespace quill
