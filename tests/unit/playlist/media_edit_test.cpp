// Editing commands, the queue range, delete by pattern, the search and the
// play-only filter.

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/playlist/m3uLite.h"
#include "core/playlist/playlist_edit.h"
#include "core/playlist/playlist_views.h"
#include "core/tags/bass_deck_tag.h"
#include "support/test_support.h"

namespace quira {
namespace {

// A list of entries given as they stand, without tag reads.
void fill(TM3UList& list, const QList<std::array<QString, 3>>& entries) {
    // Replaces the list's contents with (file, title, duration) triples that are not tag-read,
    // then calls Update once so the views match.
    list.Clear(false);
    for (const auto& e : entries) {
        list.Files << e[0];
        list.Titles << e[1];
        list.Durations << e[2];
    }
    list.Update();
}

// Creates an empty file in dir and returns its path. A failed open is reported as a test failure.
QString touched(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.path() + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return path;
}

TEST(EditTest, DeletesFromDiskAndToTrashFollowTheirRules) {
    QTemporaryDir dir;
    const QString a = touched(dir, QStringLiteral("a.mp3"));
    const QString b = touched(dir, QStringLiteral("b.mp3"));
    TM3UList list;
    QStringList recycled;
    bool accept = true;
    // Records each path offered for recycling and returns accept, so the test can make the recycle
    // succeed or fail.
    const RecycleFile recycle = [&](const QString& p) {
        recycled << p;
        return accept;
    };

    // From disk on the last entry: removed, no selection left.
    fill(list, {{a, QStringLiteral("A"), QStringLiteral("1")},
                {b, QStringLiteral("B"), QStringLiteral("2")}});
    // Deleting row 1 of 2 removes that last row, and then no selected entry remains for
    // LastInsertIndex.
    EXPECT_TRUE(DeleteSelectedFromDisk(list, 1, recycle));
    EXPECT_EQ(list.Files, QStringList{a});
    EXPECT_FALSE(HasSelectedEntry(list, list.LastInsertIndex));
    // ... and it removes the entry even when the user declines.
    accept = false;
    // The recycle refuses this time, but the row is still removed and the call still returns true.
    // recycled shows b and then a were offered.
    EXPECT_TRUE(DeleteSelectedFromDisk(list, 0, recycle));
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(recycled, (QStringList{b, a}));

    // Shift+Delete: a stream, a missing file and a refused trash do nothing.
    recycled.clear();
    fill(list,
         {{QStringLiteral("http://radio.example/x"), QStringLiteral("x"), QStringLiteral("0")},
          {dir.path() + QStringLiteral("/gone.mp3"), QStringLiteral("gone"), QStringLiteral("5")},
          {a, QStringLiteral("A"), QStringLiteral("1")}});
    // The stream and the missing file are never offered to recycle. a is offered and refused, and
    // the row stays. Only the second offer of a succeeds, which is why recycled holds a twice.
    EXPECT_FALSE(DeleteSelectedToTrash(list, 0, recycle));
    EXPECT_FALSE(DeleteSelectedToTrash(list, 1, recycle));
    EXPECT_FALSE(DeleteSelectedToTrash(list, 2, recycle));
    EXPECT_EQ(list.count(), 3);
    accept = true;
    EXPECT_TRUE(DeleteSelectedToTrash(list, 2, recycle));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(recycled, (QStringList{a, a}));
    // Rows out of range, 7 here and -1 for DeleteSelected, return false.
    EXPECT_FALSE(DeleteSelectedToTrash(list, 7, recycle));
    EXPECT_FALSE(DeleteSelected(list, -1));
}

TEST(EditTest, MissingNeighboursGoStreamsStayAndClearAsksWhenItShould) {
    QTemporaryDir dir;
    const QString a = touched(dir, QStringLiteral("a.mp3"));
    TM3UList list;
    fill(list,
         {{QStringLiteral("/nowhere/x.mp3"), QStringLiteral("x"), QStringLiteral("10")},
          {QStringLiteral("/nowhere/y.mp3"), QStringLiteral("y"), QStringLiteral("11")},
          {QStringLiteral("http://radio.example/s"), QStringLiteral("http://radio.example/s"),
           QStringLiteral("0")},
          {QStringLiteral("http://radio.example/t"), QStringLiteral("t"), QStringLiteral("-1")},
          {QStringLiteral("/cd/Track01.cda"), QStringLiteral("Track01.cda"), QStringLiteral("0")},
          {a, QStringLiteral("A"), QStringLiteral("1")}});
    // Of six rows four go: both missing files, the stream titled "t" with "-1", and the CD track.
    // The stream whose title is its address with "0" stays, and so does the existing file.
    EXPECT_EQ(RemoveMissingFiles(list), 4);
    EXPECT_EQ(list.Files, (QStringList{QStringLiteral("http://radio.example/s"), a}));

    // With a confirm callback, false leaves the list as it is and returns false, and true clears
    // it. Without a callback, this one-entry list is cleared and the call returns true.
    EXPECT_FALSE(ClearPlaylist(list, [] { return false; }));
    EXPECT_EQ(list.count(), 2);
    EXPECT_TRUE(ClearPlaylist(list, [] { return true; }));
    EXPECT_EQ(list.count(), 0);
    fill(list, {{a, QStringLiteral("A"), QStringLiteral("1")}});
    EXPECT_TRUE(ClearPlaylist(list));
    EXPECT_EQ(list.count(), 0);
}

TEST(EditTest, SaveNamesNavigationAndDeleteOff) {
    // ".m3u" is appended unless the name already ends with it in any case. ".m3u8" does not count,
    // so "a.m3u8" becomes "a.m3u8.m3u".
    for (const auto& [typed, written] :
         {std::pair{"list", "list.m3u"}, std::pair{"list.m3u", "list.m3u"},
          std::pair{"LIST.M3U", "LIST.M3U"}, std::pair{"a.m3u8", "a.m3u8.m3u"}}) {
        EXPECT_EQ(PlaylistSaveName(QString::fromUtf8(typed)), QString::fromUtf8(written)) << typed;
    }
    QTemporaryDir dir;
    TM3UList list;
    fill(list,
         {{QStringLiteral("http://radio.example/s"), QStringLiteral("s"), QStringLiteral("0")}});
    // SavePlaylistAs writes to exactly the path given and adds no second ".m3u".
    ASSERT_TRUE(SavePlaylistAs(list, dir.path() + QStringLiteral("/list.m3u")));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/list.m3u")));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/list.m3u.m3u")));

    struct Nav {
        Navigate where;
        int selected, count, expected;
    };
    // A move that would leave 0 to count-1 gives -1 instead of clamping. Forward10 from 1 of 12
    // reaches 11, but from 2 it would be 12. Back10 from 10 reaches 0, but from 9 it would be -1.
    // An empty list gives -1 for First and Last.
    for (const Nav& n : {Nav{Navigate::First, 5, 12, 0}, Nav{Navigate::Last, 0, 12, 11},
                         Nav{Navigate::Forward10, 1, 12, 11}, Nav{Navigate::Forward10, 2, 12, -1},
                         Nav{Navigate::Back10, 10, 12, 0}, Nav{Navigate::Back10, 9, 12, -1},
                         Nav{Navigate::First, -1, 0, -1}, Nav{Navigate::Last, -1, 0, -1}}) {
        EXPECT_EQ(NavigateSelection(n.where, n.selected, n.count), n.expected)
            << static_cast<int>(n.where) << " from " << n.selected;
    }

    fill(list, {{QStringLiteral("http://a"), QStringLiteral("a"), QStringLiteral("0")},
                {QStringLiteral("http://b"), QStringLiteral("b"), QStringLiteral("0")}});
    // When the flag is false, the played row stays and the call returns false. When it is true,
    // row 0 is removed.
    EXPECT_FALSE(DeletePlayedEntry(list, 0, false));
    EXPECT_TRUE(DeletePlayedEntry(list, 0, true));
    EXPECT_EQ(list.Files, QStringList{QStringLiteral("http://b")});
}

TEST(QueueRangeTest, StateMachineAndPlainIndexes) {
    QueueRange q;
    EXPECT_TRUE(q.canSetStart());
    EXPECT_FALSE(q.canSetEnd());
    EXPECT_FALSE(q.canDisable());
    // While the state is Off, setEnd is ignored, which matches canSetEnd being false.
    q.setEnd(9);  // disabled item: no effect
    EXPECT_EQ(q.state(), QueueRange::State::Off);
    q.setStart(4);
    EXPECT_EQ(q.state(), QueueRange::State::StartSet);
    EXPECT_FALSE(q.QueueOn);
    EXPECT_FALSE(q.canSetStart());
    q.setEnd(6);
    EXPECT_TRUE(q.QueueOn);
    EXPECT_TRUE(q.canDisable());
    EXPECT_TRUE(q.limitsFileCommands());
    // With start 4 and end 6, redirects is true for 7. It is false for the end itself and for 3,
    // which lies before the start.
    EXPECT_TRUE(q.redirects(7));
    EXPECT_FALSE(q.redirects(6));
    EXPECT_FALSE(q.redirects(3));

    // Deleting entries before the start does not move it: it now names the
    // entry that stood two places further.
    TM3UList list;
    for (int i = 0; i < 8; ++i) {
        list.Files << QStringLiteral("http://s/%1").arg(i);
        list.Titles << QString::number(i);
        list.Durations << QStringLiteral("0");
    }
    // The queue holds plain indexes that are not tied to the list, so deleting rows never shifts
    // them.
    list.Delete(0, true);
    list.Delete(0, true);
    EXPECT_EQ(q.QueueStart, 4);
    EXPECT_EQ(list.Titles[q.QueueStart], QStringLiteral("6"));

    // disable clears QueueOn but keeps both bounds. It allows a new start again and turns off
    // redirection.
    q.disable();
    EXPECT_FALSE(q.QueueOn);
    EXPECT_EQ(q.QueueStart, 4);
    EXPECT_EQ(q.QueueEnd, 6);
    EXPECT_TRUE(q.canSetStart());
    EXPECT_FALSE(q.redirects(7));
}

TEST(DeleteByPatternTest, CriteriaActionsAndTheSnapshot) {
    struct Case {
        DeletePattern pattern;
        QString title, duration;
        bool matches;
    };
    // Text matching ignores case and the surrounding spaces: "  РОК " matches "Русский рок". An
    // empty text never matches. A duration above the limit counts under moreThan, and 180 counts
    // as more than 180. With moreThan false only shorter durations match, and 0 matches neither
    // way. A pattern with no criterion matches everything.
    DeletePattern emptyText;
    emptyText.useText = true;
    DeletePattern rock = emptyText;
    rock.text = QStringLiteral("  РОК ");
    DeletePattern more;
    more.useDuration = true;
    more.limitSeconds = 180;
    DeletePattern less = more;
    less.moreThan = false;
    const Case cases[] = {
        {emptyText, QStringLiteral("anything"), QStringLiteral("5"), false},
        {rock, QStringLiteral("Русский рок"), QStringLiteral("5"), true},
        {rock, QStringLiteral("Pop"), QStringLiteral("5"), false},
        {more, QStringLiteral("t"), QStringLiteral("180"), true},
        {less, QStringLiteral("t"), QStringLiteral("180"), false},
        {less, QStringLiteral("t"), QStringLiteral("179"), true},
        {less, QStringLiteral("t"), QStringLiteral("0"), false},
        {more, QStringLiteral("t"), QStringLiteral("0"), false},
        {DeletePattern{}, QStringLiteral("t"), QStringLiteral("0"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesPattern(c.pattern, c.title, c.duration), c.matches)
            << c.title.toStdString() << " " << c.duration.toStdString();
    }

    TM3UList list;
    const auto reset = [&list] {
        fill(list, {{QStringLiteral("http://a"), QStringLiteral("alpha"), QStringLiteral("180")},
                    {QStringLiteral("http://b"), QStringLiteral("beta"), QStringLiteral("60")},
                    {QStringLiteral("http://c"), QStringLiteral("gamma"), QStringLiteral("0")}});
    };
    int completes = 0;
    list.OnUpdateComplete = [&completes](TM3UList&) { ++completes; };

    {  // Empty text: "by pattern" removes nothing, "all but" removes everything.
        reset();
        // In the default action the matching rows are removed. Action 0 removes the rows that do
        // not match, and with an empty text that is all of them. After Ok, saved() is false.
        DeleteByPattern window;
        DeletePattern p = emptyText;
        window.Apply(list, p);
        EXPECT_EQ(list.count(), 3);
        p.action = 0;
        window.Apply(list, p);
        EXPECT_EQ(list.count(), 0);
        window.Ok();
        EXPECT_FALSE(window.saved());
    }
    {  // 180 s with "Больше чем" is removed; with "Меньше чем" kept.
        reset();
        DeleteByPattern window;
        window.Apply(list, more);
        EXPECT_EQ(list.Titles, (QStringList{QStringLiteral("beta"), QStringLiteral("gamma")}));
        // Cancel restores the snapshot taken by the previous Apply before less is applied to the
        // same three rows.
        window.Cancel(list);
        window.Apply(list, less);
        EXPECT_EQ(list.Titles, (QStringList{QStringLiteral("alpha"), QStringLiteral("gamma")}));
    }
    {  // Two applies, then cancel: the list as it was before the first.
        reset();
        DeleteByPattern window;
        completes = 0;
        // Each Apply raises OnUpdateComplete once. The snapshot is the one taken before the first
        // Apply, so Cancel also drops the second Apply and the row appended by hand.
        window.Apply(list, more);
        EXPECT_EQ(completes, 1);
        DeletePattern beta = emptyText;
        beta.text = QStringLiteral("beta");
        window.Apply(list, beta);
        EXPECT_EQ(list.Titles, QStringList{QStringLiteral("gamma")});
        list.Files << QStringLiteral("http://later");  // changes since are dropped too
        list.Titles << QStringLiteral("later");
        list.Durations << QStringLiteral("0");
        window.Cancel(list);
        EXPECT_EQ(list.Titles, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"),
                                            QStringLiteral("gamma")}));
        EXPECT_EQ(list.Durations,
                  (QStringList{QStringLiteral("180"), QStringLiteral("60"), QStringLiteral("0")}));
        EXPECT_FALSE(window.saved());
        window.Cancel(list);  // nothing saved: nothing happens
        EXPECT_EQ(list.count(), 3);
        // Neither box checked: only the snapshot is taken.
        window.Apply(list, DeletePattern{});
        EXPECT_TRUE(window.saved());
        EXPECT_EQ(list.count(), 3);
    }
}

TEST(SearchTest, WrapsFromTheSelectionIgnoresCaseAndClearsOnNoMatch) {
    TM3UList list;
    fill(list, {{QStringLiteral("http://1"), QStringLiteral("Первая ПЕСНЯ"), QStringLiteral("1")},
                {QStringLiteral("http://2"), QStringLiteral("second"), QStringLiteral("1")},
                {QStringLiteral("http://3"), QStringLiteral("third Song"), QStringLiteral("1")}});
    struct Case {
        int selected;
        const char* text;
        std::optional<int> found;
    };
    // Each case gives the found row, or -1 when nothing matches and for empty or blank text. From
    // selection 2, "song" wraps round and finds row 2 itself last.
    for (const Case& c :
         {Case{2, "первая", 0}, Case{-1, "песня", 0}, Case{0, "SONG", 2}, Case{2, "song", 2},
          Case{1, "nowhere", -1}, Case{1, "", -1}, Case{1, "   ", -1}}) {
        EXPECT_EQ(SearchView(list, 3, c.selected, QString::fromUtf8(c.text)), c.found) << c.text;
    }
    // With 2 instead of 3 as the second argument, the search for "second" gives no value at all.
    EXPECT_EQ(SearchView(list, 2, 0, QStringLiteral("second")), std::nullopt);
    // SearchBoxDoes maps each input on the search box to the flags it sets.
    EXPECT_TRUE(SearchBoxDoes(SearchBoxAction::RightClick).clearBox);
    EXPECT_TRUE(SearchBoxDoes(SearchBoxAction::F3).search);
    EXPECT_TRUE(SearchBoxDoes(SearchBoxAction::SearchButtonDouble).playlistOnly);
}

TEST(PlayOnlyTest, MenuIsOneRadioGroupAndTheModesCompareAsTheyShould) {
    PlayOnlyMenu menu;
    // Item 0 starts checked. Clicking another item moves the single check there, and clicking the
    // checked item clears it, so checked() gives -1.
    EXPECT_TRUE(menu.isChecked(0));
    menu.click(2);
    menu.click(4);
    EXPECT_FALSE(menu.isChecked(2));
    EXPECT_TRUE(menu.isChecked(4));
    menu.click(4);
    EXPECT_EQ(menu.checked(), -1);

    const std::array<QString, 5> genres{QStringLiteral("Rock"), QStringLiteral("Pop"),
                                        QStringLiteral("Rap"), QStringLiteral("Blues"),
                                        QStringLiteral("Dance")};
    TBassTagStruct rockets;
    rockets.Artist = QStringLiteral("Rockets");
    rockets.Genre = QStringLiteral("Rock");
    rockets.Album = QStringLiteral("Rock");
    TBassTagStruct band;
    band.Artist = QStringLiteral("rock band");
    band.Genre = QStringLiteral("rock");
    band.Album = QStringLiteral("Rock and more");

    // No rejection happens with nothing checked, with item 0 checked, or with mode None. With item
    // 1 checked, rockets passes in all three modes and band is rejected in each.
    EXPECT_FALSE(PlayOnlyRejects(menu, genres, PlayOnlyMode::Artist, band));  // nothing checked
    menu.click(0);
    EXPECT_FALSE(PlayOnlyRejects(menu, genres, PlayOnlyMode::Artist, band));  // "Отключить"
    menu.click(1);
    EXPECT_FALSE(PlayOnlyRejects(menu, genres, PlayOnlyMode::None, band));  // no radio button
    EXPECT_FALSE(PlayOnlyRejects(menu, genres, PlayOnlyMode::Artist, rockets));
    EXPECT_TRUE(PlayOnlyRejects(menu, genres, PlayOnlyMode::Artist, band));
    EXPECT_FALSE(PlayOnlyRejects(menu, genres, PlayOnlyMode::Genre, rockets));
    EXPECT_TRUE(PlayOnlyRejects(menu, genres, PlayOnlyMode::Genre, band));
    EXPECT_FALSE(PlayOnlyRejects(menu, genres, PlayOnlyMode::Album, rockets));
    EXPECT_TRUE(PlayOnlyRejects(menu, genres, PlayOnlyMode::Album, band));
    // The third flag alone gives Artist, and no flags give None.
    EXPECT_EQ(PlayOnlyModeOf(false, false, true), PlayOnlyMode::Artist);
    EXPECT_EQ(PlayOnlyModeOf(false, false, false), PlayOnlyMode::None);
}

}  // namespace
}  // namespace quira
