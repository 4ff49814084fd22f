// Broken playlists load without a crash or a hang and keep what can be read.

#include <QFile>
#include <random>

#include <gtest/gtest.h>

#include "core/playlist/m3uLite.h"
#include "core/playlist/m3u_codec.h"
#include "playlist_fixture.h"
#include "support/test_support.h"

namespace quira {
namespace {

// One fixture folder serves the whole file: it is built on the first call and reused by every test
// here, and each test checks isValid before using it.
test::PlaylistFolder& folder() {
    static test::PlaylistFolder f;
    return f;
}

// Each UTF-16 code unit is written low byte first, after an optional FF FE mark, so 'G' (0x47)
// becomes 47 00. Units are copied one at a time, so lone surrogates reach the bytes unchanged.
QByteArray utf16le(const QString& text, bool bom = true) {
    QByteArray out = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (const QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF))
            .append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// Every broken input must still load successfully from bad.m3u, which each case overwrites. Files,
// Titles and Durations must also stay the same length.
TM3UList& load(TM3UList& list, const QByteArray& bytes) {
    const QString file = folder().writeBytes(QStringLiteral("bad.m3u"), bytes);
    EXPECT_FALSE(file.isEmpty());
    QString error;
    EXPECT_TRUE(list.LoadFromFile(file, &error)) << error.toStdString();
    EXPECT_EQ(list.Files.size(), list.Titles.size());
    EXPECT_EQ(list.Files.size(), list.Durations.size());
    return list;
}

TEST(PlaylistBadInputTest, BrokenFilesKeepWhatCanBeRead) {
    ASSERT_TRUE(folder().isValid());
    const QString a = folder().path(QStringLiteral("a.mp3"));
    const QString good = QStringLiteral("#EXTINF:3,Good\r\na.mp3\r\n");
    // A fixed seed gives the same 64 KiB of random bytes on every run, so a failure can be
    // repeated.
    std::mt19937 rng(12345);
    QByteArray binary(64 * 1024, '\0');
    for (char& c : binary) {
        c = static_cast<char>(rng());
    }
    // A lone high and a lone low surrogate are separated by text. The expected title is cut from
    // this same string: the text after the first comma, up to the CR.
    QString badSurrogates = QStringLiteral("#EXTINF:4,Half ");
    badSurrogates += QChar(0xD800);
    badSurrogates += QStringLiteral(" pair ");
    badSurrogates += QChar(0xDC00);
    badSurrogates += QStringLiteral("\r\na.mp3\r\n");
    // Ten mebi-characters: kept whole when used as a title. When used as a path line, that entry
    // is dropped while the good entry after it survives.
    const QString hugeTitle(10 * 1024 * 1024, u'x');

    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList titles;
    };
    // Only titles are compared. Nothing after a NUL is read, so the After entry never appears. The
    // 30-digit duration is unusable, so that title comes from a.mp3's tags. The 27 is the
    // literal's byte count, given because the literal starts with a NUL. Lines holding control
    // characters are dropped, while the bell and backspace vanish from the title. Lone CRs still
    // split lines.
    const Case cases[] = {
        {"binary", binary, {}},
        {"binary then good", binary + "\n" + good.toUtf8(), {}},
        {"only utf16 mark", QByteArray("\xFF\xFE", 2), {}},
        {"only utf8 mark", QByteArray("\xEF\xBB\xBF"), {}},
        {"odd utf16 byte", utf16le(good) + QByteArray("\x41", 1), {QStringLiteral("Good")}},
        {"nul ends the text",
         good.toUtf8() + QByteArray("\0\r\n#EXTINF:5,After\r\na.mp3\r\n", 27),
         {QStringLiteral("Good")}},
        {"utf16 nul", utf16le(good + QChar(0) + good), {QStringLiteral("Good")}},
        {"unpaired surrogates",
         utf16le(badSurrogates),
         {badSurrogates.section(u',', 1).section(u'\r', 0, 0)}},
        {"10 MB title",
         (QStringLiteral("#EXTINF:1,") + hugeTitle + QStringLiteral("\na.mp3\n")).toUtf8() +
             good.toUtf8(),
         {hugeTitle, QStringLiteral("Good")}},
        {"10 MB path line",
         (QStringLiteral("#EXTINF:1,Lost\n") + hugeTitle + QStringLiteral("\n") + good).toUtf8(),
         {QStringLiteral("Good")}},
        {"10 MB line without break", QByteArray(10 * 1024 * 1024, '/'), {}},
        {"30 digits",
         QByteArray("#EXTINF:999999999999999999999999999999,Huge\na.mp3\n"),
         {QStringLiteral("Artist - Song A")}},
        {"control characters in paths",
         QByteArray("a\x01.mp3\n\x1b[2Ja.mp3\n\ta.mp3\n#EXTINF:2,\x07\x08"
                    "Bell\na.mp3\n"),
         {QStringLiteral("Bell")}},
        {"lone CRs", QByteArray("#EXTINF:3,Good\ra.mp3\r\r\r"), {QStringLiteral("Good")}},
    };
    // Each case gets a fresh list, and SCOPED_TRACE adds the case name to every failure. Any file
    // that survives must resolve to the fixture's a.mp3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TM3UList list;
        load(list, c.bytes);
        EXPECT_EQ(list.Titles, c.titles);
        for (const QString& f : list.Files) {
            EXPECT_EQ(f, a);
        }
    }
}

// A file name with control characters and a title with a lone high surrogate must come back from
// SaveToFile and LoadFromFile exactly as they were.
TEST(PlaylistBadInputTest, OddCharactersSurviveASaveAndLoad) {
    ASSERT_TRUE(folder().isValid());
    // A file name with control characters is a real file on this system.
    const QString odd = folder().path(QStringLiteral("ctl\x01\x1b name.mp3"));
    // The copy gives Add an existing file under the odd name; the count check that follows
    // confirms Add kept it.
    ASSERT_TRUE(QFile::copy(folder().path(QStringLiteral("a.mp3")), odd));
    TM3UList list;
    list.Add(odd, false);
    ASSERT_EQ(list.count(), 1);
    QString title = QStringLiteral("Half ");
    title += QChar(0xD800);
    // The title is set after Add, so the saved text holds the surrogate rather than a title read
    // from tags.
    list.Titles[0] = title;
    const QString saved = folder().path(QStringLiteral("odd.m3u"));
    ASSERT_TRUE(list.SaveToFile(saved));
    TM3UList back;
    ASSERT_TRUE(back.LoadFromFile(saved));
    EXPECT_EQ(back.Files, list.Files);
    EXPECT_EQ(back.Titles, list.Titles);
}

// Single #EXTINF lines are checked. A usable duration is a decimal integer in int range, blanks
// may come before it, and nothing but the comma may follow it. The title must keep something
// besides blanks and control characters. The 20 equals the default MaxLengthArtist checked in the
// list tests.
TEST(M3UCodecTest, ExtInfValues) {
    struct Case {
        const char* line;
        bool usable;
        int duration;
        const char* title;
    };
    const Case cases[] = {
        {"#EXTINF:10,T", true, 10, "T"},
        {"#EXTINF:-1,Radio One", true, -1, "Radio One"},
        {"#EXTINF: 7,  Padded  ", true, 7, "Padded"},
        {"#EXTINF:2147483647,Max", true, 2147483647, "Max"},
        {"#EXTINF:-2147483649,Under", false, 0, ""},
        {"#EXTINF:7", false, 0, ""},
        {"#EXTINF:,T", false, 0, ""},
        {"#EXTINF:-,T", false, 0, ""},
        {"#EXTINF:1.5,T", false, 0, ""},
        {"#EXTINF:0x10,T", false, 0, ""},
        {"#EXTINF:1,\t\x01 ", false, 0, ""},
        {"#EXTINF:5 tvg-id=\"x\",T", false, 0, ""},
        {"#EXTINF 5,T", false, 0, ""},
    };
    for (const Case& c : cases) {
        const auto v = parseExtInf(QString::fromUtf8(c.line), 20);
        EXPECT_EQ(v.has_value(), c.usable) << c.line;
        // Fields are compared only when a value was both expected and returned, so a wrong
        // has_value is reported once rather than with extra field mismatches.
        if (v && c.usable) {
            EXPECT_EQ(v->duration, c.duration) << c.line;
            EXPECT_EQ(v->title, QString::fromUtf8(c.title)) << c.line;
        }
    }
}

// encodeM3ULines writes a UTF-16LE mark. decodeM3ULines must return empty lines, a leading U+FEFF
// inside a line and surrounding blanks unchanged. An empty list must round-trip to an empty list.
TEST(M3UCodecTest, LinesRoundTripThroughBytes) {
    QStringList lines{QStringLiteral("#EXTM3U"), QString(), QStringLiteral("Ёж"),
                      QString(QChar(0xFEFF)) + QStringLiteral("x"), QStringLiteral("  spaced  ")};
    const QByteArray bytes = encodeM3ULines(lines);
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    EXPECT_EQ(decodeM3ULines(bytes), lines);
    EXPECT_EQ(decodeM3ULines(encodeM3ULines({})), QStringList());
    // The view's length of 6 keeps the embedded NUL. CR, LF and NUL each become one space, so
    // "a\r\nb\0c" yields "a  b c".
    EXPECT_EQ(makeExtInfLine(u"5", QStringView(u"a\r\nb\0c", 6)),
              QStringLiteral("#EXTINF:5,a  b c"));
}

}  // namespace
}  // namespace quira
