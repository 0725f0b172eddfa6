#pragma once
// The more-apps list: one row per application of the list (those with a link), the "See all"
// row for a build sold outside the App Store, and a caption. Refreshes the list each time it
// comes on screen.

#include <functional>
#include <vector>

#include <QUrl>
#include <QWidget>

#include "ShelfKit/ShelfConfig.h"

class QLabel;
class QVBoxLayout;

namespace quill {

class ShelfList;
class ShelfRow;
class SeeAllMacAppsRow;

class ShelfListView : public QWidget {
    Q_OBJECT
public:
    using OpenURL = std::function<void(const QUrl&)>;

    // A list over the default loader, remembered for the process.
    explicit ShelfListView(const ShelfConfig& config, QWidget* parent = nullptr);
    // A list made by the caller; the view takes it over when it has no parent.
    explicit ShelfListView(ShelfList* list, QWidget* parent = nullptr);

    // The window's title, the menu item's text and the sentence about the host application,
    // in the module's language.
    static QString title();
    static QString menuTitle();
    static QString madeBy(const QString& appName);

    ShelfList* list() const { return list_; }
    // How links are opened; the user's browser by default.
    void setOpenURL(OpenURL open) { openURL_ = std::move(open); }

    std::vector<ShelfRow*> rows() const;
    SeeAllMacAppsRow* seeAllRow() const { return seeAll_; }
    QLabel* caption() const { return caption_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void rebuildRows();
    void open(const QUrl& url) const;

    ShelfList* list_;
    OpenURL openURL_;
    QVBoxLayout* rowsLayout_ = nullptr;
    SeeAllMacAppsRow* seeAll_ = nullptr;
    QLabel* caption_ = nullptr;
};

}  // namespace quill
