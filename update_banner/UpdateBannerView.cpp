/*
 * Builds the update bar's widgets from the banner model's offer and rebuilds them from scratch
 * each time the model emits offerChanged. A row holds an icon, a title that switches between three
 * one-line layouts as its width changes, a spacer, and one button per action in the order the
 * offer gives. The buttons and their shortcuts call banner_.choose, or whatsNew, which either
 * hands a web address to the model or opens a notes popover. row_ and popover_ are the shared
 * state: rebuild always closes the popover first, and the popover reports its own closing so that
 * popover_ is cleared.
 */
#include "update_banner/UpdateBannerView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include "update_banner/UpdateBanner.h"
#include "update_banner/UpdateBannerLocalization.h"

namespace quill {

namespace {

using Key = UpdateBannerLocalization::Key;

QString text(const QString& key, const QStringList& values = {}) {
    return UpdateBannerLocalization::text(key, values);
}

// Object names by which button() finds a button again with findChild, so each action needs a
// distinct name within the row; an out-of-range value gets an empty name.
const char* buttonName(UpdateBannerAction action) {
    switch (action) {
        case UpdateBannerAction::whatsNew: return "whatsNew";
        case UpdateBannerAction::skip: return "skip";
        case UpdateBannerAction::later: return "later";
        case UpdateBannerAction::install: return "install";
    }
    return "";
}

// Shared by the bar's install button and the popover's, so both read "restart to update" once the
// offer is installing.
QString installTitle(const UpdateBanner::Offer& offer) {
    return text(offer.stage == UpdateBannerStage::installing ? Key::restartToUpdate : Key::install);
}

// Shrinks the point size by 12/13, e.g. 13pt becomes 12pt; a font sized in pixels reports no
// positive point size and is left unchanged.
QFont calloutFont(const QFont& base) {
    QFont font = base;
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 12.0 / 13.0);
    return font;
}

// Plain text so that names and versions are never read as markup, and no wrapping because the
// title must stay on one line.
QLabel* label(const QString& content, QWidget* parent, bool medium) {
    auto* l = new QLabel(content, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(false);
    if (medium) {
        QFont font = l->font();
        font.setWeight(QFont::Medium);
        l->setFont(font);
    }
    return l;
}

// The title element: the first of three layouts that fits the width, on one line.
class BannerTitle final : public QWidget {
public:
    // All three labels exist from the start as children of the title; changing layout only moves
    // them and shows or hides them.
    BannerTitle(const UpdateBanner::Offer& offer, QWidget* parent)
        : QWidget(parent),
          title_(label(text(Key::title, {offer.appName, offer.version}), this, true)),
          note_(label(text(Key::versionNote, {offer.currentVersion}), this, false)),
          short_(label(text(Key::shortVersion, {offer.version}), this, true)) {
        // The note is drawn in the placeholder colour so it reads as secondary to the title.
        QPalette secondary = note_->palette();
        secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
        note_->setPalette(secondary);
        // Without a running version there is nothing to tell.
        hasNote_ = !offer.currentVersion.isEmpty();
        setObjectName(QStringLiteral("title"));
        // Fixed vertical policy: the title is exactly one line tall.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Starts in the full layout; the first resize picks the layout that fits.
        apply(UpdateBannerView::TitleLayout::full);
    }

    // Example: title 200 px, note 80 px, gap 4 px, so full needs 284 px. At a width of 250 the
    // title alone is shown, and at 150 the short version is shown, even if it does not fit.
    UpdateBannerView::TitleLayout layoutFor(int width) const {
        if (width >= fullWidth()) return UpdateBannerView::TitleLayout::full;
        if (width >= title_->sizeHint().width()) return UpdateBannerView::TitleLayout::titleOnly;
        return UpdateBannerView::TitleLayout::shortVersion;
    }
    UpdateBannerView::TitleLayout current() const { return current_; }
    // Title and note are joined by one space; this text becomes the accessible name and is what
    // titleText() reports.
    QString shownText() const {
        switch (current_) {
            case UpdateBannerView::TitleLayout::full:
                return hasNote_ ? title_->text() + u' ' + note_->text() : title_->text();
            case UpdateBannerView::TitleLayout::titleOnly: return title_->text();
            case UpdateBannerView::TitleLayout::shortVersion: return short_->text();
        }
        return {};
    }

    // Asks for the full width but lets the layout shrink it to the short label's width.
    QSize sizeHint() const override { return {fullWidth(), lineHeight()}; }
    QSize minimumSizeHint() const override { return {short_->sizeHint().width(), lineHeight()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        apply(layoutFor(event->size().width()));
        QWidget::resizeEvent(event);
    }

private:
    static constexpr int noteGap = 4;
    // Without a note this equals the title's width, so full is chosen wherever the title alone
    // would fit.
    int fullWidth() const {
        return hasNote_ ? title_->sizeHint().width() + noteGap + note_->sizeHint().width()
                        : title_->sizeHint().width();
    }
    int lineHeight() const {
        return std::max(title_->sizeHint().height(), note_->sizeHint().height());
    }

    // Centres each label vertically in the title's height, or in the line height before the title
    // has been laid out; e.g. h 20 and a label 17 tall give y = 1 (integer division).
    void apply(UpdateBannerView::TitleLayout layout) {
        current_ = layout;
        const int h = height() > 0 ? height() : lineHeight();
        auto place = [h](QLabel* l, int x, bool visible) {
            l->setVisible(visible);
            const QSize size = l->sizeHint();
            l->setGeometry(x, (h - size.height()) / 2, size.width(), size.height());
        };
        place(title_, 0, layout != UpdateBannerView::TitleLayout::shortVersion);
        // The note is always positioned right after the title, even while hidden.
        place(note_, title_->sizeHint().width() + noteGap,
              hasNote_ && layout == UpdateBannerView::TitleLayout::full);
        place(short_, 0, layout == UpdateBannerView::TitleLayout::shortVersion);
        // Keeps the accessible name in step with what is visible.
        setAccessibleName(shownText());
    }

    QLabel* title_;
    QLabel* note_;
    QLabel* short_;
    bool hasNote_ = true;
    UpdateBannerView::TitleLayout current_ = UpdateBannerView::TitleLayout::full;
};

}  // namespace

// Connects before the first build, so each later offer change rebuilds the row.
UpdateBannerView::UpdateBannerView(UpdateBanner& banner, QWidget* parent)
    : QWidget(parent), banner_(banner) {
    setObjectName(QStringLiteral("UpdateBanner"));
    setAccessibleName(text(Key::barLabel));
    setAutoFillBackground(true);
    // The smaller font is set on the bar, so its labels and buttons inherit it.
    setFont(calloutFont(font()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(&banner_, &UpdateBanner::offerChanged, this, &UpdateBannerView::rebuild);
    rebuild();
}

// The same sequences serve as the buttons' tooltips and their QShortcuts.
QKeySequence UpdateBannerView::shortcut(UpdateBannerAction action) {
    // Ctrl+Alt and a letter alone is taken on several desktops (Ctrl+Alt+L locks the screen).
    const auto keys = [](Qt::Key key) {
        return QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | key);
    };
    switch (action) {
        case UpdateBannerAction::whatsNew: return keys(Qt::Key_N);
        case UpdateBannerAction::skip: return keys(Qt::Key_S);
        case UpdateBannerAction::later: return keys(Qt::Key_L);
        case UpdateBannerAction::install: return keys(Qt::Key_I);
    }
    return {};
}

// Closes any open popover first, because it shows the previous offer's notes.
void UpdateBannerView::rebuild() {
    setShowNotes(false);
    // Later: the offer may change from inside one of the row's own buttons.
    if (QWidget* old = row_.data()) {
        old->hide();
        old->deleteLater();
        // Until the new row exists, button(), titleLayout() and titleText() see no row.
        row_ = nullptr;
    }
    const auto& offer = banner_.offer();
    // No offer: a zero minimum height lets the bar collapse to nothing.
    if (!offer) {
        setMinimumHeight(0);
        updateGeometry();
        return;
    }
    // The row over a divider along its bottom edge.
    auto* row = new QWidget(this);
    row_ = row;
    auto* rowStack = new QVBoxLayout(row);
    rowStack->setContentsMargins(0, 0, 0, 0);
    rowStack->setSpacing(0);
    auto* content = new QWidget(row);
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(12, 5, 12, 5);
    line->setSpacing(8);
    rowStack->addWidget(content);
    auto* divider = new QFrame(row);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    rowStack->addWidget(divider);

    auto* icon = new QLabel(content);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const QIcon fallback = style()->standardIcon(QStyle::SP_ArrowDown, nullptr, this);
    icon->setPixmap(
        QIcon::fromTheme(QStringLiteral("software-update-available"), fallback).pixmap(iconSize));
    icon->setObjectName(QStringLiteral("icon"));
    line->addWidget(icon);
    line->addWidget(new BannerTitle(*offer, content));
    line->addItem(new QSpacerItem(6, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    // Buttons appear in the order offer->actions() returns them.
    for (const UpdateBannerAction action : offer->actions()) {
        auto* b = new QPushButton(content);
        b->setObjectName(QString::fromLatin1(buttonName(action)));
        const QKeySequence keys = shortcut(action);
        b->setToolTip(keys.toString(QKeySequence::NativeText));
        // Window-wide, and live only while the button shows.
        auto* keyShortcut = new QShortcut(keys, b);
        keyShortcut->setContext(Qt::WindowShortcut);
        // The shortcut is the button's child, so it is deleted with the row and pressing it
        // behaves exactly like a click.
        connect(keyShortcut, &QShortcut::activated, b, &QAbstractButton::click);
        switch (action) {
            case UpdateBannerAction::whatsNew:
                b->setText(text(Key::whatsNew));
                b->setFlat(true);
                b->setCursor(Qt::PointingHandCursor);
                b->setAccessibleDescription(text(Key::whatsNewHint, {offer->version}));
                connect(b, &QAbstractButton::clicked, this, &UpdateBannerView::whatsNew);
                break;
            case UpdateBannerAction::skip:
                b->setText(text(Key::skip));
                b->setAccessibleDescription(text(Key::skipHint, {offer->version}));
                connect(b, &QAbstractButton::clicked, this,
                        [this] { banner_.choose(UpdateBannerChoice::skip); });
                break;
            case UpdateBannerAction::later:
                b->setText(text(Key::later));
                b->setAccessibleDescription(text(Key::laterHint));
                connect(b, &QAbstractButton::clicked, this,
                        [this] { banner_.choose(UpdateBannerChoice::later); });
                break;
            case UpdateBannerAction::install:
                b->setText(installTitle(*offer));
                b->setDefault(true);
                b->setAccessibleDescription(text(Key::installHint, {offer->appName}));
                connect(b, &QAbstractButton::clicked, this,
                        [this] { banner_.choose(UpdateBannerChoice::install); });
                break;
        }
        line->addWidget(b);
    }

    layout()->addWidget(row);
    // With an offer the bar is at least minBarHeight (30) tall.
    setMinimumHeight(static_cast<int>(UpdateBannerLogic::minBarHeight));
    row->show();
    updateGeometry();
}

// Returns null with no row or no offer, or when the offer's action list left this button out.
QAbstractButton* UpdateBannerView::button(UpdateBannerAction action) const {
    if (!row_ || !banner_.offer()) return nullptr;
    return row_->findChild<QAbstractButton*>(QString::fromLatin1(buttonName(action)));
}

namespace {

// BannerTitle has no meta-object of its own: it is found by name.
const BannerTitle* titleIn(const QWidget* row) {
    // The cast holds because BannerTitle is the only widget in the row named "title"; findChild
    // searches the whole row, including the content widget.
    return row ? static_cast<const BannerTitle*>(row->findChild<QWidget*>(QStringLiteral("title")))
               : nullptr;
}

}  // namespace

UpdateBannerView::TitleLayout UpdateBannerView::titleLayout() const {
    const BannerTitle* title = titleIn(row_);
    // Without a row this falls back to full.
    return title ? title->current() : TitleLayout::full;
}

QString UpdateBannerView::titleText() const {
    const BannerTitle* title = titleIn(row_);
    return title ? title->shownText() : QString();
}

void UpdateBannerView::whatsNew() {
    const auto& offer = banner_.offer();
    if (!offer) return;
    // The address is opened only when the notes are empty. Empty notes without an address still
    // open the popover with an empty notes area.
    if (offer->notes.isEmpty() && offer->notesURL) {
        banner_.openReleaseNotes(*offer->notesURL);
        return;
    }
    setShowNotes(true);
}

// Does nothing when the request matches the current state.
void UpdateBannerView::setShowNotes(bool show) {
    if (show == showsNotes()) return;
    if (!show) {
        QWidget* popover = popover_;
        // popover_ is cleared before hide(): hiding runs the popover's closed callback, which only
        // acts while popover_ is set, so this keeps the callback from closing the popover a second
        // time.
        popover_ = nullptr;
        popover->hide();
        popover->deleteLater();
        return;
    }
    // The popover needs an offer to take its texts from.
    if (!banner_.offer()) return;
    popover_ = makePopover();
    QAbstractButton* anchor = button(UpdateBannerAction::whatsNew);
    // Placed below the What's New button, or below the bar's left edge when that button is absent.
    const QPoint below = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height()))
                                : mapToGlobal(QPoint(0, height()));
    popover_->move(below);
    popover_->show();
}

namespace {

// The notes popover: closes (and tells the bar so) when the user clicks outside it.
class NotesPopover final : public QFrame {
public:
    // As a Qt::Popup the frame closes when the user clicks outside it.
    NotesPopover(QWidget* parent, std::function<void()> closed)
        : QFrame(parent, Qt::Popup), closed_(std::move(closed)) {}

protected:
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        // std::exchange empties the callback, so it runs on the first hide only.
        if (auto closed = std::exchange(closed_, nullptr)) closed();
    }

private:
    std::function<void()> closed_;
};

constexpr int popoverWidth = 380;
constexpr int popoverMargin = 14;
constexpr int notesMaxHeight = 320;

}  // namespace

QWidget* UpdateBannerView::makePopover() {
    // Copies the offer, so the popover's texts stay as built even if the model's offer changes.
    // Callers must ensure an offer exists.
    const UpdateBanner::Offer offer = *banner_.offer();
    auto* popover = new NotesPopover(this, [this] {
        // Closing from outside clears popover_ through setShowNotes; when setShowNotes itself
        // hides the popover, popover_ is already null and this does nothing.
        if (popover_) setShowNotes(false);
    });
    popover->setObjectName(QStringLiteral("notesPopover"));
    popover->setFrameShape(QFrame::StyledPanel);
    popover->setFixedWidth(popoverWidth);
    auto* stack = new QVBoxLayout(popover);
    stack->setContentsMargins(popoverMargin, popoverMargin, popoverMargin, popoverMargin);
    stack->setSpacing(10);

    QLabel* heading =
        label(text(Key::notesHeading, {offer.appName, offer.version}), popover, false);
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    stack->addWidget(heading);

    // 380 − 2 × 14 = 352 px of text width inside the margins.
    const int textWidth = popoverWidth - 2 * popoverMargin;
    // Created without a parent; setWidget below gives it to the scroll area.
    auto* notes = new QLabel(offer.notes);
    notes->setObjectName(QStringLiteral("notes"));
    notes->setTextFormat(Qt::PlainText);  // never rich text: the notes come from outside
    notes->setWordWrap(true);
    notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notes->setFont(calloutFont(popover->font()));
    auto* scroll = new QScrollArea(popover);
    scroll->setObjectName(QStringLiteral("notesScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(notes);
    // Short notes make a shorter box; long ones scroll.
    const int wanted = notes->heightForWidth(textWidth);
    // Clamped between one line and 320 px; e.g. wanted 150 gives 150, wanted 500 gives 320 with
    // scrolling, and empty notes still get one line's height.
    scroll->setFixedHeight(
        std::min(notesMaxHeight, std::max(wanted, notes->fontMetrics().height())));
    stack->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    if (offer.notesURL) {
        auto* open = new QPushButton(text(Key::openReleaseNotes), popover);
        open->setObjectName(QStringLiteral("openReleaseNotes"));
        open->setFlat(true);
        open->setCursor(Qt::PointingHandCursor);
        const QUrl url = *offer.notesURL;
        connect(open, &QAbstractButton::clicked, this,
                [this, url] { banner_.openReleaseNotes(url); });
        buttons->addWidget(open);
    }
    buttons->addStretch();
    auto* close = new QPushButton(text(Key::close), popover);
    close->setObjectName(QStringLiteral("close"));
    // Escape acts like the Close button.
    auto* escape = new QShortcut(QKeySequence::Cancel, popover);
    connect(escape, &QShortcut::activated, close, &QAbstractButton::click);
    connect(close, &QAbstractButton::clicked, this, [this] { setShowNotes(false); });
    buttons->addWidget(close);
    auto* install = new QPushButton(installTitle(offer), popover);
    install->setObjectName(QStringLiteral("install"));
    install->setDefault(true);
    // Both Return and the keypad Enter trigger install inside the popover.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* accept = new QShortcut(QKeySequence(key), popover);
        connect(accept, &QShortcut::activated, install, &QAbstractButton::click);
    }
    // The popover is closed before the model acts on the choice.
    connect(install, &QAbstractButton::clicked, this, [this] {
        setShowNotes(false);
        banner_.choose(UpdateBannerChoice::install);
    });
    buttons->addWidget(install);
    stack->addLayout(buttons);
    return popover;
}

}  // namespace quill
