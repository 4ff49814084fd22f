#pragma once
// TTextMarquee: the player's scrolling text line. When Active, the text moves
// sideways by VectorX pixels per tick of its own timer (Interval, 50 ms).
// Classic mode (AutoStart false): the text enters at one edge, leaves at the
// other and comes in again. Endless mode (AutoStart true): a text wider than
// the control runs as an unbroken band "text + TextSpace" repeated; a text
// that fits stands still at the left margin. The user can drag the text with
// the left button; the movement pauses while the button is held.
//
// The timer runs only while the text moves and the control is visible, so a
// still line costs no CPU. Writing Text, TextSpace, AutoStart or MarginLeft
// restarts the movement from the right edge. Colours are 0x00BBGGRR values.
//
// UI thread only. The stepping and wrapping live in core/ui/marquee_motion.h.

#include <QPen>
#include <QString>
#include <QWidget>

#include "core/ui/colors.h"
#include "core/ui/marquee_motion.h"

class QTimer;

namespace quira {

class TTextMarquee : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Color READ Color WRITE setColor)
    Q_PROPERTY(int FontColor READ FontColor WRITE setFontColor)
    Q_PROPERTY(bool Active READ Active WRITE setActive)
    Q_PROPERTY(int VectorX READ VectorX WRITE setVectorX)
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(QString TextSpace READ TextSpace WRITE setTextSpace)
    Q_PROPERTY(bool AutoStart READ AutoStart WRITE setAutoStart)
    Q_PROPERTY(QPen Pen READ Pen WRITE setPen)
    Q_PROPERTY(int Interval READ Interval WRITE setInterval)
    Q_PROPERTY(int MarginLeft READ MarginLeft WRITE setMarginLeft)
    Q_PROPERTY(bool Transparent READ Transparent WRITE setTransparent)

public:
    explicit TTextMarquee(QWidget* parent = nullptr);

    // Background colour, used unless Transparent.
    BgrColor Color() const { return m_color; }
    void setColor(BgrColor value);
    // Text colour (the font's colour); the face and size are QWidget::font().
    BgrColor FontColor() const { return m_fontColor; }
    void setFontColor(BgrColor value);
    bool Active() const { return FActive; }
    void setActive(bool value);
    // Pixels per tick, negative moves leftwards.
    int VectorX() const { return FVectorX; }
    void setVectorX(int value) { FVectorX = value; }
    QString Text() const { return FText; }
    void setText(const QString& value);
    // Separator between the repetitions of the endless mode.
    QString TextSpace() const { return FTextSpace; }
    void setTextSpace(const QString& value);
    bool AutoStart() const { return FAutoStart; }
    void setAutoStart(bool value);
    // Outline drawn around the control; the given pen is copied.
    QPen Pen() const { return Fpen; }
    void setPen(const QPen& pen);
    // Milliseconds per tick; 0 or less never ticks.
    int Interval() const { return m_interval; }
    void setInterval(int value);
    int MarginLeft() const { return FMarginLeft; }
    void setMarginLeft(int value);
    bool Transparent() const { return FTransparent; }
    void setTransparent(bool value);

    // The text's current horizontal offset (see core/ui/marquee_motion.h).
    int XPos() const { return m_motion.xPos(); }
    MarqueeMode Mode() const { return m_motion.mode(); }
    // True while the text moves (the timer may still be paused while hidden).
    bool Moving() const { return m_motion.running(); }

    QSize sizeHint() const override { return {160, 16}; }

public slots:
    // One timer tick: moves the text unless the user holds it, then repaints.
    void timerTick();

signals:
    void OnClick();
    void OnDblClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Measures Text again (the movement restarts from the right edge).
    void measureText();
    // Decides the mode, then runs the timer exactly while the text moves.
    void refresh();
    void syncTimer();

    QTimer* timer = nullptr;
    QPen Fpen{Qt::black, 1, Qt::SolidLine};
    int FVectorX = -2;
    QString FTextSpace = QStringLiteral(" *** ");
    QString FText = QStringLiteral("TextMarquuee");
    bool FAutoStart = false;
    bool FActive = false;
    int FMarginLeft = 3;
    bool FTransparent = true;
    int mdown = 0;
    bool bdown = false;
    bool m_clickArmed = false;
    int m_interval = 50;
    BgrColor m_color = 0x00F0F0F0;
    BgrColor m_fontColor = 0x00000000;
    MarqueeMotion m_motion;
};

}  // namespace quira
