/*
 * Tests that file replacement goes through a temporary file that is renamed over the target only
 * on success. A failed or abandoned write must leave the old bytes and no stray files. Each test
 * works in a fresh temporary directory and lists its files afterwards, so a leftover temporary
 * shows up as an extra name. Two tests shrink RLIMIT_FSIZE so the kernel refuses writes, and
 * ignore SIGXFSZ meanwhile. They restore both before asserting. The last test checks that text
 * lines keep the encoding they were read in when written back.
 */
#include "core/common/atomic_file.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include "core/common/text_file.h"
#include "support/test_support.h"

namespace quira {
namespace {

// Only regular files are listed, so the test directory itself and its parent entries never appear.
QStringList filesIn(const QTemporaryDir& dir) { return QDir(dir.path()).entryList(QDir::Files); }

TEST(AtomicFileTest, ReplacesTheWholeFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("List.m3u"));
    // The old file is 1000 bytes and the new content only 3, so reading back exactly "new" proves
    // the file was replaced rather than overwritten in place with a stale tail left behind.
    ASSERT_TRUE(test::writeFileBytes(path, QByteArray(1000, 'o')));
    ASSERT_TRUE(writeFileAtomically(path, "new"));
    EXPECT_EQ(test::readFileBytes(path), QByteArray("new"));
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("List.m3u")});
}

TEST(AtomicFileTest, AbandonedWriteLeavesTheOldFileAndNoTemporary) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    ASSERT_TRUE(test::writeFileBytes(path, "old"));
    {
        // The inner scope ends the AtomicFile without a commit, and its destruction must discard
        // the temporary file.
        AtomicFile file(path);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("half of the new cont"));
        // the writer fails here and never commits
    }
    EXPECT_EQ(test::readFileBytes(path), QByteArray("old"));
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("settings.ini")});
}

TEST(AtomicFileTest, FullDiskLeavesTheOldFileAndReportsTheError) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.txt"));
    const QByteArray old(4096, 'j');
    ASSERT_TRUE(test::writeFileBytes(path, old));

    // A file-size limit makes the kernel fail the write just as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process, so it is ignored while the limit is low; the
    // oversized write then fails with an error that the code under test can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 1024 bytes is far below the output of 200 lines of 100 characters each, which is over 20000
    // bytes, so the write is sure to hit the limit.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool ok = writeTextFileLines(path, QStringList(200, QString(100, QLatin1Char('n'))),
                                       TextEncoding::Utf8, false, &error);
    // The limit and handler are restored right after the call and before any EXPECT, so later
    // tests run with the normal file-size limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(test::readFileBytes(path), old);
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("journal.txt")});
}

TEST(AtomicFileTest, ShortWriteOfASmallFileKeepsTheOldFile) {
    // Small writes sit in a buffer until the commit; a failure there must
    // not rename a truncated file over the old one.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("List.m3u"));
    const QByteArray old("old playlist");
    ASSERT_TRUE(test::writeFileBytes(path, old));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 512 bytes against a 4000-byte payload makes the failure appear only when the buffered data
    // is flushed at commit.
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool ok = writeFileAtomically(path, QByteArray(4000, 'n'), &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(test::readFileBytes(path), old);
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("List.m3u")});
}

TEST(AtomicFileTest, MissingFolderFailsWithAReason) {
    QTemporaryDir dir;
    QString error;
    // Missing parent folders are not created; the call must fail and still fill in a reason.
    EXPECT_FALSE(writeFileAtomically(dir.filePath(QStringLiteral("no/such/x.ini")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(TextFileTest, WritesBackInTheEncodingItWasRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.txt"));
    const QByteArray cp1251("\xC4\xE5\xED\xFC\r\nline2\n");  // "День", mixed line ends
    ASSERT_TRUE(test::writeFileBytes(path, cp1251));
    std::optional<TextFile> file = readTextFileLines(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->lines, (QStringList{QStringLiteral("День"), QStringLiteral("line2")}));
    // The bytes are not valid UTF-8, so the reader records the legacy encoding for writing back.
    EXPECT_EQ(file->encoding, TextEncoding::Legacy);
    file->lines.append(QStringLiteral("Ночь"));
    ASSERT_TRUE(writeTextFileLines(path, *file));
    // On writing back, every line ends with \r\n, including the one that had a bare \n. The
    // appended line is encoded in the same legacy code page as the rest.
    EXPECT_EQ(test::readFileBytes(path), QByteArray("\xC4\xE5\xED\xFC\r\nline2\r\n\xCD\xEE\xF7\xFC\r\n"));

    ASSERT_TRUE(writePlaylistText(path, {QStringLiteral("#EXTM3U")}));
    // writePlaylistText writes UTF-16LE with an FF FE mark. The length is given as 20 because the
    // embedded NULs would otherwise end the literal: 2 mark bytes plus 9 characters ("#EXTM3U" and
    // \r\n) of 2 bytes each.
    EXPECT_EQ(test::readFileBytes(path), QByteArray("\xFF\xFE#\0E\0X\0T\0M\0" "3\0U\0\r\0\n\0", 20));
    // A file that does not exist yields an empty optional rather than an empty TextFile.
    EXPECT_FALSE(readTextFileLines(dir.filePath(QStringLiteral("missing.txt"))));
}

}  // namespace
}  // namespace quira
