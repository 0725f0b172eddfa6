#pragma once
// The Power tab: battery saver, its automatic rule and running on battery, with what each does,
// and the live power facts the wallpaper works from.

#include <string>

#include <QLabel>
#include <QWidget>

#include "core/RenderPolicy.h"
#include "core/Settings.h"

namespace quill {

class AppModel;

class PowerTab final : public QWidget {
    Q_OBJECT
public:
    // Whether battery saver is in effect now: "Off", "On (battery)" when only its automatic rule
    // holds, else "On".
    static QString nowText(const QuillSettings& settings, const PowerContext& power);
    // The thermal level's name with a capital: "Nominal", "Fair", "Serious", "Critical".
    static QString temperatureText(ThermalLevel level);
    // The titles of the heavy scenes as one English list, made once.
    static const std::string& heavySceneList();

    explicit PowerTab(AppModel& model, QWidget* parent = nullptr);

    QLabel* nowLabel() const { return now_; }
    QLabel* powerLabel() const { return power_; }
    QLabel* temperatureLabel() const { return temperature_; }

private:
    void refresh();

    AppModel& model_;
    QLabel* now_;
    QLabel* power_;
    QLabel* lowPower_;
    QLabel* temperature_;
};

}  // namespace quill
