/*
 * Builds the tray's Qt menu from the menu model and binds it to the application model. TrayMenu
 * takes a snapshot from its state source, turns it into items with buildMenu, and fills a QMenu
 * recursively. invalidate folds rebuild requests into one zero-delay timer and holds them back
 * while the menu is visible; the aboutToHide handler runs a held-back one. ModelMenuActions
 * forwards menu actions to AppModel or to the hooks, and AppMenu connects the model's change
 * signals and the thumbnail store's arrivals to invalidate, so scene icons fill in as thumbnails
 * come.
 */
#include "QuillmereApp/TrayMenu.h"

#include <algorithm>

#include <QActionGroup>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QProxyStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include "QuillmereApp/AppModel.h"
#include "QuillmereApp/Icons.h"
#include "QuillmereApp/ThumbnailStore.h"
#include "platform/log/EventLog.h"

namespace quill {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QIcon placeholderSceneIcon() {
    // Made once, on first use, and shared by every scene item that has no picture yet.
    static const QIcon icon(QPixmap::fromImage(placeholderThumbnail()));
    return icon;
}

// Menus that show scene thumbnails give their icons the thumbnail's size (64 by 36 points)
// rather than the style's small square.
class ThumbnailMenuStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        // Only the small icon size changes: 128 / 2 = 64, the small thumbnail's pixel width at
        // half; every other metric comes from the base style.
        if (metric == PM_SmallIconSize) return ThumbnailStore::smallWidth / 2;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

TrayMenu::TrayMenu(StateSource state, MenuActions& actions, SceneIcon sceneIcon, QObject* parent)
    : QObject(parent),
      state_(std::move(state)),
      actions_(actions),
      sceneIcon_(std::move(sceneIcon)),
      menu_(std::make_unique<QMenu>()) {
    menu_->setObjectName(QStringLiteral("trayMenu"));
    // A change that comes while the menu is open waits until it closes.
    QObject::connect(menu_.get(), &QMenu::aboutToHide, this, [this] {
        if (!dirtyWhileOpen_) return;
        dirtyWhileOpen_ = false;
        invalidate();
    });
    rebuild();
}

TrayMenu::~TrayMenu() {
    // Detaches the menu from the tray icon before the members are destroyed.
    if (tray_) tray_->setContextMenu(nullptr);
}

void TrayMenu::invalidate() {
    // A rebuild now would clear the actions the user is looking at, so the flag hands the work to
    // the aboutToHide handler.
    if (menu_->isVisible()) {
        dirtyWhileOpen_ = true;
        return;
    }
    // Several changes in one turn of the event loop share one queued rebuild: the first sets the
    // flag, the rest return here.
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuildQueued_ = false;
        // Checked again because the menu may have opened between queuing and running.
        if (menu_->isVisible()) {
            dirtyWhileOpen_ = true;
            return;
        }
        rebuild();
    });
}

void TrayMenu::rebuild() {
    // The snapshot is kept in shown_ because fill() looks up each scene's picture by id in
    // shown_.scenes.
    shown_ = state_();
    items_ = buildMenu(shown_);
    menu_->clear();
    // Actions and groups of the previous build live as children of the menu and its submenus;
    // clear() drops the actions, and the old submenus go with their menu actions' owners.
    for (QObject* child : menu_->children())
        if (qobject_cast<QMenu*>(child) || qobject_cast<QActionGroup*>(child)) child->deleteLater();
    fill(*menu_, items_);
}

void TrayMenu::fill(QMenu& menu, const std::vector<MenuItem>& items) {
    // All choice items of one menu level join the same exclusive group, made at the first choice;
    // a submenu's choices get their own group through the recursive call.
    QActionGroup* group = nullptr;
    for (const MenuItem& item : items) {
        switch (item.kind) {
            case MenuItem::Kind::separator: menu.addSeparator(); continue;
            case MenuItem::Kind::submenu: {
                // Submenus are parented to the top menu, not to the menu that holds them, so
                // rebuild() finds every one of them among menu_'s children and deletes it.
                QMenu* sub = new QMenu(qs(item.text), menu_.get());
                sub->setObjectName(qs(item.key));
                fill(*sub, item.items);
                // A submenu gets the thumbnail style when any of its direct items names a scene;
                // one style object is made lazily and shared by all such submenus.
                const bool thumbnails =
                    std::any_of(item.items.begin(), item.items.end(),
                                [](const MenuItem& i) { return !i.iconScene.empty(); });
                if (thumbnails) {
                    if (!thumbnailStyle_) thumbnailStyle_ = std::make_unique<ThumbnailMenuStyle>();
                    sub->setStyle(thumbnailStyle_.get());
                }
                menu.addMenu(sub);
                continue;
            }
            default: break;
        }
        QAction* action = menu.addAction(qs(item.text));
        action->setObjectName(qs(item.key));
        action->setEnabled(item.enabled);
        action->setCheckable(item.checkable);
        action->setChecked(item.checked);
        if (!item.shortcut.empty()) {
            // The shortcut text is read in Qt's portable form.
            action->setShortcut(QKeySequence(qs(item.shortcut), QKeySequence::PortableText));
            action->setShortcutVisibleInContextMenu(true);
        }
        if (item.kind == MenuItem::Kind::choice) {
            if (!group) {
                group = new QActionGroup(&menu);
                group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
            }
            group->addAction(action);
        }
        if (!item.iconScene.empty()) {
            std::optional<QImage> picture;
            // A scene missing from the snapshot, no icon function or no picture yet all leave
            // picture empty and show the placeholder; when the picture arrives, AppMenu's
            // imageArrived connection rebuilds the menu.
            if (sceneIcon_) {
                for (const SceneInfo& info : shown_.scenes) {
                    if (info.id.rawValue != item.iconScene) continue;
                    picture = sceneIcon_(info);
                    break;
                }
            }
            action->setIcon(picture ? QIcon(QPixmap::fromImage(*picture)) : placeholderSceneIcon());
        }
        if (item.trigger) {
            // The trigger is copied into the lambda, so the connection does not depend on items_,
            // which the next rebuild replaces.
            auto trigger = item.trigger;
            QObject::connect(action, &QAction::triggered, this,
                             [this, trigger] { trigger(actions_); });
        }
    }
}

void TrayMenu::show() {
    // The tray icon is made on the first call only; later calls only show it again.
    if (!tray_) {
        tray_ = std::make_unique<QSystemTrayIcon>(appIcon());
        tray_->setToolTip(QStringLiteral("Quillmere"));
        tray_->setContextMenu(menu_.get());
        // A plain click opens the same menu as the context click.
        QObject::connect(tray_.get(), &QSystemTrayIcon::activated, this,
                         [this](QSystemTrayIcon::ActivationReason why) {
                             if (why == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
                         });
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Function-local, so the message is logged once per process, whichever TrayMenu calls.
        static bool logged = false;
        if (!logged) {
            logged = true;
            logEvent(
                "no system tray: the menu is not shown; launch Quillmere again to open its "
                "settings");
        }
    }
    tray_->show();
}

// ---- over the application model

void ModelMenuActions::selectScene(const SceneID& id) {
    // An id that the catalog does not know is ignored.
    if (std::optional<SceneInfo> info = model_.catalog().info(id)) model_.select(*info);
}
// Each setting setter changes one field through updateSettings.
void ModelMenuActions::setShuffleDaily(bool on) {
    model_.updateSettings([on](QuillSettings& s) { s.shuffleDaily = on; });
}
void ModelMenuActions::togglePause() { model_.togglePause(); }
void ModelMenuActions::setBatterySaver(bool on) {
    model_.updateSettings([on](QuillSettings& s) { s.batterySaver = on; });
}
void ModelMenuActions::setRunOnBattery(bool on) {
    model_.updateSettings([on](QuillSettings& s) { s.runOnBattery = on; });
}
void ModelMenuActions::setQuality(Quality quality) {
    model_.updateSettings([quality](QuillSettings& s) { s.quality = quality; });
}
void ModelMenuActions::setFrameRate(int fps) {
    model_.updateSettings([fps](QuillSettings& s) { s.fpsCap = fps; });
}
void ModelMenuActions::setIdleSceneEnabled(bool on) {
    model_.updateSettings([on](QuillSettings& s) { s.idleSceneEnabled = on; });
}
void ModelMenuActions::setLaunchAtLogin(bool on) { model_.setLoginItem(on); }

// Every field is copied from the model at the time of the call, so a rebuild shows the state as it
// was then.
MenuState menuState(const AppModel& model, std::string moreAppsTitle) {
    MenuState state;
    state.statusLine = model.statusLine();
    state.settingsStatus = model.settingsStatus();
    state.scenes = model.catalog().scenes;
    state.current = model.chosen().id;
    state.settings = model.settings();
    state.batterySaverAutomatic = model.batterySaverIsAutomatic();
    state.loginItemOn = model.loginItemOn();
    state.moreAppsTitle = std::move(moreAppsTitle);
    return state;
}

AppMenu::AppMenu(AppModel& model, ModelMenuActions::Hooks hooks, std::string moreAppsTitle,
                 QObject* parent)
    : QObject(parent), actions_(model, std::move(hooks)) {
    TrayMenu::SceneIcon icon;
    // Without a thumbnail store the icon function stays empty and every scene item shows the
    // placeholder.
    if (ThumbnailStore* thumbs = model.thumbnails())
        icon = [thumbs](const SceneInfo& scene) { return thumbs->smallImage(scene); };
    tray_ = std::make_unique<TrayMenu>(
        [&model, title = std::move(moreAppsTitle)] { return menuState(model, title); }, actions_,
        std::move(icon));
    TrayMenu* tray = tray_.get();
    // The connections below use tray as their context, so they are dropped when the tray is
    // destroyed.
    const auto rebuild = [tray] { tray->invalidate(); };
    // auto deduces one pointer type for the whole list, so these signals must share one signature.
    for (auto signal :
         {&AppModel::settingsChanged, &AppModel::powerChanged, &AppModel::statusesChanged,
          &AppModel::idleShowingChanged, &AppModel::loginItemOnChanged, &AppModel::currentChanged,
          &AppModel::sceneDrawnChanged, &AppModel::settingsProblemChanged})
        QObject::connect(&model, signal, tray, rebuild);
    if (ThumbnailStore* thumbs = model.thumbnails())
        QObject::connect(thumbs, &ThumbnailStore::imageArrived, tray, rebuild);
}

AppMenu::~AppMenu() = default;

}  // namespace quill
