// The start and stop steps with the real playlist model.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/common/text_codec.h"
#include "core/shell/m3u_list_file.h"
#include "support/test_support.h"

namespace quira {
namespace {

// Playlist files are UTF-16LE with a BOM, so expected bytes are built the same way.
QByteArray playlistBytes(const QString& text) {
    return encodeText(text, TextEncoding::Utf16LE, true);
}

TEST(M3ULifecycleTest, ListsAreCreatedLoadedSortedAndSavedByTheRealModel) {
    QTemporaryDir root;
    // dataFolder comes first, then programFolder. The program folder is the test binary's folder,
    // where the shipped templates sit, so the first run finds favor.txt.
    const DataFolderLayout layout{root.filePath(QStringLiteral("Quira/")),
                                  test::binFolder() + QStringLiteral("/")};
    TM3UList m3u;
    TM3UList fav;
    // Each M3UListFile is given a TM3UList, and the checks then read the TM3UList directly.
    M3UListFile m3uFile(m3u);
    M3UListFile favFile(fav);
    {
        // First run: the empty template favor.txt loads as an empty list and
        // List.m3u is written so that it exists.
        Lifecycle life(layout, {&m3uFile, &favFile, {}});
        const CreateResult created = life.create();
        EXPECT_TRUE(created.firstRun);
        EXPECT_TRUE(created.problems.isEmpty()) << created.problems.join(u'\n').toStdString();
        EXPECT_EQ(test::readFileBytes(layout.playlistFile()),
                  playlistBytes(QStringLiteral("#EXTM3U\r\n")));
        EXPECT_EQ(fav.count(), 0);
        life.firstShow();

        m3u.AddFiles(
            {QStringLiteral("#EXTINF:0,Radio One"), QStringLiteral("http://r1.example/live")});
        fav.AddFiles({QStringLiteral("#EXTINF:0,Zeta FM"), QStringLiteral("http://z.example/"),
                      QStringLiteral("#EXTINF:0,Alpha FM"), QStringLiteral("http://a.example/")});
        // The bookmark selection is saved so the next start can restore it.
        life.settings().fav = 1;
        EXPECT_TRUE(life.close().problems.isEmpty());
    }
    EXPECT_EQ(test::readFileBytes(layout.playlistFile()),
              playlistBytes(QStringLiteral(
                  "#EXTM3U\r\n#EXTINF:0,Radio One\r\nhttp://r1.example/live\r\n")));

    // Next start: both lists come back; the bookmarks sorted by title.
    TM3UList m3u2;
    TM3UList fav2;
    M3UListFile m3uFile2(m3u2);
    M3UListFile favFile2(fav2);
    Lifecycle life(layout, {&m3uFile2, &favFile2, {}});
    EXPECT_FALSE(life.create().firstRun);
    EXPECT_EQ(m3u2.Titles, QStringList{QStringLiteral("Radio One")});
    // create keeps the file order; only firstShow sorts by title.
    EXPECT_EQ(fav2.Titles, (QStringList{QStringLiteral("Zeta FM"), QStringLiteral("Alpha FM")}));
    const FirstShowResult shown = life.firstShow();
    EXPECT_EQ(fav2.Titles, (QStringList{QStringLiteral("Alpha FM"), QStringLiteral("Zeta FM")}));
    EXPECT_EQ(shown.bookmarkSelection, 1);
    EXPECT_EQ(shown.playlistSelection, -1);  // nothing was selected
}

}  // namespace
}  // namespace quira
