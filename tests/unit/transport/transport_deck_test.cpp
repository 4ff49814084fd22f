// The transport with the real engine on the null device: ends of real
// streams arrive through the dispatcher and step the playlist.

#include <gtest/gtest.h>

#include "deck_rig.h"

namespace quira {
namespace {

using test::DeckRig;

TEST(TransportDeck, TrackEndPlaysTheNextAndTheLastWrapsToTheFirst) {
    DeckRig rig(3);
    rig.playlist.setSelectedIndex(1);
    rig.transport->ListBox1DblClick();
    EXPECT_EQ(rig.deck->filename(), rig.path(1));
    EXPECT_EQ(rig.transport->positionMax(), 1);
    ASSERT_TRUE(rig.pump([&] { return rig.transport->timer1Enabled(); }));  // BassReady ran
    rig.nearEnd();
    ASSERT_TRUE(
        rig.pump([&] { return rig.deck->filename() == rig.path(2) && rig.deck->Status() == 1; }));
    EXPECT_EQ(rig.playlist.selectedIndex(), 2);
    rig.nearEnd();
    ASSERT_TRUE(
        rig.pump([&] { return rig.deck->filename() == rig.path(0) && rig.deck->Status() == 1; }));
    EXPECT_EQ(rig.playlist.selectedIndex(), 0);
    EXPECT_TRUE(rig.sink.messages().empty());
}

TEST(TransportDeck, RepeatReplaysFromTheStartAndKeepsTheSelection) {
    DeckRig rig(3);
    rig.playlist.setSelectedIndex(0);
    rig.transport->Image19Click();
    rig.transport->ListBox1DblClick();
    rig.playlist.setSelectedIndex(2);  // the user looks elsewhere meanwhile
    const int titlesBefore = rig.titles;
    rig.nearEnd();
    // The same file opens again (a new title refresh) and plays from 0.
    ASSERT_TRUE(rig.pump([&] { return rig.titles > titlesBefore + 1 && rig.deck->Status() == 1; }));
    EXPECT_EQ(rig.deck->filename(), rig.path(0));
    EXPECT_LT(rig.deck->SecondsPosition(), 0.5);
    EXPECT_EQ(rig.playlist.selectedIndex(), 2);
}

TEST(TransportDeck, PlayKeyPausesAndResumesAtTheSamePlace) {
    DeckRig rig(1, 2.0);
    rig.playlist.setSelectedIndex(0);
    rig.transport->N125Click(false);
    ASSERT_EQ(rig.deck->Status(), 1);
    ASSERT_TRUE(rig.pump([&] { return rig.deck->SecondsPosition() > 0.2; }));
    rig.transport->N125Click(false);
    EXPECT_EQ(rig.deck->Status(), 2);
    const double paused = rig.deck->SecondsPosition();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rig.dispatcher.drain();
    EXPECT_NEAR(rig.deck->SecondsPosition(), paused, 0.01);
    rig.transport->N125Click(false);
    EXPECT_EQ(rig.deck->Status(), 1);
    EXPECT_GE(rig.deck->SecondsPosition(), paused - 0.01);
    EXPECT_LT(rig.deck->SecondsPosition(), paused + 0.3);
}

TEST(TransportDeck, StopBeforeTheEndIsDrainedDropsTheEnd) {
    DeckRig rig(2);
    rig.playlist.setSelectedIndex(0);
    rig.transport->ListBox1DblClick();
    rig.nearEnd();
    // Let the end happen on the output thread without draining it, then stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    rig.transport->Image73Click();
    rig.pump([] { return false; }, 300);
    EXPECT_EQ(rig.deck->Status(), -1);
    EXPECT_EQ(rig.playlist.selectedIndex(), 0);
}

}  // namespace
}  // namespace quira
