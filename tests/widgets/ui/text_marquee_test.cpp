// The scrolling title line as the user sees it: a short title stands still in
// the endless mode, a long one runs as an unbroken band; the classic mode
// re-enters at the edges; dragging holds the text; and the timer only runs
// while something moves. Time is driven by calling the tick directly.

#include <QFontMetrics>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/ui/TextMarquee.h"
#include "widget_support.h"

namespace quira {
namespace {

using test::sendMouse;

// kLong must be wider than the 160-pixel line in the test font and kShort narrower; the tests that
// depend on this assert it before relying on it.
const QString kLong = QStringLiteral("Artist With A Long Name - A Title That Never Fits The Line");
const QString kShort = QStringLiteral("Short");

// The main window's now-playing line: 160 x 16, endless, ".::." between copies.
struct Line {
    // timer is the marquee's child QTimer named "timer", looked up once in the constructor; only
    // the defaults test checks it for null, the others dereference it.
    TTextMarquee marquee;
    QTimer* timer = nullptr;

    // The endless flag goes to setAutoStart, so these tests use AutoStart as the switch between
    // the endless and the classic mode. No pen and an opaque background let the pixel checks read
    // plain background at the edges.
    explicit Line(bool endless) {
        marquee.resize(160, 16);
        marquee.setFont(QFont(QStringLiteral("DejaVu Sans"), 8, QFont::Bold));
        marquee.setTextSpace(QStringLiteral(".::."));
        marquee.setPen(QPen(Qt::NoPen));
        marquee.setTransparent(false);
        marquee.setColor(0x00FFFFFF);
        marquee.setAutoStart(endless);
        marquee.show();
        timer = marquee.findChild<QTimer*>(QStringLiteral("timer"));
    }
    // Measures with the font the marquee was given, so the result can be compared with the
    // 160-pixel width and with XPos.
    int width(const QString& text) const {
        return QFontMetrics(marquee.font()).horizontalAdvance(text);
    }
};

// A new marquee must own a stopped timer whose interval matches the 50 reported by Interval().
TEST(TextMarquee, StartsWithItsDocumentedValues) {
    TTextMarquee m;
    EXPECT_FALSE(m.Active());
    EXPECT_FALSE(m.AutoStart());
    EXPECT_EQ(m.VectorX(), -2);
    EXPECT_EQ(m.Text(), QStringLiteral("TextMarquuee"));
    EXPECT_EQ(m.TextSpace(), QStringLiteral(" *** "));
    EXPECT_EQ(m.Interval(), 50);
    EXPECT_EQ(m.MarginLeft(), 3);
    EXPECT_TRUE(m.Transparent());
    EXPECT_EQ(m.Pen().style(), Qt::SolidLine);
    auto* timer = m.findChild<QTimer*>(QStringLiteral("timer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(timer->interval(), 50);
}

TEST(TextMarquee, EndlessShortTextStandsStillWithoutTimer) {
    Line line(true);
    line.marquee.setText(kShort);
    line.marquee.setActive(true);
    ASSERT_LT(line.width(kShort), 160);
    EXPECT_EQ(line.marquee.Mode(), MarqueeMode::Still);
    EXPECT_FALSE(line.timer->isActive());

    // Two ticks must leave the painted picture unchanged, even though the tick is called directly.
    const QImage before = test::paintedImage(line.marquee);
    line.marquee.timerTick();
    line.marquee.timerTick();
    EXPECT_EQ(test::paintedImage(line.marquee), before);
    // Drawn once, from the left margin.
    bool inkNearMargin = false;
    // Columns 3 to 7 start at the default left margin of 3 from the defaults test; a dark pixel
    // there shows the text begins at the margin.
    for (int x = 3; x < 8; ++x) {
        for (int y = 0; y < 16; ++y) {
            inkNearMargin |= before.pixelColor(x, y).lightness() < 128;
        }
    }
    EXPECT_TRUE(inkNearMargin);
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(before.pixelColor(0, y), QColor(Qt::white)) << "nothing left of the margin";
    }
}

TEST(TextMarquee, EndlessLongTextRunsTwoPixelsPerTickAndWrapsSeamlessly) {
    Line line(true);
    line.marquee.setText(kLong);
    line.marquee.setActive(true);
    // One period of the band is the text plus its separator, measured together so the advance
    // across the join is included.
    const int copy = line.width(kLong + QStringLiteral(".::."));
    ASSERT_GE(line.width(kLong), 160);
    EXPECT_EQ(line.marquee.Mode(), MarqueeMode::Endless);
    EXPECT_TRUE(line.timer->isActive());
    EXPECT_EQ(line.marquee.XPos(), 160);

    // Run to just before the wrap, checking the step on the way.
    int previous = line.marquee.XPos();
    // Stops a few ticks before one copy has passed: with a 400-pixel copy it ends at the first
    // position at or below -394, each step being exactly 2 pixels.
    while (line.marquee.XPos() > -copy + 6) {
        line.marquee.timerTick();
        ASSERT_EQ(line.marquee.XPos(), previous - 2);
        previous = line.marquee.XPos();
    }
    // Across the wrap, each frame is the previous one moved 2 pixels left.
    bool wrapped = false;
    // Eight ticks carry the band across the wrap; each frame must equal the previous one shifted 2
    // pixels left, except the last two columns, which bring in new content.
    QImage frame = test::paintedImage(line.marquee);
    for (int i = 0; i < 8; ++i) {
        line.marquee.timerTick();
        wrapped |= line.marquee.XPos() > previous;
        previous = line.marquee.XPos();
        const QImage next = test::paintedImage(line.marquee);
        for (int y = 0; y < next.height(); ++y) {
            for (int x = 0; x + 2 < next.width(); ++x) {
                ASSERT_EQ(next.pixel(x, y), frame.pixel(x + 2, y))
                    << "tick " << i << " at " << x << "," << y;
            }
        }
        frame = next;
    }
    EXPECT_TRUE(wrapped) << "the offset went back after one copy's width";
    // After the wrap the position lies between -copy and 0, so the endless band never restarts
    // from the right edge.
    EXPECT_GT(line.marquee.XPos(), -copy);
    EXPECT_LT(line.marquee.XPos(), 0);
}

TEST(TextMarquee, ClassicModeReentersAtTheEdges) {
    Line line(false);
    line.marquee.setText(kShort);
    const int tw = line.width(kShort);

    // Leftwards: from the right edge until fully gone on the left, then again
    // from the right edge.
    line.marquee.setActive(true);
    EXPECT_TRUE(line.timer->isActive());
    EXPECT_EQ(line.marquee.XPos(), 160);
    int ticks = 0;
    // The 1000-tick cap stops a marquee that never restarts from looping forever. With a 30-pixel
    // text the positions run 160, 158, ... -30; the next step would give -32, below -30, so that
    // tick restarts at 160 instead.
    while (line.marquee.XPos() >= -tw && ticks < 1000) {
        const int before = line.marquee.XPos();
        line.marquee.timerTick();
        ++ticks;
        if (line.marquee.XPos() == 160) {
            EXPECT_LT(before - 2, -tw) << "restarted only after leaving completely";
            break;
        }
        ASSERT_EQ(line.marquee.XPos(), before - 2);
    }
    EXPECT_EQ(line.marquee.XPos(), 160);

    // Rightwards by 3: leaving on the right brings the text in with its end at
    // the left edge.
    line.marquee.setVectorX(3);
    line.marquee.timerTick();
    EXPECT_EQ(line.marquee.XPos(), -tw);
    line.marquee.timerTick();
    EXPECT_EQ(line.marquee.XPos(), -tw + 3);
}

TEST(TextMarquee, DraggingHoldsTheTextAndMovementResumesFromThere) {
    Line line(false);
    line.marquee.setText(kShort);
    line.marquee.setActive(true);
    for (int i = 0; i < 20; ++i) {
        line.marquee.timerTick();
    }
    const int start = line.marquee.XPos();
    ASSERT_EQ(start, 120);

    // Pressing at x 130 and moving to 100 must shift the text by the pointer's 30-pixel travel,
    // 120 to 90, while ticks around it change nothing.
    sendMouse(line.marquee, QEvent::MouseButtonPress, {130, 8});
    line.marquee.timerTick();
    line.marquee.timerTick();
    EXPECT_EQ(line.marquee.XPos(), start) << "paused while the button is held";
    sendMouse(line.marquee, QEvent::MouseMove, {100, 8});
    EXPECT_EQ(line.marquee.XPos(), start - 30) << "the text follows the pointer";
    line.marquee.timerTick();
    EXPECT_EQ(line.marquee.XPos(), start - 30);

    QSignalSpy clicks(&line.marquee, &TTextMarquee::OnClick);
    // The release counts as one click, and the next tick moves on 2 pixels from the dropped place,
    // 90 to 88.
    sendMouse(line.marquee, QEvent::MouseButtonRelease, {100, 8});
    EXPECT_EQ(clicks.count(), 1);
    line.marquee.timerTick();
    EXPECT_EQ(line.marquee.XPos(), start - 32) << "moves on from where it was dropped";

    // sendMouse marks the left button held on every move, so this relies on the marquee
    // remembering the release rather than on the event's buttons.
    sendMouse(line.marquee, QEvent::MouseMove, {10, 8});
    EXPECT_EQ(line.marquee.XPos(), start - 32) << "no drag without a held button";

    QSignalSpy doubles(&line.marquee, &TTextMarquee::OnDblClick);
    // A double click and its release must give one OnDblClick and no further OnClick.
    sendMouse(line.marquee, QEvent::MouseButtonDblClick, {60, 8});
    sendMouse(line.marquee, QEvent::MouseButtonRelease, {60, 8});
    EXPECT_EQ(doubles.count(), 1);
    EXPECT_EQ(clicks.count(), 1) << "the release after a double click is no second click";

    // The move after the right-button press again reports the left button held, so only the
    // remembered press button keeps the text in place.
    sendMouse(line.marquee, QEvent::MouseButtonPress, {50, 8}, Qt::RightButton);
    sendMouse(line.marquee, QEvent::MouseMove, {10, 8});
    EXPECT_EQ(line.marquee.XPos(), start - 32) << "only the left button drags";
}

TEST(TextMarquee, TimerRunsOnlyWhileTheTextMoves) {
    Line line(false);
    line.marquee.setText(kShort);
    EXPECT_FALSE(line.timer->isActive()) << "inactive line";

    line.marquee.setActive(true);
    EXPECT_TRUE(line.timer->isActive()) << "classic line moves";
    // Two ticks give 156; hiding stops the timer and showing restarts it without resetting XPos.
    line.marquee.timerTick();
    line.marquee.timerTick();
    line.marquee.hide();
    EXPECT_FALSE(line.timer->isActive()) << "hidden line";
    line.marquee.show();
    EXPECT_TRUE(line.timer->isActive());
    EXPECT_EQ(line.marquee.XPos(), 156) << "hiding and showing keep the place";

    // An interval of 0 stops the timer and setting 50 again restarts it while the line stays
    // active.
    line.marquee.setInterval(0);
    EXPECT_FALSE(line.timer->isActive()) << "a zero interval never ticks";
    line.marquee.setInterval(50);
    EXPECT_TRUE(line.timer->isActive());

    // Turning AutoStart on changes the mode at once: the short text stands still, the long one
    // runs, and empty text stops the timer.
    line.marquee.setAutoStart(true);
    EXPECT_FALSE(line.timer->isActive()) << "endless mode, short text stands still";
    line.marquee.setText(kLong);
    EXPECT_TRUE(line.timer->isActive()) << "endless mode, long text runs";
    line.marquee.setText(QString());
    EXPECT_FALSE(line.timer->isActive()) << "empty text";
    line.marquee.setText(kLong);
    line.marquee.setActive(false);
    EXPECT_FALSE(line.timer->isActive()) << "switched off";
    EXPECT_EQ(line.marquee.Mode(), MarqueeMode::Still);
}

TEST(TextMarquee, OutlineStaysCrispAtDevicePixelRatioTwo) {
    Line line(true);
    line.marquee.setText(kShort);
    line.marquee.setActive(true);
    line.marquee.setPen(QPen(Qt::black));
    // At ratio 2 the 160-pixel line is 320 device pixels wide, so a 1-pixel outline must cover
    // columns 0, 1, 318 and 319, with white just inside at 2 and 317, on three sampled rows.
    const QImage image = test::paintedImage(line.marquee, 2.0);
    ASSERT_EQ(image.width(), 320);
    for (const int y : {10, 16, 22}) {
        EXPECT_EQ(image.pixelColor(0, y), QColor(Qt::black)) << y;
        EXPECT_EQ(image.pixelColor(1, y), QColor(Qt::black)) << y;
        EXPECT_EQ(image.pixelColor(2, y), QColor(Qt::white)) << y;
        EXPECT_EQ(image.pixelColor(318, y), QColor(Qt::black)) << y;
        EXPECT_EQ(image.pixelColor(317, y), QColor(Qt::white)) << y;
    }
}

TEST(TextMarquee, NewTextRestartsFromTheRightEdge) {
    Line line(true);
    line.marquee.setText(kLong);
    line.marquee.setActive(true);
    // Ten ticks of 2 pixels from 160 give 140; a different text must put the band back at the
    // right edge with the timer still running.
    for (int i = 0; i < 10; ++i) {
        line.marquee.timerTick();
    }
    EXPECT_EQ(line.marquee.XPos(), 140);
    line.marquee.setText(kLong + QStringLiteral(" (live)"));
    EXPECT_EQ(line.marquee.XPos(), 160);
    EXPECT_TRUE(line.timer->isActive());
}

}  // namespace
}  // namespace quira
