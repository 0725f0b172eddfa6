/*
 * Paints a scene as a single button. The card is a 16:9 picture the width of the card, then a
 * title line, then a summary area always two lines tall, so heightForWidth does not depend on the
 * text. The thumbnail is pulled through fetch_ on the first paint and again on thumbnailArrived.
 * While there is no image and the thumbnail is not marked unavailable, a timer steps a
 * twelve-spoke spinner. Selection changes the ring colour and the accessible name.
 */
#include "settings/SceneCard.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace quill {

namespace {

QFont titleFont(const QFont& base) {
    QFont f = base;
    f.setBold(true);
    return f;
}

QFont summaryFont(const QFont& base) {
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.85);
    return f;
}

// `text` laid out in at most two lines of `width`, the second cut short with an ellipsis.
QStringList twoLines(const QString& text, const QFont& font, int width) {
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    // createLine gives an invalid line once the text is used up, which ends the loop.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The second line is not laid out on its own. It takes the whole remaining text with its
        // whitespace collapsed, elided to the width, so any further lines are folded into that one
        // ellipsis.
        if (lines.size() == 1) {
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()).simplified(),
                                                   Qt::ElideRight, width);
            break;
        }
        // The first line is exactly what the layout fit into the width, with its edges trimmed.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

}  // namespace

SceneCard::SceneCard(SceneInfo info, std::function<std::optional<QImage>()> fetch, QWidget* parent)
    : QAbstractButton(parent), info_(std::move(info)), fetch_(std::move(fetch)) {
    // The scene id becomes the object name, so a card can be looked up by it.
    setObjectName(QString::fromStdString(info_.id.rawValue));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width lets the layout give the card the height its width calls for.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    spin_.setInterval(80);
    connect(&spin_, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make one full turn in 0.96 s, and each tick repaints.
        spinStep_ = (spinStep_ + 1) % 12;
        update();
    });
    updateAccessibility();
}

void SceneCard::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    updateAccessibility();
    update();
}

void SceneCard::updateAccessibility() {
    const QString title = QString::fromStdString(info_.title);
    setAccessibleName(selected_ ? title + QStringLiteral(", showing now") : title);
    setAccessibleDescription(QString::fromStdString(info_.summary));
}

void SceneCard::fetchImage() {
    asked_ = true;
    // Each fetch replaces image_ with its result.
    if (fetch_) image_ = fetch_();
    // The spinner stops once an image is held; paintEvent restarts it only when there is none.
    if (image_) spin_.stop();
}

void SceneCard::thumbnailArrived() {
    fetchImage();
    update();
}

void SceneCard::thumbnailUnavailable() {
    unavailable_ = true;
    spin_.stop();
    update();
}

int SceneCard::textHeight() const {
    // The title's height, the gap, and room for exactly two summary lines, however long the
    // summary is.
    return QFontMetrics(titleFont(font())).height() + spacing +
           2 * QFontMetrics(summaryFont(font())).lineSpacing();
}

// At width 240: 240*9/16 = 135, plus 6, plus textHeight.
int SceneCard::heightForWidth(int width) const { return width * 9 / 16 + spacing + textHeight(); }
QSize SceneCard::sizeHint() const { return {240, heightForWidth(240)}; }
QSize SceneCard::minimumSizeHint() const { return {10, heightForWidth(10)}; }

void SceneCard::paintEvent(QPaintEvent*) {
    // The thumbnail is asked for when the card is first drawn, so only cards that come into
    // view ask.
    if (!asked_) fetchImage();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int w = width();
    // The picture's height is computed in floating point here, while heightForWidth truncates. At
    // width 250 that is 140.625 against 140.
    const QRectF picture(0, 0, w, w * 9.0 / 16.0);
    QPainterPath rounded;
    rounded.addRoundedRect(picture, cornerRadius, cornerRadius);

    p.save();
    // Clipping to the rounded path gives both the image and the placeholder fill their rounded
    // corners.
    p.setClipPath(rounded);
    if (image_) {
        p.drawImage(picture, *image_);
    } else {
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.1f);
        p.fillRect(picture, fill);
    }
    if (!image_ && !unavailable_) {
        // The timer is started from painting, so only cards that have been drawn spin.
        if (!spin_.isActive()) spin_.start();
        // A small spinner: twelve spokes, one brighter, turning.
        p.translate(picture.center());
        QColor spoke = palette().color(QPalette::WindowText);
        for (int i = 0; i < 12; ++i) {
            // Spoke i's brightness is (i+12-spinStep_)%12/11. At step 0, spoke 11 is at 0.75 and
            // spoke 0 at 0.15. Each step moves the bright spoke one place, that is 30°.
            spoke.setAlphaF(0.15f + 0.6f * static_cast<float>((i + 12 - spinStep_) % 12) / 11.0f);
            p.setPen(QPen(spoke, 1.6, Qt::SolidLine, Qt::RoundCap));
            // Each spoke runs from radius 4.5 to 8, and twelve 30° turns go once around.
            p.drawLine(QPointF(0, -4.5), QPointF(0, -8));
            p.rotate(30);
        }
    }
    // Restoring drops the clip and the translation, so the ring and the text are drawn in card
    // coordinates.
    p.restore();

    // The ring lies inside the picture's border.
    const qreal inset = ringWidth / 2;
    // An unselected card draws the same ring with a transparent pen, which leaves no mark.
    QPen ring(selected_ ? palette().color(QPalette::Highlight) : Qt::transparent, ringWidth,
              Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    ring.setMiterLimit(10);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    // Insetting by half the pen keeps the 3-px stroke inside the picture. Reducing the radius by
    // the same 1.5, to 6.5, keeps the ring's corners concentric with the clip.
    p.drawRoundedRect(picture.adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                      cornerRadius - inset);

    // Title and two lines of summary (always the room of two).
    int y = static_cast<int>(picture.bottom()) + spacing;
    const QFont tf = titleFont(font());
    p.setFont(tf);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics tm(tf);
    // The title is kept to one line and elided to the card's width.
    p.drawText(QRect(0, y, w, tm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               tm.elidedText(QString::fromStdString(info_.title), Qt::ElideRight, w));
    y += tm.height();
    const QFont sf = summaryFont(font());
    p.setFont(sf);
    // The summary uses the dimmer placeholder colour, below the title.
    p.setPen(palette().color(QPalette::PlaceholderText));
    const QFontMetrics sm(sf);
    // twoLines gives at most two lines; a shorter summary leaves the reserved space blank.
    for (const QString& line : twoLines(QString::fromStdString(info_.summary), sf, w)) {
        p.drawText(QRect(0, y, w, sm.lineSpacing()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += sm.lineSpacing();
    }
    if (hasFocus()) {
        QPen focus(palette().color(QPalette::Highlight), 1, Qt::DotLine);
        p.setPen(focus);
        // The dotted focus frame goes round the whole card. The half-pixel inset puts the 1-px
        // line on whole pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius,
                          cornerRadius);
    }
}

}  // namespace quill
