#pragma once
// The General tab: pause, quality, frame rate, the other displays' rate, parallax, pointer
// reactions, launch at login, and the displays with what each is doing now.

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QWidget>

namespace quill {

class AppModel;

class GeneralTab final : public QWidget {
    Q_OBJECT
public:
    explicit GeneralTab(AppModel& model, QWidget* parent = nullptr);

    QCheckBox* loginBox() const { return login_; }
    QLabel* loginMessageLabel() const { return loginMessage_; }
    // The "Displays" rows: one per display status.
    QFormLayout* displays() const { return displays_; }

protected:
    // The login item's status is read again each time the tab is shown.
    void showEvent(QShowEvent* event) override;

private:
    void refreshLogin();
    void refreshDisplays();

    AppModel& model_;
    QCheckBox* login_;
    QLabel* loginMessage_;
    QFormLayout* displays_;
};

}  // namespace quill
