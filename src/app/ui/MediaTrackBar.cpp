#include "app/ui/MediaTrackBar.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/ui/paint_helpers.h"

namespace quira {

TMediaTrackBar::TMediaTrackBar(QWidget* parent) : QWidget(parent) {
    // Paints only its own shapes: the parent shows through the rounded corners.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
    resize(150, 20);
}

void TMediaTrackBar::setColor(BgrColor value) {
    m_color = value;
    update();
}

void TMediaTrackBar::setColorFill(BgrColor value) {
    FColorFill = value;
    update();
}

void TMediaTrackBar::setColorHover(BgrColor value) {
    FColorHover = value;
    update();
}

void TMediaTrackBar::setColorPicker(BgrColor value) {
    FColorPicker = value;
    update();
}

void TMediaTrackBar::setPenBorder1(const QPen& pen) {
    FPenBorder1 = pen;
    update();
}

void TMediaTrackBar::setPenBorder2(const QPen& pen) {
    FPenBorder2 = pen;
    update();
}

// Geometry values below zero come only from broken skins; they read as 0.
void TMediaTrackBar::setBorderRadius(int value) {
    FBorderRadius = std::max(0, value);
    update();
}

void TMediaTrackBar::setBorderRadius2(int value) {
    FBorderRadius2 = std::max(0, value);
    update();
}

void TMediaTrackBar::setOrientationHorizontal(bool value) {
    FOrientationHorizontal = value;
    update();
}

void TMediaTrackBar::setMin(int value) {
    if (value <= FMax) {
        FMin = value;
    }
}

void TMediaTrackBar::setMax(int value) {
    if (value >= FMin) {
        FMax = value;
    }
}

void TMediaTrackBar::setPickerWidth(int value) {
    FWidthPicker = std::max(0, value);
    update();
}

void TMediaTrackBar::setPickerOffset(int value) {
    FPickerOffset = std::max(0, value);
    update();
}

void TMediaTrackBar::setPosition(int value) {
    FPosition = clampTrackBarPosition(value, FMin, FMax);
    if (FUpdateChange) {
        emit OnChange2();
    }
    update();
}

TrackBarGeometry TMediaTrackBar::geometryNow() const {
    TrackBarGeometry g;
    g.min = FMin;
    g.max = FMax;
    g.pickerWidth = FWidthPicker;
    g.horizontal = FOrientationHorizontal;
    g.width = width();
    g.height = height();
    return g;
}

void TMediaTrackBar::moveToPointer(QPointF point) {
    const auto x = static_cast<int>(std::floor(point.x()));
    const auto y = static_cast<int>(std::floor(point.y()));
    const std::optional<int> position = trackBarPositionAt(geometryNow(), x, y);
    if (!position) {
        return;
    }
    // Stored directly: the pointer arithmetic cannot leave Min .. Max, and
    // UpdateChange concerns writes from code only.
    FPosition = *position;
    if (sDown) {
        emit OnChange2();
    }
}

void TMediaTrackBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    sDown = true;
    moveToPointer(event->position());
    update();
}

void TMediaTrackBar::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is a press as well.
    mousePressEvent(event);
    emit OnDblClick();
}

void TMediaTrackBar::mouseMoveEvent(QMouseEvent* event) {
    if (!sDown) {
        return;
    }
    moveToPointer(event->position());
    update();
}

void TMediaTrackBar::mouseReleaseEvent(QMouseEvent* /*event*/) {
    sDown = false;
}

void TMediaTrackBar::swapHoverColors() {
    std::swap(FColorPicker, FColorHover);
    update();
}

void TMediaTrackBar::enterEvent(QEnterEvent* /*event*/) {
    if (!sOver) {
        sOver = true;
        swapHoverColors();
    }
}

void TMediaTrackBar::leaveEvent(QEvent* /*event*/) {
    if (sOver) {
        sOver = false;
        swapHoverColors();
    }
}

void TMediaTrackBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const int off = FPickerOffset;
    const QRect track(off, off, w - 2 * off, h - 2 * off);
    drawRoundRect(painter, track, FBorderRadius, FPenBorder1, colorFromBgr(m_color));

    if (FMax <= FMin) {
        return;
    }
    const TrackBarGeometry g = geometryNow();
    const int n = trackBarPickerStart(g, FPosition);
    const int halfPicker = FWidthPicker / 2;

    // The track from its start up to the picker takes the fill colour, outline
    // included; the fill reaches under the picker's near half so the picker's
    // rounded corners show it. A picker at the very start leaves no fill.
    if (n >= off + 2) {
        const QRect fillClip = FOrientationHorizontal
                                   ? QRect(0, 0, n + halfPicker, h)
                                   : QRect(0, h - n - halfPicker, w, n + halfPicker);
        painter.save();
        painter.setClipRect(fillClip);
        drawRoundRect(painter, track, FBorderRadius, FPenBorder1, colorFromBgr(FColorFill));
        painter.restore();
    }

    const QRect picker = FOrientationHorizontal ? QRect(n, 0, FWidthPicker, h)
                                                : QRect(0, h - n - FWidthPicker, w, FWidthPicker);
    drawRoundRect(painter, picker, FBorderRadius2, FPenBorder2, colorFromBgr(FColorPicker));
}

}  // namespace quira
