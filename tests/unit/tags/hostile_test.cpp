// Broken and hostile files: truncated frames, sizes past the end of the file,
// a 50 MB picture, invalid UTF-16, garbage under audio names, a FIFO. They
// are read as far as possible or skipped; never a crash or a hang, and a
// write that fails leaves the file as it was.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/tags/bass_deck_tag.h"
#include "tag_fixtures.h"

namespace quira {
namespace {

// Writes n as an ID3v2 syncsafe integer: four bytes of seven bits each, most significant first, so
// no byte has its high bit set. Example: 1000 = 7 * 128 + 104 gives 00 00 07 68. Bits above the
// 28th are dropped, so 0x0FFFFFFF is the largest size this can express.
QByteArray syncsafe(quint32 n) {
    QByteArray out(4, '\0');
    for (int i = 3; i >= 0; --i) {
        out[i] = static_cast<char>(n & 0x7F);
        n >>= 7;
    }
    return out;
}

// Plain 32-bit big-endian, the form ID3v2.3 uses for frame sizes; 0x0FFFFFFF becomes 0F FF FF FF
// and 500 becomes 00 00 01 F4.
QByteArray bigEndian(quint32 n) {
    QByteArray out(4, '\0');
    for (int i = 3; i >= 0; --i) {
        out[i] = static_cast<char>(n & 0xFF);
        n >>= 8;
    }
    return out;
}

// An ID3v2.3 frame whose size field says `declared` (the payload's size when -1).
QByteArray frame(const char* id, const QByteArray& payload, qint64 declared = -1) {
    // The 10-byte frame header is the 4-byte ID, the 4-byte size and two zero flag bytes. Because
    // `declared` need not match the payload, a frame can claim to end far past the bytes that
    // really follow it.
    return QByteArray(id, 4) +
           bigEndian(static_cast<quint32>(declared < 0 ? payload.size() : declared)) +
           QByteArray(2, '\0') + payload;
}

// The 10-byte ID3v2.3 header: "ID3", version 3.0, no flags, then the syncsafe size of everything
// after the header. `declared` overrides that size so a tag can claim more than it holds, at most
// 0x0FFFFFFF.
QByteArray id3(const QByteArray& frames, qint64 declared = -1) {
    return QByteArray("ID3\x03\x00\x00", 6) +
           syncsafe(static_cast<quint32>(declared < 0 ? frames.size() : declared)) + frames;
}

// Everything a caller may do with a file; a failed save must leave it intact.
void exercise(const QString& path) {
    // The trace names the file in every failure, since one test runs this on dozens of files.
    SCOPED_TRACE(path.toStdString());
    TBassTag tag;
    tag.LoadFile(path);
    QByteArray picture;
    // Whatever the bytes are, the extracted type must be "none" or a picture MIME. The result of
    // getPicture is not checked; the call only has to return.
    const QString mime = tag.AUDIOPictureExtract(&picture);
    EXPECT_TRUE(mime == u"none" || IsPictureMime(mime));
    QImage image;
    QString error;
    tag.getPicture(&image, &error);
    // A file that did not load must refuse to save, and no further step applies to it.
    if (!tag.Loaded()) {
        EXPECT_FALSE(tag.SaveToFile());
        return;
    }
    // The snapshot taken before the save lets a failed save be compared byte for byte with the
    // untouched file.
    const QByteArray before = test::readFileBytes(path);
    tag.tag.Title = QStringLiteral("Repaired");
    tag.tag.Artist = QStringLiteral("Someone");
    // Both outcomes pass. A save that succeeds must survive a fresh load with the new title; a
    // save that fails must give an error message and leave every byte as it was.
    if (tag.SaveToFile(&error)) {
        TBassTag reader;
        reader.LoadFile(path);
        EXPECT_TRUE(reader.Loaded());
        EXPECT_EQ(reader.tag.Title, QStringLiteral("Repaired"));
    } else {
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(test::readFileBytes(path), before);
    }
}

// Each test gets its own temporary folder. SetUp fills m_audio with the bytes of a plain MP3 made
// there, which serves as real audio behind the hostile tags.
class HostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString mp3 = test::makePlainMp3(m_dir);
        ASSERT_FALSE(mp3.isEmpty());
        m_audio = test::readFileBytes(mp3);
        // With more than 10000 bytes, the 3000-byte slice used below is surely only a fragment of
        // the audio.
        ASSERT_GT(m_audio.size(), 10000);
    }
    // The path is returned even when the write fails; only a non-fatal expectation records the
    // failure.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(test::writeFileBytes(path, bytes));
        return path;
    }
    QTemporaryDir m_dir;
    QByteArray m_audio;
};

TEST_F(HostileTest, BrokenId3v2FramesAreReadAsFarAsPossible) {
    // Text frame payload: encoding byte 0 (ISO-8859-1), then the text with no terminator, 6 bytes
    // in all.
    const QByteArray title = frame("TIT2", QByteArray("\x00Title", 6));
    const QByteArray artist = frame("TPE1", QByteArray("\x00"
                                                       "Artist",
                                                       7));
    struct Case {
        const char* name;
        QByteArray bytes;
        // Compared with Loaded() below.
        bool audio;  // the MPEG audio is still found
    };
    // truncated_frame: the tag claims 1000 bytes and TALB claims 500, but the cut to 40 bytes
    // keeps only the 10-byte header, the 16-byte TIT2, TALB's header and its 4 real bytes, and no
    // audio at all. frame_past_eof lies only inside a frame, so the tag's own size still leads to
    // the audio. tag_past_eof makes the tag itself claim 0x0FFFFFFF over a 3000-byte slice.
    // nul_frame_ids puts ten zero bytes where a frame header should be. only_header is a bare
    // ID3v2.4 header of size zero.
    const Case cases[] = {
        {"truncated_frame",
         id3(title + frame("TALB",
                           "\x00"
                           "Alb",
                           500),
             1000)
             .left(40),
         false},
        {"frame_past_eof",
         id3(title + frame("TALB",
                           "\x00"
                           "Alb",
                           0x0FFFFFFF)) +
             m_audio,
         true},
        {"tag_past_eof", id3(title + artist, 0x0FFFFFFF) + m_audio.left(3000), false},
        {"zero_sizes", id3(frame("TIT2", {}) + frame("TPE1", {}) + frame("APIC", {})) + m_audio,
         true},
        {"apic_fields_cut",
         id3(title + artist + frame("APIC", QByteArray("\x00image/jp", 9))) + m_audio, true},
        {"invalid_utf16",
         id3(frame("TIT2", QByteArray("\x01\xFF\xFE\x00\xD8\x41", 6)) +
             frame("TPE1", QByteArray("\x01\x00\xDC\x00\xD8\x00", 6)) +
             frame("COMM", QByteArray("\x01"
                                      "eng"
                                      "\xFE\xFF\xD8\x00\x00\x00\xFF\xFE\x00\xDC\x41",
                                      15))) +
             m_audio,
         true},
        {"nul_frame_ids", id3(QByteArray(10, '\0') + title) + m_audio, true},
        {"only_header", QByteArray("ID3\x04\x00\x00", 6), false},
    };
    // Each case is loaded twice. Here the test checks whether audio is found; inside exercise it
    // also tries the picture calls and a save.
    for (const Case& c : cases) {
        const QString path = write(QString::fromLatin1(c.name) + QStringLiteral(".mp3"), c.bytes);
        TBassTag tag;
        tag.LoadFile(path);
        EXPECT_EQ(tag.Loaded(), c.audio) << c.name;
        exercise(path);
    }
}

TEST_F(HostileTest, AFiftyMegabytePictureIsReadWithoutTrouble) {
    // APIC payload, 14 bytes: encoding 0, "image/jpeg" with its NUL, picture type 3 (front cover),
    // an empty description ending in NUL. Then come 50 MiB of 0x5a, which is no image at all.
    QByteArray apic("\x00image/jpeg\x00\x03\x00", 14);
    apic += QByteArray(50 * 1024 * 1024, '\x5a');
    // The tag is a little over 52 million bytes, well under the 0x0FFFFFFF (about 268 million)
    // that a syncsafe size can state.
    const QByteArray tagBytes = id3(frame("TIT2", QByteArray("\x00Title", 6)) +
                                    frame("TPE1", QByteArray("\x00"
                                                             "Artist",
                                                             7)) +
                                    frame("APIC", apic));
    const QString path = write(QStringLiteral("big.mp3"), tagBytes + m_audio);
    TBassTag tag;
    tag.LoadFile(path);
    ASSERT_TRUE(tag.Loaded());
    EXPECT_EQ(tag.tag.Title, QStringLiteral("Title"));
    // The length is that of the audio behind the tag; the 50 MB in front of it does not count.
    EXPECT_EQ(tag.tag.Duration, 1);
    QByteArray picture;
    EXPECT_EQ(tag.AUDIOPictureExtract(&picture), QStringLiteral("image/jpeg"));
    EXPECT_EQ(picture.size(), 50 * 1024 * 1024);
    QImage image;
    QString error;
    EXPECT_FALSE(tag.getPicture(&image, &error));  // not a JPEG at all
    EXPECT_FALSE(error.isEmpty());
    // Writing keeps the picture.
    tag.tag.Title = QStringLiteral("New");
    // ASSERT, so the reload below runs only after a save that worked.
    ASSERT_TRUE(tag.SaveToFile(&error)) << error.toStdString();
    TBassTag reader;
    reader.LoadFile(path);
    EXPECT_EQ(reader.tag.Title, QStringLiteral("New"));
    EXPECT_EQ(reader.AUDIOPictureExtract(&picture), QStringLiteral("image/jpeg"));
    EXPECT_EQ(picture.size(), 50 * 1024 * 1024);
}

TEST_F(HostileTest, GarbageEmptyAndCutFilesUnderAudioNames) {
    QRandomGenerator random(4);  // fixed seed: the same garbage every run
    QByteArray garbage(64 * 1024, '\0');
    for (char& byte : garbage) {
        // bounded(256) yields 0 to 255, so every byte value can occur.
        byte = static_cast<char>(random.bounded(256));
    }
    // The same 64 KiB of garbage, and an empty file, are written under each suffix, so every
    // format's reading path sees them.
    const char* suffixes[] = {"mp3", "flac", "ogg", "opus", "m4a", "wma",
                              "ape", "mpc",  "wv",  "tta",  "wav", "aiff"};
    for (const char* suffix : suffixes) {
        const QString name = QString::fromLatin1(suffix);
        exercise(write(QStringLiteral("garbage.") + name, garbage));
        exercise(write(QStringLiteral("empty.") + name, {}));
    }
    // Real files of each kind, cut short.
    for (const char* name : {"real.flac", "real.ogg", "real.opus", "real.m4a", "real.wma"}) {
        // A real file with a title and an artist, made by the ffmpeg program.
        const QString path =
            test::makeFfmpegFile(m_dir, QString::fromLatin1(name),
                                 {QStringLiteral("title=T"), QStringLiteral("artist=A")});
        ASSERT_FALSE(path.isEmpty());
        const QByteArray bytes = test::readFileBytes(path);
        // Three cuts of each file: 60 bytes, which leaves little beyond the first headers; half
        // the file; and all but the last byte. The cut size goes into the name, so the names stay
        // distinct.
        for (const qsizetype cut : {qsizetype(60), bytes.size() / 2, bytes.size() - 1}) {
            exercise(write(QStringLiteral("cut%1.").arg(cut) + QFileInfo(path).suffix(),
                           bytes.left(cut)));
        }
    }
}

TEST_F(HostileTest, FlacPictureBlockWithLengthsPastTheEnd) {
    const QString path = test::makeFfmpegFile(
        m_dir, QStringLiteral("pic.flac"), {QStringLiteral("title=T"), QStringLiteral("artist=A")});
    ASSERT_FALSE(path.isEmpty());
    // The PNG is written to disk because SavePictureByFile takes a path.
    const QString cover = write(QStringLiteral("cover.png"), test::makeImage("PNG"));
    TBassTag tag;
    tag.LoadFile(path);
    ASSERT_TRUE(tag.SavePictureByFile(cover, false));
    const QByteArray good = test::readFileBytes(path);
    // Offsets below are counted from the MIME text inside the FLAC picture block. The block starts
    // with a 1-byte type and a 3-byte length, followed by a 4-byte picture type and a 4-byte MIME
    // length. The MIME text therefore begins 12 bytes in, and the block length sits at mime - 11.
    const qsizetype mime = good.indexOf("image/png");
    // More than 12 bytes must precede the MIME, or the block header would not fit before it.
    ASSERT_GT(mime, 12);
    QByteArray blockTooLong = good;
    // The block claims 0xFFFFFF bytes, about 16 MiB, far more than the file holds.
    blockTooLong.replace(mime - 11, 3, QByteArray("\xFF\xFF\xFF", 3));
    QByteArray dataTooLong = good;
    // Past the 9 MIME bytes come a 4-byte description length (the offset counts no description
    // text) and 16 bytes of width, height, depth and colour count; the next 4 bytes are the
    // picture data length.
    dataTooLong.replace(mime + 9 + 4 + 16, 4, QByteArray("\x7F\xFF\xFF\xFF", 4));
    QByteArray mimeTooLong = good;
    // The 4 bytes before the MIME text are its length.
    mimeTooLong.replace(mime - 4, 4, QByteArray("\x7F\xFF\xFF\xFF", 4));
    exercise(write(QStringLiteral("block.flac"), blockTooLong));
    exercise(write(QStringLiteral("data.flac"), dataTooLong));
    exercise(write(QStringLiteral("mime.flac"), mimeTooLong));
}

TEST_F(HostileTest, ContainerSizesThatLie) {
    const QString m4a = test::makeFfmpegFile(
        m_dir, QStringLiteral("box.m4a"), {QStringLiteral("title=T"), QStringLiteral("artist=A")});
    const QString wma = test::makeFfmpegFile(
        m_dir, QStringLiteral("obj.wma"), {QStringLiteral("title=T"), QStringLiteral("artist=A")});
    ASSERT_FALSE(m4a.isEmpty());
    ASSERT_FALSE(wma.isEmpty());
    const QByteArray mp4 = test::readFileBytes(m4a);
    const QByteArray asf = test::readFileBytes(wma);
    // A single counter numbers the files of both loops, so no name repeats.
    int n = 0;
    // MP4 boxes: a 32-bit size before the name; 0 means "to the end", 1 a
    // 64-bit size follows.
    for (const char* box : {"moov", "trak", "udta", "meta", "ilst", "\xA9nam"}) {
        // indexOf finds the first occurrence only. A result below 4 means the name is missing (-1)
        // or leaves no room for a size field before it, and that name is skipped. "\xA9nam" is the
        // MP4 title item.
        const qsizetype at = mp4.indexOf(box);
        if (at < 4) {
            continue;
        }
        // Four lies: 0 ("to the end"), 1 (a 64-bit size follows, but the next bytes are the box
        // name), 7 (smaller than the 8-byte box header itself), and 0xFFFFFFFF (far past the end).
        for (const QByteArray& size :
             {QByteArray("\0\0\0\0", 4), QByteArray("\0\0\0\1", 4), QByteArray("\0\0\0\7", 4),
              QByteArray("\xFF\xFF\xFF\xFF", 4)}) {
            QByteArray bytes = mp4;
            bytes.replace(at - 4, 4, size);
            exercise(write(QStringLiteral("box%1.m4a").arg(++n), bytes));
        }
    }
    // ASF objects: a 16-byte GUID, then a 64-bit little-endian size.
    for (const qsizetype at : {qsizetype(16), qsizetype(30 + 16)}) {
        for (const QByteArray& size :
             {QByteArray(8, '\0'), QByteArray(8, '\xFF'), QByteArray("\x10\0\0\0\0\0\0\0", 8)}) {
            QByteArray bytes = asf;
            bytes.replace(at, 8, size);
            exercise(write(QStringLiteral("obj%1.wma").arg(++n), bytes));
        }
    }
}

TEST_F(HostileTest, FifoAndFolderAreNotOpened) {
    const QString fifo = m_dir.filePath(QStringLiteral("pipe.mp3"));
    // mkfifo makes a named pipe that only the owner can read and write. Opening it for reading
    // would wait for a writer that never comes.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TBassTag tag;
    tag.LoadFile(fifo);  // would block for ever if opened
    EXPECT_FALSE(tag.Loaded());
    const QString folder = m_dir.filePath(QStringLiteral("folder.flac"));
    // A folder whose name carries an audio suffix.
    ASSERT_TRUE(QDir().mkdir(folder));
    tag.LoadFile(folder);
    EXPECT_FALSE(tag.Loaded());
}

}  // namespace
}  // namespace quira
