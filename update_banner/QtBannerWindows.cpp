/*
 * Maps the update bar's window needs onto this process's top-level Qt widgets. An application-wide
 * event filter stamps each activated window with a rising activation number, which orders the
 * windows and picks the main one. The same filter turns hide, minimise and activate events into
 * observer calls. Window ids live as dynamic properties set on the first idOf call, which
 * candidates makes, so wentAway is reported only for windows that have been listed. Attached bars
 * are kept by id with guarded pointers, so a window or view destroyed elsewhere reads as null.
 */
#include "update_banner/QtBannerWindows.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include "platform/updater/StandardUserDriver.h"
#include "update_banner/UpdateBannerView.h"

namespace quill {

namespace {

constexpr const char* idProperty = "quillBannerWindowId";
// When a window was last activated, counted in activations; 0 for never.
constexpr const char* activationProperty = "quillBannerActivation";

qint64 lastActivation(const QWidget* w) { return w->property(activationProperty).toLongLong(); }

// Only plain windows can become main; dialogs, tools, sheets and popups cannot.
bool canBecomeMain(const QWidget* w) { return w->windowType() == Qt::Window; }

bool hasTitleBar(const QWidget* w) {
    const Qt::WindowType type = w->windowType();
    const bool decorated =
        type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet;
    // A decorated type still has no title bar when it is frameless or bypasses the window manager.
    return decorated &&
           !(w->windowFlags() & (Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint));
}

}  // namespace

QtBannerWindows::QtBannerWindows() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    // The window already active at construction is recorded here, since its activation event came
    // before the filter was installed.
    if (QWidget* active = QApplication::activeWindow()) activated(active);
}

QtBannerWindows::~QtBannerWindows() {
    for (auto& [id, bar] : bars_) {
        if (bar.view) bar.view->deleteLater();
    }
}

// The counter is shared by every instance and starts ids at 1. Once stored on the widget, the id
// stays the same for that widget.
QtBannerWindows::WindowId QtBannerWindows::idOf(QWidget* window) {
    static WindowId next = 0;
    const QVariant id = window->property(idProperty);
    if (id.isValid()) return id.toLongLong();
    window->setProperty(idProperty, QVariant::fromValue<qint64>(++next));
    return next;
}

QWidget* QtBannerWindows::widget(WindowId window) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const QVariant id = w->property(idProperty);
        if (id.isValid() && id.toLongLong() == window) return w;
    }
    return nullptr;
}

std::vector<QWidget*> QtBannerWindows::frontToBack() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    std::vector<QWidget*> order(windows.begin(), windows.end());
    const QWidget* active = QApplication::activeWindow();
    // The sort is stable, so windows with equal activation numbers, such as the never-active ones
    // at 0, keep Qt's order. For example, with A active at 3, B at 5 and C never active, the order
    // is A, B, C.
    std::stable_sort(order.begin(), order.end(), [active](const QWidget* a, const QWidget* b) {
        if ((a == active) != (b == active)) return a == active;
        return lastActivation(a) > lastActivation(b);
    });
    return order;
}

QWidget* QtBannerWindows::mainWindow(const std::vector<QWidget*>& frontToBack) {
    for (QWidget* w : frontToBack) {
        // A window never activated cannot be main, even if it is visible and of the right type.
        if (lastActivation(w) > 0 && canBecomeMain(w) && w->isVisible() && !w->isMinimized())
            return w;
    }
    return nullptr;
}

std::vector<UpdateWindowCandidate> QtBannerWindows::candidates() const {
    const QWidget* active = QApplication::activeWindow();
    const std::vector<QWidget*> windows = frontToBack();
    const QWidget* main = mainWindow(windows);
    std::vector<UpdateWindowCandidate> out;
    for (QWidget* w : windows) {
        const Qt::WindowFlags flags = w->windowFlags();
        const QRect frame = w->frameGeometry();
        UpdateWindowCandidate c;
        // Assigns ids to windows seen for the first time.
        c.id = idOf(w);
        c.isVisible = w->isVisible();
        c.isMiniaturized = w->isMinimized();
        c.isKey = w == active;
        c.isMain = w == main;
        c.canBecomeMain = canBecomeMain(w);
        c.isNormalLevel = !(flags & (Qt::WindowStaysOnTopHint | Qt::WindowStaysOnBottomHint));
        c.isSheet = w->windowType() == Qt::Sheet;
        c.isPanel = w->windowType() == Qt::Tool;
        c.isUpdaterWindow = w->property(updater::updaterWindowProperty).toBool();
        c.hasTitleBar = hasTitleBar(w);
        c.width = frame.width();
        c.height = frame.height();
        out.push_back(c);
    }
    return out;
}

std::optional<QRectF> QtBannerWindows::frame(WindowId window) const {
    if (const QWidget* w = widget(window)) return QRectF(w->frameGeometry());
    return std::nullopt;
}

bool QtBannerWindows::attachBar(WindowId window, UpdateBannerPlacement placement,
                                UpdateBanner& banner) {
    QWidget* w = widget(window);
    if (!w) return false;
    // Detaching first means a second attach to the same window replaces the bar instead of
    // stacking views and margins.
    detachBar(window);
    auto* view = new UpdateBannerView(banner, w);
    const int height = static_cast<int>(UpdateBannerLogic::barHeight(view->sizeHint().height()));
    int margin = 0;
    if (placement == UpdateBannerPlacement::titlebarAccessory) {
        QMargins margins = w->contentsMargins();
        margins.setTop(margins.top() + height);
        w->setContentsMargins(margins);
        // Recorded so that detaching subtracts exactly what was added. An overlay adds no margin
        // and sits over the top of the content.
        margin = height;
    }
    view->setGeometry(0, 0, w->width(), height);
    view->raise();
    view->show();
    bars_[window] = Bar{w, view, height, margin};
    return true;
}

void QtBannerWindows::detachBar(WindowId window) {
    const auto found = bars_.find(window);
    if (found == bars_.end()) return;
    // Copied and erased before the widgets are touched, so the map no longer holds the bar
    // whatever happens next.
    Bar bar = found->second;
    bars_.erase(found);
    // Later: the bar may be taken out from inside one of its own buttons' handlers.
    if (bar.view) {
        bar.view->hide();
        bar.view->deleteLater();
    }
    // Either pointer may be null once that widget is destroyed. The margin is restored only on a
    // live window that received one.
    if (bar.window && bar.margin) {
        QMargins margins = bar.window->contentsMargins();
        margins.setTop(margins.top() - bar.margin);
        bar.window->setContentsMargins(margins);
    }
}

QWidget* QtBannerWindows::bar(WindowId window) const {
    const auto found = bars_.find(window);
    return found == bars_.end() ? nullptr : found->second.view.data();
}

void QtBannerWindows::setFrameOrigin(WindowId window, QPointF origin) {
    if (QWidget* w = widget(window)) w->move(origin.toPoint());
}

void QtBannerWindows::observe(Observer observer) { observer_ = std::move(observer); }

void QtBannerWindows::stopObserving() { observer_ = {}; }

void QtBannerWindows::post(std::function<void()> work) {
    // A zero-delay single shot tied to this object runs the work at the next event-loop turn. The
    // work is dropped if the host is destroyed first.
    QTimer::singleShot(0, this, std::move(work));
}

void QtBannerWindows::activated(QWidget* window) {
    static qint64 activations = 0;
    // Pre-incremented, so 1 is the first activation and 0 stays free to mean never.
    window->setProperty(activationProperty, QVariant::fromValue<qint64>(++activations));
}

bool QtBannerWindows::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::WindowActivate && type != QEvent::Hide &&
        type != QEvent::WindowStateChange && type != QEvent::Resize)
        return false;
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow()) return false;

    switch (type) {
        case QEvent::WindowActivate:
            activated(w);
            if (observer_.becameKey) observer_.becameKey();
            break;
        case QEvent::Hide:
            if (observer_.wentAway && w->property(idProperty).isValid())
                observer_.wentAway(idOf(w));
            break;
        case QEvent::WindowStateChange:
            if (observer_.wentAway && w->isMinimized() && w->property(idProperty).isValid())
                observer_.wentAway(idOf(w));
            break;
        default:  // Resize: the bar keeps the window's width
            // The map is keyed by id, so every bar is checked for this window.
            for (auto& [id, bar] : bars_) {
                if (bar.window == w && bar.view)
                    bar.view->setGeometry(0, 0, w->width(), bar.height);
            }
            break;
    }
    // Never consumes an event, so the windows still receive every event sent to them.
    return false;
}

}  // namespace quill
