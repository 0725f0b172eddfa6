#pragma once
// The Scenes tab: a first-run tip (once), the cards of every scene with the daily-shuffle switch,
// and the options of the scene that is showing.

#include <map>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "core/SceneInfo.h"

namespace quill {

class AppModel;
class SceneCard;

class ScenesTab final : public QWidget {
    Q_OBJECT
public:
    static inline const char* const firstRunTipKey = "showFirstRunTip";
    static inline const QString noPlaceWeatherText = QStringLiteral("No place set (Weather tab)");

    explicit ScenesTab(AppModel& model, QWidget* parent = nullptr);

    // The scene the ring marks and whose options show: the one chosen (by the settings, the day's
    // shuffle or a developer switch), also while another is drawn in its place.
    static SceneInfo shownScene(const AppModel& model);
    // The first-run tip's headline: the scene that plays, or why none can.
    static QString tipHeadline(const AppModel& model);

    SceneCard* card(const SceneID& id) const;
    QCheckBox* shuffleBox() const { return shuffle_; }
    QGroupBox* tip() const { return tip_; }
    QPushButton* tipButton() const { return tipButton_; }
    QLabel* tipHeadlineLabel() const { return tipHeadline_; }
    QGroupBox* optionsSection() const { return options_; }
    // The picker of an option of the shown scene; null when it has none with that key.
    QComboBox* optionPicker(const std::string& key) const;
    // The "Weather" row's value; null when the shown scene does not use the weather.
    QLabel* weatherLabel() const { return weather_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshTip();
    void refreshWeather();
    void rebuildOptions(const SceneInfo& info);

    AppModel& model_;
    QGroupBox* tip_;
    QLabel* tipHeadline_;
    QPushButton* tipButton_;
    std::map<SceneID, SceneCard*> cards_;
    QCheckBox* shuffle_;
    QGroupBox* options_;
    QWidget* optionsContent_ = nullptr;
    std::map<std::string, QComboBox*> pickers_;
    QLabel* weather_ = nullptr;
    SceneID optionsScene_;
    bool optionsBuilt_ = false;
};

}  // namespace quill
