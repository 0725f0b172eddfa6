#pragma once
// The small vocabulary the settings tabs are built from: sections of a grouped form, texts in
// the few styles the tabs use, and two-way bindings of controls to fields of the settings record.
// Every text set here is plain text, never interpreted as markup.

#include <functional>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <QVariant>

#include "core/Settings.h"

namespace quill {

class AppModel;

enum class TextStyle {
    body,            // the window's font and colour
    callout,         // a little smaller, dimmed
    calloutPrimary,  // a little smaller
    secondary,       // the window's font, dimmed
    headline,        // bold
    title,           // large and bold
};

// A word-wrapping plain-text label.
QLabel* makeLabel(const QString& text, TextStyle style, QWidget* parent = nullptr);
void setTextStyle(QLabel* label, TextStyle style);

// A section of the form: a group box with an optional header and a form layout inside.
struct FormSection {
    QGroupBox* box;
    QFormLayout* form;
};
FormSection makeSection(const QString& header, QWidget* parent = nullptr);
// A row that spans both columns of the form.
void addWideRow(FormSection& section, QWidget* widget);
// A row "label: value", the value a plain-text label that follows `text` when asked.
QLabel* addValueRow(FormSection& section, const QString& label, const QString& value);

// A check box bound to a Bool field of the model's settings: it shows the field, follows every
// change of the record, and a click writes the field through the model.
QCheckBox* bindCheckBox(AppModel& model, bool QuillSettings::*field, const QString& text,
                        QWidget* parent = nullptr);

// A pop-up of `choices` (value, title) bound to a field of the model's settings through `read`
// and `write`. A value that is none of the choices leaves the pop-up without a selection.
struct Choice {
    QVariant value;
    QString title;
};
QComboBox* bindComboBox(AppModel& model, std::vector<Choice> choices,
                        std::function<QVariant(const QuillSettings&)> read,
                        std::function<void(QuillSettings&, const QVariant&)> write,
                        QWidget* parent = nullptr);
// Selects the entry whose value is `value`, or none, without signalling a choice.
void selectValue(QComboBox* box, const QVariant& value);

QString qs(const std::string& text);

}  // namespace quill
