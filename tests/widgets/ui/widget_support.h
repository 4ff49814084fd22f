#pragma once
// Shared by the widget tests of this folder: the application object and
// mouse events delivered straight to a widget (no window system in between,
// so no stray enter or leave events reach it).

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QPoint>
#include <QWidget>

namespace quira::test {

void sendMouse(QWidget& widget, QEvent::Type type, QPoint pos,
               Qt::MouseButton button = Qt::LeftButton);
void sendEnter(QWidget& widget, QPoint pos);
void sendLeave(QWidget& widget);

// The widget as painted, at device pixel ratio 1.
QImage paintedImage(QWidget& widget);
// The widget as painted onto a HiDPI surface.
QImage paintedImage(QWidget& widget, qreal devicePixelRatio);

}  // namespace quira::test
