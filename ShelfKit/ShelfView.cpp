/*
 * Shows the more-apps list in a widget and opens it in one top-level window kept for the whole
 * process. The list always gets the same configuration, built once by config() from the host's
 * application identifier. The footer's button and any other caller reach the window only through
 * openShelfWindow, which builds it on first call and on every call shows it and brings it forward.
 */
#include "ShelfKit/ShelfView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ShelfKit/ShelfListView.h"
#include "ShelfKit/ShelfResources.h"

namespace quill {

ShelfView::ShelfView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Every list gets the one configuration object that config() keeps, not a copy of its own.
    layout->addWidget(new ShelfListView(config(), this));
}

const ShelfConfig& ShelfView::config() {
    // A function-local static, so the lambda runs once, on the first call, and later calls return
    // the same object; with no host identifier the optional is left empty.
    static const ShelfConfig made = [] {
        const auto id = ShelfResources::hostIdentifier();
        return ShelfConfig("quillmere", std::string("quillmere"), /*isDirect=*/true,
                           id ? std::optional<std::string>(id->toStdString()) : std::nullopt,
                           /*allowsNetwork=*/false);
    }();
    return made;
}

ShelfFooter::ShelfFooter(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    auto* sentence = new QLabel(this);
    // Plain text, so the sentence is never read as rich text.
    sentence->setTextFormat(Qt::PlainText);
    sentence->setText(ShelfListView::madeBy(QStringLiteral("Quillmere")));
    sentence->setForegroundRole(QPalette::PlaceholderText);
    QFont small = sentence->font();
    // Scales the label's own size, e.g. 12 pt becomes 10.2 pt; the button below uses the same
    // smaller font.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    sentence->setFont(small);
    row->addWidget(sentence);
    row->addStretch(1);
    auto* button = new QPushButton(ShelfListView::menuTitle(), this);
    button->setFont(small);
    // The lambda ignores the button's checked flag and the returned window.
    connect(button, &QPushButton::clicked, this, [] { openShelfWindow(); });
    row->addWidget(button);
}

QWidget* openShelfWindow() {
    // Made on first use and kept for the life of the process; closing only hides it.
    static QWidget* window = nullptr;
    if (!window) {
        // No parent, so no widget owns or deletes it; the hints keep a title bar with only a close
        // button.
        window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                          Qt::WindowCloseButtonHint);
        window->setObjectName("shelfWindow");
        window->setWindowTitle(ShelfListView::title());
        window->setFixedSize(440, 400);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ShelfView(window));
        // With no primary screen the window is left where the system puts it. Otherwise it is
        // centred on the available area, e.g. 1920 by 1040 puts the top-left near (740, 320).
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), window->size());
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    }
    // Runs on every call, so a hidden or buried window comes back in front.
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace quill
