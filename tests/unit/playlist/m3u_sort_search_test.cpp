// Sorting, FindNextMatch and the display line of an entry.

#include <array>

#include <gtest/gtest.h>

#include "core/playlist/m3uLite.h"
#include "core/playlist/playlist_display.h"

namespace quira {
namespace {

// Decodes each literal as UTF-8, so the Cyrillic titles and the escaped byte sequences below
// become the intended characters and are not read byte by byte.
QStringList L(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* s : items) {
        out << QString::fromUtf8(s);
    }
    return out;
}

// A list of streams whose entries are given directly: the sorts and the
// search never look at files.
void fill(TM3UList& list, const QStringList& titles, const QStringList& durations) {
    for (int i = 0; i < titles.size(); ++i) {
        list.Files << QStringLiteral("http://h/%1").arg(i);
        list.Titles << titles[i];
        list.Durations << durations[i];
    }
}

TEST(PlaylistSortTest, KeysAscendAndTheOtherListsFollow) {
    // keys are the titles for a text sort, or the durations when numeric is set. sorted is the
    // expected column afterwards.
    struct Case {
        const char* name;
        QStringList keys;
        bool numeric;
        QStringList sorted;
    };
    const Case cases[] = {
        {"two", L({"b", "a"}), false, L({"a", "b"})},
        {"upper before lower", L({"apple", "Zebra", "banana", "Apple"}), false,
         L({"Apple", "Zebra", "apple", "banana"})},
        {"latin before cyrillic", L({"Яблоко", "zoo", "Ёж", "А"}), false,
         L({"zoo", "Ёж", "А", "Яблоко"})},
        {"code units, not code points", L({"\xEF\xBC\xA1", "\xF0\x9F\x98\x80"}), false,
         L({"\xF0\x9F\x98\x80", "\xEF\xBC\xA1"})},
        {"prefix first", L({"ab", "a", ""}), false, L({"", "a", "ab"})},
        {"100 after 20", L({"100", "20", "3"}), true, L({"3", "20", "100"})},
        {"-1 before 0", L({"0", "-1", "5", "-20"}), true, L({"-20", "-1", "0", "5"})},
    };
    for (const Case& c : cases) {
        TM3UList list;
        // In a numeric case the keys become the durations and every title is "t". In a text case
        // every duration is "0", so only the titles differ.
        QStringList durations =
            c.numeric ? c.keys : QStringList(c.keys.size(), QStringLiteral("0"));
        QStringList titles = c.numeric ? QStringList(c.keys.size(), QStringLiteral("t")) : c.keys;
        for (int i = 0; i < titles.size(); ++i) {
            titles[i] += QStringLiteral("#%1").arg(i);  // tie each title to its entry
        }
        // fill takes c.keys as titles. In the numeric case Titles is then swapped for the tagged
        // titles, so the check can see that titles travel with their durations.
        fill(list, c.keys, durations);
        if (c.numeric) {
            list.Titles = titles;
            // The expected orders show a numeric comparison: "3" < "20" < "100", and "-20" < "-1"
            // < "0".
            list.SortByDuration();
            EXPECT_EQ(list.Durations, c.sorted) << c.name;
        } else {
            // The expected text orders compare UTF-16 code units with case kept: "Apple" and
            // "Zebra" come before "apple", Latin comes before Cyrillic, "Ёж" comes before "А", and
            // "" comes before "a", which comes before "ab".
            list.SortByTitle();
            EXPECT_EQ(list.Titles, c.sorted) << c.name;
        }
        // Each sort in this test is expected to leave LastInsertIndex at -1.
        EXPECT_EQ(list.LastInsertIndex, -1);
        // Every entry's three parts moved together.
        for (int i = 0; i < list.count(); ++i) {
            const int from = list.Files[i].mid(9).toInt();
            EXPECT_EQ(list.Files[i], QStringLiteral("http://h/%1").arg(from)) << c.name;
            if (c.numeric) {
                EXPECT_EQ(list.Durations[i], c.keys[from]) << c.name;
                EXPECT_EQ(list.Titles[i], titles[from]) << c.name;
            } else {
                EXPECT_EQ(list.Titles[i], c.keys[from]) << c.name;
            }
        }
    }
}

// Titles "same, other, same, same" sort to files 1, 0, 2, 3: equal titles keep their order. All
// durations are "1", so the duration sort leaves that order as it is.
TEST(PlaylistSortTest, EqualKeysKeepTheirOrderAndFileNamesSortWithCase) {
    TM3UList list;
    fill(list, L({"same", "other", "same", "same"}), L({"1", "1", "1", "1"}));
    list.SortByTitle();
    EXPECT_EQ(list.Files, L({"http://h/1", "http://h/0", "http://h/2", "http://h/3"}));
    list.SortByDuration();
    EXPECT_EQ(list.Files, L({"http://h/1", "http://h/0", "http://h/2", "http://h/3"}));
    // Files are replaced over the titles "other, same, same, same". A case-sensitive order puts
    // "/B" before "/a" before "/b/X" before "/b/x", so "other", which belongs to "/b/x.mp3", ends
    // up last.
    list.Files = L({"/b/x.mp3", "/B/y.mp3", "/a/z.mp3", "/b/X.mp3"});
    list.SortByFileName();
    EXPECT_EQ(list.Files, L({"/B/y.mp3", "/a/z.mp3", "/b/X.mp3", "/b/x.mp3"}));
    EXPECT_EQ(list.Titles, L({"same", "same", "same", "other"}));
}

TEST(PlaylistSortTest, PermutationTellsWhereEachEntryCameFrom) {
    QStringList keys = L({"c", "a", "b"});
    // p[i] is the old index of the key now at i. For "c, a, b" the sorted order is a(1), b(2),
    // c(0), which gives {1, 2, 0}.
    const IntArray p = SortKeyList(keys, false);
    EXPECT_EQ(p, (IntArray{1, 2, 0}));
    QStringList other = L({"C", "A", "B"});
    ApplyPermutation(other, p);
    EXPECT_EQ(other, L({"A", "B", "C"}));
    QStringList wrongSize = L({"x"});
    // The list has one item and the permutation three, so the list is expected to come back
    // unchanged.
    ApplyPermutation(wrongSize, p);
    EXPECT_EQ(wrongSize, L({"x"}));
}

TEST(PlaylistSearchTest, FindNextMatch) {
    const QStringList titles = L({"Alpha - One", "Бета - Два", "alpha two", "Gamma", "БЕТА"});
    struct Case {
        const char* text;
        int start;
        int expected;
    };
    // The search starts just after start and wraps round, for example "alpha" from 2 checks rows 3
    // and 4, then row 0. Start 99 acts as row 4, so "gamma" checks rows 0 to 3. Start -7 acts like
    // -1, a search from the top.
    const Case cases[] = {
        {"alpha", -1, 0},                   // no selection: from the top
        {"alpha", 0, 2},                    // after the selection
        {"alpha", 2, 0},                    // wraps round
        {"alpha", 4, 0},  {"gamma", 3, 3},  // the selection itself is examined last
        {"бета", 1, 4},                     // Cyrillic ignores case
        {"БЕТА", 4, 1},   {"a - ", -1, 0},  // the text is not trimmed
        {" two", 0, 2},   {"delta", 1, -1}, {"   ", 0, -1},  // blank text
        {"", -1, -1},     {"gamma", 99, 3},  // beyond the end: taken as the last entry
        {"alpha", -7, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindNextMatch(titles, QString::fromUtf8(c.text), c.start), c.expected)
            << c.text << " from " << c.start;
    }
    // An empty title list gives -1 for any text.
    EXPECT_EQ(FindNextMatch({}, QStringLiteral("x"), 0), -1);
    // Characters whose lower case is longer, or outside the basic plane.
    const QStringList odd = L({"plain", "\xC4\xB0stanbul", "\xF0\x90\x90\x80 Deseret"});
    EXPECT_EQ(FindNextMatch(odd, QString::fromUtf8("\xC4\xB0ST"), -1), 1);
    EXPECT_EQ(FindNextMatch(odd, QString::fromUtf8("\xF0\x90\x90\xA8"), -1), 2);
}

TEST(PlaylistDisplayTest, DisplayLines) {
    struct Case {
        const char* title;
        const char* duration;
        DisplayKind kind;
        const char* line;
    };
    // Durations are seconds. 187 is 3×60+7, giving "03:07", and from 3600 on the hours are shown
    // without padding, as in "1:00:00" and "10:00:00". "0" and unparseable "abc" show "[Radio]". A
    // ".cda" name shows "[CD]" without its extension whatever the duration. A ".m3u" title shows
    // "[PlayList]" only for DisplayKind::Bookmarks.
    const Case cases[] = {
        {"http://radio.example/x", "0", DisplayKind::Playlist, "[Radio] http://radio.example/x"},
        {"Artist - Song", "187", DisplayKind::Playlist, "[03:07] Artist - Song"},
        {"Long", "3600", DisplayKind::Playlist, "[1:00:00] Long"},
        {"Almost", "3599", DisplayKind::Playlist, "[59:59] Almost"},
        {"Short", "65", DisplayKind::Playlist, "[01:05] Short"},
        {"Minus", "-1", DisplayKind::Playlist, "[00:-01] Minus"},
        {"Garbage", "abc", DisplayKind::Playlist, "[Radio] Garbage"},
        {"Track01.cda", "0", DisplayKind::Playlist, "[CD] Track01"},
        {"Track02.cda", "200", DisplayKind::Playlist, "[CD] Track02"},
        {"List.m3u", "0", DisplayKind::Playlist, "[Radio] List.m3u"},
        {"List.m3u", "0", DisplayKind::Bookmarks, "[PlayList] List"},
        {"Ten hours", "36000", DisplayKind::Playlist, "[10:00:00] Ten hours"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            MakeDisplayLine(QString::fromUtf8(c.title), QString::fromUtf8(c.duration), c.kind),
            QString::fromUtf8(c.line));
    }
    // Row 0 with third argument 1 gives the formatted line. Third argument 2, or a row past the
    // end of this one-entry list, gives a single space.
    TM3UList list;
    fill(list, L({"A"}), L({"5"}));
    EXPECT_EQ(EntryDisplayLine(list, 0, 1), QStringLiteral("[00:05] A"));
    EXPECT_EQ(EntryDisplayLine(list, 0, 2), QStringLiteral(" "));  // view not updated yet
    EXPECT_EQ(EntryDisplayLine(list, 1, 1), QStringLiteral(" "));
}

TEST(PlaylistDisplayTest, CopiedTitleIsThePartAfterTheLastBracket) {
    // title, duration, what "Название" copies
    const std::array<std::array<const char*, 3>, 6> cases{{
        {"Artist - Song", "187", "Artist - Song"},
        {"http://radio.example/x", "0", "http://radio.example/x"},
        {"Track01.cda", "200", "Track01"},  // a CD track's name without ".cda"
        {"[Live] Song", "60", "Song"},      // a bracket in the title: its part after it
        {"Mix]Side B", "60", "Side B"},     // no space after that bracket: no letter lost
        {" Spaced", "60", " Spaced"},       // only the line's own space goes
    }};
    for (const auto& [title, duration, copied] : cases) {
        // No DisplayKind is passed here, so the parameter's default applies.
        const QString line = MakeDisplayLine(QString::fromUtf8(title), QString::fromUtf8(duration));
        EXPECT_EQ(DisplayLineTitle(line), QString::fromUtf8(copied)) << line.toStdString();
    }
}

}  // namespace
}  // namespace quira
