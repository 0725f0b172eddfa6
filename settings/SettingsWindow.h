#pragma once
// The settings window: one ordinary window per identifier, made on the first opening and kept
// for the life of the process (closing only hides it), holding the six tabs over the shared
// application model. The selected tab is kept in the user defaults under "settingsTab" and the
// window's frame under "Quillmere." followed by the identifier, so both survive a restart.
// Main thread only.

#include <array>
#include <optional>
#include <string>

#include <QTabWidget>
#include <QWidget>

namespace quill {

class AppModel;
class UserDefaults;

inline constexpr const char* settingsTabKey = "settingsTab";
inline constexpr const char* settingsTitle = "Quillmere Settings";
inline constexpr int settingsWidth = 660;
inline constexpr int settingsHeight = 620;

struct SettingsTabInfo {
    const char* tag;    // the value stored under "settingsTab"
    const char* label;  // the tab's text
    const char* icon;   // the icon's files in the resource folder (see resourceIcon)
};
// The tabs in the order they are shown.
const std::array<SettingsTabInfo, 6>& settingsTabs();

// The model the window shows. The application sets it when it makes the model and clears it
// before the model goes; while there is none, openSettingsWindow does nothing.
void setSettingsModel(AppModel* model);
AppModel* settingsModel();

// Opens the window of `identifier`, or brings it forward when it was made before. A given tab is
// stored under "settingsTab" first, so that a showing window switches to it.
void openSettingsWindow(const std::string& identifier,
                        const std::optional<std::string>& tab = std::nullopt);

// The tab view of the window.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(AppModel& model, QWidget* parent = nullptr);

    // Selects the tab stored under "settingsTab"; a value that names no tab shows the first
    // tab and leaves the stored value alone.
    void showStoredTab();
    QString currentTag() const;
    QTabWidget* tabs() const { return tabs_; }
    // The content of a tab by its tag (inside the tab's scroll area); null for an unknown tag.
    QWidget* tab(const QString& tag) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    UserDefaults& defaults_;  // the model's: the tab shown is kept there
    QTabWidget* tabs_;
    bool syncing_ = false;
};

class SettingsWindow final : public QWidget {
    Q_OBJECT
public:
    SettingsWindow(AppModel& model, const std::string& identifier);

    SettingsView* view() const { return view_; }
    const std::string& identifier() const { return identifier_; }
    // Where the frame is stored: "Quillmere." followed by the identifier.
    std::string frameKey() const { return "Quillmere." + identifier_; }

protected:
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restoreFrame();
    void saveFrame();

    UserDefaults& defaults_;  // the model's: the frame is kept there
    std::string identifier_;
    SettingsView* view_;
    bool tracking_ = false;
};

// The window made for `identifier`; null before its first opening.
SettingsWindow* settingsWindow(const std::string& identifier);
// Destroys every window made so far: as the program quits, before the model they show goes, and
// in tests between cases.
void destroySettingsWindows();

}  // namespace quill
