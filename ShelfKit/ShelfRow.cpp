/*
 * Builds the rows of the more-apps list as flat buttons. ShelfRowButton lays out a tile label, a
 * title label, an optional detail label and an arrow, and it paints only a highlight wash behind
 * them. The tile comes from shelfTile, which fills a rounded gradient of the tint and draws a
 * symbol image from the resource folder or a drawn fallback. ShelfRow and SeeAllMacAppsRow only
 * choose the glyph, tint and texts and set the accessible name. A factory installed with the first
 * row makes each row appear to assistive tools as a single link that can be pressed.
 */
#include "ShelfKit/ShelfRow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ShelfKit/ShelfHosts.h"
#include "ShelfKit/ShelfLocalization.h"
#include "ShelfKit/ShelfResources.h"
#include "ShelfKit/ShelfValidator.h"

namespace quill {

namespace {

constexpr int tileSize = 36;

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// A plain-text label: feed texts are never read as markup.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // Mouse events pass through to the row, so a press on any label still clicks the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void drawGlyph(QPainter& p, const QString& symbol) {
    // The symbol's own image; a name we do not ship shows the generic application glyph.
    for (const QString& name : {symbol, QStringLiteral("app.fill")}) {
        const QString image =
            QDir(ShelfResources::directory()).filePath("symbols/" + name + ".png");
        if (name.isEmpty() || name.contains('/') || !QFileInfo(image).isFile()) continue;
        const QPixmap pixmap(image);
        if (!pixmap.isNull()) {
            // An 18-point image at 9,9 leaves a 9-point margin on each side of the 36-point tile.
            p.drawPixmap(QRect(9, 9, 18, 18), pixmap);
            return;
        }
    }
    // Without Quillmere's files: drawn stand-ins.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Two by two squares of 7 on a step of 9 span 10 to 26, which centres them on the tile's
    // middle at 18. Every other symbol gets the single rounded square.
    if (symbol == "square.grid.2x2.fill") {
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 2; ++col)
                p.drawRoundedRect(QRectF(10 + col * 9, 10 + row * 9, 7, 7), 1.5, 1.5);
        }
    } else {  // "app.fill"
        p.drawRoundedRect(QRectF(10, 10, 16, 16), 4, 4);
    }
}

// A row reads as one link: its name and hint, no separate children, and a press action.
class RowAccessible final : public QAccessibleWidget {
public:
    explicit RowAccessible(QWidget* row) : QAccessibleWidget(row, QAccessible::Link) {}
    // No children are reported, so the labels inside the row are not read out on their own.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // The cast holds because the factory only creates this interface for ShelfRowButton
        // objects.
        if (name == pressAction()) static_cast<QAbstractButton*>(widget())->click();
    }
};

QAccessibleInterface* rowAccessible(const QString&, QObject* object) {
    auto* row = qobject_cast<ShelfRowButton*>(object);
    // Returning null leaves every other object to the other installed factories.
    return row ? new RowAccessible(row) : nullptr;
}

}  // namespace

QColor tintColor(const QString& name) {
    static const std::pair<const char*, QColor> colours[] = {
        {"red", QColor(255, 59, 48)},     {"orange", QColor(255, 149, 0)},
        {"yellow", QColor(255, 204, 0)},  {"green", QColor(40, 205, 65)},
        {"mint", QColor(0, 199, 190)},    {"teal", QColor(89, 173, 196)},
        {"cyan", QColor(85, 190, 240)},   {"indigo", QColor(88, 86, 214)},
        {"purple", QColor(175, 82, 222)}, {"pink", QColor(255, 45, 85)},
        {"brown", QColor(162, 132, 94)},  {"gray", QColor(142, 142, 147)},
    };
    // A linear, exact and case-sensitive match against the twelve names. Anything else ends at the
    // default colour.
    for (const auto& [key, colour] : colours) {
        if (name == QLatin1String(key)) return colour;
    }
    return QColor(0, 122, 255);
}

QPixmap shelfTile(const QString& symbol, const QColor& tint, qreal devicePixelRatio) {
    // The pixmap has the physical size, for example 72 by 72 at ratio 2, while drawing uses the
    // 36-point logical coordinates.
    QPixmap tile(QSize(tileSize, tileSize) * devicePixelRatio);
    tile.setDevicePixelRatio(devicePixelRatio);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, tileSize);
    // The tile is lighter at the top and the plain tint at the bottom.
    gradient.setColorAt(0, tint.lighter(125));
    gradient.setColorAt(1, tint);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, tileSize, tileSize), 8, 8);
    p.fillPath(shape, gradient);
    drawGlyph(p, symbol);
    return tile;
}

ShelfRowButton::ShelfRowButton(const QString& glyph, const QColor& tint, const QString& title,
                               const QString& detail, QWidget* parent)
    : QAbstractButton(parent), icon_(shelfTile(glyph, tint, devicePixelRatioF())) {
    // The static's initialiser runs once per process, so the accessibility factory is installed
    // once however many rows are built.
    static const bool accessible = (QAccessible::installFactory(rowAccessible), true);
    (void)accessible;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    // Leaves six points above and below the row's contents and eight at the sides.
    row->setContentsMargins(8, 2 + 4, 8, 2 + 4);
    row->setSpacing(12);

    QLabel* tile = plainLabel({}, this);
    tile->setPixmap(icon_);
    tile->setFixedSize(tileSize, tileSize);
    row->addWidget(tile, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* name = plainLabel(title, this);
    name->setObjectName("title");
    QFont headline = name->font();
    headline.setBold(true);
    name->setFont(headline);
    name->setWordWrap(true);
    texts->addWidget(name);
    // A row without detail gets no empty second label taking up height.
    if (!detail.isEmpty()) {
        QLabel* sub = plainLabel(detail, this);
        sub->setObjectName("detail");
        sub->setWordWrap(true);
        sub->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);

    QLabel* arrow = plainLabel(QStringLiteral("\u2197"), this);
    arrow->setForegroundRole(QPalette::Highlight);
    row->addWidget(arrow, 0, Qt::AlignVCenter);
}

QSize ShelfRowButton::sizeHint() const {
    // The hint comes from the layout, so the tile and the wrapped texts decide the height.
    // QAbstractButton alone has no content to measure.
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

void ShelfRowButton::paintEvent(QPaintEvent*) {
    // Nothing is drawn in the resting state, so the parent's background shows behind the labels.
    if (!underMouse() && !isDown() && !hasFocus()) return;
    QPainter p(this);
    QColor wash = palette().color(QPalette::Highlight);
    // The wash is stronger while pressed than while hovered or focused.
    wash.setAlpha(isDown() ? 60 : 28);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawRoundedRect(rect(), 6, 6);
}

ShelfRow::ShelfRow(const ShelfEntry& app, const QString& language, QWidget* parent)
    : ShelfRowButton(fromStd(app.symbol), tintColor(fromStd(app.tint)),
                     fromStd(app.localizedName(language.toStdString())),
                     fromStd(app.localizedDetail(language.toStdString())), parent),
      app_(app) {
    // The name is looked up again for the accessible text. That text depends on where the link
    // opens: the app store, the maker site, or otherwise the browser.
    const QString name = fromStd(app.localizedName(language.toStdString()));
    setAccessibleName(app.isAppStore()    ? ShelfLocalization::opensInAppStore(name, language)
                      : app.isMakerSite() ? ShelfLocalization::opensOnMakerSite(name, language)
                                          : ShelfLocalization::opensInBrowser(name, language));
    setAccessibleDescription(fromStd(app.localizedDetail(language.toStdString())));
}

SeeAllMacAppsRow::SeeAllMacAppsRow(const QString& language, QWidget* parent)
    : ShelfRowButton(QStringLiteral("square.grid.2x2.fill"), tintColor(QStringLiteral("gray")),
                     ShelfLocalization::text(ShelfLocalization::Key::seeAll(), language), {},
                     parent) {
    // This row has no detail, so only the accessible name is set.
    setAccessibleName(ShelfLocalization::text(ShelfLocalization::Key::seeAll(), language));
}

QUrl SeeAllMacAppsRow::allAppsLink(const QString& utmSource) {
    const std::string source = utmSource.toStdString();
    // Only a valid identifier reaches the query. For example, "Notes" (with a capital letter) or
    // an empty source becomes "mac-app".
    const QString campaign =
        ShelfValidator::isIdentifier(source) ? utmSource : QStringLiteral("mac-app");
    // StrictMode makes QUrl mark the result invalid instead of correcting it when the text does
    // not conform.
    return QUrl(QStringLiteral("https://") +
                    QString::fromLatin1(ShelfHosts::makerSite.data(),
                                        static_cast<qsizetype>(ShelfHosts::makerSite.size())) +
                    "/mac?utm_source=" + campaign +
                    "&utm_medium=mac-app&utm_campaign=more-apps&utm_content=all",
                QUrl::StrictMode);
}

}  // namespace quill
