#pragma once
// The displays, from Qt. The first screen of the list is the main display.

#include <string>
#include <vector>

#include <QRect>

class QScreen;

namespace quill {

struct ScreenInfo {
    int index = 0;  // position in the list; 0 is the main display
    std::string name;
    QRect geometry;           // in device-independent pixels (points), Qt's virtual desktop
    double backingScale = 1;  // device pixels per point
    double refreshRate = 60;  // frames a second
    QScreen* screen = nullptr;
};

std::vector<ScreenInfo> screens();

// Converts a pixel of Qt's virtual desktop (y down) to the engine's screen coordinates (y up,
// origin at the bottom-left of the desktop's bounding rectangle), and a rectangle likewise. A
// rectangle holds its left and bottom edges, not its right and top ones, so a pixel becomes the
// lower-left corner of its square: the pixels of a screen land inside its flipped rectangle, the
// bottom-left one on its corner.
struct FlippedRect {
    double x, y, width, height;
};
FlippedRect flipRect(const QRect& rect, const QRect& desktop);
void flipPoint(double x, double y, const QRect& desktop, double& outX, double& outY);
// The bounding rectangle of every screen.
QRect desktopBounds();

}  // namespace quill
