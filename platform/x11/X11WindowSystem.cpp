/*
 * Each Window wraps one InputSceneWindow on the Qt screen that matches its display and registers
 * itself in the system's windows_ set. Frame changes, ordering, closing and destruction all call
 * windowChanged, which rebuilds the OcclusionWatcher's display areas and ignored windows from that
 * set. Coverage changes come back from the watcher, are posted to the event loop and handed to
 * onOcclusionChanged for each open wallpaper on that display. Qt's screen signals are coalesced
 * into one onScreensChanged per burst. Displays are matched between Qt and the engine by hashed
 * output names, and frames are converted between Qt's y-down desktop and the engine's y-up points.
 */
#include "platform/x11/X11WindowSystem.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include "platform/display/SceneWindow.h"
#include "platform/display/Screens.h"

namespace quill {

namespace {

// A scene window that reports input (idle windows) and tells its owner about type rewrites.
class InputSceneWindow final : public SceneWindow {
public:
    InputSceneWindow(std::shared_ptr<gpu::Device> device, QScreen* screen)
        : SceneWindow(std::move(device), screen) {}
    std::function<void()> onInput;

protected:
    void keyPressEvent(QKeyEvent*) override { input(); }
    // Every key press counts as input through keyPressEvent; a release counts only for the four
    // modifier keys.
    void keyReleaseEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Shift || e->key() == Qt::Key_Control || e->key() == Qt::Key_Alt ||
            e->key() == Qt::Key_Meta)
            input();  // a modifier alone
    }
    void mousePressEvent(QMouseEvent*) override { input(); }
    void wheelEvent(QWheelEvent*) override { input(); }

private:
    void input() {
        if (onInput) onInput();
    }
};

QRect qtRect(const DisplayFrame& f) {
    // Back from the engine's y-up coordinates to Qt's virtual desktop.
    const QRect desktop = desktopBounds();
    // The frame's top edge is measured from the desktop's top: with desktop bounds at y 0 and
    // height 1440, a frame at y 0 with height 1080 sits at Qt y 360.
    const double top = desktop.y() + desktop.height() - (f.y + f.height);
    return QRect(static_cast<int>(f.x), static_cast<int>(top), static_cast<int>(f.width),
                 static_cast<int>(f.height));
}

}  // namespace

class X11WindowSystem::Window final : public PlatformWindow {
public:
    Window(X11WindowSystem& system, const DisplayScreen& screen, bool idle,
           std::function<void()> onInput)
        : system_(system), screen_(screen), idle_(idle) {
        QScreen* qscreen = system.qtScreen(screen);
        // Coverage is read from the window manager of the default X screen only.
        const QScreen* primary = QGuiApplication::primaryScreen();
        // Only windows on a screen that shares the primary screen's virtual desktop get an area in
        // the watcher; windowChanged leaves the others out.
        followsCoverage_ = primary && primary->virtualSiblings().contains(qscreen);
        auto* window = new InputSceneWindow(system.device_, qscreen);
        window->onInput = std::move(onInput);
        window_ = window;
        if (idle) {
            window_->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
            window_->setCursor(Qt::BlankCursor);
        } else {
            window_->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                              Qt::WindowTransparentForInput);
            window_->setTitle(QStringLiteral("Quillmere wallpaper"));
        }
        window_->setGeometry(qtRect(screen.frame));
        // create makes the native window before it is shown, so markDesktop can set its type
        // before it is mapped.
        window_->create();
        markDesktop();
        // Registered only once the native window exists, since windowChanged reads the native id
        // of every registered window.
        system_.windows_.insert(this);
    }
    ~Window() override {
        // Removed first, so the windowChanged that follows no longer lists this window's area or
        // id.
        system_.windows_.erase(this);
        system_.windowChanged();
        // Deleted from the event loop: a window may be closed from inside its own input handler.
        window_->hide();
        window_->deleteLater();
    }

    std::shared_ptr<SurfaceLayer> layer() override { return window_->layer(); }
    DisplayFrame frame() const override { return screen_.frame; }
    void setFrame(const DisplayFrame& frame) override {
        screen_.frame = frame;
        window_->setGeometry(qtRect(frame));
        system_.windowChanged();
    }
    void orderFront() override {
        if (idle_) {
            window_->showFullScreen();
            window_->raise();
            window_->requestActivate();
        } else {
            // The desktop type is set again before show, since a change of flags makes Qt rewrite
            // it.
            markDesktop();
            window_->show();
            window_->lower();
        }
        system_.windowChanged();
    }
    void close() override {
        window_->hide();
        // A closed window stays registered, so it is still ignored as a coverer, but isWallpaper
        // turns false and windowChanged drops its area.
        closed_ = true;
        system_.windowChanged();
    }
    bool visible() const override {
        // Idle windows, a system without a watcher and a display without an id always count as
        // visible; otherwise the watcher's last stored state decides.
        return idle_ || !system_.watcher_ || !screen_.displayID ||
               !system_.watcher_->covered(*screen_.displayID);
    }
    std::optional<DisplayScreen> screen() const override {
        // Looked up again by display id, so the result carries the display's current frame and
        // scale; none once the display is gone.
        for (const DisplayScreen& s : system_.screens())
            if (s.displayID == screen_.displayID) return s;
        return std::nullopt;
    }

    // Flags changes make Qt rewrite the window type: the desktop type is set again after them.
    void markDesktop() {
        if (!idle_ && system_.desktop_)
            system_.desktop_->setDesktopType(static_cast<std::uint32_t>(window_->winId()));
    }

    std::uint32_t nativeID() const { return static_cast<std::uint32_t>(window_->winId()); }
    bool isWallpaper() const { return !idle_ && !closed_; }
    bool followsCoverage() const { return followsCoverage_; }
    const DisplayScreen& displayScreen() const { return screen_; }
    QRect pixelRect() const {
        const QRect r = window_->geometry();
        // Qt geometry is in device-independent pixels; scaling by the ratio gives device pixels,
        // so (1920, 0, 1920×1080) at ratio 2 becomes (3840, 0, 3840×2160).
        const double scale = window_->devicePixelRatio();
        return QRect(static_cast<int>(r.x() * scale), static_cast<int>(r.y() * scale),
                     static_cast<int>(r.width() * scale), static_cast<int>(r.height() * scale));
    }

private:
    X11WindowSystem& system_;
    DisplayScreen screen_;
    bool idle_;
    bool closed_ = false;
    bool followsCoverage_ = true;
    InputSceneWindow* window_;
};

X11WindowSystem::X11WindowSystem(std::shared_ptr<gpu::Device> device,
                                 std::unique_ptr<x11::X11Desktop> desktop, QObject* parent)
    : QObject(parent), device_(std::move(device)), desktop_(std::move(desktop)) {
    if (desktop_) {
        watcher_ = std::make_unique<x11::OcclusionWatcher>(*desktop_);
        watcher_->onChange = [this](std::uint32_t key, bool) {
            // Reported from the event loop: the change may be found while windows are being made
            // or closed, and the handler reconfigures every window.
            QTimer::singleShot(0, this, [this, key] {
                // A copy is iterated and each window is checked again against windows_, since
                // onOcclusionChanged may close or destroy windows while the loop runs.
                for (Window* w : std::set<Window*>(windows_))
                    if (windows_.count(w) && w->isWallpaper() &&
                        w->displayScreen().displayID == key && onOcclusionChanged)
                        onOcclusionChanged(*w);
            });
        };
    }
    watchScreens();
}

X11WindowSystem::~X11WindowSystem() {
    // The host's callbacks are cleared before the watcher goes, so no report reaches the host
    // during teardown.
    onScreensChanged = nullptr;
    onOcclusionChanged = nullptr;
    watcher_.reset();
}

void X11WindowSystem::watchScreens() {
    const auto changed = [this] {
        // Coalesced: a hot-plug sends several signals in a row.
        if (screensPending_) return;
        screensPending_ = true;
        QTimer::singleShot(0, this, [this] {
            screensPending_ = false;
            watchScreens();
            if (onScreensChanged) onScreensChanged();
        });
    };
    auto* app = qGuiApp;
    if (!app) return;
    // All of this object's connections are dropped and made again, so a repeat call adds no
    // duplicate slots and a newly added screen gets its geometryChanged connection.
    QObject::disconnect(app, nullptr, this, nullptr);
    QObject::connect(app, &QGuiApplication::screenAdded, this, changed);
    QObject::connect(app, &QGuiApplication::screenRemoved, this, changed);
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, this, changed);
    for (QScreen* s : QGuiApplication::screens()) {
        QObject::disconnect(s, nullptr, this, nullptr);
        QObject::connect(s, &QScreen::geometryChanged, this, changed);
    }
}

std::optional<std::uint32_t> X11WindowSystem::displayID(const std::string& outputName,
                                                        int occurrence) {
    if (outputName.empty()) return std::nullopt;
    // With occurrence 2, "HDMI-1" is hashed as "HDMI-1#2"; the first occurrence keeps the bare
    // name.
    const std::string name =
        occurrence > 1 ? outputName + "#" + std::to_string(occurrence) : outputName;
    // FNV-1a: start from the 32-bit offset basis, then for each byte xor it in and multiply by the
    // FNV prime, wrapping modulo 2^32.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    // A hash of 0 becomes 1, so an id is never 0.
    return hash == 0 ? 1 : hash;
}

std::vector<std::pair<QScreen*, std::optional<std::uint32_t>>> X11WindowSystem::listScreens()
    const {
    // The primary screen first: it is the main display.
    QList<QScreen*> list = QGuiApplication::screens();
    if (QScreen* primary = QGuiApplication::primaryScreen(); primary && list.indexOf(primary) > 0) {
        list.removeAll(primary);
        list.prepend(primary);
    }
    std::vector<std::pair<QScreen*, std::optional<std::uint32_t>>> out;
    std::map<QString, int> seen;
    for (QScreen* s : list)
        out.emplace_back(s, displayID(s->name().toStdString(), ++seen[s->name()]));
    return out;
}

std::vector<DisplayScreen> X11WindowSystem::screens() {
    std::vector<DisplayScreen> out;
    const QRect desktop = desktopBounds();
    for (const auto& [s, id] : listScreens()) {
        const FlippedRect f = flipRect(s->geometry(), desktop);
        out.push_back(DisplayScreen{id, s->name().toStdString(),
                                    DisplayFrame{f.x, f.y, f.width, f.height},
                                    s->devicePixelRatio()});
    }
    return out;
}

QScreen* X11WindowSystem::qtScreen(const DisplayScreen& screen) {
    for (const auto& [s, id] : listScreens())
        if (id == screen.displayID) return s;
    return QGuiApplication::primaryScreen();
}

std::unique_ptr<PlatformWindow> X11WindowSystem::makeWallpaperWindow(const DisplayScreen& screen) {
    return std::make_unique<Window>(*this, screen, false, nullptr);
}

std::unique_ptr<PlatformWindow> X11WindowSystem::makeIdleWindow(const DisplayScreen& screen,
                                                                std::function<void()> onInput) {
    return std::make_unique<Window>(*this, screen, true, std::move(onInput));
}

void X11WindowSystem::windowChanged() {
    if (!watcher_) return;
    std::map<std::uint32_t, x11::PixelRect> areas;
    std::set<std::uint32_t> ours;
    for (Window* w : windows_) {
        // Every window of ours, idle or closed included, is ignored as a coverer; only open
        // wallpapers that follow coverage and have an id get an area, and a later window with the
        // same id replaces an earlier one's area.
        ours.insert(w->nativeID());
        if (!w->isWallpaper() || !w->followsCoverage() || !w->displayScreen().displayID) continue;
        const QRect r = w->pixelRect();
        areas[*w->displayScreen().displayID] = x11::PixelRect{r.x(), r.y(), r.width(), r.height()};
    }
    watcher_->setIgnored(std::move(ours));
    watcher_->setAreas(std::move(areas));
}

std::optional<std::uint64_t> X11WindowSystem::foreignActiveWindow() {
    if (!desktop_) return std::nullopt;
    const std::optional<std::uint32_t> active = desktop_->activeWindow();
    if (!active) return std::nullopt;
    for (Window* w : windows_)
        if (w->nativeID() == *active) return std::nullopt;
    return *active;
}

void X11WindowSystem::activate(std::uint64_t window) {
    if (desktop_) desktop_->activate(static_cast<std::uint32_t>(window));
}

void X11WindowSystem::hideCursorUntilMouseMoves() {
    // Idle windows carry a blank cursor; moving the mouse ends the idle scene at its next check.
}

}  // namespace quill
