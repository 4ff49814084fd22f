// Adding media: the folder scan, the expansion of dropped folders, single
// and several dropped items, and the start-up synchronisation with a folder.

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/playlist/dialog_filter.h"
#include "core/playlist/folder_scan.h"
#include "core/playlist/m3uLite.h"
#include "core/shell/lifecycle.h"
#include "core/shell/m3u_list_file.h"
#include "support/test_support.h"

namespace quira {
namespace {

// Empty files are enough where tags do not matter: the reader rejects them
// quickly and the title is the file name.
void touch(const QString& path) {
    // The parent folder is made first, so nested names such as "sub/.deep/x.MP2" can be written;
    // the part after the last slash is the file name.
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    // An ASSERT inside a helper only returns from the helper, so the calling test goes on after a
    // failed open.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Files are named stem, index and ".mp3", so n = 1000 gives "t0.mp3" to "t999.mp3"; the expansion
// test looks up "t0.mp3" by that pattern.
void touchMany(const QString& folder, int n, const QString& stem = QStringLiteral("t")) {
    QDir().mkpath(folder);
    for (int i = 0; i < n; ++i) {
        QFile file(folder + u'/' + stem + QString::number(i) + QStringLiteral(".mp3"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
}

// Passed to FromDropFiles and PlanDrop to decide which files count as playable; any case of the
// ending passes, so "X.MP3" does too.
bool isMp3(const QString& path) {
    return path.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive);
}

// Cuts off root and the separator after it: root "/tmp/r" and "/tmp/r/sub/y.OGG" give "sub/y.OGG".
// Every path is assumed to start with root.
QStringList relativeTo(const QString& root, const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths) {
        out << p.mid(root.size() + 1);
    }
    return out;
}

TEST(FolderScanTest, TakesTheEndingsWithCaseAndHiddenFilesAndSubfoldersInPlace) {
    QTemporaryDir dir;
    const QString root = dir.path();
    struct Case {
        const char* name;
        bool taken;
    };
    // Each ending is tried in lower, upper and mixed case, and only the first two are expected to
    // be taken; "mp3" without a dot and "notes.txt" are not.
    const Case cases[] = {
        {"a.mp3", true},         {"B.MP3", true},
        {"C.Mp3", false},        {"d.wv", true},
        {"E.WV", true},          {"f.Wv", false},
        {".hidden.mp3", true},   {"g.flac", true},
        {"h.FLAC", true},        {"i.Flac", false},
        {"j.midi", true},        {"k.wave", true},
        {"notes.txt", false},    {"mp3", false},
        {"sub/inner.ogg", true}, {"sub/.deep/x.MP2", true},
        {"sub/y.OGG", true},     {"sub/z.Ogg", false},
    };
    // touch makes "sub" and "sub/.deep" on the way, so the scan has to go into a hidden folder.
    for (const Case& c : cases) {
        touch(root + u'/' + QString::fromUtf8(c.name));
    }
    // A folder whose own name has an ending is listed after its content.
    touch(root + QStringLiteral("/album.mp3/song.mp3"));
    // A link back to the root must not make the scan endless.
    ASSERT_EQ(symlink(root.toLocal8Bit().constData(),
                      (root + QStringLiteral("/loop")).toLocal8Bit().constData()),
              0);

    QStringList found;
    // The paths found are full paths under root, which is why relativeTo can strip root before the
    // names are compared.
    ASSERT_TRUE(ScanFolder(root, found));
    const QStringList names = relativeTo(root, found);
    for (const Case& c : cases) {
        EXPECT_EQ(names.contains(QString::fromUtf8(c.name)), c.taken) << c.name;
    }
    // The folder named "album.mp3" must appear once, even though the "loop" link leads back to it.
    EXPECT_EQ(names.count(QStringLiteral("album.mp3")), 1);
    // Content comes first: if "album.mp3/song.mp3" is at index i, the folder itself must be at i +
    // 1.
    EXPECT_EQ(names.indexOf(QStringLiteral("album.mp3/song.mp3")) + 1,
              names.indexOf(QStringLiteral("album.mp3")));
    // No path may be listed twice, which following the loop link would cause.
    EXPECT_EQ(found.size(), QSet<QString>(found.begin(), found.end()).size());

    // Nothing readable: nothing found, no failure.
    QStringList none;
    // A folder that does not exist still returns true and leaves the list empty.
    EXPECT_TRUE(ScanFolder(root + QStringLiteral("/missing"), none));
    EXPECT_TRUE(none.isEmpty());
}

TEST(DropTest, OneFileFolderIsPlayedAndSeveralItemsLoseWhatTheEngineRejects) {
    QTemporaryDir dir;
    const QString root = dir.path();
    // "one" holds exactly one file, so dropping that folder counts as a single item.
    touch(root + QStringLiteral("/one/only.mp3"));
    touch(root + QStringLiteral("/a.mp3"));
    touch(root + QStringLiteral("/b.mp3"));
    // The M3U holds one entry, a.mp3, with a CR LF line end.
    ASSERT_TRUE(test::writeFileBytes(root + QStringLiteral("/list.m3u"),
                                     (root + QStringLiteral("/a.mp3\r\n")).toUtf8()));

    {  // A folder holding exactly one file is a single item: opened and played.
        TM3UList list;
        // b.mp3 is already at index 0, so the dropped file lands at index 1 and playIndex must
        // point there.
        list.Add(root + QStringLiteral("/b.mp3"), true);
        const OpenFileResult r = FromDropFiles(list, {root + QStringLiteral("/one")}, isMp3);
        EXPECT_TRUE(r.added);
        ASSERT_EQ(list.count(), 2);
        EXPECT_EQ(list.Files[1], root + QStringLiteral("/one/only.mp3"));
        EXPECT_EQ(r.playIndex, 1);
    }
    {  // Several items: the M3U is not a playable file and is dropped.
        TM3UList list;
        const QStringList dropped{root + QStringLiteral("/a.mp3"),
                                  root + QStringLiteral("/list.m3u"),
                                  root + QStringLiteral("/b.mp3")};
        // The result is not checked here; only the list contents and their order matter.
        FromDropFiles(list, dropped, isMp3);
        EXPECT_EQ(list.Files,
                  (QStringList{root + QStringLiteral("/a.mp3"), root + QStringLiteral("/b.mp3")}));
    }
    {  // A single M3U replaces the list; a drop plays its first entry.
        TM3UList list;
        list.Add(root + QStringLiteral("/b.mp3"), true);
        // A playlist is reported as loaded rather than added, and the b.mp3 that was in the list
        // is gone.
        const OpenFileResult r = FromDropFiles(list, {root + QStringLiteral("/list.m3u")}, isMp3);
        EXPECT_TRUE(r.loaded);
        EXPECT_EQ(list.Files, QStringList{root + QStringLiteral("/a.mp3")});
        EXPECT_EQ(r.playIndex, 0);
    }
    {  // A single unsupported item adds nothing and names nothing to play.
        TM3UList list;
        // The file exists, so it is rejected only because isMp3 turns it down.
        touch(root + QStringLiteral("/notes.txt"));
        const OpenFileResult r = FromDropFiles(list, {root + QStringLiteral("/notes.txt")}, isMp3);
        EXPECT_FALSE(r.added);
        EXPECT_EQ(r.playIndex, -1);
        EXPECT_EQ(list.count(), 0);
    }
    {  // The last entry dropped again is played without being added twice.
        TM3UList list;
        list.Add(root + QStringLiteral("/a.mp3"), true);
        // a.mp3 is already the last entry, so OpenFile finds it instead of appending it, and
        // playIndex is 0.
        const OpenFileResult r = OpenFile(list, root + QStringLiteral("/a.mp3"), {});
        EXPECT_EQ(list.count(), 1);
        EXPECT_EQ(r.playIndex, 0);
    }
}

TEST(DropTest, ExpansionKeepsLinksToFoldersAndStopsPastTheLimit) {
    QTemporaryDir dir;
    const QString root = dir.path();
    // This gives real/t0.mp3 to real/t2.mp3.
    touchMany(root + QStringLiteral("/real"), 3);
    ASSERT_EQ(symlink((root + QStringLiteral("/real")).toLocal8Bit().constData(),
                      (root + QStringLiteral("/link")).toLocal8Bit().constData()),
              0);
    // The link stays as one entry in its place and only the real folder is expanded: 1 + 3 = 4
    // entries.
    QStringList files{root + QStringLiteral("/link"), root + QStringLiteral("/real")};
    ExpandFolders(files);
    EXPECT_EQ(files.size(), 4);
    EXPECT_EQ(files.first(), root + QStringLiteral("/link"));

    // Thirty folders of a thousand: expansion stops once more than 20000
    // names are collected, after the twentieth folder.
    QStringList many;
    for (int f = 0; f < 30; ++f) {
        const QString folder = root + QStringLiteral("/many/f") + QString::number(f);
        touchMany(folder, 1000);
        many << folder;
    }
    // Thirty folders are several items, so the plan is not a single item.
    const DropPlan plan = PlanDrop(many, isMp3);
    EXPECT_FALSE(plan.single);
    EXPECT_EQ(plan.toAdd.size(), 20000);
    // None of the folders from f20 to f29 contributes anything, checked through each one's first
    // file.
    for (int f = 20; f < 30; ++f) {
        EXPECT_FALSE(plan.toAdd.contains(root + QStringLiteral("/many/f") + QString::number(f) +
                                         QStringLiteral("/t0.mp3")));
    }

    // One folder of 30000: the limit only stops further expansion.
    touchMany(root + QStringLiteral("/big"), 30000);
    // With only one folder there is nothing after it to skip, so all 30000 files come through.
    const DropPlan big = PlanDrop({root + QStringLiteral("/big")}, isMp3);
    EXPECT_EQ(big.toAdd.size(), 30000);
}

TEST(AddStationTest, UrlsAndExistingFilesAreAddedOtherTextIsNot) {
    QTemporaryDir dir;
    touch(dir.path() + QStringLiteral("/s.mp3"));
    TM3UList list;
    int completes = 0;
    // Counts the update callbacks; the empty input below must not fire one.
    list.OnUpdateComplete = [&completes](TM3UList&) { ++completes; };
    EXPECT_FALSE(AddStation(list, QString()));
    EXPECT_EQ(completes, 0);
    EXPECT_TRUE(AddStation(list, QStringLiteral("http://radio.example:8000/live")));
    // Plain words are neither a URL nor an existing file, so they are refused.
    EXPECT_FALSE(AddStation(list, QStringLiteral("just words")));
    EXPECT_TRUE(AddStation(list, dir.path() + QStringLiteral("/s.mp3")));
    // Two entries are added: the URL and the existing file.
    EXPECT_EQ(list.count(), 2);
    // The first entry is the station URL, and its duration is stored as "0".
    EXPECT_EQ(list.Durations.first(), QStringLiteral("0"));
}

TEST(SynchroniseTest, StartUpReplacesTheListByTheFolderSortedByTitle) {
    QTemporaryDir dir;
    const QString music = dir.path() + QStringLiteral("/music");
    // cover.jpg is not audio and must be left out; d.mp3 sits in a subfolder but is still taken.
    for (const char* name : {"c.mp3", "A.mp3", "b.mp3", "sub/d.mp3", "cover.jpg"}) {
        touch(music + u'/' + QString::fromUtf8(name));
    }
    DataFolderLayout layout;
    layout.programFolder = dir.path() + QStringLiteral("/program/");
    layout.dataFolder = dir.path() + QStringLiteral("/Quira/");
    QDir().mkpath(layout.templatesFolder());
    QDir().mkpath(layout.dataFolder);
    touch(dir.path() + QStringLiteral("/old.mp3"));
    // The saved playlist holds only old.mp3, which the synchronisation has to replace.
    ASSERT_TRUE(test::writeFileBytes(layout.playlistFile(),
                                     (dir.path() + QStringLiteral("/old.mp3\r\n")).toUtf8()));
    // The settings turn synchronisation on and point it at the music folder, using the key names
    // exactly as spelled here.
    ASSERT_TRUE(test::writeFileBytes(
        layout.settingsFile(),
        "[Settings]\r\nSinchronize=1\r\nSinchronizePath=" + music.toUtf8() + "\r\n"));

    TM3UList m3u, fav;
    M3UListFile playlist(m3u), bookmarks(fav);
    // The scan hook is bound to m3u, the same list the playlist file loads into.
    Lifecycle life(layout, {&playlist, &bookmarks, MakeScanFolderHook(m3u)});
    life.create();
    // After create only the saved playlist is loaded (old.mp3); the folder replaces it only in
    // firstShow.
    ASSERT_EQ(m3u.count(), 1);
    EXPECT_TRUE(life.firstShow().synchronized);
    // Titles are plain file names, including d.mp3 from the subfolder, in sorted order, and
    // cover.jpg is missing.
    EXPECT_EQ(m3u.Titles, (QStringList{QStringLiteral("A.mp3"), QStringLiteral("b.mp3"),
                                       QStringLiteral("c.mp3"), QStringLiteral("d.mp3")}));
}

}  // namespace
}  // namespace quira

namespace quira {
namespace {

TEST(DialogFilterTest, PipePairsBecomeQtNameFilters) {
    const QString engineFilter = QStringLiteral(
        "All Formats|*.mp3;*.ogg;;*.flac;*.opus|Main(mp3 ogg wav aif)|*.mp3;*.wav|"
        "Other ()||All Files|*.*");
    // The text is read as pairs of description and patterns. The empty pattern from ";;" is
    // dropped, "Other ()" with no patterns gives no filter, and "*.*" becomes "*".
    EXPECT_EQ(QtNameFilters(engineFilter),
              (QStringList{QStringLiteral("All Formats (*.mp3 *.ogg *.flac *.opus)"),
                           QStringLiteral("Main(mp3 ogg wav aif) (*.mp3 *.wav)"),
                           QStringLiteral("All Files (*)")}));
    EXPECT_TRUE(QtNameFilters(QString()).isEmpty());
}

}  // namespace
}  // namespace quira
