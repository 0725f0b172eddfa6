#include "QuillmereApp/Icons.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "QuillmereApp/ThumbnailStore.h"
#include "platform/resources/Resources.h"

namespace quill {

namespace {

QString resourceFile(const QString& relative) {
    return QString::fromStdString(resourcePath(relative.toStdString()).string());
}

// The same picture as the files, simplified: a framed dusk sky over hills and water.
QIcon drawnAppIcon() {
    QIcon icon;
    for (int size : {22, 44}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // u scales a 22-unit design to the pixmap, so at size 44 u is 2 and the frame rectangle
        // becomes (4, 8, 36, 28).
        const qreal u = size / 22.0;
        p.setPen(QPen(QColor(0xf4, 0xef, 0xe6), 1.6 * u));
        p.setBrush(QColor(0x2a, 0x5d, 0x8f));
        p.drawRoundedRect(QRectF(2 * u, 4 * u, 18 * u, 14 * u), 2 * u, 2 * u);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0xf1, 0xc2));
        p.drawEllipse(QPointF(14.5 * u, 8.5 * u), 1.8 * u, 1.8 * u);
        p.setBrush(QColor(0x1f, 0x7c, 0x94));
        QPolygonF hills;
        hills << QPointF(3 * u, 17 * u) << QPointF(8 * u, 10.5 * u) << QPointF(12 * u, 14 * u)
              << QPointF(15 * u, 12 * u) << QPointF(19 * u, 17 * u);
        p.drawPolygon(hills);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon appIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString file = resourceFile(QStringLiteral("icons/app/quillmere-%1.png").arg(size));
        if (QFileInfo(file).isFile()) icon.addFile(file, QSize(size, size));
    }
    // The size list is empty only when no file was added, e.g. when the resources are missing; the
    // painted icon then takes over, so the application icon is not left empty.
    return icon.availableSizes().isEmpty() ? drawnAppIcon() : icon;
}

QIcon resourceIcon(const QString& name) {
    QIcon icon;
    // Neither file is required; a name with no files gives an icon with nothing added.
    for (const QString& suffix : {QStringLiteral(".png"), QStringLiteral("@2x.png")}) {
        const QString file = resourceFile(name + suffix);
        if (QFileInfo(file).isFile()) icon.addFile(file);
    }
    return icon;
}

QImage placeholderThumbnail() {
    QImage image(ThumbnailStore::smallWidth, ThumbnailStore::smallHeight,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(image.rect()), ThumbnailStore::smallCornerRadius,
                        ThumbnailStore::smallCornerRadius);
    p.fillPath(card, QColor(142, 142, 147, 110));
    // A small picture: a frame, a sun and two hills.
    const QRectF frame(46, 20, 36, 30);
    p.setPen(QPen(QColor(255, 255, 255, 220), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QPointF(72, 29), 3.5, 3.5);
    QPolygonF hills;
    hills << QPointF(48, 48) << QPointF(58, 35) << QPointF(65, 42) << QPointF(70, 38)
          << QPointF(80, 48);
    p.drawPolygon(hills);
    p.end();
    // With a ratio of 2, a smallWidth by smallHeight image is laid out at half that size in
    // logical pixels.
    image.setDevicePixelRatio(2);
    return image;
}

}  // namespace quill
