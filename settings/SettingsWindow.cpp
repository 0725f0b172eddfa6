/*
 * Keeps one SettingsWindow per identifier in a process-wide map and builds each window's tab view
 * over the model given to setSettingsModel. openSettingsWindow first stores any requested tab in
 * the user defaults. It then either makes a new window or has an existing window's view reselect
 * the stored tab, and brings the window forward. SettingsView wraps each tab's content in a scroll
 * area and writes each tab the user picks back to the defaults; syncing_ suppresses that write
 * while it selects a tab itself. SettingsWindow restores its saved geometry when constructed, and
 * once tracking_ is set it saves the geometry on every move and hide.
 */
#include "settings/SettingsWindow.h"

#include <map>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "QuillmereApp/AppModel.h"
#include "QuillmereApp/Icons.h"
#include "platform/defaults/UserDefaults.h"
#include "settings/AboutTab.h"
#include "settings/GeneralTab.h"
#include "settings/IdleTab.h"
#include "settings/PowerTab.h"
#include "settings/ScenesTab.h"
#include "settings/WeatherTab.h"

namespace quill {

namespace {

// Written only by setSettingsModel; openSettingsWindow does nothing while it is null.
AppModel* sharedModel = nullptr;

// Kept for the life of the process; entries are never removed.
std::map<std::string, SettingsWindow*>& windowsByIdentifier() {
    static std::map<std::string, SettingsWindow*> windows;
    return windows;
}

void bringForward(SettingsWindow& window) {
    // A minimized window is restored first, then shown, raised and activated so it ends on top
    // with focus.
    if (window.isMinimized()) window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

// The order here is both the visible tab order and the index mapping SettingsView uses between tab
// indices and stored tags.
const std::array<SettingsTabInfo, 6>& settingsTabs() {
    static const std::array<SettingsTabInfo, 6> tabs{{
        {"scenes", "Scenes", "icons/tabs/scenes"},
        {"general", "General", "icons/tabs/general"},
        {"weather", "Weather", "icons/tabs/weather"},
        {"power", "Power", "icons/tabs/power"},
        {"idle", "Idle Scene", "icons/tabs/idle"},
        {"about", "About", "icons/tabs/about"},
    }};
    return tabs;
}

void setSettingsModel(AppModel* model) { sharedModel = model; }
AppModel* settingsModel() { return sharedModel; }

void openSettingsWindow(const std::string& identifier, const std::optional<std::string>& tab) {
    if (!sharedModel) return;
    // Stored before the lookup so that both an existing window (through showStoredTab) and a new
    // window's constructor pick it up.
    if (tab) sharedModel->defaults().setString(settingsTabKey, *tab);

    auto& windows = windowsByIdentifier();
    if (auto found = windows.find(identifier); found != windows.end()) {
        // A window that is already showing gets no showEvent, so the stored tab is applied
        // explicitly here.
        found->second->view()->showStoredTab();
        bringForward(*found->second);
        return;
    }
    // The window has no parent; the map holds it until destroySettingsWindows, and closing only
    // hides it.
    auto* window = new SettingsWindow(*sharedModel, identifier);
    windows[identifier] = window;
    bringForward(*window);
}

SettingsWindow* settingsWindow(const std::string& identifier) {
    auto& windows = windowsByIdentifier();
    const auto found = windows.find(identifier);
    return found == windows.end() ? nullptr : found->second;
}

void destroySettingsWindows() {
    // The map is cleared afterwards, so settingsWindow returns null and a later open makes a fresh
    // window.
    for (auto& [id, window] : windowsByIdentifier()) delete window;
    windowsByIdentifier().clear();
}

// ---- the tab view

SettingsView::SettingsView(AppModel& model, QWidget* parent)
    : QWidget(parent), defaults_(model.defaults()), tabs_(new QTabWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(tabs_);
    setMinimumSize(620, 560);

    for (const SettingsTabInfo& info : settingsTabs()) {
        const QString tag = QString::fromLatin1(info.tag);
        QWidget* content = nullptr;
        // Tabs are matched by tag; any tag not listed here, which in the table is only "about",
        // gets an AboutTab.
        if (tag == "scenes") content = new ScenesTab(model);
        else if (tag == "general") content = new GeneralTab(model);
        else if (tag == "weather") content = new WeatherTab(model);
        else if (tag == "power") content = new PowerTab(model);
        else if (tag == "idle") content = new IdleTab(model);
        else content = new AboutTab();
        // The object name is how tab() finds this content again inside its scroll area.
        content->setObjectName(tag);
        // Every tab scrolls when its content is taller than the window; none is ever cut off.
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // With a resizable widget and no horizontal bar, the content is fitted to the width and
        // scrolls only vertically.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(content);
        tabs_->addTab(scroll, resourceIcon(QString::fromLatin1(info.icon)),
                      QString::fromUtf8(info.label));
    }
    // The handler is connected only after the tabs are added and the stored tab is selected, so
    // neither step writes to the defaults.
    showStoredTab();
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // syncing_ marks selections made by showStoredTab. For example, an unknown stored tag
        // shows tab 0, but the stored value is left as it is.
        if (syncing_ || index < 0 || index >= static_cast<int>(settingsTabs().size())) return;
        defaults_.setString(settingsTabKey, settingsTabs()[static_cast<std::size_t>(index)].tag);
    });
}

void SettingsView::showStoredTab() {
    const std::optional<std::string> stored = defaults_.string(settingsTabKey);
    int index = 0;
    for (std::size_t i = 0; i < settingsTabs().size(); ++i)
        if (stored && *stored == settingsTabs()[i].tag) index = static_cast<int>(i);
    syncing_ = true;
    tabs_->setCurrentIndex(index);
    syncing_ = false;
}

QString SettingsView::currentTag() const {
    const int index = tabs_->currentIndex();
    if (index < 0) return {};
    return QString::fromLatin1(settingsTabs()[static_cast<std::size_t>(index)].tag);
}

QWidget* SettingsView::tab(const QString& tag) const {
    for (int i = 0; i < tabs_->count(); ++i) {
        // The static_cast relies on every page being the QScrollArea added in the constructor.
        auto* scroll = static_cast<QScrollArea*>(tabs_->widget(i));
        if (scroll->widget()->objectName() == tag) return scroll->widget();
    }
    return nullptr;
}

void SettingsView::showEvent(QShowEvent* event) {
    // Reselecting on each show lets a tab stored while the window was hidden take effect.
    showStoredTab();
    QWidget::showEvent(event);
}

// ---- the window

SettingsWindow::SettingsWindow(AppModel& model, const std::string& identifier)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint),
      defaults_(model.defaults()),
      identifier_(identifier),
      view_(new SettingsView(model, this)) {
    setObjectName(QString::fromStdString(identifier));
    setWindowTitle(QString::fromUtf8(settingsTitle));
    setAttribute(Qt::WA_DeleteOnClose, false);  // closing hides; the window is shown again later
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // Not resizable: the content keeps 660 x 620 whatever the tabs would prefer.
    setFixedSize(settingsWidth, settingsHeight);
    // The restore runs before tracking_ is set, so the moves it causes are not saved back.
    restoreFrame();
    tracking_ = true;
}

void SettingsWindow::restoreFrame() {
    const std::optional<DefaultsData> stored = defaults_.data(frameKey());
    bool restored = false;
    if (stored && !stored->empty()) {
        const QByteArray bytes(reinterpret_cast<const char*>(stored->data()),
                               static_cast<qsizetype>(stored->size()));
        restored = restoreGeometry(bytes);
        // restoreGeometry can apply a stored size, so the fixed size is set again.
        setFixedSize(settingsWidth, settingsHeight);
    }
    if (!restored) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // With nothing stored or a failed restore, the window is centred; on an available area
            // of 1920x1080 at the origin it moves to (960-330, 540-310) = (630, 230).
            move(area.center() - QPoint(settingsWidth / 2, settingsHeight / 2));
        }
    }
}

void SettingsWindow::saveFrame() {
    if (!tracking_) return;
    const QByteArray bytes = saveGeometry();
    // Stored under frameKey, so each identifier keeps its own frame.
    defaults_.setData(frameKey(), DefaultsData(bytes.begin(), bytes.end()));
}

void SettingsWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Each move saves, so the last position is kept even if the window is never hidden.
    saveFrame();
}

void SettingsWindow::hideEvent(QHideEvent* event) {
    // Closing only hides the window, so this also saves the frame on close.
    saveFrame();
    QWidget::hideEvent(event);
}

}  // namespace quill
