/*
 * Builds the Weather settings tab over the shared AppModel: a place form, the weather service's
 * status and the data-source credits. Both kinds of place request, a typed look-up and the current
 * location, go through PlaceRequestGate. begin hands out a ticket or refuses, and the answer
 * returns through a callback guarded by a QPointer. Only an answer whose ticket is still current
 * changes the settings, and finish then closes the request with an optional message. refresh
 * redraws every control from the settings and the gate's state, and runs on each gate change, each
 * settings change and each edit of the field.
 */
#include "settings/WeatherTab.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "QuillmereApp/AppModel.h"
#include "QuillmereApp/WeatherService.h"
#include "core/EnglishList.h"
#include "core/METNorway.h"
#include "core/SceneCatalog.h"
#include "platform/location/Gazetteer.h"
#include "settings/AboutTab.h"
#include "settings/FormStyle.h"

namespace quill {

const std::string& WeatherTab::weatherSceneList() {
    // Built on the first call from the registry's weather titles; later calls return the same
    // string.
    static const std::string list = englishList(SceneRegistry::weatherTitles());
    return list;
}

WeatherTab::WeatherTab(AppModel& model, PlaceRequestGate::Deadlines deadlines, QWidget* parent)
    : QWidget(parent), model_(model), gate_(deadlines) {
    auto* layout = new QVBoxLayout(this);
    const QString scenes = qs(weatherSceneList());

    FormSection place = makeSection(QStringLiteral("Place"));
    placeLabel_ = addValueRow(place, QStringLiteral("Using"), {});

    field_ = new QLineEdit;
    field_->setPlaceholderText(QStringLiteral("e.g. Denver, CO or Paris, France"));
    field_->setAccessibleName(QStringLiteral("City"));
    field_->setClearButtonEnabled(true);
    lookUpButton_ = new QPushButton(QStringLiteral("Look Up"));
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(field_, 1);
    fieldRow->addWidget(lookUpButton_);
    place.form->addRow(makeLabel(QStringLiteral("City"), TextStyle::body), fieldRow);

    locationBox_ = new QCheckBox(QStringLiteral("Use my location instead"));
    locationBox_->setToolTip(
        QStringLiteral("Your desktop\u2019s location service may ask for permission the first "
                       "time. Quillmere keeps only a "
                       "rounded position (about a kilometer)."));
    addWideRow(place, locationBox_);
    removeButton_ = new QPushButton(QStringLiteral("Remove Place"));
    auto* removeRow = new QHBoxLayout;
    removeRow->addWidget(removeButton_);
    removeRow->addStretch();
    place.form->addRow(removeRow);
    spinner_ = new QProgressBar;
    // A range of 0 to 0 makes the bar a busy indicator with no progress value.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setMaximumSize(80, 10);
    addWideRow(place, spinner_);
    messageLabel_ = makeLabel({}, TextStyle::callout);
    addWideRow(place, messageLabel_);
    addWideRow(
        place,
        makeLabel(QStringLiteral("The place sets the real weather in ") + scenes +
                      QStringLiteral(
                          ", and where the sun and moon are in every scene that follows "
                          "them. Without one, scenes use your time zone and a fair-weather sky."),
                  TextStyle::callout));
    layout->addWidget(place.box);

    FormSection now = makeSection(QStringLiteral("Weather now"));
    // Filled once here; the statusChanged connection below keeps it current.
    statusLabel_ = makeLabel(model.weather().status(), TextStyle::secondary);
    addWideRow(now, statusLabel_);
    layout->addWidget(now.box);

    FormSection sources = makeSection(QStringLiteral("Data sources"));
    addWideRow(
        sources,
        makeLabel(
            QStringLiteral(
                "Weather data from MET Norway (the Norwegian Meteorological Institute, ") +
                qs(std::string(METNorway::defaultHost)) +
                QStringLiteral(
                    "), licensed under CC BY 4.0. Quillmere asks for the forecast, sending the "
                    "place\u2019s coordinates, at most once an hour, and only while one of "
                    "these scenes is showing: ") +
                scenes + QStringLiteral("."),
            TextStyle::calloutPrimary));
    QLabel* link = makeLicenseLink();
    addWideRow(sources, link);
    addWideRow(sources,
               makeLabel(location::Gazetteer::credit() +
                             QStringLiteral(
                                 " Every scene is drawn by Quillmere\u2019s own code: no video, no "
                                 "downloaded art (except NASA\u2019s Earth images, credited "
                                 "in About)."),
                         TextStyle::callout));
    layout->addWidget(sources.box);
    layout->addStretch();

    connect(field_, &QLineEdit::returnPressed, this, &WeatherTab::lookUp);
    connect(lookUpButton_, &QPushButton::clicked, this, &WeatherTab::lookUp);
    connect(field_, &QLineEdit::textChanged, this, &WeatherTab::refresh);
    connect(locationBox_, &QCheckBox::clicked, this, &WeatherTab::locationToggled);
    connect(removeButton_, &QPushButton::clicked, this, [this] { model_.clearPlace(); });
    connect(&gate_, &PlaceRequestGate::changed, this, &WeatherTab::refresh);
    connect(&model, &AppModel::settingsChanged, this, &WeatherTab::refresh);
    connect(&model.weather(), &WeatherService::statusChanged, this,
            [this] { statusLabel_->setText(model_.weather().status()); });
    refresh();
}

void WeatherTab::refresh() {
    const QuillSettings& s = model_.settings();
    placeLabel_->setText(s.place ? qs(s.place->name) : noPlaceText);
    removeButton_->setVisible(s.place.has_value());
    locationBox_->setChecked(s.useLocation);
    // The toggle is locked only while the gate reports locating; a typed look-up in flight leaves
    // it usable.
    locationBox_->setEnabled(!gate_.locating());
    // Look Up needs an idle gate and non-blank text; for example, a field of only spaces trims to
    // empty, so the button stays disabled.
    lookUpButton_->setEnabled(!gate_.busy() && !field_->text().trimmed().isEmpty());
    spinner_->setVisible(gate_.busy());
    messageLabel_->setText(gate_.message().value_or(QString()));
    // The message row hides entirely when the gate has no message, rather than showing an empty
    // line.
    messageLabel_->setVisible(gate_.message().has_value());
}

void WeatherTab::lookUp() {
    const QString typed = field_->text();
    if (typed.trimmed().isEmpty()) return;
    // No ticket means the gate refused a new request, and nothing is sent.
    const std::optional<std::uint64_t> ticket = gate_.begin(PlaceRequestGate::Kind::lookUp);
    if (!ticket) return;
    // The service trims the text itself.
    model_.places().lookUp(typed,
                           [self = QPointer<WeatherTab>(this), id = *ticket](PlaceResult result) {
                               if (self) self->lookUpAnswered(id, result);
                           });
}

void WeatherTab::lookUpAnswered(std::uint64_t ticket, const PlaceResult& result) {
    // An answer whose ticket is no longer current is dropped without touching the gate or the
    // settings.
    if (!gate_.isCurrent(ticket)) return;
    if (!result) {
        gate_.finish(ticket, QString::fromStdString(result.error().text()));
        return;
    }
    // useLocation is cleared before the typed place is stored, each in its own update.
    model_.updateSettings([](QuillSettings& s) { s.useLocation = false; });
    model_.updateSettings([&result](QuillSettings& s) { s.place = *result; });
    // The field is emptied only on success; after an error the typed text stays for correction.
    field_->clear();
    gate_.finish(ticket, std::nullopt);
}

void WeatherTab::locationToggled(bool on) {
    if (!on) {
        // Unchecking removes the place entirely, not just the use of the location.
        model_.clearPlace();
        return;
    }
    // The toggle turns on only when the place comes from the location.
    locationBox_->setChecked(model_.settings().useLocation);
    const std::optional<std::uint64_t> ticket = gate_.begin(PlaceRequestGate::Kind::location);
    if (!ticket) return;
    model_.places().currentPlace(
        [self = QPointer<WeatherTab>(this), id = *ticket](PlaceResult result) {
            if (self) self->locationAnswered(id, result);
        });
}

void WeatherTab::locationAnswered(std::uint64_t ticket, const PlaceResult& result) {
    if (!gate_.isCurrent(ticket)) return;
    if (!result) {
        // A failed lookup of the location turns useLocation off but keeps any earlier place.
        model_.updateSettings([](QuillSettings& s) { s.useLocation = false; });
        gate_.finish(ticket, QString::fromStdString(result.error().text()));
        return;
    }
    // Here the place is stored before useLocation is turned on, the reverse of the look-up's
    // order.
    model_.updateSettings([&result](QuillSettings& s) { s.place = *result; });
    model_.updateSettings([](QuillSettings& s) { s.useLocation = true; });
    gate_.finish(ticket, std::nullopt);
}

}  // namespace quill
