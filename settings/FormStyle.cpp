/*
 * Builds the labels, form sections and bound controls that the settings tabs are made of. A bound
 * control takes its first state from the model's settings record and writes back through
 * updateSettings when the user acts. It follows settingsChanged with its own signals blocked, so
 * syncing it with the record never counts as a user choice. Text styles are derived from the
 * label's current font and palette, so every style scales with the platform's font.
 */
#include "settings/FormStyle.h"

#include <QSignalBlocker>

#include "QuillmereApp/AppModel.h"

namespace quill {

QString qs(const std::string& text) { return QString::fromStdString(text); }

void setTextStyle(QLabel* label, TextStyle style) {
    QFont font = label->font();
    QPalette palette = label->palette();
    // Dimmed styles reuse the palette's placeholder-text colour as their text colour.
    const QColor dimmed = palette.color(QPalette::PlaceholderText);
    switch (style) {
        case TextStyle::body: break;
        case TextStyle::callout:
            // A 13 pt label becomes 11.96 pt.
            font.setPointSizeF(font.pointSizeF() * 0.92);
            palette.setColor(QPalette::WindowText, dimmed);
            break;
        case TextStyle::calloutPrimary: font.setPointSizeF(font.pointSizeF() * 0.92); break;
        case TextStyle::secondary: palette.setColor(QPalette::WindowText, dimmed); break;
        case TextStyle::headline: font.setBold(true); break;
        case TextStyle::title:
            font.setBold(true);
            // A 13 pt label becomes 20.8 pt.
            font.setPointSizeF(font.pointSizeF() * 1.6);
            break;
    }
    label->setFont(font);
    label->setPalette(palette);
}

QLabel* makeLabel(const QString& text, TextStyle style, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Plain text, so names and messages that contain angle brackets are shown as they are.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    setTextStyle(label, style);
    return label;
}

FormSection makeSection(const QString& header, QWidget* parent) {
    auto* box = new QGroupBox(header, parent);
    auto* form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return {box, form};
}

void addWideRow(FormSection& section, QWidget* widget) { section.form->addRow(widget); }

QLabel* addValueRow(FormSection& section, const QString& label, const QString& value) {
    auto* name = makeLabel(label, TextStyle::body);
    // The name stays on one line, and only the value wraps.
    name->setWordWrap(false);
    auto* shown = makeLabel(value, TextStyle::body);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The user can select and copy the value.
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    section.form->addRow(name, shown);
    return shown;
}

QCheckBox* bindCheckBox(AppModel& model, bool QuillSettings::*field, const QString& text,
                        QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    // The box starts from the record before either connection exists.
    box->setChecked(model.settings().*field);
    // `clicked` comes from the user, not from setChecked, so the sync below never writes the field
    // again.
    QObject::connect(box, &QCheckBox::clicked, box, [&model, field](bool on) {
        model.updateSettings([field, on](QuillSettings& s) { s.*field = on; });
    });
    // The box is the context object, so the connection ends when the box is destroyed. The model
    // is captured by reference and must outlive the box.
    QObject::connect(&model, &AppModel::settingsChanged, box, [&model, field, box] {
        const QSignalBlocker block(box);
        box->setChecked(model.settings().*field);
    });
    return box;
}

void selectValue(QComboBox* box, const QVariant& value) {
    const QSignalBlocker block(box);
    // findData gives -1 when no entry matches, and index -1 clears the selection.
    box->setCurrentIndex(box->findData(value));
}

QComboBox* bindComboBox(AppModel& model, std::vector<Choice> choices,
                        std::function<QVariant(const QuillSettings&)> read,
                        std::function<void(QuillSettings&, const QVariant&)> write,
                        QWidget* parent) {
    auto* box = new QComboBox(parent);
    // Entries appear in the order of `choices`, each carrying its value as item data.
    for (const Choice& c : choices) box->addItem(c.title, c.value);
    selectValue(box, read(model.settings()));
    // `activated` comes only from the user's choice, never from selectValue.
    QObject::connect(box, &QComboBox::activated, box, [&model, box, write](int index) {
        // The value comes from the chosen entry's data, not from its title.
        const QVariant value = box->itemData(index);
        model.updateSettings([&write, &value](QuillSettings& s) { write(s, value); });
    });
    QObject::connect(&model, &AppModel::settingsChanged, box,
                     [&model, box, read] { selectValue(box, read(model.settings())); });
    return box;
}

}  // namespace quill
