// The model's operations: events and their order, LastInsertIndex, saving and
// loading back, ReScan.

#include <QDir>
#include <QFile>
#include <csignal>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "core/playlist/m3uLite.h"
#include "playlist_fixture.h"
#include "support/test_support.h"

namespace quira {
namespace {

using test::entriesOf;

// One fixture folder for the whole file, built on the first call and shared by every test here.
test::PlaylistFolder& folder() {
    static test::PlaylistFolder f;
    return f;
}

// Records "U<count>" for OnUpdate and "C<count>/<LastInsertIndex>" for
// OnUpdateComplete.
struct EventLog {
    // The callbacks capture this, so the log must stay alive while the list can still raise
    // events. Each event records the entry count and, on completion, LastInsertIndex.
    explicit EventLog(TM3UList& list) {
        list.OnUpdate = [this](TM3UList& l) { events << QStringLiteral("U%1").arg(l.count()); };
        list.OnUpdateComplete = [this](TM3UList& l) {
            events << QStringLiteral("C%1/%2").arg(l.count()).arg(l.LastInsertIndex);
        };
    }
    // std::exchange hands back the events and leaves the log empty, so each check sees only the
    // events since the previous take.
    QStringList take() { return std::exchange(events, {}); }
    QStringList events;
};

TEST(PlaylistListTest, OperationsRaiseTheirEventsAndSetLastInsertIndex) {
    ASSERT_TRUE(folder().isValid());
    const QString a = folder().path(QStringLiteral("a.mp3"));
    const QString b = folder().path(QStringLiteral("b.mp3"));
    TM3UList list;
    // A new list has no insert position (-1) and a 20-character artist limit.
    EXPECT_EQ(list.LastInsertIndex, -1);
    EXPECT_EQ(list.MaxLengthArtist, 20);
    EventLog log(list);

    // The #EXTINF line applies to the path after it, so b gets the title Five. gone.mp3 does not
    // exist and is dropped. OnUpdate fires once while the list is still empty (U0). Completion
    // then reports 2 entries, with LastInsertIndex at the last one added (1).
    list.AddFiles(
        {a, QStringLiteral("#EXTINF:5,Five"), b, folder().path(QStringLiteral("gone.mp3"))});
    EXPECT_EQ(log.take(), QStringList({QStringLiteral("U0"), QStringLiteral("C2/1")}));
    EXPECT_EQ(list.Titles,
              QStringList({QStringLiteral("Artist - Song A"), QStringLiteral("Five")}));

    // Add with false raises no event but still moves LastInsertIndex to the new entry, here index
    // 2.
    list.Add(a, false);
    EXPECT_EQ(log.take(), QStringList());
    EXPECT_EQ(list.LastInsertIndex, 2);
    // Deleting with true raises only completion and sets LastInsertIndex to the deleted position,
    // 0.
    list.Delete(0, true);
    EXPECT_EQ(log.take(), QStringList({QStringLiteral("C2/0")}));
    // Nothing added still moves to the last entry and still updates.
    list.Add(folder().path(QStringLiteral("gone.mp3")), true);
    EXPECT_EQ(log.take(), QStringList({QStringLiteral("C2/1")}));
    list.Add(QStringLiteral("bare-name.mp3"), true);  // no folder part: never usable
    EXPECT_EQ(list.count(), 2);
    // The events from the bare-name Add are discarded here; only the count above matters.
    log.take();

    // Two entries remain, so deleting index 1 leaves one entry while the index stays 1.
    list.Delete(1, false);  // the last one: the index now points past the end
    EXPECT_EQ(list.LastInsertIndex, 1);
    // Out-of-range positions 5 and -1 are ignored: no event even with true, and LastInsertIndex is
    // untouched.
    list.Delete(5, true);
    list.Delete(-1, true);
    EXPECT_EQ(log.take(), QStringList());
    EXPECT_EQ(list.LastInsertIndex, 1);

    // Clear(false) empties the list silently. Neither Clear resets LastInsertIndex, so completion
    // still reports 1 with no entries.
    list.Clear(false);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.LastInsertIndex, 1);
    list.Clear(true);
    EXPECT_EQ(log.take(), QStringList({QStringLiteral("C0/1")}));

    // Sorting lists of zero and one entry changes nothing but still updates.
    list.SortByTitle();
    list.Add(a, false);
    list.SortByDuration();
    // Each sort reports -1, including after Add had just set a position, so sorting resets
    // LastInsertIndex.
    EXPECT_EQ(log.take(), QStringList({QStringLiteral("C0/-1"), QStringLiteral("C1/-1")}));
    // Update raises completion with the current state and changes nothing.
    list.Update();
    EXPECT_EQ(log.take(), QStringList({QStringLiteral("C1/-1")}));
}

// The list starts with three entries. The load clears them before OnUpdate fires (U0), then
// completes with the playlist's two entries and LastInsertIndex 0. b.mp3 needs no #EXTINF line to
// be kept.
TEST(PlaylistListTest, LoadClearsThenRaisesUpdateThenComplete) {
    ASSERT_TRUE(folder().isValid());
    const QString file = folder().writePlaylist(
        QStringLiteral("events.m3u"),
        {QStringLiteral("#EXTINF:1,x"), QStringLiteral("a.mp3"), QStringLiteral("b.mp3")});
    TM3UList list;
    list.Add(folder().path(QStringLiteral("a.mp3")), false);
    list.Add(folder().path(QStringLiteral("a.mp3")), false);
    list.Add(folder().path(QStringLiteral("a.mp3")), false);
    EventLog log(list);
    ASSERT_TRUE(list.LoadFromFile(file));
    EXPECT_EQ(log.take(), QStringList({QStringLiteral("U0"), QStringLiteral("C2/0")}));
    const QString empty =
        folder().writePlaylist(QStringLiteral("empty.m3u"), {QStringLiteral("#EXTM3U")});
    // A playlist holding only the header empties the list and leaves LastInsertIndex at -1.
    ASSERT_TRUE(list.LoadFromFile(empty));
    EXPECT_EQ(log.take(), QStringList({QStringLiteral("U0"), QStringLiteral("C0/-1")}));
}

TEST(PlaylistListTest, SavedListLoadsBackWithoutOpeningAnAudioFile) {
    ASSERT_TRUE(folder().isValid());
    const QString lists = folder().path(QStringLiteral("Lists/"));
    ASSERT_TRUE(QDir().mkpath(lists + QStringLiteral("Sub")));
    // The lower-case lists folder differs from Lists only by letter case, to check that path
    // prefixes are compared case-sensitively.
    ASSERT_TRUE(QDir().mkpath(folder().path(QStringLiteral("lists"))));
    // Files whose relative lines would read back as something else.
    const QStringList odd{QStringLiteral("Sub/in.mp3"), QStringLiteral("#1 hit.mp3"),
                          QStringLiteral("http.mp3"), QStringLiteral("back\\slash.mp3"),
                          QStringLiteral("C:x.mp3")};
    for (const QString& name : odd) {
        ASSERT_TRUE(QFile::copy(folder().path(QStringLiteral("a.mp3")), lists + name));
    }
    const QString otherCase = folder().path(QStringLiteral("lists/x.mp3"));
    ASSERT_TRUE(QFile::copy(folder().path(QStringLiteral("b.mp3")), otherCase));
    const QString middle = folder().path(QStringLiteral("Rock/c.mp3"));

    TM3UList list;
    QStringList items;
    for (const QString& name : odd) {
        items << lists + name;
    }
    // A stream URL with a query and a comma is added and saved as it stands.
    items << otherCase << middle << QStringLiteral("https://radio.example/stream?x=1,2");
    list.AddFiles(items);
    ASSERT_EQ(list.count(), items.size());
    // Line breaks in a title are saved as spaces, and a duration of -1 is written as -1.
    list.Titles[0] = QStringLiteral("Line\nbreak\rin title");
    list.Durations[1] = QStringLiteral("-1");

    const QString saved = lists + QStringLiteral("saved.m3u");
    ASSERT_TRUE(list.SaveToFile(saved));
    const QByteArray bytes = test::readFileBytes(saved);
    // The file must start with the FF FE mark and #EXTM3U CR LF as 16-bit units, and must end with
    // CR LF.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE#\0E\0X\0T\0M\0003\0U\0\r\0\n\0"));
    ASSERT_TRUE(bytes.endsWith(QByteArray("\r\0\n\0", 4)));
    // The 2-byte mark is skipped, and the remaining bytes are read as (size - 2) / 2 UTF-16 units.
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                      (bytes.size() - 2) / 2);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.size(), 2 + 2 * items.size());  // header, pairs, and the last CR LF
    EXPECT_EQ(lines[1], QStringLiteral("#EXTINF:1,Line break in title"));
    EXPECT_EQ(lines[2], QStringLiteral("Sub/in.mp3"));  // below the playlist: relative
    EXPECT_EQ(lines[3], QStringLiteral("#EXTINF:-1,Artist - Song A"));
    for (int k = 1; k < odd.size(); ++k) {
        EXPECT_EQ(lines[2 + 2 * k], lists + odd[k]) << "stays absolute";
    }
    EXPECT_EQ(lines[2 + 2 * odd.size()], otherCase) << "other letter case is another folder";
    // Rock/c.mp3 is outside Lists and stays absolute; its line follows the one for otherCase.
    EXPECT_EQ(lines[4 + 2 * odd.size()], middle);

    TM3UList back;
    // The counter counts tag reads while it lives. Every entry was saved with an #EXTINF line, so
    // loading must read no tags.
    const test::TagReadCounter counter;
    ASSERT_TRUE(back.LoadFromFile(saved));
    EXPECT_EQ(counter.reads(), 0u);
    // The expected title is changed to the saved form, with spaces for the line breaks.
    list.Titles[0] = QStringLiteral("Line break in title");
    EXPECT_EQ(entriesOf(back), entriesOf(list));
}

// doomed (a copy of a.mp3, so it carries the same tags) and a name containing a line break are
// both saved as an #EXTINF line followed by an empty line. On load, each such pair is skipped
// together, leaving only a.mp3 and b.mp3.
TEST(PlaylistListTest, DeletedFileIsSavedAsEmptyLineAndDroppedOnLoad) {
    ASSERT_TRUE(folder().isValid());
    const QString doomed = folder().path(QStringLiteral("doomed.mp3"));
    ASSERT_TRUE(QFile::copy(folder().path(QStringLiteral("a.mp3")), doomed));
    const QString newline = folder().path(QStringLiteral("new\nline.mp3"));
    ASSERT_TRUE(QFile::copy(folder().path(QStringLiteral("b.mp3")), newline));
    TM3UList list;
    list.AddFiles({folder().path(QStringLiteral("a.mp3")), doomed, newline,
                   folder().path(QStringLiteral("b.mp3"))});
    ASSERT_EQ(list.count(), 4);
    ASSERT_TRUE(QFile::remove(doomed));
    const QString saved = folder().path(QStringLiteral("deleted.m3u"));
    ASSERT_TRUE(list.SaveToFile(saved));
    const QByteArray bytes = test::readFileBytes(saved);
    const QString text = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    EXPECT_TRUE(text.contains(QStringLiteral(
        "#EXTINF:1,Artist - Song A\r\n\r\n#EXTINF:1,new line\r\n\r\n#EXTINF:1,b\r\n")))
        << text.toStdString();
    TM3UList back;
    ASSERT_TRUE(back.LoadFromFile(saved));
    EXPECT_EQ(back.Files, QStringList({folder().path(QStringLiteral("a.mp3")),
                                       folder().path(QStringLiteral("b.mp3"))}));
}

TEST(PlaylistListTest, FailedSaveKeepsTheOldFileAndTellsWhy) {
    ASSERT_TRUE(folder().isValid());
    TM3UList list;
    // A hundred stream entries make the UTF-16 text far longer than the 512-byte limit set below.
    for (int i = 0; i < 100; ++i) {
        list.Add(QStringLiteral("http://radio.example/%1").arg(i), false);
    }
    const QString path = folder().path(QStringLiteral("List.m3u"));
    const QByteArray old("#EXTM3U\r\nold content\r\n");
    ASSERT_TRUE(test::writeFileBytes(path, old));

    // A file-size limit fails the write as a full disk would (root ignores
    // permissions, so a read-only folder would prove nothing here).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that writing past the limit fails the write call instead of ending the
    // process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool ok = list.SaveToFile(path, &error);
    // The limit and the signal handler are restored before any assertion, so a failure here cannot
    // affect later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    // After the failed save, the old bytes must still be on disk and the list must still hold all
    // 100 entries.
    EXPECT_EQ(test::readFileBytes(path), old);
    EXPECT_EQ(list.count(), 100);

    error.clear();
    // A folder that does not exist must also fail with a non-empty error text.
    EXPECT_FALSE(list.SaveToFile(folder().path(QStringLiteral("no/such/folder/x.m3u")), &error));
    EXPECT_FALSE(error.isEmpty());
}

// ReScan throws away titles taken from #EXTINF lines. a.mp3 gets its tag title and a duration of
// 1. The stream gets its URL as title and a duration of 0. The deleted file is dropped. The list
// is emptied first (U0), and completion reports 2 entries with LastInsertIndex 1.
TEST(PlaylistListTest, ReScanReadsEveryTitleAfresh) {
    ASSERT_TRUE(folder().isValid());
    const QString doomed = folder().path(QStringLiteral("rescan-doomed.mp3"));
    ASSERT_TRUE(QFile::copy(folder().path(QStringLiteral("a.mp3")), doomed));
    TM3UList list;
    list.AddFiles({QStringLiteral("#EXTINF:99,Kept title"), folder().path(QStringLiteral("a.mp3")),
                   QStringLiteral("#EXTINF:-1,Radio One"),
                   QStringLiteral("http://radio.example/one"), doomed});
    // Three entries exist before the removal, so ReScan itself must drop the file that is gone.
    ASSERT_EQ(list.count(), 3);
    ASSERT_TRUE(QFile::remove(doomed));
    EventLog log(list);
    list.ReScan();
    EXPECT_EQ(log.take(), QStringList({QStringLiteral("U0"), QStringLiteral("C2/1")}));
    EXPECT_EQ(entriesOf(list),
              (std::vector<test::Entry>{
                  {folder().path(QStringLiteral("a.mp3")), QStringLiteral("Artist - Song A"),
                   QStringLiteral("1")},
                  {QStringLiteral("http://radio.example/one"),
                   QStringLiteral("http://radio.example/one"), QStringLiteral("0")}}));
}

TEST(PlaylistListTest, LongTagArtistIsCutButTitleIsNot) {
    ASSERT_TRUE(folder().isValid());
    const QString path = folder().path(QStringLiteral("long.mp3"));
    const QString longTitle(40, u't');
    ASSERT_TRUE(test::makeMp3(path, longTitle, QStringLiteral("An Artist Whose Name Goes On")));
    TM3UList list;
    list.Add(path, false);
    ASSERT_EQ(list.count(), 1);
    // Only the artist part is cut, to MaxLengthArtist characters: "An Artist Whose Name" is
    // exactly 20. The 40-character title is kept whole.
    EXPECT_EQ(list.Titles[0], QStringLiteral("An Artist Whose Name - ") + longTitle);
    // Changing the limit affects only entries added afterwards, so Titles[0] keeps its
    // 20-character artist.
    list.MaxLengthArtist = 2;
    list.Add(path, false);
    EXPECT_EQ(list.Titles[1], QStringLiteral("An - ") + longTitle);
}

}  // namespace
}  // namespace quira
