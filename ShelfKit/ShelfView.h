#pragma once
// Quillmere's more-apps window: the list with the program's own configuration, in one window
// per process that the menu and the footer open.

#include <QWidget>

#include "ShelfKit/ShelfConfig.h"

namespace quill {

class ShelfListView;

class ShelfView : public QWidget {
    Q_OBJECT
public:
    explicit ShelfView(QWidget* parent = nullptr);

    // This program: entry "quillmere", campaign source "quillmere", sold directly, its own
    // application identifier, and no network: the list shows the cache file when there is one,
    // else the feed copy in the resources.
    static const ShelfConfig& config();

private:
};

// A footer line: the sentence about Quillmere's maker and a button that opens the window.
class ShelfFooter : public QWidget {
    Q_OBJECT
public:
    explicit ShelfFooter(QWidget* parent = nullptr);
};

// Opens the more-apps window, or brings it forward: it is made once, 440 by 400, centred on the
// screen, and kept when the user closes it. Returns the window.
QWidget* openShelfWindow();

}  // namespace quill
