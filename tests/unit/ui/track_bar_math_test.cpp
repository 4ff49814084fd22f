// The slider's arithmetic without a widget: rounding, clamping and where the
// picker stands. Pointer presses are tested through the widget itself.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/ui/track_bar_math.h"

namespace quira {
namespace {

// Each case divides num by den and rounds an exact half to the even neighbour: 5/2 = 2.5 gives 2,
// 7/2 = 3.5 gives 4, -3/2 = -1.5 gives -2, and 30*79/60 = 39.5 gives 40. Other quotients round to
// the nearest integer, so 1200/79 ≈ 15.19 gives 15.
TEST(TrackBarMath, RoundsHalvesToEven) {
    struct Case {
        std::int64_t num, den, expected;
    };
    const Case cases[] = {
        {5, 2, 2},  {7, 2, 4},   {3, 2, 2},      {1, 2, 0},
        {-1, 2, 0}, {-3, 2, -2}, {-5, 2, -2},    {1, 3, 0},
        {2, 3, 1},  {-2, 3, -1}, {1200, 79, 15}, {30 * 79, 2 * 30, 40},  // 39.5
        {0, 7, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roundHalfEvenDiv(c.num, c.den), c.expected) << c.num << "/" << c.den;
    }
}

// A position past either bound becomes that bound, and a range with min equal to max gives that
// single value for any input.
TEST(TrackBarMath, ClampsIntoRange) {
    EXPECT_EQ(clampTrackBarPosition(250, 0, 100), 100);
    EXPECT_EQ(clampTrackBarPosition(-250, -15, 15), -15);
    EXPECT_EQ(clampTrackBarPosition(7, 0, 100), 7);
    EXPECT_EQ(clampTrackBarPosition(7, 3, 3), 3);
}

TEST(TrackBarMath, PickerStartFollowsPositionWithinTheTrack) {
    TrackBarGeometry g;  // 150 x 20, picker 40, 0..100: 110 pixels of travel
    struct Case {
        int position, expected;
    };
    const Case cases[] = {
        {0, 0},   {100, 110}, {50, 55}, {5, 6},  // 5.5 rounds to 6
        {15, 16},                                // 16.5 rounds to 16
        {-40, 0}, {400, 110},                    // outside the range stays on the track
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trackBarPickerStart(g, c.position), c.expected) << c.position;
    }

    // Upright band: 109 - 30 leaves 79 pixels of travel over -15..15, so position 0 lies 15/30
    // along, 79 * 15 / 30 = 39.5, which rounds to the even 40, and 15 lands at 79.
    TrackBarGeometry band;
    band.horizontal = false;
    band.width = 9;
    band.height = 109;
    band.pickerWidth = 30;
    band.min = -15;
    band.max = 15;
    EXPECT_EQ(trackBarPickerStart(band, 0), 40);  // 39.5 rounds to 40
    EXPECT_EQ(trackBarPickerStart(band, 15), 79);

    // A track as wide as its picker has no travel, so every position starts the picker at 0 and
    // every point reads back as the minimum.
    TrackBarGeometry cramped = g;
    cramped.width = 40;
    EXPECT_EQ(trackBarPickerStart(cramped, 100), 0);
    EXPECT_EQ(trackBarPositionAt(cramped, 39, 10), 0);
}

// The span from INT_MIN to INT_MAX does not fit in an int, yet both ends of the track must still
// map exactly to min and max.
TEST(TrackBarMath, WideRangesDoNotOverflow) {
    TrackBarGeometry g;
    g.min = std::numeric_limits<int>::min();
    g.max = std::numeric_limits<int>::max();
    EXPECT_EQ(trackBarPositionAt(g, 0, 0), g.min);
    EXPECT_EQ(trackBarPositionAt(g, 149, 0), g.max);
    EXPECT_EQ(trackBarPickerStart(g, g.max), 110);
}

}  // namespace
}  // namespace quira
