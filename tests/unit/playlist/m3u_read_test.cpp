// Reading playlists: which lines become entries, with which title and
// duration, and when tags are read.

#include <QDir>
#include <QFile>
#include <array>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/playlist/m3uLite.h"
#include "playlist_fixture.h"

namespace quira {
namespace {

using test::entriesOf;
using test::Entry;

// One fixture folder for the whole file, built on the first call and shared by every test here.
test::PlaylistFolder& folder() {
    static test::PlaylistFolder f;
    return f;
}

// "@" in a line or an expected path stands for the playlist's folder.
QString expand(const QString& s) {
    // Every '@' is replaced with the folder's root, so "@a.mp3" names a.mp3 in the playlist's
    // folder.
    QString out = s;
    return out.replace(u'@', folder().root());
}

// Each case has playlist lines, the entries expected in order (path, title, duration), and how
// many tag reads the load may make.
struct ReadCase {
    const char* name;
    std::vector<const char*> lines;
    std::vector<std::array<const char*, 3>> expected;  // path, title, duration
    int tagReads;
};

const QString kTagged = QStringLiteral("Artist - Song A");

class PlaylistReadTable : public ::testing::TestWithParam<ReadCase> {};

// The lines are written to list.m3u and loaded under a tag-read counter. Then entries, read count
// and LastInsertIndex are checked: 0 after a non-empty load, -1 after an empty one.
TEST_P(PlaylistReadTable, ReadsTheEntries) {
    ASSERT_TRUE(folder().isValid()) << "fixture folder (lame) failed";
    const ReadCase& c = GetParam();
    QStringList lines;
    for (const char* line : c.lines) {
        lines << expand(QString::fromUtf8(line));
    }
    const QString file = folder().writePlaylist(QStringLiteral("list.m3u"), lines);
    TM3UList list;
    const test::TagReadCounter counter;
    QString error;
    ASSERT_TRUE(list.LoadFromFile(file, &error)) << error.toStdString();
    std::vector<Entry> expected;
    for (const auto& e : c.expected) {
        expected.push_back(
            {expand(QString::fromUtf8(e[0])), QString::fromUtf8(e[1]), QString::fromUtf8(e[2])});
    }
    EXPECT_EQ(entriesOf(list), expected);
    EXPECT_EQ(counter.reads(), static_cast<std::uint64_t>(c.tagReads));
    EXPECT_EQ(list.LastInsertIndex, expected.empty() ? -1 : 0);
}

// An #EXTINF line as the last line, before an empty line, or before another #EXTINF is dropped,
// and the entry's title and duration then come from tags. A file without tags is titled by its
// file name. Only http and https, in any letter case, count as streams; ftp and file URLs are
// dropped. The artist is cut to 20 characters before " - ". Numbers are rewritten plainly, so
// +0042 becomes 42 and -0 becomes 0. Backslashes act as separators, while drive and share paths
// are dropped.
const ReadCase kReadCases[] = {
    {"EmptyLinesAreSkipped",
     {"#EXTM3U", "", "#EXTINF:10,One", "a.mp3", "", ""},
     {{"@a.mp3", "One", "10"}},
     0},
    {"HeaderIsOptionalAndCommentsIgnored",
     {"# a comment", "#EXTINF:3,T", "a.mp3", "#EXTM3U"},
     {{"@a.mp3", "T", "3"}},
     0},
    {"ExtInfAsLastLineEndsReading",
     {"a.mp3", "#EXTINF:5,Lost"},
     {{"@a.mp3", "Artist - Song A", "1"}},
     1},
    {"ExtInfFollowedByEmptyLineIsSkippedWithIt",
     {"#EXTINF:5,Gone", "", "b.mp3"},
     {{"@b.mp3", "b", "1"}},
     1},
    {"TwoExtInfInARowDropTheFirstAndReadTags",
     {"#EXTINF:1,First", "#EXTINF:2,Second", "a.mp3"},
     {{"@a.mp3", "Artist - Song A", "1"}},
     1},
    {"MinusOneAndAStream",
     {"#EXTINF:-1,Radio One", "http://radio.example/one"},
     {{"http://radio.example/one", "Radio One", "-1"}},
     0},
    {"LowerCaseMarkerIsAComment",
     {"#extinf:-1,Radio One", "http://radio.example/one"},
     {{"http://radio.example/one", "http://radio.example/one", "0"}},
     0},
    {"HttpInAnyCaseIsAStreamOtherSchemesAreFiles",
     {"HTTP://A.example/x", "hTTpS://b.example/y", "ftp://c.example/z.mp3", "file:///@a.mp3"},
     {{"HTTP://A.example/x", "HTTP://A.example/x", "0"},
      {"hTTpS://b.example/y", "hTTpS://b.example/y", "0"}},
     0},
    {"LongArtistIsCutAtTwenty",
     {"#EXTINF:7,Artist With A Very Long Name - Song - Live", "a.mp3",
      "#EXTINF:7,Exactly Twenty Chars - Kept", "a.mp3", "#EXTINF:7,Twenty-one characters - Cut",
      "a.mp3", "#EXTINF:7,No Dash But A Very Long Title Indeed", "a.mp3"},
     {{"@a.mp3", "Artist With A Very L - Song - Live", "7"},
      {"@a.mp3", "Exactly Twenty Chars - Kept", "7"},
      {"@a.mp3", "Twenty-one character - Cut", "7"},
      {"@a.mp3", "No Dash But A Very Long Title Indeed", "7"}},
     0},
    {"UnusableExtInfValuesReadTags",
     {"#EXTINF:7 No comma", "a.mp3", "#EXTINF:abc,Letters", "a.mp3", "#EXTINF:7,   ", "a.mp3",
      "#EXTINF:,No number", "a.mp3", "#EXTINF:7 ,Trailing blank", "a.mp3",
      "#EXTINF:123456789012345678901234567890,Thirty digits", "a.mp3", "#EXTINF:2147483648,Too big",
      "a.mp3"},
     {{"@a.mp3", "Artist - Song A", "1"},
      {"@a.mp3", "Artist - Song A", "1"},
      {"@a.mp3", "Artist - Song A", "1"},
      {"@a.mp3", "Artist - Song A", "1"},
      {"@a.mp3", "Artist - Song A", "1"},
      {"@a.mp3", "Artist - Song A", "1"},
      {"@a.mp3", "Artist - Song A", "1"}},
     7},
    {"NumbersAreRewrittenPlain",
     {"#EXTINF:  +0042,  Spaced title \t", "a.mp3", "#EXTINF:-2147483648,Min", "a.mp3",
      "#EXTINF:-0,Zero", "a.mp3", "#EXTINF:5,Comma, in title", "a.mp3"},
     {{"@a.mp3", "Spaced title", "42"},
      {"@a.mp3", "Min", "-2147483648"},
      {"@a.mp3", "Zero", "0"},
      {"@a.mp3", "Comma, in title", "5"}},
     0},
    {"TagsGiveTitlesNamesAndDurations",
     {"a.mp3", "b.mp3", "notaudio.txt", "Rock/c.mp3"},
     {{"@a.mp3", "Artist - Song A", "1"},
      {"@b.mp3", "b", "1"},
      {"@notaudio.txt", "notaudio.txt", "0"},
      {"@Rock/c.mp3", "Группа - Песня", "1"}},
     4},
    {"RelativeAbsoluteAndWindowsLines",
     {"#EXTINF:1,Rel", "Rock/c.mp3", "#EXTINF:2,Win", "Rock\\c.mp3", "#EXTINF:3,Abs", "@Rock/c.mp3",
      "#EXTINF:5,Missing", "Rock/none.mp3", "#EXTINF:6,Drive", "C:\\Music\\a.mp3",
      "#EXTINF:7,Share", "\\\\server\\share\\a.mp3", "#EXTINF:8,Rooted", "\\Music\\a.mp3"},
     {{"@Rock/c.mp3", "Rel", "1"},
      {"@Rock/c.mp3", "Win", "2"},
      {"@Rock/c.mp3", "Abs", "3"},
      {"/Music/a.mp3", "Rooted", "8"}},
     0},
    {"AbsoluteMissingFileIsSkipped",
     {"#EXTINF:1,Gone", "@nothing.mp3", "@Rock", "#EXTINF:2,Folder", "@Rock/"},
     {},
     0},
};

// Each instance is named after its case's name field, so gtest reports which table row failed.
INSTANTIATE_TEST_SUITE_P(Playlists, PlaylistReadTable, ::testing::ValuesIn(kReadCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A playlist in Rock referring to ../a.mp3 resolves to a path that keeps the .. step rather than
// folding it away.
TEST(PlaylistReadTest, ParentStepsStayInRelativePaths) {
    ASSERT_TRUE(folder().isValid());
    const QString file =
        folder().writePlaylist(QStringLiteral("Rock/up.m3u"), {QStringLiteral("../a.mp3")});
    TM3UList list;
    ASSERT_TRUE(list.LoadFromFile(file));
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.Files[0], folder().path(QStringLiteral("Rock/../a.mp3")));
}

TEST(PlaylistReadTest, PlaylistNamedRelativelyStillGivesAbsolutePaths) {
    ASSERT_TRUE(folder().isValid());
    folder().writePlaylist(QStringLiteral("rel.m3u"),
                           {QStringLiteral("#EXTINF:1,x"), QStringLiteral("Rock/c.mp3")});
    // The current folder is changed to Rock, so the playlist can be named as ../rel.m3u for both
    // loading and saving.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder().path(QStringLiteral("Rock"))));
    TM3UList list;
    const bool loaded = list.LoadFromFile(QStringLiteral("../rel.m3u"));
    const bool saved = list.SaveToFile(QStringLiteral("../rel-saved.m3u"));
    // The current folder is restored before any assertion can end the test early.
    QDir::setCurrent(previous);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(list.count(), 1);
    // Even with a relative playlist name, the stored entry path is absolute.
    EXPECT_TRUE(list.Files[0].startsWith(u'/')) << list.Files[0].toStdString();
    EXPECT_TRUE(list.Files[0].endsWith(QStringLiteral("/Rock/c.mp3")));
    ASSERT_TRUE(saved);
    TM3UList back;
    ASSERT_TRUE(back.LoadFromFile(folder().path(QStringLiteral("rel-saved.m3u"))));
    // The saved copy, loaded by its absolute name, still carries the x title.
    EXPECT_EQ(back.Titles, QStringList{QStringLiteral("x")});
}

// ResolveEntryPath with no playlist keeps relative lines that have a folder part and keeps
// streams. With a playlist, it resolves lines against that playlist's folder. A rooted backslash
// line becomes /Music/a.mp3 only when a playlist is given, and a drive-letter line resolves to
// nothing.
TEST(PlaylistReadTest, UsablePathsAndResolvedLines) {
    ASSERT_TRUE(folder().isValid());
    const QString previous = QDir::currentPath();
    // The current folder is set to the fixture root, where a.mp3 exists, to prove that a bare name
    // still fails.
    ASSERT_TRUE(QDir::setCurrent(folder().root()));
    const QString list = folder().path(QStringLiteral("Rock/x.m3u"));
    struct Case {
        QString playlist;
        QString line;
        QString resolved;
    };
    const Case cases[] = {
        // A bare name has no folder part and fails whatever the current folder holds.
        {QString(), QStringLiteral("a.mp3"), QString()},
        {QString(), QStringLiteral("Rock/c.mp3"), QStringLiteral("Rock/c.mp3")},
        {QString(), QStringLiteral("./a.mp3"), QStringLiteral("./a.mp3")},
        {QString(), QStringLiteral("hTtP://x"), QStringLiteral("hTtP://x")},
        {QString(), QStringLiteral("\\Music\\a.mp3"), QString()},
        {list, QStringLiteral("c.mp3"), folder().path(QStringLiteral("Rock/c.mp3"))},
        // Relative lines come from the playlist's folder, not the current one.
        {list, QStringLiteral("a.mp3"), QString()},
        {list, QStringLiteral("..\\a.mp3"), folder().path(QStringLiteral("Rock/../a.mp3"))},
        {list, QStringLiteral("\\Music\\a.mp3"), QStringLiteral("/Music/a.mp3")},
        {list, QStringLiteral("c:/Rock/c.mp3"), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveEntryPath(c.playlist, c.line), c.resolved) << c.line.toStdString();
    }
    // IsUsablePath requires a folder part and a name that is not a folder: ./a.mp3 passes, while
    // a.mp3, ./Rock and the empty string fail.
    EXPECT_FALSE(IsUsablePath(u"a.mp3"));
    EXPECT_TRUE(IsUsablePath(u"./a.mp3"));
    EXPECT_FALSE(IsUsablePath(u"./Rock"));
    EXPECT_FALSE(IsUsablePath(u""));
    QDir::setCurrent(previous);
}

// The list is given one entry first, so the test can show that a failed load leaves both the entry
// and LastInsertIndex (0) untouched.
TEST(PlaylistReadTest, MissingFileFailsAndLeavesTheListAlone) {
    ASSERT_TRUE(folder().isValid());
    TM3UList list;
    list.AddFiles({folder().path(QStringLiteral("a.mp3"))});
    int updates = 0;
    list.OnUpdate = [&](TM3UList&) { ++updates; };
    list.OnUpdateComplete = [&](TM3UList&) { ++updates; };
    const QString missing = folder().path(QStringLiteral("no such.m3u"));
    QString error;
    EXPECT_FALSE(list.LoadFromFile(missing, &error));
    // The error text is the fixed message, a CR, then the missing file's path.
    EXPECT_EQ(error, QStringLiteral("Error : M3U LoadFromFile - File is not Exists\r") + missing);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.LastInsertIndex, 0);
    // Neither callback may fire when the file is missing.
    EXPECT_EQ(updates, 0);
}

TEST(PlaylistReadTest, UnreadablePlaylistKeepsTheList) {
    // A folder or a pipe given as the playlist: reported, nothing cleared, no hang.
    ASSERT_TRUE(folder().isValid());
    TM3UList list;
    list.AddFiles({folder().path(QStringLiteral("a.mp3"))});
    const QString fifo = folder().path(QStringLiteral("pipe.m3u"));
    // mkfifo with mode 0600 creates a named pipe that nothing writes to. A blocking open for
    // reading would wait for a writer, so passing shows the load does not wait on it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& name : {folder().path(QStringLiteral("Rock")), fifo}) {
        QString error;
        EXPECT_FALSE(list.LoadFromFile(name, &error));
        // Each failure must name the path given, and the list keeps its single entry.
        EXPECT_TRUE(error.contains(name)) << error.toStdString();
        EXPECT_EQ(list.count(), 1);
    }
}

// The same text in four encodings must give the same title. UTF-8 is read with or without its
// mark, and UTF-16 is read in either byte order from its mark.
TEST(PlaylistReadTest, EncodingsByMarkAndWithout) {
    ASSERT_TRUE(folder().isValid());
    const QString title = QStringLiteral("Ёлка – Ü");
    const QString text = QStringLiteral("#EXTINF:9,") + title + QStringLiteral("\na.mp3\n");
    struct Form {
        const char* name;
        QByteArray bytes;
    };
    // Both byte orders are built by hand from the same text, one 16-bit unit per QChar, each after
    // its own mark.
    QByteArray utf16le("\xFF\xFE", 2);
    QByteArray utf16be("\xFE\xFF", 2);
    for (const QChar c : text) {
        utf16le.append(static_cast<char>(c.unicode() & 0xFF))
            .append(static_cast<char>(c.unicode() >> 8));
        utf16be.append(static_cast<char>(c.unicode() >> 8))
            .append(static_cast<char>(c.unicode() & 0xFF));
    }
    const Form forms[] = {
        {"utf8 with mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"utf8 without mark", text.toUtf8()},
        {"utf16le", utf16le},
        {"utf16be", utf16be},
    };
    for (const Form& form : forms) {
        TM3UList list;
        // enc.m3u is overwritten for each form, and the form's name labels any failure.
        ASSERT_TRUE(list.LoadFromFile(folder().writeBytes(QStringLiteral("enc.m3u"), form.bytes)));
        ASSERT_EQ(list.count(), 1) << form.name;
        EXPECT_EQ(list.Titles[0], title) << form.name;
    }
    // Legacy bytes without a mark: Windows-1251.
    TM3UList list;
    ASSERT_TRUE(list.LoadFromFile(folder().writeBytes(
        QStringLiteral("enc.m3u"), QByteArray("#EXTINF:9,\xCF\xE5\xF1\xED\xFF\r\na.mp3\r\n"))));
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.Titles[0], QStringLiteral("Песня"));
}

}  // namespace
}  // namespace quira
