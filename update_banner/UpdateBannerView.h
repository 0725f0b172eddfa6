#pragma once
// The update bar: while its model has an offer, one slim row of an icon, the offer's title in as
// much detail as the width allows (title and version note; title alone; "Version N"), never
// wrapped, and the offer's buttons. Each button has a window-wide shortcut, Ctrl+Alt+Shift with
// N, S, L or I, live only while the button shows, and a tooltip that names it. "What’s New" opens
// a popover with the release notes as plain text (or, with no notes but a web address, opens the
// address in the browser). Without an offer the view shows nothing. Every text comes from the
// bar's own tables. Main thread.

#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include "update_banner/UpdateBannerLogic.h"

class QAbstractButton;
class QLabel;

namespace quill {

class UpdateBanner;

class UpdateBannerView final : public QWidget {
    Q_OBJECT
public:
    enum class TitleLayout { full, titleOnly, shortVersion };

    explicit UpdateBannerView(UpdateBanner& banner, QWidget* parent = nullptr);

    static QKeySequence shortcut(UpdateBannerAction action);

    // The button of an action; null when the offer does not show it.
    QAbstractButton* button(UpdateBannerAction action) const;
    // Which of the title's layouts shows at the present width.
    TitleLayout titleLayout() const;
    // The texts the title shows now.
    QString titleText() const;

    bool showsNotes() const { return popover_ != nullptr; }
    void setShowNotes(bool show);
    QWidget* notesPopover() const { return popover_; }

private:
    void rebuild();
    void whatsNew();
    QWidget* makePopover();

    UpdateBanner& banner_;
    QPointer<QWidget> row_;
    QPointer<QWidget> popover_;
};

}  // namespace quill
