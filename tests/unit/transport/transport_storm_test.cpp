// Storms of random commands interleaved with track ends: nothing crashes,
// nothing hangs, and the selection never rests outside its list. Run under
// the sanitizers like every test here.

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "deck_rig.h"
#include "fake_engine.h"

namespace quira {
namespace {

// Accepts -1 for no selection, otherwise whatever ValidIndex allows for the list's current count,
// so an index left behind after an entry is removed makes the check fail.
bool selectionInRange(const PlayableList& list) {
    const int s = list.selectedIndex();
    return s == -1 || ValidIndex(s, list.count());
}

TEST(TransportStorm, ThousandCommandsWithTrackEndsOnAFakeEngine) {
    // A fixed seed makes every storm replay the same way, so the step index in a failure message
    // points at a reproducible sequence.
    QRandomGenerator rng(20261212);
    test::FakeEngine engine;
    test::FakeList playlist(7);
    test::FakeList bookmarks(3, QStringLiteral("b"));
    QueueBounds queue;
    bool deletePlayed = false;
    // The queue is handed over through a lambda that returns it by value, so a change in case 11
    // is seen on the next read. The filter rejects every path ending in '3' plus about a quarter
    // of the rest, and the chooser draws from the same generator.
    Transport transport(Transport::Inputs{
        &engine, &playlist, &bookmarks, [&] { return queue; },
        [&](const QString& path) { return path.endsWith(u'3') || rng.bounded(4) == 0; },
        [&] { return deletePlayed; }, [&](int n) { return static_cast<int>(rng.bounded(n)); }});
    for (int i = 0; i < 1000; ++i) {
        // 18 outcomes: 0 to 15 are single commands or edits, and 16 and 17 fall through to the
        // default, so about one step in nine is a track end.
        switch (rng.bounded(18)) {
            case 0:
                transport.Image4Click();
                break;
            case 1:
                transport.N125Click(rng.bounded(2) == 0);
                break;
            case 2:
                transport.ListBox1DblClick();
                break;
            case 3:
                transport.pauseClick();
                break;
            case 4:
                transport.Image73Click();
                break;
            case 5:
                transport.Image5Click();
                break;
            case 6:
                transport.Image3Click();
                break;
            case 7:
                transport.Image19Click();
                break;
            case 8:
                transport.Image21Click();
                break;
            case 9:
                transport.Image81Click();
                break;
            case 10:
                transport.playBookmark();
                break;
            case 11:
                // bounded(9) gives 0..8, so each bound is -1..7. Inverted, negative and
                // beyond-the-list ranges all occur, and the queue is switched on half the time.
                queue = {static_cast<int>(rng.bounded(9)) - 1, static_cast<int>(rng.bounded(9)) - 1,
                         rng.bounded(2) == 0};
                break;
            case 12:
                deletePlayed = rng.bounded(5) == 0;
                break;
            case 13:  // the user edits the list
                // Entries are removed only while two or more remain, so after the first edit this
                // path never empties the list.
                if (rng.bounded(2) == 0 || playlist.count() < 2) {
                    // Names come from the step number (e100, e101, ...), so they never clash with
                    // the e0..e6 entries the list starts with.
                    playlist.paths << QStringLiteral("e%1").arg(100 + i);
                } else {
                    playlist.remove(static_cast<int>(rng.bounded(playlist.count())));
                }
                break;
            case 14:
                // bounded(12) minus 2 gives -2..9, which offers indexes below -1 and past the end
                // of a seven-entry list.
                playlist.setSelectedIndex(static_cast<int>(rng.bounded(12)) - 2);
                break;
            case 15:
                transport.Timer1Timer();
                break;
            default:  // a track ends, sometimes while a command runs
                // The fake engine is marked as ended before the transport hears of it, in the same
                // order a real end arrives.
                engine.end();
                transport.BassEndPlay();
                break;
        }
        // The invariants are checked after every step, so the first step that breaks one is the
        // one reported.
        ASSERT_TRUE(selectionInRange(playlist)) << "step " << i;
        ASSERT_TRUE(selectionInRange(bookmarks)) << "step " << i;
        // Mute, louder and quieter in any mix must keep the volume within 0..100.
        ASSERT_GE(transport.volume(), 0);
        ASSERT_LE(transport.volume(), 100);
    }
}

TEST(TransportStorm, CommandsWithRealTrackEndsOnTheNullDevice) {
    test::DeckRig rig(4, 0.4);
    QRandomGenerator rng(4242);
    int ends = 0;
    // The deck's end hook is replaced so that each real end is counted before it reaches the
    // transport. The count lets the test prove that at least one end actually happened.
    rig.deck->OnEndPlay = [&](TBassDeck*) {
        ++ends;
        rig.transport->BassEndPlay();
    };
    rig.playlist.setSelectedIndex(0);
    rig.transport->ListBox1DblClick();
    for (int i = 0; i < 300; ++i) {
        // With 12 outcomes, 9 to 11 fall to the default, so about a quarter of the steps push the
        // playing track near its end.
        switch (rng.bounded(12)) {
            case 0:
                rig.transport->Image4Click();
                break;
            case 1:
                rig.transport->N125Click(false);
                break;
            case 2:
                rig.transport->ListBox1DblClick();
                break;
            case 3:
                rig.transport->pauseClick();
                break;
            case 4:
                rig.transport->Image73Click();
                break;
            case 5:
                rig.transport->Image5Click();
                break;
            case 6:
                rig.transport->Image3Click();
                break;
            case 7:
                rig.transport->Image21Click();
                break;
            case 8:
                // bounded(6) minus 1 gives -1..4 against four entries: no selection, every entry,
                // and one index past the end.
                rig.playlist.setSelectedIndex(static_cast<int>(rng.bounded(6)) - 1);
                break;
            default:
                rig.nearEnd();
                break;
        }
        // Let the output threads run and deliver ends now and then.
        if (rng.bounded(3) == 0) {
            rig.pump([] { return false; }, static_cast<int>(rng.bounded(60)));
        } else {
            // Otherwise only what the dispatcher already holds is run, which lets commands and
            // pending ends interleave closely.
            rig.dispatcher.drain();
        }
        ASSERT_TRUE(selectionInRange(rig.playlist)) << "step " << i;
    }
    // After the final stop, a short pump lets any late end arrive while nothing is playing.
    rig.transport->Image73Click();
    rig.pump([] { return false; }, 100);
    EXPECT_GT(ends, 0);
    // No step may have produced a message in the sink, including ends delivered after the stop.
    EXPECT_TRUE(rig.sink.messages().empty());
}

}  // namespace
}  // namespace quira
