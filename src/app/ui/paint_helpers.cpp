/*
 * Draws filled rectangles whose outline stays inside the given rectangle. outlinePen() normalises
 * the pen, and insetForPen() shrinks the shape by half the pen width so the stroke's outer edge
 * meets the rectangle's border.
 */
#include "app/ui/paint_helpers.h"

#include <algorithm>

namespace quira {

namespace {

QRectF insetForPen(const QRect& rect, const QPen& pen) {
    // NoPen strokes nothing, so nothing is inset. With a 1-pixel pen, a 10x10 rect becomes a shape
    // running from 0.5 to 9.5.
    const qreal half = pen.style() == Qt::NoPen ? 0.0 : pen.widthF() / 2.0;
    return QRectF(rect).adjusted(half, half, -half, -half);
}

}  // namespace

QPen outlinePen(const QPen& pen) {
    QPen result = pen;
    if (result.widthF() <= 0.0) {
        result.setWidthF(1.0);
    }
    result.setCosmetic(false);
    result.setJoinStyle(Qt::MiterJoin);
    return result;
}

void drawRoundRect(QPainter& painter, const QRect& rect, int corner, const QPen& pen,
                   const QBrush& brush) {
    if (rect.isEmpty()) {
        return;
    }
    const QPen outline = outlinePen(pen);
    const QRectF shape = insetForPen(rect, outline);
    if (shape.width() <= 0 || shape.height() <= 0) {
        return;
    }
    // corner is the ellipse's full width, halved into the radius Qt expects; corner 10 gives
    // radius 5.
    const qreal radius = std::max(0, corner) / 2.0;
    // save/restore keeps the caller's pen, brush and antialiasing hint.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(outline);
    painter.setBrush(brush);
    if (radius <= 0.0) {
        painter.drawRect(shape);
    } else {
        painter.drawRoundedRect(shape, radius, radius, Qt::AbsoluteSize);
    }
    painter.restore();
}

void drawOutlinedRect(QPainter& painter, const QRect& rect, const QPen& pen, const QBrush& brush) {
    drawRoundRect(painter, rect, 0, pen, brush);
}

}  // namespace quira
