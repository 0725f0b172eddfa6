#pragma once
// The Idle Scene tab: whether the scene comes up full screen when the computer is idle, after
// how many minutes, and a button that shows it now.

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QWidget>

namespace quill {

class AppModel;

class IdleTab final : public QWidget {
    Q_OBJECT
public:
    explicit IdleTab(AppModel& model, QWidget* parent = nullptr);

    QCheckBox* enabledBox() const { return enabled_; }
    QComboBox* minutesBox() const { return minutes_; }
    QPushButton* previewButton() const { return preview_; }

private:
    AppModel& model_;
    QCheckBox* enabled_;
    QComboBox* minutes_;
    QPushButton* preview_;
};

}  // namespace quill
