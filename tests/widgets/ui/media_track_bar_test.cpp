// The player's slider as the user meets it: presses and drags set the
// position and report every change; code writes are clamped and report only
// when asked; the picture shows the fill before the picker and the hover
// colour under the pointer, crisply at device pixel ratio 2.

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

#include "app/ui/MediaTrackBar.h"
#include "widget_support.h"

namespace quira {
namespace {

using test::sendMouse;

// Default colours of a fresh slider, written out here as RGB on purpose.
constexpr QRgb kTrack = qRgb(0x8E, 0x8E, 0x8E);
constexpr QRgb kFill = qRgb(0x95, 0xCD, 0xF8);
constexpr QRgb kPicker = qRgb(0xFF, 0xBC, 0x00);
constexpr QRgb kHover = qRgb(0xF4, 0xFF, 0x00);
constexpr QRgb kBlack = qRgb(0, 0, 0);

QRgb pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y).rgb() | 0xFF000000u;
}

// The position slider of the face: 150 x 20, picker 30, 0..100.
void makePositionSlider(TMediaTrackBar& bar) {
    bar.resize(150, 20);
    bar.setPickerWidth(30);
}

// An equalizer band: vertical 9 x 109, picker 30, -15..15, radii 5.
void makeBandSlider(TMediaTrackBar& bar) {
    bar.resize(9, 109);
    bar.setOrientationHorizontal(false);
    bar.setMin(-15);
    bar.setMax(15);
    bar.setPickerWidth(30);
    bar.setBorderRadius(5);
    bar.setBorderRadius2(5);
}

TEST(MediaTrackBar, StartsWithItsDocumentedValues) {
    TMediaTrackBar bar;
    EXPECT_EQ(bar.size(), QSize(150, 20));
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 100);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.PickerWidth(), 40);
    EXPECT_EQ(bar.BorderRadius(), 10);
    EXPECT_EQ(bar.BorderRadius2(), 10);
    EXPECT_EQ(bar.PickerOffset(), 0);
    EXPECT_TRUE(bar.OrientationHorizontal());
    EXPECT_FALSE(bar.UpdateChange());
    EXPECT_EQ(bar.Color(), 0x008E8E8E);
    EXPECT_EQ(bar.ColorFill(), 0x00F8CD95);
    EXPECT_EQ(bar.ColorPicker(), 0x0000BCFF);
    EXPECT_EQ(bar.ColorHover(), 0x0000FFF4);
    EXPECT_EQ(bar.PenBorder1().color(), QColor(Qt::black));
    EXPECT_EQ(bar.PenBorder2().style(), Qt::SolidLine);
}

TEST(MediaTrackBar, PositionWritesAreClampedAndReportOnlyWhenAsked) {
    struct Case {
        int value;
        bool updateChange;
        int stored;
        int events;
    };
    const Case cases[] = {
        {250, false, 100, 0}, {-7, false, 0, 0}, {42, false, 42, 0},
        {250, true, 100, 1},  {42, true, 42, 1}, {0, true, 0, 1},  // reported even unchanged
    };
    for (const Case& c : cases) {
        TMediaTrackBar bar;
        bar.setUpdateChange(c.updateChange);
        QSignalSpy spy(&bar, &TMediaTrackBar::OnChange2);
        bar.setPosition(c.value);
        EXPECT_EQ(bar.Position(), c.stored) << c.value;
        EXPECT_EQ(spy.count(), c.events) << c.value << " updateChange " << c.updateChange;
    }
}

TEST(MediaTrackBar, RangeWritesThatWouldCrossAreIgnoredAndNeverMoveThePosition) {
    TMediaTrackBar bar;
    bar.setMax(0);
    bar.setMin(5);
    EXPECT_EQ(bar.Min(), 0) << "Min above Max is refused";
    bar.setMax(-1);
    EXPECT_EQ(bar.Max(), 0) << "Max below Min is refused";
    bar.setMin(-10);
    EXPECT_EQ(bar.Min(), -10);

    bar.setMax(100);
    bar.setPosition(80);
    bar.setMax(50);
    EXPECT_EQ(bar.Max(), 50);
    EXPECT_EQ(bar.Position(), 80) << "a narrower range does not clamp the position";
    bar.setPosition(80);
    EXPECT_EQ(bar.Position(), 50) << "the next write does";
}

struct PressCase {
    int at;        // x for horizontal, y for vertical
    int expected;  // position after the press
};

TEST(MediaTrackBar, PressOnTheHorizontalSlider) {
    const PressCase cases[] = {
        {3, 0},   {15, 0},    {16, 1},     // c = 15: the picker's centre follows the pointer
        {18, 2},                           // 2.5 rounds to the even 2
        {24, 8},                           // 7.5 rounds to the even 8
        {75, 50}, {135, 100}, {149, 100},  // within 15 pixels of the right end: Max
        {-20, 0}, {400, 100},              // dragged beyond the ends
    };
    for (const PressCase& c : cases) {
        TMediaTrackBar bar;
        makePositionSlider(bar);
        bar.setPosition(37);
        QSignalSpy spy(&bar, &TMediaTrackBar::OnChange2);
        sendMouse(bar, QEvent::MouseButtonPress, {c.at, 10});
        EXPECT_EQ(bar.Position(), c.expected) << "x = " << c.at;
        EXPECT_EQ(spy.count(), 1) << "x = " << c.at;
        sendMouse(bar, QEvent::MouseButtonRelease, {c.at, 10});
        EXPECT_FALSE(bar.Dragging());
    }
}

TEST(MediaTrackBar, OddPickerHalfRoundsToEvenAndStaysInRange) {
    // Picker 41: half of it is 20.5, which rounds to 20, so x = 21 is already
    // one pixel into the travel (rounding up would still give Min).
    TMediaTrackBar bar;
    bar.setPickerWidth(41);
    sendMouse(bar, QEvent::MouseButtonPress, {21, 10});
    EXPECT_EQ(bar.Position(), 1);
    // With the half rounded down, the last pixels before the right end would
    // reach one pixel beyond the travel; the position still ends at Max.
    for (const int x : {128, 129, 130}) {
        sendMouse(bar, QEvent::MouseMove, {x, 10});
        EXPECT_LE(bar.Position(), 100) << x;
    }
    EXPECT_EQ(bar.Position(), 100);
}

TEST(MediaTrackBar, PressOnTheVerticalBandSlider) {
    const PressCase cases[] = {
        {54, 0},                            // p = 55, a = 40: -15 + round(30 * 40 / 79)
        {0, 15},    {108, -15}, {94, -15},  // up is larger; the picker's half at each end
        {80, -10},                          // a = 14: 5.3 rounds to 5
        {200, -15}, {-30, 15},              // beyond the ends while dragging
    };
    for (const PressCase& c : cases) {
        TMediaTrackBar bar;
        makeBandSlider(bar);
        bar.setPosition(7);
        QSignalSpy spy(&bar, &TMediaTrackBar::OnChange2);
        sendMouse(bar, QEvent::MouseButtonPress, {4, c.at});
        EXPECT_EQ(bar.Position(), c.expected) << "y = " << c.at;
        EXPECT_EQ(spy.count(), 1) << "y = " << c.at;
    }
}

TEST(MediaTrackBar, EqualMinAndMaxIgnorePressesAndDrawNoPicker) {
    TMediaTrackBar bar;
    makePositionSlider(bar);
    bar.setMax(0);
    QSignalSpy spy(&bar, &TMediaTrackBar::OnChange2);
    sendMouse(bar, QEvent::MouseButtonPress, {140, 10});
    sendMouse(bar, QEvent::MouseMove, {100, 10});
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(spy.count(), 0);

    const QImage image = test::paintedImage(bar);
    for (int x = 0; x < image.width(); ++x) {
        const QRgb c = pixel(image, x, 10);
        ASSERT_NE(c, kPicker) << "picker drawn at x = " << x;
        ASSERT_NE(c, kFill) << "fill drawn at x = " << x;
    }
    EXPECT_EQ(pixel(image, 75, 10), kTrack);
}

TEST(MediaTrackBar, ControlNoLongerThanItsPickerStaysAtMin) {
    for (const int width : {30, 12}) {
        TMediaTrackBar bar;
        bar.resize(width, 20);
        bar.setPickerWidth(30);
        bar.setMin(10);
        bar.setPosition(60);
        QSignalSpy spy(&bar, &TMediaTrackBar::OnChange2);
        sendMouse(bar, QEvent::MouseButtonPress, {width - 1, 10});
        EXPECT_EQ(bar.Position(), 10) << width;
        EXPECT_EQ(spy.count(), 1) << width;
        EXPECT_FALSE(bar.grab().isNull());
    }
}

TEST(MediaTrackBar, DragReportsEveryMoveUntilTheRelease) {
    TMediaTrackBar bar;
    makePositionSlider(bar);
    QSignalSpy spy(&bar, &TMediaTrackBar::OnChange2);

    sendMouse(bar, QEvent::MouseButtonPress, {20, 10}, Qt::RightButton);
    sendMouse(bar, QEvent::MouseMove, {70, 10});
    EXPECT_EQ(spy.count(), 0) << "other buttons do not grab the picker";
    EXPECT_EQ(bar.Position(), 0);
    sendMouse(bar, QEvent::MouseButtonRelease, {70, 10}, Qt::RightButton);

    sendMouse(bar, QEvent::MouseButtonPress, {20, 10});
    EXPECT_TRUE(bar.Dragging());
    sendMouse(bar, QEvent::MouseMove, {40, 10});
    sendMouse(bar, QEvent::MouseMove, {40, 10});  // no change, still reported
    sendMouse(bar, QEvent::MouseMove, {60, 10});
    EXPECT_EQ(spy.count(), 4);
    EXPECT_EQ(bar.Position(), 38) << "a = 45: 37.5 rounds to the even 38";

    // A right-button release also ends the drag.
    sendMouse(bar, QEvent::MouseButtonRelease, {60, 10}, Qt::RightButton);
    EXPECT_FALSE(bar.Dragging());
    sendMouse(bar, QEvent::MouseMove, {120, 10});
    EXPECT_EQ(spy.count(), 4);
    EXPECT_EQ(bar.Position(), 38);
}

TEST(MediaTrackBar, DragThroughTheWindowSystemFollowsThePointerBeyondTheControl) {
    // The same drag as a user makes it, through the platform's event queue:
    // the pointer leaves the band at the top and the slider keeps following.
    QWidget window;
    window.resize(60, 200);
    TMediaTrackBar band(&window);
    makeBandSlider(band);
    band.move(20, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy spy(&band, &TMediaTrackBar::OnChange2);
    QTest::mousePress(&band, Qt::LeftButton, Qt::NoModifier, QPoint(4, 54));
    EXPECT_EQ(band.Position(), 0);
    QTest::mouseMove(&band, QPoint(4, 20));
    QTest::mouseMove(&band, QPoint(4, -30));
    EXPECT_EQ(band.Position(), 15);
    QTest::mouseRelease(&band, Qt::LeftButton, Qt::NoModifier, QPoint(4, -30));
    EXPECT_FALSE(band.Dragging());
    EXPECT_EQ(spy.count(), 3);
}

TEST(MediaTrackBar, DoubleClickPressesAndReports) {
    TMediaTrackBar bar;
    makePositionSlider(bar);
    QSignalSpy change(&bar, &TMediaTrackBar::OnChange2);
    QSignalSpy dbl(&bar, &TMediaTrackBar::OnDblClick);
    sendMouse(bar, QEvent::MouseButtonDblClick, {75, 10});
    EXPECT_EQ(bar.Position(), 50);
    EXPECT_EQ(change.count(), 1);
    EXPECT_EQ(dbl.count(), 1);
}

TEST(MediaTrackBar, PaintsFillBeforeThePickerAndTrackAfterIt) {
    TMediaTrackBar bar;
    makePositionSlider(bar);
    bar.setPosition(50);  // picker over x = 60 .. 89
    const QImage image = test::paintedImage(bar);
    EXPECT_EQ(pixel(image, 0, 10), kBlack) << "track outline";
    for (const int x : {1, 2, 30, 59}) {
        EXPECT_EQ(pixel(image, x, 10), kFill) << x;
    }
    EXPECT_EQ(pixel(image, 60, 10), kBlack) << "picker outline";
    EXPECT_EQ(pixel(image, 75, 10), kPicker);
    for (const int x : {91, 120, 148}) {
        EXPECT_EQ(pixel(image, x, 10), kTrack) << x;
    }
    EXPECT_EQ(pixel(image, 149, 10), kBlack);

    bar.setPosition(0);
    const QImage atStart = test::paintedImage(bar);
    EXPECT_EQ(pixel(atStart, 15, 10), kPicker);
    EXPECT_EQ(pixel(atStart, 60, 10), kTrack) << "no fill at Min";
}

TEST(MediaTrackBar, PaintsTheVerticalFillBelowThePicker) {
    TMediaTrackBar bar;
    makeBandSlider(bar);
    bar.setPosition(0);  // picker start 40 from the bottom: y = 39 .. 68
    const QImage image = test::paintedImage(bar);
    EXPECT_EQ(pixel(image, 4, 20), kTrack) << "above the picker";
    EXPECT_EQ(pixel(image, 4, 54), kPicker);
    EXPECT_EQ(pixel(image, 4, 90), kFill) << "below the picker";
    EXPECT_EQ(pixel(image, 4, 108), kBlack) << "track outline";
}

TEST(MediaTrackBar, PickerTakesTheHoverColourUnderThePointer) {
    TMediaTrackBar bar;
    makePositionSlider(bar);
    bar.setPosition(50);
    test::sendEnter(bar, {5, 5});
    EXPECT_TRUE(bar.PointerOver());
    EXPECT_EQ(bar.ColorPicker(), 0x0000FFF4) << "the properties read swapped";
    EXPECT_EQ(bar.ColorHover(), 0x0000BCFF);
    EXPECT_EQ(pixel(test::paintedImage(bar), 75, 10), kHover);

    test::sendEnter(bar, {6, 5});  // a repeated enter must not swap back
    EXPECT_EQ(pixel(test::paintedImage(bar), 75, 10), kHover);

    test::sendLeave(bar);
    EXPECT_FALSE(bar.PointerOver());
    EXPECT_EQ(bar.ColorPicker(), 0x0000BCFF);
    EXPECT_EQ(pixel(test::paintedImage(bar), 75, 10), kPicker);
}

TEST(MediaTrackBar, StaysCrispAtDevicePixelRatioTwo) {
    TMediaTrackBar bar;
    makePositionSlider(bar);
    bar.setPosition(50);
    const QImage image = test::paintedImage(bar, 2.0);
    ASSERT_EQ(image.width(), 300);
    // Along the middle row every device pixel is one of the four colours: no
    // outline smeared across two pixels.
    const std::set<QRgb> allowed = {kTrack, kFill, kPicker, kBlack};
    for (int x = 0; x < image.width(); ++x) {
        EXPECT_TRUE(allowed.count(pixel(image, x, 20))) << "blended pixel at x = " << x;
    }
    // The one-pixel outline is two device pixels wide.
    EXPECT_EQ(pixel(image, 0, 20), kBlack);
    EXPECT_EQ(pixel(image, 1, 20), kBlack);
    EXPECT_EQ(pixel(image, 2, 20), kFill);
    EXPECT_EQ(pixel(image, 120, 20), kBlack) << "picker outline at logical x = 60";
    EXPECT_EQ(pixel(image, 121, 20), kBlack);
    EXPECT_EQ(pixel(image, 122, 20), kPicker);
}

}  // namespace
}  // namespace quira
