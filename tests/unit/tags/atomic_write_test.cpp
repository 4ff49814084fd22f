// A tag write never damages the file: failures at every step leave the
// original byte for byte as it was, no temporary file behind, and a reason.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <taglib/tbytevector.h>
#include <unistd.h>

#include "core/tags/bass_deck_tag.h"
#include "core/tags/taglib/tag_io.h"
#include "tag_fixtures.h"

namespace quira {
namespace {

// Every entry but . and .., hidden files and subfolders included, so any leftover temporary shows
// up; QDir sorts by name, hence the order of the expected lists.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs |
                                  QDir::NoDotAndDotDot);
}

// Lowers the file-size limit for its lifetime; writes past it fail with EFBIG
// instead of killing the process (root ignores permissions, not this limit).
class FileSizeLimit {
public:
    // Ignoring SIGXFSZ first matters: its default action ends the process, while ignored it lets
    // the crossing write fail with EFBIG. Only the soft limit drops, so the saved hard limit still
    // allows raising it back.
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

class AtomicWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path =
            test::makeFfmpegFile(m_dir, QStringLiteral("song.mp3"),
                                 {QStringLiteral("title=Song"), QStringLiteral("artist=Band")});
        ASSERT_FALSE(m_path.isEmpty());
        // The helper leaves tone.wav beside the song; removing it leaves exactly the two names
        // expectUntouched expects.
        ASSERT_TRUE(QFile::remove(m_dir.filePath(QStringLiteral("tone.wav"))));
        // The reference every failed write is compared against, taken before any change.
        m_original = test::readFileBytes(m_path);
        m_tag.LoadFile(m_path);
        ASSERT_TRUE(m_tag.Loaded());
        m_cover = m_dir.filePath(QStringLiteral("cover.png"));
        // A picture large enough that the tag must grow past its padding.
        ASSERT_TRUE(test::writeFileBytes(m_cover, test::makeImage("PNG", 300, 300)));
    }

    // Checks both parts of the promise: unchanged bytes, and only cover.png and song.mp3 in the
    // folder, so a leftover temporary fails the test.
    void expectUntouched() {
        EXPECT_EQ(test::readFileBytes(m_path), m_original);
        EXPECT_EQ(entries(m_dir.path()),
                  (QStringList{QStringLiteral("cover.png"), QStringLiteral("song.mp3")}));
    }

    QTemporaryDir m_dir;
    QString m_path;
    QString m_cover;
    QByteArray m_original;
    TBassTag m_tag;
};

TEST_F(AtomicWriteTest, ReadOnlyFileStaysAsItIs) {
    // Both writes must fail, the first naming read-only, and the mode must still be 0444
    // afterwards.
    ASSERT_EQ(chmod(QFile::encodeName(m_path).constData(), 0444), 0);
    m_tag.tag.Title = QStringLiteral("Changed");
    QString error;
    EXPECT_FALSE(m_tag.SaveToFile(&error));
    EXPECT_TRUE(error.contains(u"read-only")) << error.toStdString();
    EXPECT_FALSE(m_tag.SavePictureByFile(m_cover, false, &error));
    expectUntouched();
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(m_path).constData(), &st), 0);
    // Masking with 07777 drops the file-type bits, so 0444 compares exactly.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// Makes a folder read-only for its lifetime: by its mode for a normal user,
// by the immutable attribute for root, who ignores modes.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : m_path(QFile::encodeName(path)) {
        // For a normal user mode 0555 forbids creating, renaming or removing entries in the
        // folder.
        if (geteuid() != 0) {
            m_ok = chmod(m_path.constData(), 0555) == 0;
            return;
        }
        const int fd = open(m_path.constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        // The current flags are read and the immutable bit ORed in, keeping the others; the set
        // runs only if open and read succeeded, and m_ok needs all three.
        m_ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
               (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        m_immutable = m_ok;
        if (fd >= 0) {
            close(fd);
        }
    }
    ~ReadOnlyFolder() {
        // Without the immutable bit, including a failed attempt as root, mode 0700 restores write
        // access so QTemporaryDir can remove the folder.
        if (!m_immutable) {
            chmod(m_path.constData(), 0700);
            return;
        }
        const int fd = open(m_path.constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            // Only the immutable bit is cleared; left set, not even root could delete the folder.
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) {
            close(fd);
        }
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool ok() const { return m_ok; }

private:
    QByteArray m_path;
    bool m_ok = false;
    bool m_immutable = false;
};

TEST_F(AtomicWriteTest, ReadOnlyFolderStaysAsItIs) {
    m_tag.tag.Title = QStringLiteral("Changed");
    QString error;
    bool saved = true;
    bool pictured = true;
    {
        // The scope makes the folder writable again before the checks; GTEST_SKIP returns early
        // and the destructor still runs.
        const ReadOnlyFolder readOnly(m_dir.path());
        if (!readOnly.ok()) {
            GTEST_SKIP() << "cannot make a folder read-only here";
        }
        saved = m_tag.SaveToFile(&error);
        pictured = m_tag.SavePictureByFile(m_cover, false);
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(pictured);
    EXPECT_FALSE(error.isEmpty());
    expectUntouched();
}

TEST_F(AtomicWriteTest, FullDiskWhileCopyingKeepsTheOriginal) {
    m_tag.tag.Title = QStringLiteral("Changed");
    QString error;
    {
        // The limit applies to every file the process writes: at half the size, e.g. 20000 bytes
        // for a 40000-byte song, no file can reach the song's length.
        const FileSizeLimit limit(static_cast<rlim_t>(m_original.size() / 2));
        EXPECT_FALSE(m_tag.SaveToFile(&error));
    }
    EXPECT_FALSE(error.isEmpty());
    expectUntouched();
}

TEST_F(AtomicWriteTest, FullDiskWhileTagLibGrowsTheTagKeepsTheOriginal) {
    QString error;
    {
        // Room for a full copy plus 64 bytes, but not for the tag grown by the 300 by 300 picture,
        // so the failure comes while TagLib grows the tag.
        const FileSizeLimit limit(static_cast<rlim_t>(m_original.size() + 64));
        EXPECT_FALSE(m_tag.SavePictureByFile(m_cover, false, &error));
    }
    EXPECT_TRUE(error.contains(u"too large") || error.contains(u"File too large"))
        << error.toStdString();
    expectUntouched();
    // The same write succeeds once there is room, and keeps the audio.
    ASSERT_TRUE(m_tag.SavePictureByFile(m_cover, false, &error)) << error.toStdString();
    const QByteArray written = test::readFileBytes(m_path);
    // The first 2000 bytes are treated as the tag's possible extent; the rest must reappear
    // unchanged at the end.
    EXPECT_TRUE(written.endsWith(m_original.right(m_original.size() - 2000)));
}

TEST_F(AtomicWriteTest, VanishedFileIsNotCreatedAgain) {
    ASSERT_TRUE(QFile::remove(m_path));
    m_tag.tag.Title = QStringLiteral("Changed");
    // Neither write may recreate the deleted song or leave a temporary: only cover.png remains.
    EXPECT_FALSE(m_tag.SaveToFile());
    EXPECT_FALSE(m_tag.SavePictureByFile(m_cover, false));
    EXPECT_EQ(entries(m_dir.path()), QStringList{QStringLiteral("cover.png")});
}

TEST_F(AtomicWriteTest, FolderReplacedByAFileFailsCleanly) {
    // The file's folder is now a regular file: every path through it fails.
    const QString sub = m_dir.filePath(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkdir(sub));
    const QString inner = sub + QStringLiteral("/song.mp3");
    ASSERT_TRUE(QFile::copy(m_path, inner));
    // Loaded while sub is a folder; once sub is a regular file, every path through it fails with
    // ENOTDIR.
    TBassTag tag;
    tag.LoadFile(inner);
    ASSERT_TRUE(tag.Loaded());
    ASSERT_TRUE(QFile::remove(inner));
    ASSERT_TRUE(QDir().rmdir(sub));
    ASSERT_TRUE(test::writeFileBytes(sub, "a file where a folder was"));
    tag.tag.Title = QStringLiteral("Changed");
    EXPECT_FALSE(tag.SaveToFile());
    tag.AUDIOSetTitleW(QStringLiteral("Changed"));
    // Both write routes must fail and leave a reason; the file standing in for the folder stays as
    // written.
    EXPECT_FALSE(tag.AUDIOSaveChangesToFileW(inner));
    EXPECT_FALSE(tag.lastError().isEmpty());
    EXPECT_EQ(test::readFileBytes(sub), QByteArray("a file where a folder was"));
}

TEST_F(AtomicWriteTest, FailedEditLeavesNoTraceAndKeepsPermissionsOnSuccess) {
    QString error;
    // The edit writes garbage at offset 0, then reports failure; its reason must reach error and
    // its writes must not reach the song.
    EXPECT_FALSE(tags::editFileAtomically(
        m_path,
        [](tags::FdStream& stream, QString* reason) {
            stream.insert(TagLib::ByteVector("garbage"), 0, 0);
            *reason = QStringLiteral("stopped halfway");
            return false;
        },
        &error));
    EXPECT_TRUE(error.contains(u"stopped halfway"));
    expectUntouched();

    // Saving through a symbolic link must write the target, keep its mode 0640 and the link, and
    // add no entries.
    ASSERT_EQ(chmod(QFile::encodeName(m_path).constData(), 0640), 0);
    const QString link = m_dir.filePath(QStringLiteral("link.mp3"));
    ASSERT_TRUE(QFile::link(m_path, link));
    TBassTag tag;
    tag.LoadFile(link);
    tag.tag.Title = QStringLiteral("Through a link");
    ASSERT_TRUE(tag.SaveToFile(&error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());  // the link stays a link
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(m_path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    TBassTag reader;
    reader.LoadFile(m_path);
    EXPECT_EQ(reader.tag.Title, QStringLiteral("Through a link"));
    EXPECT_EQ(entries(m_dir.path()),
              (QStringList{QStringLiteral("cover.png"), QStringLiteral("link.mp3"),
                           QStringLiteral("song.mp3")}));
}

TEST(FdStreamTest, InsertAndRemoveMoveTheTailIntact) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.bin"));
    // Longer than the stream's 1 MiB copy chunk, with a pattern that shows shifts.
    QByteArray data(3 * 1024 * 1024 + 123, '\0');
    for (qsizetype i = 0; i < data.size(); ++i) {
        // The pattern's offset shifts every 251 bytes, so a tail moved by a wrong amount no longer
        // matches.
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    ASSERT_TRUE(test::writeFileBytes(path, data));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    tags::FdStream stream(file.handle(), "data.bin");

    // Each call is mirrored on a QByteArray: insert(data, start, n) replaces n bytes at start,
    // removeBlock(start, n) drops n. The removal crosses chunk boundaries; the final length is 3
    // MiB + 123 + 6 - 3 - 2 MiB = 1 MiB + 126 bytes.
    QByteArray expected = data;
    stream.insert(TagLib::ByteVector("HEADER", 6), 10, 0);  // grow
    expected.insert(10, "HEADER");
    stream.insert(TagLib::ByteVector("xy", 2), 2, 5);  // shrink
    expected.replace(2, 5, "xy");
    stream.insert(TagLib::ByteVector("SAME", 4), 100, 4);  // same size
    expected.replace(100, 4, "SAME");
    stream.removeBlock(1024 * 1024 - 3, 2 * 1024 * 1024);
    expected.remove(1024 * 1024 - 3, 2 * 1024 * 1024);
    EXPECT_FALSE(stream.failed()) << stream.error().toStdString();
    EXPECT_EQ(stream.length(), expected.size());
    // Closing the QFile closes the descriptor the stream still holds.
    file.close();
    EXPECT_TRUE(test::readFileBytes(path) == expected);

    stream.seek(0);
    EXPECT_EQ(stream.readBlock(4).size(), 0u);  // closed descriptor: an error, not a crash
    EXPECT_TRUE(stream.failed());
}

}  // namespace
}  // namespace quira
