// No text a user can read names another platform ("Mac", "macOS", "Metal", "the menu bar", "Low
// Power Mode", opening "in the App Store"): the settings window's six tabs, the tray menu and its
// submenus, the more-apps window (the bundled feed's own words included) and its tables in both
// languages, and every status the application model can show.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextDocument>

#include "QuillmereApp/TrayMenu.h"
#include "ShelfKit/ShelfListView.h"
#include "ShelfKit/ShelfLocalization.h"
#include "ShelfKit/ShelfRow.h"
#include "ShelfKit/ShelfView.h"
#include "core/RenderPolicy.h"
#include "tests/settings/SettingsFixture.h"

namespace quill::testing {
namespace {

const QRegularExpression otherPlatform(
    QStringLiteral("\\bmac(os)?\\b|metal|menu bar|low power mode|in the app store"),
    QRegularExpression::CaseInsensitiveOption);

// Every text a widget tree shows or reads out: labels (markup as plain text), buttons, tool
// tips, accessible names and descriptions, pop-up items, tab titles, group titles, placeholders.
QStringList widgetTexts(QWidget* root) {
    QStringList out;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        out << w->toolTip() << w->accessibleName() << w->accessibleDescription()
            << w->windowTitle();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            QTextDocument document;
            document.setHtml(label->text());
            out << (label->textFormat() == Qt::PlainText ? label->text() : document.toPlainText());
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w)) out << button->text();
        if (auto* box = qobject_cast<QComboBox*>(w)) out << items(box);
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i) out << tabs->tabText(i) << tabs->tabToolTip(i);
        if (auto* group = qobject_cast<QGroupBox*>(w)) out << group->title();
        if (auto* field = qobject_cast<QLineEdit*>(w)) out << field->placeholderText();
    }
    return out;
}

QStringList menuTexts(QMenu* menu) {
    QStringList out{menu->title()};
    for (QAction* action : menu->actions()) {
        out << action->text() << action->toolTip();
        if (action->menu()) out << menuTexts(action->menu());
    }
    return out;
}

void expectThisPlatformsWords(const QStringList& texts, const char* where) {
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(otherPlatform)) << where << ": " << text.toStdString();
}

TEST_F(SettingsTest, NoTextSpeaksOfAnotherPlatform) {
    scenes = {probe("alpha"), weatherScene(), optionScene()};
    AppModel& m = build(true);
    m.updateSettings(
        [](QuillSettings& s) { s.place = Place("Denver, Colorado, US", 39.7392, -104.9847); });
    m.setLoginItem(true);
    SettingsView& view = openView();
    for (int i = 0; i < view.tabs()->count(); ++i) view.tabs()->setCurrentIndex(i);
    expectThisPlatformsWords(widgetTexts(settingsWindow("settings")), "settings window");

    AppMenu menu(m, ModelMenuActions::Hooks{[] {}, [] {}, [] {}, [] {}},
                 ShelfListView::menuTitle().toStdString());
    QCoreApplication::processEvents();
    expectThisPlatformsWords(menuTexts(menu.tray().menu()), "tray menu");

    QWidget* shelf = openShelfWindow();
    QStringList shelfTexts = widgetTexts(shelf);
    for (const ShelfRow* row : shelf->findChild<ShelfListView*>()->rows()) {
        for (const char* language : {"en", "es"}) {
            shelfTexts << QString::fromStdString(row->app().localizedName(language))
                       << QString::fromStdString(row->app().localizedDetail(language));
        }
    }
    expectThisPlatformsWords(shelfTexts, "more-apps window");
    for (const QString& language : ShelfLocalization::supported()) {
        QStringList table;
        for (const QString& key : ShelfLocalization::keys())
            table << key << ShelfLocalization::text(key, language, "Quillmere");
        table << ShelfLocalization::madeBy("Quillmere", language);
        expectThisPlatformsWords(table, "more-apps table");
    }
}

TEST_F(SettingsTest, NoStatusSpeaksOfAnotherPlatform) {
    QStringList statuses;
    for (PauseReason reason : allPauseReasons)
        statuses << QString::fromStdString(RenderDecision::paused(reason).label());
    statuses << QString::fromStdString(RenderDecision::render(30, 0.5f).label());
    for (bool missing : {false, true}) {
        model.reset();
        withMetal = false;
        filesMissing = missing;
        statuses << QString::fromStdString(build(true).statusLine());
    }
    statuses << AppModel::idleStatus << AppModel::noSceneStatus;
    expectThisPlatformsWords(statuses, "status");
}

}  // namespace
}  // namespace quill::testing
