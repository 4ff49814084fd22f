#pragma once
// Small drawing helpers shared by the player's own controls. UI thread only.

#include <QPainter>
#include <QPen>
#include <QRect>

namespace quira {

// A pen as the classic desktop draws it: width 0 means one pixel, and the
// width is in logical pixels (never cosmetic), so outlines scale with the
// device pixel ratio and stay on whole device pixels.
QPen outlinePen(const QPen& pen);

// Fills and outlines `rect` (its outermost pixels carry the outline, as on the
// classic desktop) with corners rounded by an ellipse `corner` pixels wide
// and high. The outline is inset by half its width so it lands on whole
// pixels at every device pixel ratio.
void drawRoundRect(QPainter& painter, const QRect& rect, int corner, const QPen& pen,
                   const QBrush& brush);

// The same without rounding: fills and outlines `rect`.
void drawOutlinedRect(QPainter& painter, const QRect& rect, const QPen& pen, const QBrush& brush);

}  // namespace quira
