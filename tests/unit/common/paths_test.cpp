/*
 * Tests string helpers that split a path into file name, folder and extension, and the standard
 * folder lookups that always end in '/'. The expected results show that the folder runs up to and
 * including the last '/'. The extension starts at the last '.' after it and is empty when there is
 * none.
 */
#include "core/common/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_support.h"

namespace quira {
namespace {

TEST(PathsTest, Parts) {
    struct Case {
        QString path, name, folder, ext;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("/music/a/Song.MP3"), QStringLiteral("Song.MP3"), QStringLiteral("/music/a/"),
         QStringLiteral(".MP3")},
        {QStringLiteral("Song"), QStringLiteral("Song"), QString(), QString()},
        {QStringLiteral("/a.b/c"), QStringLiteral("c"), QStringLiteral("/a.b/"), QString()},
        {QStringLiteral("x.tar.gz"), QStringLiteral("x.tar.gz"), QString(), QStringLiteral(".gz")},
        {QStringLiteral("/dir/"), QString(), QStringLiteral("/dir/"), QString()},
        {QStringLiteral("http://host/live.mp3"), QStringLiteral("live.mp3"),
         QStringLiteral("http://host/"), QStringLiteral(".mp3")},
        {QStringLiteral("/d/Трек.flac"), QStringLiteral("Трек.flac"), QStringLiteral("/d/"),
         QStringLiteral(".flac")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileNamePart(c.path), c.name) << c.path.toStdString();
        EXPECT_EQ(folderPart(c.path), c.folder) << c.path.toStdString();
        EXPECT_EQ(extensionPart(c.path), c.ext) << c.path.toStdString();
    }
    EXPECT_EQ(changeExtension(u"/a/b.wav", u".mp3"), QStringLiteral("/a/b.mp3"));
    EXPECT_EQ(withTrailingSeparator(u"/a"), QStringLiteral("/a/"));
    EXPECT_EQ(withTrailingSeparator(u"/a/"), QStringLiteral("/a/"));
}

TEST(PathsTest, DataFolderFollowsTheEnvironmentOrDocuments) {
    // The variable's old value is restored afterwards, though only when it was non-empty.
    const QByteArray saved = qgetenv("QUIRA_DATA_DIR");
    qputenv("QUIRA_DATA_DIR", "/tmp/quira-data-test");
    // A trailing '/' is added to the value from the environment.
    EXPECT_EQ(dataFolder(), QStringLiteral("/tmp/quira-data-test/"));
    qunsetenv("QUIRA_DATA_DIR");
    // Without the variable, the data folder is "Quira/" under the documents folder.
    EXPECT_EQ(dataFolder(), documentsFolder() + QStringLiteral("Quira/"));
    EXPECT_TRUE(dataFolder().endsWith(u'/'));
    if (!saved.isEmpty()) {
        qputenv("QUIRA_DATA_DIR", saved);
    }
    EXPECT_TRUE(programFolder().endsWith(u'/'));
    EXPECT_TRUE(desktopFolder().endsWith(u'/'));
}

}  // namespace
}  // namespace quira
