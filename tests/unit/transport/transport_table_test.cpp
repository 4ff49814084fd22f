// The transport's stepping rules against a fake engine: what plays and where
// the selection rests after an end of track or a command.

#include <gtest/gtest.h>

#include "fake_engine.h"
#include "support/test_support.h"

namespace quira {
namespace {

using test::FakeEngine;
using test::FakeList;

// Each action maps to one transport call in the switch of the table test; NextDoubleClick is two
// next calls in a row.
enum class Action { End, Next, NextDoubleClick, Previous, Play, DoubleClickLine };

// Cases are written positionally in member order, so a case that sets a later option must also
// spell out every option before it.
struct StepCase {
    const char* name;
    int entries;
    int selected;
    Action action;
    QString expectPlay;  // empty: nothing new plays
    // The playlist selection expected after the step; -1 means no selection.
    int expectSelected;
    // Options.
    bool repeat = false;
    bool random = false;
    bool deletePlayed = false;
    // Written in the cases as {first, last, switched on}, for example {3, 5, true}.
    QueueBounds queue{};
    bool bookmarkMode = false;
    int bookmarks = 0;
    // The selected bookmark, set on the bookmark list before the step; -1 means none.
    int bookmarkSelected = -1;
    int expectCount = -1;  // playlist entries after the step, -1: unchanged
};

// Members are initialised in declaration order, so the engine, lists and inputs exist before the
// transport is built from pointers to them. The lambdas capture this and read queue, deletePlayed,
// filter and randomValues at call time, so a test may change them after construction.
class Rig {
public:
    explicit Rig(int entries, int bookmarkCount = 0)
        : playlist(entries),
          bookmarks(bookmarkCount, QStringLiteral("b")),
          transport(Transport::Inputs{&engine, &playlist, &bookmarks, [this] { return queue; },
                                      [this](const QString& path) { return rejects(path); },
                                      [this] { return deletePlayed; },
                                      [this](int n) { return random(n); }}) {}

    // Every call is counted, even with no filter set; an empty filter rejects nothing.
    bool rejects(const QString& path) {
        ++filterAsks;
        return filter && filter(path);
    }
    // Scripted values are consumed front first and reduced modulo n; for example, 3 with n = 2
    // gives 1. Once the script is used up every draw returns 0, which is the first entry.
    int random(int n) {
        const int value = randomValues.empty() ? 0 : randomValues.front();
        if (!randomValues.empty()) {
            randomValues.erase(randomValues.begin());
        }
        return value % n;
    }
    // Marks the fake engine as ended before delivering the end, as a real end would.
    void endTrack() {
        engine.end();
        transport.BassEndPlay();
    }

    FakeEngine engine;
    FakeList playlist;
    FakeList bookmarks;
    QueueBounds queue;
    bool deletePlayed = false;
    std::function<bool(const QString&)> filter;
    std::vector<int> randomValues;
    int filterAsks = 0;
    // Declared last so that everything its inputs point at is constructed before it.
    Transport transport;
};

// Matches the names FakeList gives its entries, e0, e1, ...; b does the same for bookmarks built
// with the "b" prefix.
QString e(int i) {
    return QStringLiteral("e") + QString::number(i);
}
QString b(int i) {
    return QStringLiteral("b") + QString::number(i);
}

TEST(TransportSteps, EdgeCases) {
    // For example, "delete-played wins over repeat" has 4 entries with 1 selected: e2 plays, the
    // ended e1 goes, and the selection stays at 1, now on e2, in a list of 3.
    const StepCase cases[] = {
        {"next on the last entry wraps to the first", 4, 3, Action::Next, e(0), 0},
        {"end on the last entry wraps to the first", 4, 3, Action::End, e(0), 0},
        {"end steps to the following entry", 4, 1, Action::End, e(2), 2},
        {"queue 3..5: entry 5 ending plays 3",
         8,
         5,
         Action::End,
         e(3),
         3,
         false,
         false,
         false,
         {3, 5, true}},
        {"queue 3..5: entry 1 ending plays 2",
         8,
         1,
         Action::End,
         e(2),
         2,
         false,
         false,
         false,
         {3, 5, true}},
        {"queue 3..5 ending at the last entry still holds",
         6,
         5,
         Action::End,
         e(3),
         3,
         false,
         false,
         false,
         {3, 5, true}},
        {"queue switched off is not looked at",
         8,
         5,
         Action::End,
         e(6),
         6,
         false,
         false,
         false,
         {3, 5, false}},
        {"an inverted queue range holds nothing",
         8,
         5,
         Action::End,
         e(6),
         6,
         false,
         false,
         false,
         {5, 3, true}},
        {"next past the queue's end goes to its start",
         8,
         5,
         Action::Next,
         e(3),
         3,
         false,
         false,
         false,
         {3, 5, true}},
        {"delete-played wins over repeat",
         4,
         1,
         Action::End,
         e(2),
         1,
         true,
         false,
         true,
         {},
         false,
         0,
         -1,
         3},
        {"delete-played on the last entry leaves nothing to play",
         3,
         2,
         Action::End,
         QString(),
         -1,
         false,
         false,
         true,
         {},
         false,
         0,
         -1,
         2},
        {"repeat replays the same source and keeps the selection", 4, 1, Action::End, QString(), 1,
         true},
        {"a double click on next steps two entries", 5, 1, Action::NextDoubleClick, e(3), 3},
        {"previous on the first entry goes to the last", 4, 0, Action::Previous, e(3), 3},
        {"previous ignores the queue range",
         8,
         3,
         Action::Previous,
         e(2),
         2,
         false,
         false,
         false,
         {3, 5, true}},
        {"next in bookmark mode on the last bookmark plays the first",
         4,
         1,
         Action::Next,
         b(0),
         1,
         false,
         false,
         false,
         {},
         true,
         3,
         2},
        {"end in bookmark mode on the last bookmark plays the first",
         4,
         1,
         Action::End,
         b(0),
         1,
         false,
         false,
         false,
         {},
         true,
         3,
         2},
        {"end in bookmark mode ignores delete-played",
         4,
         1,
         Action::End,
         b(1),
         1,
         false,
         false,
         true,
         {},
         true,
         3,
         0},
        {"previous in bookmark mode on the first goes to the last",
         4,
         1,
         Action::Previous,
         b(2),
         1,
         false,
         false,
         false,
         {},
         true,
         3,
         0},
        {"play in bookmark mode plays the selected bookmark",
         4,
         1,
         Action::Play,
         b(1),
         1,
         false,
         false,
         false,
         {},
         true,
         3,
         1},
        {"a double click on a line leaves bookmark mode",
         4,
         1,
         Action::DoubleClickLine,
         e(1),
         1,
         false,
         false,
         false,
         {},
         true,
         3,
         1},
        {"next with an empty playlist does nothing", 0, -1, Action::Next, QString(), -1},
        {"end with an empty playlist does nothing", 0, -1, Action::End, QString(), -1},
        {"next without a selection starts at the first", 3, -1, Action::Next, e(0), 0},
        {"play without a selection plays nothing", 3, -1, Action::Play, QString(), -1},
    };
    // Each case gets a fresh Rig, so no selection, mode or play history carries over from one case
    // to the next.
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.entries, c.bookmarks);
        rig.playlist.selected = c.selected;
        rig.bookmarks.selected = c.bookmarkSelected;
        rig.queue = c.queue;
        rig.deletePlayed = c.deletePlayed;
        if (c.repeat) {
            // Switches repeat on; random order is switched on by the same kind of click on
            // Image21.
            rig.transport.Image19Click();
        }
        if (c.random) {
            rig.transport.Image21Click();
        }
        // Set on every case, including false, so the mode under test never depends on a default.
        rig.transport.setPlayFromBookmarks(c.bookmarkMode);
        // Something was playing when the step came.
        rig.engine.current = QStringLiteral("before");
        // State 1 is playing, so each step meets a playing engine, as it would in use.
        rig.engine.state = 1;
        const std::size_t playsBefore = rig.engine.plays.size();
        switch (c.action) {
            case Action::End:
                rig.endTrack();
                break;
            case Action::Next:
                rig.transport.Image5Click();
                break;
            case Action::NextDoubleClick:
                rig.transport.Image5Click();
                rig.transport.Image5Click();
                break;
            case Action::Previous:
                rig.transport.Image3Click();
                break;
            case Action::Play:
                rig.transport.Image4Click();
                break;
            case Action::DoubleClickLine:
                rig.transport.ListBox1DblClick();
                break;
        }
        // With repeat and without delete-played, the only play is an empty path, which reopens the
        // source that ended. When delete-played is on, the case falls through to the normal checks
        // because deletion wins.
        if (c.repeat && !c.deletePlayed) {
            ASSERT_EQ(rig.engine.plays.size(), playsBefore + 1);
            EXPECT_EQ(rig.engine.plays.back(), QString());  // reopen what ended
        } else if (c.expectPlay.isEmpty()) {
            EXPECT_EQ(rig.engine.plays.size(), playsBefore);
        } else {
            EXPECT_EQ(rig.engine.lastPlay(), c.expectPlay);
        }
        EXPECT_EQ(rig.playlist.selected, c.expectSelected);
        // For example, delete-played on the last of 3 entries expects 2 entries afterwards; -1
        // means the count is unchanged.
        EXPECT_EQ(rig.playlist.count(), c.expectCount < 0 ? c.entries : c.expectCount);
        // Only a double click on a line may change the mode, and it always leaves bookmark mode.
        if (c.action == Action::DoubleClickLine) {
            EXPECT_FALSE(rig.transport.PlayFromBookmarks());
        } else {
            EXPECT_EQ(rig.transport.PlayFromBookmarks(),
                      c.bookmarkMode);  // steps never change the mode
        }
    }
}

TEST(TransportSteps, RandomOrderWithTwoEntriesPlaysEitherOfThem) {
    Rig rig(2);
    rig.transport.Image21Click();
    ASSERT_TRUE(rig.transport.randomOrder());
    // Each next in random order takes one scripted value modulo 2, so 1, 0, 1, 1, 0 play e1, e0,
    // e1, e1, e0, repeats included.
    rig.randomValues = {1, 0, 1, 1, 0};
    for (int i = 0; i < 5; ++i) {
        rig.transport.Image5Click();
    }
    EXPECT_EQ(rig.engine.plays, (std::vector<QString>{e(1), e(0), e(1), e(1), e(0)}));
    // The process's generator gives only indexes inside the list.
    Transport real(Transport::Inputs{&rig.engine, &rig.playlist, &rig.bookmarks, {}, {}, {}, {}});
    real.Image21Click();
    for (int i = 0; i < 50; ++i) {
        real.Image5Click();
        ASSERT_TRUE(rig.engine.lastPlay() == e(0) || rig.engine.lastPlay() == e(1));
    }
}

// With entry 2 current, the search asks about each of the five entries exactly once, plays
// nothing, and stops playback instead of looping forever. This holds both for an end and for a
// next.
TEST(TransportSteps, FilterThatRejectsEveryEntryEndsAfterOnePassAndStops) {
    for (const Action action : {Action::End, Action::Next}) {
        Rig rig(5);
        rig.playlist.selected = 2;
        rig.engine.current = e(2);
        rig.engine.state = 1;
        rig.filter = [](const QString&) { return true; };
        if (action == Action::End) {
            rig.endTrack();
        } else {
            rig.transport.Image5Click();
        }
        EXPECT_EQ(rig.filterAsks, 5);
        EXPECT_EQ(rig.engine.plays.size(), 0u);
        EXPECT_EQ(rig.engine.status(), -1);  // playback stopped
        EXPECT_TRUE(ValidIndex(rig.playlist.selected, 5));
    }
}

// From entry 0, the search asks about e1, e2 and e3, which are rejected, and then e4, which
// passes: four asks in list order.
TEST(TransportSteps, FilterSkipsRejectedEntriesInListOrder) {
    Rig rig(6);
    rig.playlist.selected = 0;
    rig.filter = [](const QString& path) { return path != e(4); };
    rig.endTrack();
    EXPECT_EQ(rig.engine.lastPlay(), e(4));
    EXPECT_EQ(rig.filterAsks, 4);  // e1, e2, e3 rejected, e4 passes
}

TEST(TransportSteps, NextPastRejectionsNeverDeletesEntries) {
    // A rejected candidate is stepped over, not treated as a track that ended:
    // with delete-played on, nothing of the playlist may go.
    Rig rig(4);
    rig.deletePlayed = true;
    rig.playlist.selected = 0;
    rig.filter = [](const QString& path) { return path == e(1); };
    rig.transport.Image5Click();
    // e1 is rejected, so e2 plays; the count stays at 4 because neither the skipped entry nor the
    // one playing before is deleted.
    EXPECT_EQ(rig.engine.lastPlay(), e(2));
    EXPECT_EQ(rig.playlist.count(), 4);
}

TEST(TransportVolume, MuteLouderQuieter) {
    Rig rig(1);
    // Mute swaps the volume with the saved volume: 100 and 0 become 0 and 100. After the volume is
    // set to 40, mute gives 0, and the next click restores 40.
    rig.transport.Image81Click();  // saved volume 0 at start, volume 100
    EXPECT_EQ(rig.transport.volume(), 0);
    EXPECT_EQ(rig.transport.savedVolume(), 100);
    rig.transport.MediaTrackBar5Change2(40);
    EXPECT_EQ(rig.engine.volume, 40);
    rig.transport.Image81Click();
    EXPECT_EQ(rig.transport.volume(), 0);
    EXPECT_EQ(rig.engine.volume, 0);
    rig.transport.Image81Click();
    EXPECT_EQ(rig.transport.volume(), 40);
    EXPECT_EQ(rig.engine.volume, 40);

    Rig fresh(1);
    fresh.transport.MediaTrackBar5Change2(0);
    // With the volume already 0, the click restores the saved volume, which is 0 at start, so the
    // volume stays 0.
    fresh.transport.Image81Click();  // volume 0: back to the saved volume, 0 at start
    EXPECT_EQ(fresh.transport.volume(), 0);

    fresh.transport.MediaTrackBar5Change2(98);
    // Louder from 98 stops at 100, and another click stays at 100. Quieter from 3 stops at 0, and
    // the engine gets the clamped value.
    fresh.transport.N135Click();
    EXPECT_EQ(fresh.transport.volume(), 100);
    fresh.transport.N135Click();
    EXPECT_EQ(fresh.transport.volume(), 100);
    fresh.transport.MediaTrackBar5Change2(3);
    fresh.transport.N138Click();
    EXPECT_EQ(fresh.transport.volume(), 0);
    EXPECT_EQ(fresh.engine.volume, 0);
}

TEST(TransportVolume, BalanceAndPositionReachTheEngine) {
    Rig rig(1);
    int followed = 99;
    rig.transport.OnBalanceChanged = [&](int v) { followed = v; };
    // -3 reaches the engine and the OnBalanceChanged callback unchanged, while 40 is limited to 10
    // on the way to the engine.
    rig.transport.MediaTrackBar2Change2(-3);
    EXPECT_EQ(rig.engine.balance, -3);
    EXPECT_EQ(followed, -3);
    rig.transport.MediaTrackBar2Change2(40);
    EXPECT_EQ(rig.engine.balance, 10);
    rig.transport.MediaTrackBar1Change2(12);
    EXPECT_EQ(rig.engine.position, 12.0);
}

TEST(TransportKeys, PlayKeyStartsPausesAndResumes) {
    Rig rig(3, 2);
    rig.playlist.selected = 1;
    rig.bookmarks.selected = 0;
    // The first press plays the selected playlist entry e1, the second pauses (status 2), and the
    // third, with true, resumes without a new play.
    rig.transport.N125Click(false);
    EXPECT_EQ(rig.engine.lastPlay(), e(1));
    EXPECT_FALSE(rig.transport.PlayFromBookmarks());
    rig.transport.N125Click(false);
    EXPECT_EQ(rig.engine.status(), 2);
    rig.transport.N125Click(true);  // a stream: pause toggles whatever tab shows
    EXPECT_EQ(rig.engine.status(), 1);
    EXPECT_EQ(rig.engine.plays.size(), 1u);
    rig.transport.Image73Click();
    // After a stop, pressing with true starts the selected bookmark, b0, and switches bookmark
    // mode on.
    rig.transport.N125Click(true);  // no stream, bookmarks tab: bookmark mode
    EXPECT_EQ(rig.engine.lastPlay(), b(0));
    EXPECT_TRUE(rig.transport.PlayFromBookmarks());
}

TEST(TransportEvents, EndDuringACommandWaitsAndStaleEndsAreDropped) {
    Rig rig(4);
    rig.playlist.selected = 0;
    // An end that arrives while a command runs (a message box's event loop
    // drains the dispatcher) is held until the command is over ...
    rig.filter = [&](const QString&) {
        rig.engine.end();
        rig.transport.BassEndPlay();
        EXPECT_EQ(rig.engine.plays.size(), 0u);  // nothing ran inside the command
        rig.filter = nullptr;
        return false;
    };
    // Playing, so the next command runs the same way it would during playback.
    rig.engine.state = 1;
    rig.transport.Image5Click();
    // ... and dropped, because the command played something meanwhile.
    EXPECT_EQ(rig.engine.plays, (std::vector<QString>{e(1)}));
    // The held end is dropped because the command played e1 meanwhile, so only one play happens
    // and the selection moves only to 1.
    EXPECT_EQ(rig.playlist.selected, 1);

    // An end that reaches a playing engine is stale.
    rig.transport.BassEndPlay();
    EXPECT_EQ(rig.engine.plays.size(), 1u);

    // A title refresh asked for during a command runs after it.
    QStringList order;
    rig.filter = [&](const QString&) {
        // Queued while the filter runs inside the command, so "filter" is recorded first and the
        // title work runs only once the command returns.
        rig.transport.runWhenIdle([&] { order << QStringLiteral("title"); });
        order << QStringLiteral("filter");
        return false;
    };
    rig.transport.Image5Click();
    EXPECT_EQ(order, (QStringList{QStringLiteral("filter"), QStringLiteral("title")}));
}

TEST(TransportTimers, PositionAndHousekeeping) {
    Rig rig(2);
    rig.playlist.selected = 0;
    int ranges = -1;
    rig.transport.OnRangesSet = [&](int max) { ranges = max; };
    rig.transport.ListBox1DblClick();
    // The fake track length is 61.7 s: the ranges get 61 and BassReady reports "61.7".
    EXPECT_EQ(ranges, 61);  // whole seconds, fraction dropped
    EXPECT_EQ(rig.transport.BassReady(), QStringLiteral("61.7"));
    EXPECT_TRUE(rig.transport.timer1Enabled());
    rig.engine.position = 12.9;
    // A position of 12.9 is reported as 12, and the engine position is not written back.
    PositionRefresh p = rig.transport.Timer1Timer();
    EXPECT_FALSE(p.stopped);
    EXPECT_EQ(p.position, 12);
    EXPECT_EQ(rig.engine.position, 12.9);  // the refresh never seeks
    EXPECT_EQ(rig.transport.postTimer().picture, StatusPicture::Playing);
    rig.transport.pauseClick();
    EXPECT_EQ(rig.transport.postTimer().picture, StatusPicture::Paused);
    EXPECT_FALSE(rig.transport.Timer1Timer().stopped);  // paused keeps the position
    // State 0 leaves the picture Unchanged. After a stop the picture is NoStream, and the next
    // tick reports stopped and switches the timer off.
    rig.engine.state = 0;
    EXPECT_EQ(rig.transport.postTimer().picture, StatusPicture::Unchanged);
    rig.transport.Image73Click();
    EXPECT_EQ(rig.transport.postTimer().picture, StatusPicture::NoStream);
    p = rig.transport.Timer1Timer();
    EXPECT_TRUE(p.stopped);
    EXPECT_FALSE(rig.transport.timer1Enabled());

    // While the URL source plays, the time label is hidden; after the stop it shows again.
    rig.engine.play(QStringLiteral("http://127.0.0.1/radio"));
    EXPECT_FALSE(rig.transport.postTimer().timeLabelVisible);
    rig.engine.stop();
    EXPECT_TRUE(rig.transport.postTimer().timeLabelVisible);
}

}  // namespace
}  // namespace quira
