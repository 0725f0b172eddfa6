#pragma once
// The window system of the update bar over this process's Qt widget windows. Windows that are
// not widgets (the wallpaper and idle-scene surfaces) are never candidates.
//
// - Order: Qt does not tell the stacking order, so the windows go front to back by our own
//   record of activations (the active window first, then the most recently active ones); windows
//   never active follow in Qt's order.
// - Main window: the most recently active visible window that can become main. Dialogs, popups
//   (menus) and tool windows cannot; tool windows count as panels.
// - The updater's windows carry the property updater::updaterWindowProperty.
// - A window with a title bar (one the window manager decorates) gets the bar as a strip in its
//   top margin: its content moves down by the bar's height. Any other gets it as a child pinned
//   over the top of its content. Either way the bar spans the window's width as it resizes.
// - "Went away": a window is hidden (closing hides) or minimised. "Became key": a window is
//   activated.

#include <map>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "update_banner/BannerWindows.h"

namespace quill {

class QtBannerWindows final : public QObject, public BannerWindows {
public:
    QtBannerWindows();
    ~QtBannerWindows() override;

    std::vector<UpdateWindowCandidate> candidates() const override;
    std::optional<QRectF> frame(WindowId window) const override;
    bool attachBar(WindowId window, UpdateBannerPlacement placement, UpdateBanner& banner) override;
    void detachBar(WindowId window) override;
    void setFrameOrigin(WindowId window, QPointF origin) override;
    void observe(Observer observer) override;
    void stopObserving() override;
    void post(std::function<void()> work) override;

    // A window's number among the candidates (given on first use).
    static WindowId idOf(QWidget* window);
    // The window of that number; null when it is gone.
    static QWidget* widget(WindowId window);
    // The bar in the window, if it holds one.
    QWidget* bar(WindowId window) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Bar {
        QPointer<QWidget> window;
        QPointer<QWidget> view;
        int height = 0;
        int margin = 0;  // what was added to the window's top margin
    };
    static std::vector<QWidget*> frontToBack();
    static QWidget* mainWindow(const std::vector<QWidget*>& frontToBack);
    static void activated(QWidget* window);

    std::map<WindowId, Bar> bars_;
    Observer observer_;
};

}  // namespace quill
