#include "platform/display/Screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace quill {

std::vector<ScreenInfo> screens() {
    std::vector<ScreenInfo> out;
    const auto list = QGuiApplication::screens();
    for (int i = 0; i < list.size(); ++i) {
        QScreen* s = list[i];
        out.push_back({i, s->name().toStdString(), s->geometry(), s->devicePixelRatio(),
                       s->refreshRate(), s});
    }
    return out;
}

QRect desktopBounds() {
    QRect bounds;
    for (QScreen* s : QGuiApplication::screens()) bounds = bounds.united(s->geometry());
    return bounds;
}

FlippedRect flipRect(const QRect& rect, const QRect& desktop) {
    const double bottom = desktop.y() + desktop.height();
    return {double(rect.x()), bottom - (rect.y() + rect.height()), double(rect.width()),
            double(rect.height())};
}

void flipPoint(double x, double y, const QRect& desktop, double& outX, double& outY) {
    // Row y covers y ... y + 1 going down, so bottom - y - 1 ... bottom - y going up: a pixel
    // stands for the lower-left corner of its square.
    outX = x;
    outY = desktop.y() + desktop.height() - 1 - y;
}

}  // namespace quill
