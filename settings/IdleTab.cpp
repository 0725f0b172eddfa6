/*
 * Builds the Idle Scene tab: a check box and a minutes pop-up bound to the settings, a note on
 * what the scene is not, and a preview button. The pop-up is enabled only while the idle scene is
 * enabled, and this is rechecked on every settings change. The preview button goes straight to the
 * model's idle scene.
 */
#include "settings/IdleTab.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "QuillmereApp/AppModel.h"
#include "settings/FormStyle.h"

namespace quill {

IdleTab::IdleTab(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    FormSection section = makeSection({});
    enabled_ = bindCheckBox(model, &QuillSettings::idleSceneEnabled,
                            QStringLiteral("Show the scene full screen when the computer is idle"));
    addWideRow(section, enabled_);

    std::vector<Choice> choices;
    for (int n : QuillSettings::idleChoices)
        choices.push_back({n, QString::number(n) + QStringLiteral(" minutes")});
    minutes_ = bindComboBox(
        model, std::move(choices), [](const QuillSettings& s) { return QVariant(s.idleMinutes); },
        [](QuillSettings& s, const QVariant& v) { s.idleMinutes = v.toInt(); });
    // The row keeps the pop-up at its natural width, with the stretch taking the rest.
    auto* minutesRow = new QHBoxLayout;
    minutesRow->addWidget(minutes_);
    minutesRow->addStretch();
    section.form->addRow(makeLabel(QStringLiteral("After"), TextStyle::body), minutesRow);

    addWideRow(
        section,
        makeLabel(QStringLiteral(
                      "Any key, click or mouse move closes it. It isn\u2019t a screen saver "
                      "or a lock: your desktop still turns the display off and locks the "
                      "screen on its own schedule, and the idle scene doesn\u2019t appear while a "
                      "video keeps the display on."),
                  TextStyle::callout));
    preview_ = new QPushButton(QStringLiteral("Preview Now"));
    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(preview_);
    previewRow->addStretch();
    // A single-argument addRow spans both columns, so the button stands under the labels.
    section.form->addRow(previewRow);
    layout->addWidget(section.box);
    layout->addStretch();

    // This is the only place that enables or disables the pop-up. It runs on each settingsChanged
    // and once now, for the starting state.
    const auto follow = [this] { minutes_->setEnabled(model_.settings().idleSceneEnabled); };
    connect(&model, &AppModel::settingsChanged, this, follow);
    follow();
    // Shows the scene whether or not it is enabled or the computer is idle; without a GPU there
    // is no idle scene and the button does nothing.
    connect(preview_, &QPushButton::clicked, this, [this] {
        if (IdleScene* idle = model_.idle()) idle->show();
    });
}

}  // namespace quill
