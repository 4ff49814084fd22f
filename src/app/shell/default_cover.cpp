#include "app/shell/default_cover.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>

namespace quira {

namespace {

QImage drawCover(QColor ink, int ratio) {
    QImage image(104 * ratio, 104 * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = ink;
    fill.setAlphaF(0.08f);
    painter.setBrush(fill);
    QColor edge = ink;
    edge.setAlphaF(0.25f);
    painter.setPen(QPen(edge, 1));
    painter.drawRoundedRect(QRectF(1, 1, 102, 102), 8, 8);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(44);
    painter.setFont(font);
    QColor note = ink;
    note.setAlphaF(0.45f);
    painter.setPen(note);
    painter.drawText(QRectF(0, 0, 104, 104), Qt::AlignCenter, QStringLiteral("\u266B"));
    return image;
}

}  // namespace

QImage DefaultCoverPicture(QColor ink) {
    // Drawn at the screens' pixel ratio: a picture twice as large on a
    // ratio-1 screen only costs memory and is scaled down on every paint.
    const qreal screens = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
    const int ratio = screens > 1.0 ? 2 : 1;
    // The window, the information panel and every track without a picture
    // show the same one: keep one copy they all share.
    static QImage cached;
    static QColor cachedInk;
    if (cached.isNull() || cachedInk != ink ||
        static_cast<int>(cached.devicePixelRatio()) != ratio) {
        cached = drawCover(ink, ratio);
        cachedInk = ink;
    }
    return cached;
}

}  // namespace quira
