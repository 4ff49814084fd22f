/*
 * Draws skin buttons and pictures from images: a button keeps normal, move and down pictures, and
 * its mouse events drive a state object whose picture() picks the one to paint. Both widgets take
 * an image's device-independent size, so high-DPI images keep their layout size.
 */
#include "app/shell/skin_widgets.h"

#include <QMouseEvent>
#include <QPainter>

namespace quira {
namespace {

QSize layoutSize(const QImage& image) {
    return image.isNull() ? QSize() : image.deviceIndependentSize().toSize();
}

std::size_t stateIndex(SkinPictureState state) {
    return static_cast<std::size_t>(state);
}

}  // namespace

TSkinButton::TSkinButton(SkinPictureId id, bool toggle, QWidget* parent)
    : QWidget(parent), m_id(id), m_state(toggle) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    setCursor(Qt::PointingHandCursor);
}

void TSkinButton::setPictures(const QImage& normal, const QImage& move, const QImage& down) {
    // The array is indexed by the state's picture value, so normal, move and down must follow that
    // value's order; a null normal image leaves the size as it was.
    m_images = {normal, move, down};
    if (!normal.isNull()) {
        resize(layoutSize(normal));
    }
    update();
}

void TSkinButton::setOn(bool on) {
    m_state.setOn(on);
    update();
}

const QImage& TSkinButton::shownImage() const {
    const QImage& shown = m_images[stateIndex(m_state.picture())];
    // A skin that lacks a state picture still shows the button.
    return shown.isNull() ? m_images[0] : shown;
}

void TSkinButton::paintEvent(QPaintEvent*) {
    const QImage& image = shownImage();
    if (image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), image.deviceIndependentSize()), image);
}

void TSkinButton::mouseMoveEvent(QMouseEvent* event) {
    // Only moves with no button held count as hover, so dragging across a pressed button keeps its
    // down picture.
    if (event->buttons() == Qt::NoButton) {
        m_state.mouseMove();
        update();
    }
}

void TSkinButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_state.mouseDown();
        update();
    }
}

void TSkinButton::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs the release to land inside the button, so pressing and sliding off emits
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void TSkinButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_state.mouseDown();
        update();
        // Qt sends this in place of the second press, so the down picture is set here too; the
        // release that follows still emits clicked().
        emit doubleClicked();
    }
}

void TSkinButton::enterEvent(QEnterEvent*) {
    m_state.mouseMove();
    update();
}

void TSkinButton::leaveEvent(QEvent*) {
    m_state.mouseLeave();
    update();
}

TSkinPicture::TSkinPicture(QWidget* parent) : QWidget(parent) {}

void TSkinPicture::setImage(const QImage& image, bool keepSize) {
    m_image = image;
    // With keepSize the geometry stays, and paintEvent stretches the image over the whole rect.
    if (!keepSize && !image.isNull()) {
        resize(layoutSize(image));
    }
    update();
}

void TSkinPicture::paintEvent(QPaintEvent*) {
    if (m_image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), m_image);
}

}  // namespace quira
