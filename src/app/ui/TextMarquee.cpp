/*
 * Drives a MarqueeMotion from a QTimer and paints the text where the motion places it. Every
 * change that affects the layout (text, separator, font, width, activity, mode, margin) measures
 * or prepares the motion again through measureText() and refresh(). refresh() always ends in
 * syncTimer(), which runs the timer only while the motion runs, the widget is visible and the
 * interval is positive. A left-button press holds the text: ticks leave it in place while bdown is
 * set, and drags move it by the pointer's offset from the grab point.
 */
#include "app/ui/TextMarquee.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "app/ui/paint_helpers.h"
#include "core/ui/rounding.h"

namespace quira {

TTextMarquee::TTextMarquee(QWidget* parent) : QWidget(parent) {
    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    timer->setInterval(m_interval);
    connect(timer, &QTimer::timeout, this, &TTextMarquee::timerTick);
    setAutoFillBackground(false);
    resize(sizeHint());
    // Measured after resize(), so the motion starts from the width given by sizeHint().
    measureText();
}

void TTextMarquee::setColor(BgrColor value) {
    m_color = value;
    update();
}

void TTextMarquee::setFontColor(BgrColor value) {
    m_fontColor = value;
    update();
}

void TTextMarquee::setActive(bool value) {
    FActive = value;
    // The classic mode keeps moving from where it is; the endless mode starts
    // over and decides afresh whether the text fits.
    if (!value || FAutoStart) {
        m_motion.stop();
    }
    refresh();
    update();
}

void TTextMarquee::setText(const QString& value) {
    FText = value;
    measureText();
    m_motion.stop();
    refresh();
    update();
}

void TTextMarquee::setTextSpace(const QString& value) {
    FTextSpace = value;
    measureText();
    m_motion.stop();
    refresh();
    update();
}

void TTextMarquee::setAutoStart(bool value) {
    FAutoStart = value;
    m_motion.stop();
    refresh();
    update();
}

void TTextMarquee::setPen(const QPen& pen) {
    Fpen = pen;
    update();
}

// A value of zero or less is stored but leaves the timer's own interval unchanged; syncTimer()
// then stops the timer because m_interval > 0 fails.
void TTextMarquee::setInterval(int value) {
    m_interval = value;
    if (value > 0) {
        timer->setInterval(value);
    }
    syncTimer();
}

void TTextMarquee::setMarginLeft(int value) {
    FMarginLeft = value;
    m_motion.stop();
    refresh();
    update();
}

void TTextMarquee::setTransparent(bool value) {
    FTransparent = value;
    update();
}

void TTextMarquee::measureText() {
    m_motion.measure(width(), QFontMetrics(font()).horizontalAdvance(FText));
}

void TTextMarquee::refresh() {
    const QFontMetrics metrics(font());
    MarqueeInput in;
    in.active = FActive;
    in.autoStart = FAutoStart;
    in.width = width();
    in.textWidth = metrics.horizontalAdvance(FText);
    // Text and separator are measured as one string; that width is the period with which the
    // endless band repeats.
    in.copyWidth = metrics.horizontalAdvance(FText + FTextSpace);
    m_motion.prepare(in);
    syncTimer();
}

void TTextMarquee::syncTimer() {
    const bool wanted = m_motion.running() && isVisible() && m_interval > 0;
    if (wanted && !timer->isActive()) {
        timer->start();
    } else if (!wanted && timer->isActive()) {
        timer->stop();
    }
}

void TTextMarquee::timerTick() {
    // Deactivation is noticed on the next tick, which stops both the motion and the timer.
    if (!FActive) {
        m_motion.stop();
        syncTimer();
        update();
        return;
    }
    // While the button is held, the text keeps its place, but the control is still repainted.
    if (!bdown) {
        m_motion.step(FVectorX, width());
    }
    update();
}

void TTextMarquee::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    bdown = true;
    // A press forwarded by mouseDoubleClickEvent has type MouseButtonDblClick, so it leaves the
    // click unarmed.
    m_clickArmed = event->type() == QEvent::MouseButtonPress;
    // mdown is the grab offset, pointer x minus text offset. For example, a pointer at 40 with
    // xPos -10 gives 50, and a later move to 60 drags the text to 10.
    mdown = static_cast<int>(std::floor(event->position().x())) - m_motion.xPos();
}

void TTextMarquee::mouseMoveEvent(QMouseEvent* event) {
    if (!bdown) {
        return;
    }
    m_motion.dragTo(static_cast<int>(std::floor(event->position().x())) - mdown);
    update();
}

void TTextMarquee::mouseReleaseEvent(QMouseEvent* event) {
    // The release that ends a double click is not a click of its own.
    const bool clicked = bdown && m_clickArmed && event->button() == Qt::LeftButton &&
                         rect().contains(event->position().toPoint());
    bdown = false;
    m_clickArmed = false;
    if (clicked) {
        emit OnClick();
    }
}

void TTextMarquee::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit OnDblClick();
    }
}

void TTextMarquee::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can change whether the text fits, so the mode is decided again.
    refresh();
}

void TTextMarquee::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // New metrics: measure again and start over.
        measureText();
        m_motion.stop();
        refresh();
        update();
    }
}

void TTextMarquee::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restarts the timer that hideEvent stopped, if the motion is still running.
    refresh();
}

void TTextMarquee::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden line keeps its place but costs nothing until shown again.
    timer->stop();
}

void TTextMarquee::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect area = rect();
    if (!FTransparent) {
        painter.fillRect(area, colorFromBgr(m_color));
    }

    const QFontMetrics metrics(font());
    // Centres the text block vertically, rounding half pixels to even. For example, a 16-pixel
    // control and 13-pixel metrics give 3/2, which rounds to 2.
    const auto yPos = static_cast<int>(roundHalfEvenDiv(height() - metrics.height(), 2));
    const int baseline = yPos + metrics.ascent();
    painter.setFont(font());
    painter.setPen(colorFromBgr(m_fontColor));
    switch (m_motion.mode()) {
        case MarqueeMode::Still:
            painter.drawText(FMarginLeft, baseline, FText);
            break;
        case MarqueeMode::Classic:
            painter.drawText(m_motion.xPos() + FMarginLeft, baseline, FText);
            break;
        case MarqueeMode::Endless: {
            // Three copies, each at a whole multiple of the period: the band
            // repeats exactly, whatever the font's kerning does inside a copy.
            const QString piece = FText + FTextSpace;
            const int copy = m_motion.copyWidth();
            // Copies sit at xPos - copy, xPos and xPos + copy. With copy 100 and xPos -30 they
            // start at -130, -30 and 70.
            for (int k = 0; k < 3; ++k) {
                painter.drawText(m_motion.xPos() - copy + k * copy, baseline, piece);
            }
            break;
        }
    }

    // The outline is drawn last, on top of the text.
    drawOutlinedRect(painter, area, Fpen, Qt::NoBrush);
}

}  // namespace quira
