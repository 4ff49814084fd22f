#include "app/shell/default_cover.h"

#include <QFont>
#include <QPainter>

namespace quira {

QImage DefaultCoverPicture(QColor ink) {
    QImage image(208, 208, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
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

}  // namespace quira
