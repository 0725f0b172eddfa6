#pragma once
// The rows of the more-apps list: one per application, and the "See all" row. Each row is one
// flat button drawn as an icon on a tinted tile, the texts, and an arrow.

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QUrl>

#include "ShelfKit/ShelfEntry.h"

namespace quill {

// The icon colour of a feed tint name; anything unknown, "blue" among them, is blue.
QColor tintColor(const QString& name);

// The shared look of both rows.
class ShelfRowButton : public QAbstractButton {
    Q_OBJECT
public:
    // `glyph` names the symbol drawn on the tile.
    ShelfRowButton(const QString& glyph, const QColor& tint, const QString& title,
                   const QString& detail, QWidget* parent = nullptr);

    const QPixmap& icon() const { return icon_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap icon_;
};

// The row of one application: its symbol, name and detail in the list's language.
class ShelfRow : public ShelfRowButton {
    Q_OBJECT
public:
    ShelfRow(const ShelfEntry& app, const QString& language, QWidget* parent = nullptr);
    const ShelfEntry& app() const { return app_; }

private:
    ShelfEntry app_;
};

// The row that opens the maker's page of all its applications.
class SeeAllMacAppsRow : public ShelfRowButton {
    Q_OBJECT
public:
    SeeAllMacAppsRow(const QString& language, QWidget* parent = nullptr);

    // The maker's page with campaign parameters; an invalid source becomes "mac-app".
    static QUrl allAppsLink(const QString& utmSource);
};

// The tile of a row: the symbol (or the generic application glyph when there is no image of
// that name) in white on a gradient of the tint, 36 by 36 with rounded corners.
QPixmap shelfTile(const QString& symbol, const QColor& tint, qreal devicePixelRatio = 1.0);

}  // namespace quill
