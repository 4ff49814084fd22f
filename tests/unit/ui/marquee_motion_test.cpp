// The scrolling line's movement as numbers: where it starts, how it steps and
// wraps, and when it stands still.

#include <gtest/gtest.h>

#include <vector>

#include "core/ui/marquee_motion.h"

namespace quira {
namespace {

// Packs the arguments into a MarqueeInput in the order active, autoStart, width, textWidth,
// copyWidth.
MarqueeInput input(bool active, bool autoStart, int width, int textWidth, int copyWidth) {
    MarqueeInput in;
    in.active = active;
    in.autoStart = autoStart;
    in.width = width;
    in.textWidth = textWidth;
    in.copyWidth = copyWidth;
    return in;
}

TEST(MarqueeMotion, ClassicLeftwardsRestartsAtTheRightEdge) {
    MarqueeMotion m;
    ASSERT_EQ(m.prepare(input(true, false, 100, 40, 0)), MarqueeMode::Classic);
    EXPECT_TRUE(m.running());
    EXPECT_EQ(m.xPos(), 100) << "starts just beyond the right edge";
    std::vector<int> seen;
    for (int i = 0; i < 72; ++i) {
        m.step(-2, 100);
        seen.push_back(m.xPos());
    }
    // 100 -> -40 takes 70 steps; the next one leaves completely and restarts.
    EXPECT_EQ(seen[69], -40);
    EXPECT_EQ(seen[70], 100);
    EXPECT_EQ(seen[71], 98);
}

TEST(MarqueeMotion, ClassicRightwardsRestartsWithItsEndAtTheLeftEdge) {
    MarqueeMotion m;
    m.prepare(input(true, false, 100, 40, 0));
    // 103 is past the width of 100, so the line restarts at -40, the negative text width. 46 more
    // steps of 3 reach 98, and the next step would pass 100, so it restarts at -40 again.
    m.step(3, 100);
    EXPECT_EQ(m.xPos(), -40) << "leaving on the right re-enters from the left";
    for (int i = 0; i < 46; ++i) {
        m.step(3, 100);
    }
    EXPECT_EQ(m.xPos(), 98);
    m.step(3, 100);
    EXPECT_EQ(m.xPos(), -40);
}

TEST(MarqueeMotion, EndlessFittingTextStandsStill) {
    MarqueeMotion m;
    // A copy of 150 fits within the width of 160, so the endless line stands still and steps do
    // not move it.
    EXPECT_EQ(m.prepare(input(true, true, 160, 120, 150)), MarqueeMode::Still);
    EXPECT_FALSE(m.running());
    const int before = m.xPos();
    m.step(-2, 160);
    EXPECT_EQ(m.xPos(), before);
}

TEST(MarqueeMotion, EndlessBandWrapsByWholeCopiesWithoutPauseOrGap) {
    MarqueeMotion m;
    ASSERT_EQ(m.prepare(input(true, true, 160, 300, 331)), MarqueeMode::Endless);
    EXPECT_EQ(m.copyWidth(), 331);
    EXPECT_EQ(m.xPos(), 160);
    // The drawn band starts at xPos - copy; modulo one copy it must advance by
    // exactly the step every tick, and the three copies must cover the line.
    for (const int v : {-2, 3, -7}) {
        MarqueeMotion e = m;
        int previous = e.xPos();
        for (int i = 0; i < 400; ++i) {
            e.step(v, 160);
            // The movement minus the step, reduced into 0..330 even when negative, must be 0. This
            // means that wraps jump only by whole copies of 331, so the band shows no pause or
            // gap.
            const int delta = (((e.xPos() - previous - v) % 331) + 331) % 331;
            EXPECT_EQ(delta, 0) << "step " << i << " vector " << v;
            EXPECT_GT(e.xPos(), -331);
            EXPECT_LT(e.xPos(), 331);
            // The band spans xPos - 331 to xPos + 662, and both edges of the 160-wide line must
            // lie inside it.
            EXPECT_LE(e.xPos() - 331, 0) << "left edge covered";
            EXPECT_GE(e.xPos() + 2 * 331, 160) << "right edge covered";
            previous = e.xPos();
        }
    }
}

TEST(MarqueeMotion, EndlessRunningLineKeepsRunningUntilAllCopiesFit) {
    MarqueeMotion m;
    m.prepare(input(true, true, 160, 300, 331));
    m.step(-2, 160);
    // At a width of 400 the band keeps running, and x keeps its value of 158. At 1200, wider than
    // three copies (993), the line stops.
    EXPECT_EQ(m.prepare(input(true, true, 400, 300, 331)), MarqueeMode::Endless);
    EXPECT_EQ(m.xPos(), 158) << "a resize does not restart a running line";
    EXPECT_EQ(m.prepare(input(true, true, 1200, 300, 331)), MarqueeMode::Still);
    EXPECT_FALSE(m.running());
}

TEST(MarqueeMotion, EmptyOrInactiveTextDoesNotRun) {
    MarqueeMotion m;
    // A text width of 0 stays still in both modes, and an inactive line stays still even with text
    // much wider than the line.
    EXPECT_EQ(m.prepare(input(true, false, 160, 0, 0)), MarqueeMode::Still);
    EXPECT_FALSE(m.running());
    EXPECT_EQ(m.prepare(input(true, true, 160, 0, 20)), MarqueeMode::Still);
    EXPECT_FALSE(m.running());
    EXPECT_EQ(m.prepare(input(false, false, 160, 500, 0)), MarqueeMode::Still);
    EXPECT_FALSE(m.running());
}

TEST(MarqueeMotion, DragSetsTheOffsetAndStopRestarts) {
    MarqueeMotion m;
    m.prepare(input(true, false, 100, 40, 0));
    m.dragTo(-300);
    EXPECT_EQ(m.xPos(), -300) << "a classic line may be dragged out of sight";
    // A dragged classic line may sit far off screen; the next step restarts it at the right edge,
    // 100.
    m.step(-2, 100);
    EXPECT_EQ(m.xPos(), 100) << "and comes in again after the release";

    MarqueeMotion e;
    e.prepare(input(true, true, 160, 300, 331));
    e.dragTo(700);
    // 700 is wrapped back by two copies (662) to 38, so the band still covers the line.
    EXPECT_EQ(e.xPos(), 700 - 662) << "the endless band stays covered while dragged";

    // After a stop, prepare starts again at the right edge, 160, unlike the resize case, which
    // keeps the position.
    e.stop();
    e.prepare(input(true, true, 160, 300, 331));
    EXPECT_EQ(e.xPos(), 160) << "a stopped line starts over from the right edge";
}

}  // namespace
}  // namespace quira
