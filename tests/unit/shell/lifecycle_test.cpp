/*
 * Tests Lifecycle across a program run. create() loads the playlist and bookmarks, or writes empty
 * ones when they are absent. firstShow() reads settings, sorts the bookmarks, restores selections,
 * runs folder synchronisation and returns a handed-over item. close() writes everything back. The
 * lists are FakeList objects that log each call into one shared string list, so tests can compare
 * the order of operations. Player bundles a temporary data folder, the two lists and a scan hook
 * into LifecycleHooks. Every test calls create, firstShow and close in that order.
 */
#include "core/shell/lifecycle.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include "core/common/atomic_file.h"
#include "core/common/text_file.h"
#include "support/test_support.h"

namespace quira {
namespace {

// A list that keeps its entries as text lines, logs what it is asked to do
// and can look at the data folder while it saves.
class FakeList final : public PlaylistFileModel {
public:
    // The name prefixes each log entry ("m3u" or "fav"), so one shared log records how the two
    // lists' calls interleave.
    FakeList(QString name, QStringList* log) : m_name(std::move(name)), m_log(log) {}

    // On a read failure, lines is left unchanged and false is returned with whatever
    // readTextFileLines put in error.
    bool loadFromFile(const QString& path, QString* error) override {
        *m_log << m_name + QStringLiteral(" load");
        std::optional<TextFile> file = readTextFileLines(path, error);
        if (!file) {
            return false;
        }
        lines = file->lines;
        return true;
    }
    bool saveToFile(const QString& path, QString* error) override {
        *m_log << m_name + QStringLiteral(" save");
        // onSave runs before the write, so a test can inspect which other files are already
        // complete at the moment this list is saved.
        if (onSave) {
            onSave();
        }
        return writePlaylistText(path, lines, error);
    }
    int count() const override { return static_cast<int>(lines.size()); }
    void clear() override {
        *m_log << m_name + QStringLiteral(" clear");
        lines.clear();
    }
    void sortByTitle() override {
        *m_log << m_name + QStringLiteral(" sort");
        // A plain string sort stands in for the real model's title sort.
        lines.sort();
    }

    QStringList lines;
    std::function<void()> onSave;

private:
    QString m_name;
    // Not owned. The log belongs to Player, and both lists are Player members declared after it,
    // so the log outlives them.
    QStringList* m_log;
};

struct Player {
    QTemporaryDir root;
    DataFolderLayout layout;
    QStringList log;
    // log is declared above the lists, so it exists before their constructors store its address.
    FakeList playlist{QStringLiteral("m3u"), &log};
    FakeList bookmarks{QStringLiteral("fav"), &log};
    QStringList scanned;

    Player() {
        layout.programFolder = root.filePath(QStringLiteral("program/"));
        layout.dataFolder = root.filePath(QStringLiteral("Quira/"));
        QDir().mkpath(layout.templatesFolder());
    }
    // The scan hook records the folder and appends two entries in reverse alphabetical order, so a
    // later sort shows in the result.
    LifecycleHooks hooks() {
        return {&playlist, &bookmarks, [this](const QString& folder) {
                    scanned << folder;
                    playlist.lines << QStringLiteral("z.mp3") << QStringLiteral("a.mp3");
                }};
    }
    // Creates the data folder first, because the files written here go directly inside it.
    void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(layout.dataFolder);
        ASSERT_TRUE(test::writeFileBytes(path, bytes));
    }
};

TEST(LifecycleTest, AFreshStartCreatesTheFilesAndACloseWritesThemInOrder) {
    Player p;
    Lifecycle life(p.layout, p.hooks());
    const CreateResult created = life.create();
    EXPECT_TRUE(created.firstRun);
    // No templates in this program folder: only those three are missing.
    EXPECT_EQ(created.problems.size(), 3) << created.problems.join(u'\n').toStdString();
    // The lists did not exist: the empty ones are written so the files exist.
    EXPECT_EQ(p.log, (QStringList{QStringLiteral("m3u save"), QStringLiteral("fav save")}));
    EXPECT_TRUE(QFileInfo::exists(p.layout.playlistFile()));
    EXPECT_TRUE(QFileInfo::exists(p.layout.bookmarksFile()));
    // The journal is not created at start; only close writes it.
    EXPECT_FALSE(QFileInfo::exists(p.layout.journalFile()));

    const FirstShowResult shown = life.firstShow();
    EXPECT_EQ(shown.playlistSelection, -1);
    EXPECT_FALSE(shown.handOver);
    EXPECT_FALSE(shown.synchronized);

    p.playlist.lines << QStringLiteral("/music/a.mp3");
    life.journal().lines() << QStringLiteral("[12.12.2026 - 10:00:00] Artist - Song");
    life.settings().volume = 55;
    // Each file is complete before the next is written: the playlist first,
    // then the journal, the bookmarks and last the settings.
    p.playlist.onSave = [&] {
        EXPECT_FALSE(QFileInfo::exists(p.layout.journalFile()));
    };
    // At the moment the bookmarks are saved, the journal and playlist must already hold their new
    // content. The playlist is searched for "/music" encoded as UTF-16LE, the form it is written
    // in. Settings.ini must not yet have a Volume key.
    p.bookmarks.onSave = [&] {
        EXPECT_TRUE(test::readFileBytes(p.layout.journalFile()).contains("Artist - Song"));
        EXPECT_TRUE(test::readFileBytes(p.layout.playlistFile())
                        .contains(encodeText(u"/music", TextEncoding::Utf16LE, false)));
        EXPECT_FALSE(IniFile(p.layout.settingsFile()).document().hasKey(u"Settings", u"Volume"));
    };
    // Cleared so that only close's calls are compared.
    p.log.clear();
    const CloseResult closed = life.close(QStringLiteral("Dark.skn"));
    EXPECT_TRUE(closed.ran);
    EXPECT_TRUE(closed.problems.isEmpty()) << closed.problems.join(u'\n').toStdString();
    EXPECT_EQ(p.log, (QStringList{QStringLiteral("m3u save"), QStringLiteral("fav save")}));
    const IniFile settings(p.layout.settingsFile());
    EXPECT_EQ(settings.readInteger(u"Settings", u"Volume", -1), 55);
    // The skin name given to close is stored as a full path, for example "Dark.skn" becomes
    // programFolder + "skins/Dark.skn".
    EXPECT_EQ(settings.readString(u"Settings", u"SkinA"),
              p.layout.programFolder + QStringLiteral("skins/Dark.skn"));
    // The journal gets CR LF after its one line.
    EXPECT_EQ(test::readFileBytes(p.layout.journalFile()),
              QByteArray("[12.12.2026 - 10:00:00] Artist - Song\r\n"));

    // Closing twice (window close, then the quit that follows) writes once.
    p.log.clear();
    EXPECT_FALSE(life.close().ran);
    EXPECT_TRUE(p.log.isEmpty());
}

TEST(LifecycleTest, StartReadsTheListsSettingsAndSelections) {
    Player p;
    p.write(p.layout.playlistFile(), "a\r\nb\r\nc\r\n");
    p.write(p.layout.bookmarksFile(), "y\r\nx\r\n");
    // PL=3 with three playlist entries, and Fav=1 with two bookmarks.
    p.write(p.layout.settingsFile(), "[Settings]\r\nPL=3\r\nFav=1\r\nEQ1=4\r\n");
    Lifecycle life(p.layout, p.hooks());
    const CreateResult created = life.create();
    EXPECT_FALSE(created.firstRun);
    EXPECT_TRUE(created.problems.isEmpty());
    EXPECT_EQ(p.log, (QStringList{QStringLiteral("m3u load"), QStringLiteral("fav load")}));

    p.log.clear();
    const FirstShowResult shown = life.firstShow();
    // firstShow sorts only the bookmarks; the playlist keeps its file order and neither list is
    // loaded again.
    EXPECT_EQ(p.log, QStringList{QStringLiteral("fav sort")});
    EXPECT_EQ(p.bookmarks.lines, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    // "PL" equal to the count names no entry: the selection stays as it is.
    EXPECT_FALSE(shown.playlistSelection);
    EXPECT_EQ(shown.bookmarkSelection, 1);
    EXPECT_EQ(life.settings().eq[0], 4);
    // applied lists each key taken from the file.
    EXPECT_TRUE(shown.settingsRead.applied.contains(QStringLiteral("EQ1")));

    // Only the first showing reads.
    EXPECT_TRUE(life.firstShow().settingsRead.applied.isEmpty());

    struct Case {
        int saved, count;
        std::optional<int> restored;
    };
    // -1 comes back as -1 even with an empty list, and an index from 0 up to count - 1 is kept.
    // Anything else gives no value. For example, 3 of 3 is one past the end, and -7 is neither -1
    // nor in range.
    for (const Case& c : {Case{0, 3, 0}, Case{2, 3, 2}, Case{3, 3, std::nullopt},
                          Case{-1, 0, -1}, Case{0, 0, std::nullopt}, Case{-7, 3, std::nullopt}}) {
        EXPECT_EQ(restoredSelection(c.saved, c.count), c.restored) << c.saved << " of " << c.count;
    }
}

TEST(LifecycleTest, FolderSynchronisationRebuildsThePlaylistOnlyForAnExistingFolder) {
    for (const bool folderExists : {true, false}) {
        Player p;
        const QString folder = p.root.filePath(QStringLiteral("music"));
        if (folderExists) {
            QDir().mkpath(folder);
        }
        p.write(p.layout.playlistFile(), "old.mp3\r\n");
        // Turns synchronisation on for the music folder, whose path goes into the file as UTF-8.
        p.write(p.layout.settingsFile(),
                "[Settings]\r\nSinchronize=1\r\nSinchronizePath=" + folder.toUtf8() + "\r\n");
        Lifecycle life(p.layout, p.hooks());
        life.create();
        // Synchronisation happens in firstShow, not create, so the log is cleared between the two
        // calls.
        p.log.clear();
        const FirstShowResult shown = life.firstShow();
        EXPECT_EQ(shown.synchronized, folderExists);
        if (folderExists) {
            EXPECT_EQ(p.scanned, QStringList{folder});
            EXPECT_EQ(p.playlist.lines,
                      (QStringList{QStringLiteral("a.mp3"), QStringLiteral("z.mp3")}));
            // The playlist is cleared and then sorted; the scan hook is not logged. Its z, a
            // entries come out as a, z, and old.mp3 is gone.
            EXPECT_EQ(p.log.mid(0, 2),
                      (QStringList{QStringLiteral("m3u clear"), QStringLiteral("m3u sort")}));
        } else {
            // Without the folder, the hook never runs and the loaded playlist stays as it was.
            EXPECT_TRUE(p.scanned.isEmpty());
            EXPECT_EQ(p.playlist.lines, QStringList{QStringLiteral("old.mp3")});
        }
    }
}

TEST(LifecycleTest, AHandedOverItemIsOpenedOnceAndTheKeyEmptied) {
    struct Case {
        QByteArray address;
        bool playlist;
    };
    for (const Case& c : {Case{"/home/u/Music/Song One.mp3", false},
                          Case{"/home/u/lists/party.m3u", true},
                          Case{"http://radio.example/stream", false}}) {
        Player p;
        // An unrelated key in the same section checks that only the address is emptied.
        p.write(p.layout.handOverFile(), "[File]\r\nAdress=" + c.address + "\r\nOther=kept\r\n");
        {
            Lifecycle life(p.layout, p.hooks());
            life.create();
            const FirstShowResult shown = life.firstShow();
            ASSERT_TRUE(shown.handOver);
            EXPECT_EQ(shown.handOver->address, QString::fromUtf8(c.address));
            // Only the .m3u address counts as a playlist; a song file and an http stream do not.
            EXPECT_EQ(shown.handOver->isPlaylist(), c.playlist);
            const IniFile asIni(p.layout.handOverFile());
            EXPECT_TRUE(asIni.document().hasKey(u"File", u"Adress"));
            // The key is still present but empty. The "?" fallback would appear if the key had
            // been removed.
            EXPECT_EQ(asIni.readString(u"File", u"Adress", QStringLiteral("?")), QString());
            EXPECT_EQ(asIni.readString(u"File", u"Other"), QStringLiteral("kept"));
        }
        Lifecycle second(p.layout, p.hooks());
        second.create();
        // The second start finds the address empty and hands nothing over, so the item is opened
        // once.
        EXPECT_FALSE(second.firstShow().handOver);
    }
}

TEST(LifecycleTest, JournalIsWrittenBackInTheEncodingItWasRead) {
    const QString line = QStringLiteral("[01.02.2026 - 09:00:00] Кино - Звезда");
    struct Case {
        const char* name;
        TextEncoding encoding;
        bool bom;
    };
    for (const Case& c : {Case{"utf-16le", TextEncoding::Utf16LE, true},
                          Case{"utf-16be", TextEncoding::Utf16BE, true},
                          Case{"utf-8 bom", TextEncoding::Utf8, true},
                          Case{"utf-8", TextEncoding::Utf8, false},
                          Case{"cp1251", TextEncoding::Legacy, false}}) {
        SCOPED_TRACE(c.name);
        Player p;
        // Mixed line ends in; CR LF after every line out.
        const QByteArray original =
            encodeText(line + QStringLiteral("\nsecond\r\nthird"), c.encoding, c.bom);
        p.write(p.layout.journalFile(), original);
        Lifecycle life(p.layout, p.hooks());
        life.create();
        life.firstShow();
        // Three lines are read, whatever their line ends.
        EXPECT_EQ(life.journal().lines().size(), 3);
        life.close();
        EXPECT_EQ(test::readFileBytes(p.layout.journalFile()),
                  encodeText(line + QStringLiteral("\r\nsecond\r\nthird\r\n"), c.encoding, c.bom));
    }
    // A legacy journal that cannot hold a new title becomes UTF-8 with a mark
    // rather than losing it to question marks.
    Player p;
    p.write(p.layout.journalFile(), encodeText(line + u'\n', TextEncoding::Legacy, false));
    // JournalFile is used directly, without Lifecycle, to save a line that the legacy code page
    // cannot hold.
    JournalFile journal;
    ASSERT_TRUE(journal.load(p.layout.journalFile()));
    journal.lines() << QStringLiteral("[01.02.2026 - 09:05:00] 坂本龍一 - Merry Christmas");
    ASSERT_TRUE(journal.save(p.layout.journalFile()));
    const std::optional<TextFile> back = readTextFileLines(p.layout.journalFile());
    ASSERT_TRUE(back);
    // A BOM now present, while the source file had none, shows the encoding changed. Equal lines
    // show the new title survived.
    EXPECT_TRUE(back->hadBom);
    EXPECT_EQ(back->lines, journal.lines());
}

TEST(LifecycleTest, NothingIsWrittenThatWasNotReadFirst) {
    Player p;
    const QByteArray settings = "[Settings]\r\nVolume=12\r\n";
    p.write(p.layout.settingsFile(), settings);
    Lifecycle life(p.layout, p.hooks());
    life.create();
    // Closed before the first show (a signal during start-up): the options
    // were never read and must not be replaced by fallbacks.
    const CloseResult closed = life.close();
    EXPECT_TRUE(closed.problems.isEmpty());
    EXPECT_EQ(test::readFileBytes(p.layout.settingsFile()), settings);

    // A playlist that exists but cannot be read is left alone at close.
    Player q;
    // A folder in place of the playlist makes its load fail, giving the one problem from create.
    QDir().mkpath(q.layout.playlistFile());  // a folder where the file should be
    Lifecycle other(q.layout, q.hooks());
    EXPECT_EQ(other.create().problems.size(), 1);
    // The same trick on settings.ini makes firstShow's read fail.
    QDir().mkpath(q.layout.settingsFile());  // and the settings too
    const FirstShowResult shown = other.firstShow();
    ASSERT_EQ(shown.problems.size(), 1);
    EXPECT_TRUE(shown.problems[0].contains(QStringLiteral("settings.ini")));
    q.log.clear();
    // Neither is touched, so closing has nothing to complain about.
    EXPECT_TRUE(other.close().problems.isEmpty());
    // The playlist was never loaded, so close does not save over it, and the folder is still
    // there.
    EXPECT_FALSE(q.log.contains(QStringLiteral("m3u save")));
    EXPECT_TRUE(QFileInfo(q.layout.playlistFile()).isDir());
}

// The kernel refuses to let a file grow past the limit, as a full disk would.
class FileSizeLimit {
public:
    // Saves the old limit and handler, ignores SIGXFSZ and lowers the soft RLIMIT_FSIZE. With the
    // signal ignored, a write past the limit fails with an error instead of ending the test
    // process.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_saved;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    // Puts back the soft limit and the handler so later tests write normally. The hard limit was
    // never lowered, so raising the soft limit again is allowed.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

TEST(LifecycleTest, AnInterruptedShutdownLeavesEveryOldFileWhole) {
    Player p;
    const QByteArray list = encodeText(QStringLiteral("#EXTM3U\r\n/m/old.mp3\r\n"),
                                       TextEncoding::Utf16LE, true);
    const QByteArray fav = encodeText(QStringLiteral("#EXTM3U\r\n"), TextEncoding::Utf16LE, true);
    const QByteArray journal = "[old] line\r\n";
    const QByteArray settings = "[Settings]\r\nVolume=12\r\n";
    p.write(p.layout.playlistFile(), list);
    p.write(p.layout.bookmarksFile(), fav);
    p.write(p.layout.journalFile(), journal);
    p.write(p.layout.settingsFile(), settings);
    QDir().mkpath(p.layout.eqProfilesFolder());
    // Hidden entries are included, so a leftover temporary file would show as an extra name after
    // close.
    const QStringList before = QDir(p.layout.dataFolder).entryList(QDir::AllEntries | QDir::Hidden);

    Lifecycle life(p.layout, p.hooks());
    life.create();
    life.firstShow();
    // Fifty new entries per list make every new file far larger than the limit.
    for (int i = 0; i < 50; ++i) {
        p.playlist.lines << QStringLiteral("/music/track %1.mp3").arg(i);
        p.bookmarks.lines << QStringLiteral("/music/fav %1.mp3").arg(i);
        life.journal().lines() << QStringLiteral("[12.12.2026 - 10:%1:00] A title").arg(i);
    }
    CloseResult closed;
    {
        // The 8-byte limit holds only inside this block, so the reads that follow work normally.
        const FileSizeLimit limit(8);
        closed = life.close();
    }
    // One problem for each of playlist, bookmarks, journal and settings.
    EXPECT_EQ(closed.problems.size(), 4) << closed.problems.join(u'\n').toStdString();
    // Each old file is byte for byte unchanged, so every failed save stopped before the old file
    // was replaced.
    EXPECT_EQ(test::readFileBytes(p.layout.playlistFile()), list);
    EXPECT_EQ(test::readFileBytes(p.layout.bookmarksFile()), fav);
    EXPECT_EQ(test::readFileBytes(p.layout.journalFile()), journal);
    EXPECT_EQ(test::readFileBytes(p.layout.settingsFile()), settings);
    // No half-written temporary file is left behind either.
    EXPECT_EQ(QDir(p.layout.dataFolder).entryList(QDir::AllEntries | QDir::Hidden), before);
}

}  // namespace
}  // namespace quira
