/*
 * Builds the Power tab: check boxes bound to the battery-saver and battery settings, callout notes
 * on what each does, and four value rows. The rows show whether the saver is in effect, the power
 * source, power saver mode and the temperature. refresh rewrites all four rows on every settings
 * or power change and once at construction. The static helpers depend only on their arguments and
 * can be called without a tab.
 */
#include "settings/PowerTab.h"

#include <QVBoxLayout>

#include "QuillmereApp/AppModel.h"
#include "QuillmereApp/PowerMonitor.h"
#include "core/EnglishList.h"
#include "core/SceneCatalog.h"
#include "settings/FormStyle.h"

namespace quill {

QString PowerTab::nowText(const QuillSettings& settings, const PowerContext& power) {
    // RenderPolicy decides whether the saver is in effect. The text then tells apart a saver
    // switched on by hand from one in effect without that switch.
    if (!RenderPolicy::saverActive(power, settings)) return QStringLiteral("Off");
    // For example, if saverActive holds while batterySaver is off, the text is "On (battery)".
    return settings.batterySaver ? QStringLiteral("On") : QStringLiteral("On (battery)");
}

QString PowerTab::temperatureText(ThermalLevel level) {
    QString name = QString::fromLatin1(PowerMonitor::thermalName(level));
    // Only the first letter is raised, so "fair" becomes "Fair". An empty name is left empty and
    // never indexed.
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name;
}

const std::string& PowerTab::heavySceneList() {
    // A function-local static is built once, on the first call, and reused for every later call.
    static const std::string list = englishList(SceneRegistry::heavyTitles());
    return list;
}

PowerTab::PowerTab(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);

    FormSection saver = makeSection(QStringLiteral("Battery saver"));
    addWideRow(saver,
               bindCheckBox(model, &QuillSettings::batterySaver, QStringLiteral("Battery saver")));
    addWideRow(saver, bindCheckBox(
                          model, &QuillSettings::batterySaverOnBattery,
                          QStringLiteral("Turn on by itself on battery and in power saver mode")));
    // The heavy-scene list is built into the note once, at construction.
    addWideRow(
        saver,
        makeLabel(
            QStringLiteral("24 frames a second instead of 30, and the heaviest scenes (") +
                qs(heavySceneList()) +
                QStringLiteral(") at half resolution when Quality is Auto. It uses about a fifth "
                               "less of the processor and, for those scenes, up to about half the "
                               "graphics work."),
            TextStyle::callout));
    // Empty until refresh fills it.
    now_ = addValueRow(saver, QStringLiteral("Now"), {});
    layout->addWidget(saver.box);

    FormSection battery = makeSection({});
    addWideRow(battery, bindCheckBox(model, &QuillSettings::runOnBattery,
                                     QStringLiteral("Run on battery and in power saver mode")));
    addWideRow(battery,
               makeLabel(QStringLiteral(
                             "Off: on battery or in power saver mode the wallpaper shows a still "
                             "frame of the scene. On: it keeps moving at 15 frames a second and "
                             "half resolution, and the castle\u2019s fireworks come less often."),
                         TextStyle::callout));
    layout->addWidget(battery.box);

    FormSection always = makeSection(QStringLiteral("Always"));
    addWideRow(always,
               makeLabel(QStringLiteral(
                             "Nothing is drawn while the wallpaper is covered by windows or a "
                             "full-screen app, while the screen is locked, the display sleeps or "
                             "the screen saver runs. When this computer is very hot the frame rate "
                             "drops to 15, and the wallpaper pauses if it gets critical."),
                         TextStyle::callout));
    power_ = addValueRow(always, QStringLiteral("Power"), {});
    lowPower_ = addValueRow(always, QStringLiteral("Power saver mode"), {});
    temperature_ = addValueRow(always, QStringLiteral("Temperature"), {});
    layout->addWidget(always.box);
    layout->addStretch();

    // The "Now" text depends on both the settings and the power state, so both signals call
    // refresh.
    connect(&model, &AppModel::settingsChanged, this, &PowerTab::refresh);
    connect(&model, &AppModel::powerChanged, this, &PowerTab::refresh);
    refresh();
}

void PowerTab::refresh() {
    const PowerContext& power = model_.power();
    now_->setText(nowText(model_.settings(), power));
    // Only the onBattery flag is used: any other state reads as "Power adapter".
    power_->setText(power.onBattery ? QStringLiteral("Battery") : QStringLiteral("Power adapter"));
    lowPower_->setText(power.lowPowerMode ? QStringLiteral("On") : QStringLiteral("Off"));
    temperature_->setText(temperatureText(power.thermal));
}

}  // namespace quill
