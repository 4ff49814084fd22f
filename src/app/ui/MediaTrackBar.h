#pragma once
// TMediaTrackBar: the player's own slider. A rounded track, the part before
// the picker filled in a second colour, a rounded picker that takes the hover
// colour while the pointer is over the control; horizontal, or vertical
// growing upwards. Every slider of the player is one of these.
//
// It knows nothing of audio: a press or a drag with the left button moves the
// position and raises OnChange2 on every press and move (also when the value
// did not change); setting Position from code raises OnChange2 only when
// UpdateChange is on. Colours are 0x00BBGGRR values (core/ui/colors.h).
// While the pointer is over the control, ColorPicker and ColorHover read
// swapped: that swap is how the picker shows the hover colour.
//
// UI thread only. Pointer arithmetic lives in core/ui/track_bar_math.h.

#include <QPen>
#include <QWidget>

#include "core/ui/colors.h"
#include "core/ui/track_bar_math.h"

namespace quira {

class TMediaTrackBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Color READ Color WRITE setColor)
    Q_PROPERTY(int ColorFill READ ColorFill WRITE setColorFill)
    Q_PROPERTY(int ColorHover READ ColorHover WRITE setColorHover)
    Q_PROPERTY(int ColorPicker READ ColorPicker WRITE setColorPicker)
    Q_PROPERTY(QPen PenBorder1 READ PenBorder1 WRITE setPenBorder1)
    Q_PROPERTY(QPen PenBorder2 READ PenBorder2 WRITE setPenBorder2)
    Q_PROPERTY(int BorderRadius READ BorderRadius WRITE setBorderRadius)
    Q_PROPERTY(int BorderRadius2 READ BorderRadius2 WRITE setBorderRadius2)
    Q_PROPERTY(bool OrientationHorizontal READ OrientationHorizontal WRITE setOrientationHorizontal)
    Q_PROPERTY(int Min READ Min WRITE setMin)
    Q_PROPERTY(int Max READ Max WRITE setMax)
    Q_PROPERTY(int PickerWidth READ PickerWidth WRITE setPickerWidth)
    Q_PROPERTY(int PickerOffset READ PickerOffset WRITE setPickerOffset)
    Q_PROPERTY(int Position READ Position WRITE setPosition)
    Q_PROPERTY(bool UpdateChange READ UpdateChange WRITE setUpdateChange)

public:
    explicit TMediaTrackBar(QWidget* parent = nullptr);

    // Track colour.
    BgrColor Color() const { return m_color; }
    void setColor(BgrColor value);
    BgrColor ColorFill() const { return FColorFill; }
    void setColorFill(BgrColor value);
    BgrColor ColorHover() const { return FColorHover; }
    void setColorHover(BgrColor value);
    BgrColor ColorPicker() const { return FColorPicker; }
    void setColorPicker(BgrColor value);
    // Outline of the track (1) and of the picker (2); the given pen is copied.
    QPen PenBorder1() const { return FPenBorder1; }
    void setPenBorder1(const QPen& pen);
    QPen PenBorder2() const { return FPenBorder2; }
    void setPenBorder2(const QPen& pen);
    // Corner sizes (the full width of the rounding ellipse) of track and picker.
    int BorderRadius() const { return FBorderRadius; }
    void setBorderRadius(int value);
    int BorderRadius2() const { return FBorderRadius2; }
    void setBorderRadius2(int value);
    bool OrientationHorizontal() const { return FOrientationHorizontal; }
    void setOrientationHorizontal(bool value);
    // Min is refused above Max, Max below Min; neither moves the position.
    int Min() const { return FMin; }
    void setMin(int value);
    int Max() const { return FMax; }
    void setMax(int value);
    int PickerWidth() const { return FWidthPicker; }
    void setPickerWidth(int value);
    // Inset of the track from the control's edges.
    int PickerOffset() const { return FPickerOffset; }
    void setPickerOffset(int value);
    // Clamped into Min .. Max.
    int Position() const { return FPosition; }
    void setPosition(int value);
    bool UpdateChange() const { return FUpdateChange; }
    void setUpdateChange(bool value) { FUpdateChange = value; }

    // True while the left button holds the picker; a position timer should
    // not move the slider under the user's hand.
    bool Dragging() const { return sDown; }
    // True while the pointer is over the control (colours swapped).
    bool PointerOver() const { return sOver; }

    QSize sizeHint() const override { return {150, 20}; }

signals:
    void OnChange2();
    void OnDblClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TrackBarGeometry geometryNow() const;
    void moveToPointer(QPointF point);
    void swapHoverColors();

    int FMax = 100;
    int FMin = 0;
    int FBorderRadius = 10;
    bool FOrientationHorizontal = true;
    int FWidthPicker = 40;
    int FPosition = 0;
    BgrColor FColorHover = 0x0000FFF4;
    BgrColor FColorPicker = 0x0000BCFF;
    bool sOver = false;
    bool sDown = false;
    bool FUpdateChange = false;
    BgrColor FColorFill = 0x00F8CD95;
    QPen FPenBorder2{Qt::black, 1, Qt::SolidLine};
    QPen FPenBorder1{Qt::black, 1, Qt::SolidLine};
    int FPickerOffset = 0;
    int FBorderRadius2 = 10;
    BgrColor m_color = 0x008E8E8E;
};

}  // namespace quira
