#pragma once
// The Weather tab: the place the sky and the live weather follow (typed and looked up in the
// built-in city list, or the current location), what the weather service is doing, and the
// data sources.

#include <cstdint>
#include <string>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "QuillmereApp/PlaceService.h"
#include "settings/PlaceRequestGate.h"

namespace quill {

class AppModel;

class WeatherTab final : public QWidget {
    Q_OBJECT
public:
    static inline const QString noPlaceText = QStringLiteral("No place (a fair-weather sky)");

    explicit WeatherTab(AppModel& model, PlaceRequestGate::Deadlines deadlines = {},
                        QWidget* parent = nullptr);

    // The titles of the weather scenes as one English list, made once.
    static const std::string& weatherSceneList();

    // The look-up of the field's text (Return and "Look Up").
    void lookUp();

    // ---- parts, for tests
    QLineEdit* field() const { return field_; }
    QPushButton* lookUpButton() const { return lookUpButton_; }
    QCheckBox* locationBox() const { return locationBox_; }
    QPushButton* removeButton() const { return removeButton_; }
    QProgressBar* spinner() const { return spinner_; }
    QLabel* placeLabel() const { return placeLabel_; }
    QLabel* messageLabel() const { return messageLabel_; }
    const PlaceRequestGate& requests() const { return gate_; }

private:
    void locationToggled(bool on);
    void lookUpAnswered(std::uint64_t ticket, const PlaceResult& result);
    void locationAnswered(std::uint64_t ticket, const PlaceResult& result);
    void refresh();

    AppModel& model_;
    PlaceRequestGate gate_;
    QLabel* placeLabel_;
    QLineEdit* field_;
    QPushButton* lookUpButton_;
    QCheckBox* locationBox_;
    QPushButton* removeButton_;
    QProgressBar* spinner_;
    QLabel* messageLabel_;
    QLabel* statusLabel_;
};

}  // namespace quill
