// quira-cli playlist add / show / sort, run as the user runs them.

#include <QDir>

#include <gtest/gtest.h>

#include "playlist_fixture.h"
#include "support/test_support.h"

namespace quira {
namespace {

// Runs the built quira-cli with "playlist" put before args, so cli({"show", out}) runs "quira-cli
// playlist show out".
test::ProcessResult cli(const QStringList& args) {
    return test::runProcess(test::binFolder() + QStringLiteral("/quira-cli"),
                            QStringList{QStringLiteral("playlist")} + args);
}

QStringList outLines(const test::ProcessResult& r) {
    // Empty lines are skipped, so a trailing newline adds no extra line.
    return QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
}

TEST(PlaylistCliTest, AddShowAndSort) {
    test::PlaylistFolder folder;
    ASSERT_TRUE(folder.isValid());
    const QString out = folder.path(QStringLiteral("out.m3u"));
    // The Rock folder expands to its c.mp3 and the URL is kept. The missing file is only reported
    // on stderr, and the exit code stays 0.
    auto r = cli({QStringLiteral("add"), out, folder.path(QStringLiteral("Rock")),
                  folder.path(QStringLiteral("a.mp3")), QStringLiteral("http://radio.example/live"),
                  folder.path(QStringLiteral("missing.mp3"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("missing.mp3"));

    r = cli({QStringLiteral("show"), out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Each line is index, tab, display text, tab, path. Tagged files show "[mm:ss] Artist - Title"
    // with 00:01 for the one-second MP3s, and the station shows "[Radio]" and its URL.
    EXPECT_EQ(
        outLines(r),
        QStringList(
            {QStringLiteral("0\t[00:01] Группа - Песня\t") +
                 folder.path(QStringLiteral("Rock/c.mp3")),
             QStringLiteral("1\t[00:01] Artist - Song A\t") + folder.path(QStringLiteral("a.mp3")),
             QStringLiteral("2\t[Radio] http://radio.example/live\thttp://radio.example/live")}));

    // Appending to an existing playlist keeps what it held.
    r = cli({QStringLiteral("add"), out, folder.path(QStringLiteral("b.mp3"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString sorted = folder.path(QStringLiteral("sorted.m3u"));
    // Sorts the four-entry out.m3u by title into a new file, leaving out.m3u as it was.
    r = cli({QStringLiteral("sort"), QStringLiteral("--by"), QStringLiteral("title"), out, sorted});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = cli({QStringLiteral("show"), sorted});
    QStringList titles;
    for (const QString& line : outLines(r)) {
        // Section 1 is the middle column, the display text.
        titles << line.section(u'\t', 1, 1);
    }
    // The untagged b.mp3 is shown by its name without the ending, and the Cyrillic title comes
    // last.
    EXPECT_EQ(titles,
              QStringList({QStringLiteral("[00:01] Artist - Song A"), QStringLiteral("[00:01] b"),
                           QStringLiteral("[Radio] http://radio.example/live"),
                           QStringLiteral("[00:01] Группа - Песня")}));
}

TEST(PlaylistCliTest, ErrorsAreReportedWithAStatus) {
    test::PlaylistFolder folder;
    ASSERT_TRUE(folder.isValid());
    auto r = cli({QStringLiteral("show"), folder.path(QStringLiteral("none.m3u"))});
    // A missing playlist gives exit code 1 and the loader's own message.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Error : M3U LoadFromFile - File is not Exists"));
    r = cli({QStringLiteral("sort"), QStringLiteral("--by"), QStringLiteral("colour"),
             folder.path(QStringLiteral("a.m3u")), folder.path(QStringLiteral("b.m3u"))});
    // An unknown sort key is a usage error with exit code 2, like the unknown command below.
    EXPECT_EQ(r.exitCode, 2);
    const QString in = folder.writePlaylist(QStringLiteral("in.m3u"), {QStringLiteral("a.mp3")});
    r = cli({QStringLiteral("sort"), QStringLiteral("--by"), QStringLiteral("duration"), in,
             folder.path(QStringLiteral("no/such/dir/out.m3u"))});
    // An output folder that does not exist gives exit code 1 and a message on stderr.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.isEmpty());
    EXPECT_EQ(cli({QStringLiteral("frobnicate")}).exitCode, 2);
}

}  // namespace
}  // namespace quira
