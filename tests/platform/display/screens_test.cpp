// Qt's desktop pixels (y down) in the engine's screen coordinates (y up): every pixel row of a
// screen, the top one included, lands inside the screen's flipped rectangle, whose left and bottom
// edges are inside and whose right and top edges are not.

#include <gtest/gtest.h>

#include <vector>

#include <QRect>

#include "platform/display/Screens.h"

namespace quill {
namespace {

struct Case {
    const char* what;
    QRect screen;
    QRect desktop;
};

TEST(Screens, EveryPixelOfAScreenLandsInsideItsFlippedRectangle) {
    const std::vector<Case> cases = {
        {"one screen", QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)},
        {"a shorter screen on the right", QRect(1920, 0, 1280, 1024), QRect(0, 0, 3200, 1080)},
        {"a screen below another", QRect(0, 1080, 2560, 1440), QRect(0, 0, 2560, 2520)},
        {"a desktop that starts left of and above the origin", QRect(-1280, -200, 1280, 800),
         QRect(-1280, -200, 3200, 1280)},
        {"a tiny screen", QRect(5, 7, 3, 2), QRect(0, 0, 8, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FlippedRect f = flipRect(c.screen, c.desktop);
        EXPECT_EQ(f.width, c.screen.width());
        EXPECT_EQ(f.height, c.screen.height());
        const int w = c.screen.width(), h = c.screen.height();
        // (column, row) from the screen's top-left, and where the pixel lands from the flipped
        // rectangle's bottom-left corner.
        struct Pixel {
            int column, row;
            double right, up;
        };
        for (const Pixel p :
             {Pixel{0, 0, 0, h - 1.0}, Pixel{w - 1, h - 1, w - 1.0, 0},
              Pixel{w / 2, h / 2, double(w / 2), double(h - 1 - h / 2)}, Pixel{0, h - 1, 0, 0}}) {
            SCOPED_TRACE(::testing::Message() << "column " << p.column << ", row " << p.row);
            double x = 0, y = 0;
            flipPoint(c.screen.x() + p.column, c.screen.y() + p.row, c.desktop, x, y);
            EXPECT_EQ(x - f.x, p.right);
            EXPECT_EQ(y - f.y, p.up);
            EXPECT_TRUE(x >= f.x && x < f.x + f.width && y >= f.y && y < f.y + f.height);
        }
        // The rows just outside the screen fall outside its rectangle.
        double x = 0, y = 0;
        flipPoint(c.screen.x(), c.screen.y() - 1, c.desktop, x, y);
        EXPECT_EQ(y, f.y + f.height) << "the row above the screen is on its top edge, outside";
        flipPoint(c.screen.x(), c.screen.y() + h, c.desktop, x, y);
        EXPECT_EQ(y, f.y - 1) << "the row below the screen is under its bottom edge";
    }
}

}  // namespace
}  // namespace quill
