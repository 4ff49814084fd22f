/*
 * Builds synthetic mouse, enter and leave events and hands them to the widget with
 * QApplication::sendEvent, and captures what a widget paints, either by grab or by rendering onto
 * a white image at a chosen device pixel ratio.
 */
#include "widget_support.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace quira::test {

void sendMouse(QWidget& widget, QEvent::Type type, QPoint pos, Qt::MouseButton button) {
    // A release reports no button held; a press, double click or move reports the given button
    // held, and a move names no triggering button.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    const Qt::MouseButton which = type == QEvent::MouseMove ? Qt::NoButton : button;
    QMouseEvent event(type, QPointF(pos), widget.mapToGlobal(QPointF(pos)), which, held,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void sendEnter(QWidget& widget, QPoint pos) {
    const QPointF local(pos);
    QEnterEvent event{local, local, widget.mapToGlobal(local)};
    QApplication::sendEvent(&widget, &event);
}

void sendLeave(QWidget& widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

QImage paintedImage(QWidget& widget) {
    return widget.grab().toImage();
}

QImage paintedImage(QWidget& widget, qreal devicePixelRatio) {
    const QSize size = widget.size() * devicePixelRatio;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // The white fill makes pixels the widget leaves unpainted read as white.
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

}  // namespace quira::test
