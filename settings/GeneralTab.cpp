/*
 * Builds the General tab as one form. Most controls are bound to fields of the settings record and
 * keep themselves in step. The launch-at-login box and its message follow the model's login-item
 * state instead, through refreshLogin. The Displays section is rebuilt from the model's display
 * statuses by refreshDisplays whenever they change. Both refreshes also run once at construction.
 * The login state is asked for again each time the tab is shown.
 */
#include "settings/GeneralTab.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "QuillmereApp/AppModel.h"
#include "settings/FormStyle.h"

namespace quill {

namespace {

// The widget sits at the left of a row with a stretch after it. The pop-up therefore keeps its
// natural width, even though the form lets fields grow.
QHBoxLayout* leading(QWidget* widget) {
    auto* row = new QHBoxLayout;
    row->addWidget(widget);
    row->addStretch();
    return row;
}

}  // namespace

GeneralTab::GeneralTab(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    // An empty header gives a group box without a title.
    FormSection main = makeSection({});
    addWideRow(main, bindCheckBox(model, &QuillSettings::userPaused, QStringLiteral("Paused")));

    std::vector<Choice> qualities;
    // Each quality's raw value is its entry's data, and its title is the shown text. `read`
    // produces the same kind of string, so findData can match it.
    for (Quality q : allQualities)
        qualities.push_back({qs(std::string(rawValue(q))), qs(std::string(title(q)))});
    QComboBox* quality = bindComboBox(
        model, std::move(qualities),
        [](const QuillSettings& s) { return QVariant(qs(std::string(rawValue(s.quality)))); },
        [](QuillSettings& s, const QVariant& v) {
            // A raw value that maps to no quality leaves the setting unchanged.
            if (auto q = qualityFromRawValue(v.toString().toStdString())) s.quality = *q;
        });
    main.form->addRow(makeLabel(QStringLiteral("Quality"), TextStyle::body), leading(quality));
    addWideRow(main,
               makeLabel(QStringLiteral(
                             "Auto draws at full resolution, or at half on a 4K or 5K display when "
                             "the scene would work the graphics chip too hard."),
                         TextStyle::callout));

    std::vector<Choice> rates;
    // Entries carry int data, and `read` returns an int too. An fpsCap that is not among
    // fpsChoices leaves the pop-up without a selection.
    for (int fps : QuillSettings::fpsChoices)
        rates.push_back({fps, QString::number(fps) + QStringLiteral(" fps")});
    QComboBox* rate = bindComboBox(
        model, std::move(rates), [](const QuillSettings& s) { return QVariant(s.fpsCap); },
        [](QuillSettings& s, const QVariant& v) { s.fpsCap = v.toInt(); });
    main.form->addRow(makeLabel(QStringLiteral("Frame rate"), TextStyle::body), leading(rate));

    QCheckBox* secondary = bindCheckBox(model, &QuillSettings::secondaryFullRate,
                                        QStringLiteral("Other displays at the full frame rate"));
    secondary->setToolTip(
        QStringLiteral("Off: displays other than the main one animate at 15 fps, which saves about "
                       "a quarter of the work."));
    addWideRow(main, secondary);
    addWideRow(main, bindCheckBox(model, &QuillSettings::parallax,
                                  QStringLiteral("The view follows the pointer a little")));
    addWideRow(
        main, bindCheckBox(model, &QuillSettings::pointerReacts,
                           QStringLiteral(
                               "Scenes react to the pointer (fish dart away, the pointer wipes the "
                               "misted window)")));

    // Not bound to the settings record: its state comes from the model's login item.
    login_ = new QCheckBox(QStringLiteral("Launch at login"));
    addWideRow(main, login_);
    // Starts empty; refreshLogin hides it while the model has no message.
    loginMessage_ = makeLabel({}, TextStyle::callout);
    addWideRow(main, loginMessage_);
    layout->addWidget(main.box);

    FormSection displays = makeSection(QStringLiteral("Displays"));
    // Kept so refreshDisplays can clear and refill the section.
    displays_ = displays.form;
    layout->addWidget(displays.box);
    layout->addWidget(makeLabel(
        QStringLiteral(
            "The light follows this computer\u2019s clock: scenes brighten in the morning, "
            "turn golden at sunset and glow at night."),
        TextStyle::callout));
    layout->addStretch();

    // The toggle asks the model, then shows whatever the service's status became: a refused
    // registration springs back.
    connect(login_, &QCheckBox::clicked, this, [this](bool on) {
        model_.setLoginItem(on);
        refreshLogin();
    });
    connect(&model, &AppModel::loginItemOnChanged, this, &GeneralTab::refreshLogin);
    connect(&model, &AppModel::loginMessageChanged, this, &GeneralTab::refreshLogin);
    connect(&model, &AppModel::statusesChanged, this, &GeneralTab::refreshDisplays);
    // Fill both parts now, before any model signal arrives.
    refreshLogin();
    refreshDisplays();
}

void GeneralTab::showEvent(QShowEvent* event) {
    // Whatever status this reads is shown through the model's login signals connected above.
    model_.refreshLoginItem();
    QWidget::showEvent(event);
}

void GeneralTab::refreshLogin() {
    {
        // The blocker is scoped to the setChecked call alone, so it cannot swallow later signals.
        const QSignalBlocker block(login_);
        login_->setChecked(model_.loginItemOn());
    }
    const std::optional<std::string>& message = model_.loginMessage();
    loginMessage_->setText(message ? qs(*message) : QString());
    // With no message the label is empty and hidden.
    loginMessage_->setVisible(message.has_value());
}

void GeneralTab::refreshDisplays() {
    while (displays_->rowCount() > 0) displays_->removeRow(0);
    // One row per status, in the model's order, with the label text aligned right.
    for (const DisplayStatus& status : model_.statuses()) {
        auto* name = makeLabel(
            qs(status.name) + QStringLiteral(" (") + qs(status.pixels) + QStringLiteral(")"),
            TextStyle::body);
        name->setWordWrap(false);  // a display's name and size on one line, however narrow the form
        auto* label = makeLabel(qs(status.label), TextStyle::body);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        displays_->addRow(name, label);
    }
}

}  // namespace quill
