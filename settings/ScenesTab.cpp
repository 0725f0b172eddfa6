/*
 * Builds the Scenes settings tab from the shared AppModel and keeps it in step with it. The
 * constructor lays out three group boxes: the first-run tip, a two-column grid of scene cards with
 * the shuffle switch, and an options box that starts empty. It then connects model and
 * thumbnail-store signals and calls refresh and refreshTip. refresh marks the chosen scene's card
 * and updates the headline, and it rebuilds the options only when the chosen scene differs from
 * the one they were last built for. refreshWeather fills the Weather row that rebuildOptions may
 * create, and the tip's visibility is reread from the user defaults each time the tab is shown.
 */
#include "settings/ScenesTab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "QuillmereApp/AppModel.h"
#include "QuillmereApp/WeatherService.h"
#include "QuillmereApp/Icons.h"
#include "QuillmereApp/ThumbnailStore.h"
#include "platform/defaults/UserDefaults.h"
#include "settings/FormStyle.h"
#include "settings/SceneCard.h"

namespace quill {

// Uses chosen() rather than current(); tipHeadline uses current() to name the scene actually
// playing.
SceneInfo ScenesTab::shownScene(const AppModel& model) { return model.chosen(); }

QString ScenesTab::tipHeadline(const AppModel& model) {
    // When metalAvailable() is false, the model's status line is reused as the reason no scene
    // plays.
    if (!model.metalAvailable())
        return qs(model.statusLine()) + QStringLiteral(", so no scene plays on your desktop.");
    return QStringLiteral("Quillmere plays ") + qs(model.current().title) +
           QStringLiteral(" on your desktop, behind your windows.");
}

ScenesTab::ScenesTab(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);

    // The first-run tip.
    tip_ = new QGroupBox;
    auto* tipRow = new QHBoxLayout(tip_);
    tipRow->setSpacing(12);
    tipRow->setContentsMargins(10, 8, 10, 8);
    auto* icon = new QLabel;
    icon->setPixmap(appIcon().pixmap(28, 28));
    icon->setAccessibleName({});
    tipRow->addWidget(icon, 0, Qt::AlignTop);
    auto* tipText = new QVBoxLayout;
    tipText->setSpacing(4);
    tipHeadline_ = makeLabel({}, TextStyle::headline);
    tipText->addWidget(tipHeadline_);
    tipText->addWidget(makeLabel(
        QStringLiteral(
            "It lives in the panel\u2019s tray, under the picture-frame icon: pick a scene, "
            "pause or come back to these settings from there. Close this window "
            "whenever you like."),
        TextStyle::callout));
    tipRow->addLayout(tipText, 1);
    tipRow->addSpacing(8);
    tipButton_ = new QPushButton(QStringLiteral("Got It"));
    tipRow->addWidget(tipButton_, 0, Qt::AlignTop);
    layout->addWidget(tip_);
    connect(tipButton_, &QPushButton::clicked, this, [this] {
        // Clearing the stored flag hides the tip for good: refreshTip reads the flag back, so the
        // box hides at once and stays hidden on later shows.
        model_.defaults().setBool(firstRunTipKey, false);
        refreshTip();
    });

    // The cards and the shuffle switch.
    auto* scenes = new QGroupBox;
    auto* scenesLayout = new QVBoxLayout(scenes);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(14);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    int index = 0;
    for (const SceneInfo& info : model.catalog().scenes) {
        // The loader asks the store each time it is called, so a model without a store gives no
        // image. info is captured by value because the loop variable does not outlive the loop.
        auto* card = new SceneCard(info, [&model, info]() -> std::optional<QImage> {
            ThumbnailStore* store = model.thumbnails();
            return store ? store->image(info) : std::nullopt;
        });
        // The click only selects in the model; the ring itself is set by refresh from shownScene.
        connect(card, &QAbstractButton::clicked, this, [&model, info] { model.select(info); });
        // Cards fill row by row, two per row: index 0 goes to (0,0), 1 to (0,1), 2 to (1,0), 3 to
        // (1,1) and 4 to (2,0).
        grid->addWidget(card, index / 2, index % 2);
        // Keyed by scene id so thumbnail signals and refresh can find a card; with a duplicate id
        // only the last card stays in the map, though both remain in the grid.
        cards_[info.id] = card;
        ++index;
    }
    scenesLayout->addLayout(grid);
    shuffle_ = bindCheckBox(model, &QuillSettings::shuffleDaily,
                            QStringLiteral("Shuffle daily (a different scene each day)"));
    scenesLayout->addWidget(shuffle_);
    layout->addWidget(scenes);

    // The options of the scene that shows.
    options_ = new QGroupBox;
    // The layout is created only to become options_'s layout, which rebuildOptions later reaches
    // through options_->layout().
    new QVBoxLayout(options_);
    layout->addWidget(options_);
    layout->addStretch();

    // Connected only when a store exists; signals carry the id as text, and ids with no card are
    // ignored.
    if (ThumbnailStore* store = model.thumbnails()) {
        connect(store, &ThumbnailStore::imageArrived, this, [this](const QString& id) {
            if (SceneCard* c = card(SceneID(id.toStdString()))) c->thumbnailArrived();
        });
        connect(store, &ThumbnailStore::imageUnavailable, this, [this](const QString& id) {
            if (SceneCard* c = card(SceneID(id.toStdString()))) c->thumbnailUnavailable();
        });
    }
    connect(&model, &AppModel::currentChanged, this, &ScenesTab::refresh);
    connect(&model, &AppModel::settingsChanged, this, &ScenesTab::refresh);
    connect(&model.weather(), &WeatherService::statusChanged, this, &ScenesTab::refreshWeather);
    refresh();
    refreshTip();
}

SceneCard* ScenesTab::card(const SceneID& id) const {
    const auto found = cards_.find(id);
    return found == cards_.end() ? nullptr : found->second;
}

QComboBox* ScenesTab::optionPicker(const std::string& key) const {
    const auto found = pickers_.find(key);
    return found == pickers_.end() ? nullptr : found->second;
}

void ScenesTab::showEvent(QShowEvent* event) {
    refreshTip();
    QWidget::showEvent(event);
}

void ScenesTab::refreshTip() {
    // The headline is set again because the status may have changed while the tab was hidden.
    tip_->setVisible(model_.defaults().boolValue(firstRunTipKey));
    tipHeadline_->setText(tipHeadline(model_));
}

void ScenesTab::refresh() {
    const SceneInfo shown = shownScene(model_);
    // At most one card is selected, and none when the shown id has no card.
    for (auto& [id, card] : cards_) card->setSelected(id == shown.id);
    tipHeadline_->setText(tipHeadline(model_));
    // optionsBuilt_ forces the first build even if optionsScene_'s default value equals the shown
    // id; after that, a settings change for the same scene keeps the existing pickers instead of
    // rebuilding them.
    if (!optionsBuilt_ || shown.id != optionsScene_) rebuildOptions(shown);
    refreshWeather();
}

void ScenesTab::refreshWeather() {
    // weather_ is null unless the shown scene uses the weather, and then there is nothing to
    // update.
    if (!weather_) return;
    weather_->setText(model_.settings().place ? model_.weather().status() : noPlaceWeatherText);
}

void ScenesTab::rebuildOptions(const SceneInfo& info) {
    optionsBuilt_ = true;
    optionsScene_ = info.id;
    // The pickers and weather label belong to the old content, so their pointers are dropped
    // before it goes.
    pickers_.clear();
    weather_ = nullptr;
    if (optionsContent_) {
        // Not deleted at once: the change may come from inside one of its pickers.
        optionsContent_->hide();
        optionsContent_->deleteLater();
        optionsContent_ = nullptr;
    }
    // A scene with two options gets two picker rows; one with only usesWeather gets just the
    // Weather row; one with neither hides the box.
    const bool shows = !info.options.empty() || info.usesWeather;
    options_->setVisible(shows);
    if (!shows) return;
    options_->setTitle(qs(info.title));

    optionsContent_ = new QWidget;
    FormSection section{nullptr, new QFormLayout(optionsContent_)};
    section.form->setContentsMargins(0, 0, 0, 0);
    section.form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const SceneOption& option : info.options) {
        std::vector<Choice> choices;
        for (const SceneOption::Choice& c : option.choices)
            choices.push_back({qs(c.value), qs(c.title)});
        const SceneID id = info.id;
        // Each picker reads and writes this option for this scene's id in the model's settings;
        // option and id are copied into the lambdas so they do not depend on info.
        QComboBox* picker = bindComboBox(
            model_, std::move(choices),
            [option, id](const QuillSettings& s) { return QVariant(qs(s.option(option, id))); },
            [option, id](QuillSettings& s, const QVariant& v) {
                s.setOption(option, id, v.toString().toStdString());
            });
        auto* row = new QHBoxLayout;
        row->addWidget(picker);
        row->addStretch();
        section.form->addRow(makeLabel(qs(option.title), TextStyle::body), row);
        if (option.help) addWideRow(section, makeLabel(qs(*option.help), TextStyle::callout));
        // With a duplicate option key, only the last picker is reachable through optionPicker.
        pickers_[option.key] = picker;
    }
    if (info.usesWeather) weather_ = addValueRow(section, QStringLiteral("Weather"), {});
    // The old content was hidden before this, so only the new one shows while the old awaits
    // deletion.
    options_->layout()->addWidget(optionsContent_);
}

}  // namespace quill
