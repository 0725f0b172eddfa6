#pragma once
// One display's status row, as the settings window lists it.

#include <cstdint>
#include <string>

namespace quill {

struct DisplayStatus {
    std::uint32_t id = 0;  // the display id of the wallpaper window
    std::string name;      // the display's localized name, or "Display" when the window has none
    std::string
        pixels;  // "<width>×<height>" in device pixels, or empty when the window has no display
    std::string label;  // the text of the display's current render decision

    friend bool operator==(const DisplayStatus&, const DisplayStatus&) = default;
};

}  // namespace quill
