/*
 * Builds the widget tree once: a scroll area around a panel holding the app rows and, for direct
 * builds, a See all row, with a small caption below. rebuildRows() replaces only the app rows, and
 * it runs again on each appsChanged from the list. Every click goes through open(), which calls
 * the replaceable openURL_ callback. Showing the widget asks the list to refresh, and any new feed
 * reaches the rows later through appsChanged.
 */
#include "ShelfKit/ShelfListView.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ShelfKit/ShelfList.h"
#include "ShelfKit/ShelfLocalization.h"
#include "ShelfKit/ShelfRow.h"
#include "ShelfKit/ShelfValidator.h"

namespace quill {

// The list is made without a parent, so the delegated constructor parents it to the view, which
// then deletes it.
ShelfListView::ShelfListView(const ShelfConfig& config, QWidget* parent)
    : ShelfListView(new ShelfList(config, ShelfLoader::makeDefault(), /*useMemory=*/true), parent) {
}

ShelfListView::ShelfListView(ShelfList* list, QWidget* parent)
    : QWidget(parent),
      list_(list),
      openURL_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    // A list that already has a parent stays with that owner, and the view does not delete it.
    if (!list_->parent()) list_->setParent(this);
    // build() creates rowsLayout_, which rebuildRows() needs before any appsChanged can reach it.
    build();
    connect(list_, &ShelfList::appsChanged, this, &ShelfListView::rebuildRows);
}

QString ShelfListView::title() {
    return ShelfLocalization::text(ShelfLocalization::Key::title(), ShelfLocalization::language());
}

QString ShelfListView::menuTitle() {
    return ShelfLocalization::text(ShelfLocalization::Key::menuTitle(),
                                   ShelfLocalization::language());
}

QString ShelfListView::madeBy(const QString& appName) {
    return ShelfLocalization::madeBy(appName, ShelfLocalization::language());
}

void ShelfListView::build() {
    const QString language = ShelfLocalization::language();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);

    auto* section = new QFrame(content);
    section->setFrameShape(QFrame::StyledPanel);
    section->setAutoFillBackground(true);
    section->setBackgroundRole(QPalette::Base);
    auto* sectionLayout = new QVBoxLayout(section);
    sectionLayout->setContentsMargins(4, 4, 4, 4);
    sectionLayout->setSpacing(0);
    // The rows live in their own sub-layout added before the See all row, so rebuilt rows stay
    // above it.
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(0);
    sectionLayout->addLayout(rowsLayout_);
    if (list_->config().isDirect) {
        seeAll_ = new SeeAllMacAppsRow(language, section);
        const QUrl link =
            SeeAllMacAppsRow::allAppsLink(QString::fromStdString(list_->config().utmSource));
        // The link is computed once here and captured by value, since utmSource does not change
        // after construction.
        connect(seeAll_, &QAbstractButton::clicked, this, [this, link] { open(link); });
        sectionLayout->addWidget(seeAll_);
    }
    column->addWidget(section);

    caption_ = new QLabel(content);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setWordWrap(true);
    caption_->setText(ShelfLocalization::caption(list_->config().isDirect, language));
    caption_->setForegroundRole(QPalette::PlaceholderText);
    QFont small = caption_->font();
    // For example, a 13-point default font gives an 11.05-point caption.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption_->setFont(small);
    column->addWidget(caption_);
    column->addStretch(1);

    scroll->setWidget(content);
    rebuildRows();
}

void ShelfListView::rebuildRows() {
    // rows() returns only ShelfRow widgets of rowsLayout_, so the See all row, which sits in the
    // section layout, survives every rebuild.
    for (ShelfRow* row : rows()) {
        rowsLayout_->removeWidget(row);
        delete row;
    }
    const QString language = ShelfLocalization::language();
    const std::string& source = list_->config().utmSource;
    for (const ShelfEntry& app : list_->apps()) {
        // Only links that pass the feed's link rule are ever opened.
        const auto link = app.link(source);
        // An entry gets no row if its link does not parse, its raw URL fails isAllowedLink, or the
        // tagged link is not a strict https URL. It still stays in list_->apps().
        if (!link || !ShelfValidator::isAllowedLink(app.url)) continue;
        const QUrl url(QString::fromStdString(*link), QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != "https") continue;
        // Parented to the section frame, the widget that holds the section layout and so
        // rowsLayout_.
        auto* row = new ShelfRow(app, language, rowsLayout_->parentWidget());
        connect(row, &QAbstractButton::clicked, this, [this, url] { open(url); });
        rowsLayout_->addWidget(row);
    }
}

std::vector<ShelfRow*> ShelfListView::rows() const {
    std::vector<ShelfRow*> out;
    for (int i = 0; i < rowsLayout_->count(); ++i) {
        if (auto* row = qobject_cast<ShelfRow*>(rowsLayout_->itemAt(i)->widget()))
            out.push_back(row);
    }
    return out;
}

void ShelfListView::open(const QUrl& url) const {
    // After setOpenURL with an empty function, clicks do nothing.
    if (openURL_) openURL_(url);
}

void ShelfListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Called on every show. The list declines when the network is not allowed or a refresh is
    // running, and the loader declines when no request is due.
    list_->refresh();
}

}  // namespace quill
