// LoadFile reads what writers that are not ours wrote: lame, the ffmpeg
// program and python3-mutagen, in every format the player tags.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/common/text_codec.h"
#include "core/tags/bass_deck_tag.h"
#include "tag_fixtures.h"

namespace quira {
namespace {

// One format to test: the file name whose suffix picks ffmpeg's output format, the format ID
// expected back, and the sample rate expected after encoding.
struct FfmpegCase {
    const char* file;
    TAudioFormatID format;
    int sampleRate;
};

class FfmpegReadTest : public ::testing::TestWithParam<FfmpegCase> {};

TEST_P(FfmpegReadTest, ReadsEveryFieldFfmpegWrote) {
    const FfmpegCase& c = GetParam();
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    const QString path = dir.filePath(QString::fromLatin1(c.file));
    // A WAV tone is the source that ffmpeg encodes into each format.
    ASSERT_TRUE(test::writeSineWav(wav));
    // Cyrillic values check that non-Latin text survives each format's text encoding.
    ASSERT_TRUE(test::encodeWithFfmpeg(
        wav, path,
        {QStringLiteral("title=Песня о тебе"), QStringLiteral("artist=Исполнитель"),
         QStringLiteral("album=Альбом"), QStringLiteral("comment=Комментарий"),
         QStringLiteral("composer=Композитор"), QStringLiteral("genre=Rock"),
         QStringLiteral("track=3/12"), QStringLiteral("date=2021")}));

    TBassTag tag;
    tag.LoadFile(path);
    ASSERT_TRUE(tag.Loaded());
    EXPECT_EQ(tag.FileFormat(), c.format);
    EXPECT_TRUE(tag.TagExists());
    EXPECT_EQ(tag.LastFile(), path);
    EXPECT_EQ(tag.tag.Title, QStringLiteral("Песня о тебе"));
    EXPECT_EQ(tag.tag.Artist, QStringLiteral("Исполнитель"));
    EXPECT_EQ(tag.tag.Album, QStringLiteral("Альбом"));
    EXPECT_EQ(tag.tag.Comment, QStringLiteral("Комментарий"));
    EXPECT_EQ(tag.tag.Composer, QStringLiteral("Композитор"));
    EXPECT_EQ(tag.tag.Genre, QStringLiteral("Rock"));
    // Either form passes, so a format that keeps only the track number, without the total, is
    // still accepted.
    EXPECT_TRUE(tag.tag.Track == u"3/12" || tag.tag.Track == u"3") << tag.tag.Track.toStdString();
    EXPECT_EQ(tag.tag.Year, QStringLiteral("2021"));
    EXPECT_EQ(tag.tag.Duration, 1);
    EXPECT_EQ(tag.tag.SampleRate, c.sampleRate);
    EXPECT_EQ(tag.tag.Channels, 2);
    EXPECT_EQ(tag.tag.ChannelMode, QStringLiteral("Stereo"));
    EXPECT_GT(tag.tag.BitRate, 0);
    // The reported size must equal the size on disk, tag bytes included.
    EXPECT_EQ(tag.tag.FileSize, QFileInfo(path).size());
}

// Opus files are expected to report the OGGVORBIS format ID, at 48000 Hz rather than 44100.
INSTANTIATE_TEST_SUITE_P(
    Formats, FfmpegReadTest,
    ::testing::Values(FfmpegCase{"a.flac", TAudioFormatID::FLAC, 44100},
                      FfmpegCase{"a.ogg", TAudioFormatID::OGGVORBIS, 44100},
                      FfmpegCase{"a.opus", TAudioFormatID::OGGVORBIS, 48000},
                      FfmpegCase{"a.m4a", TAudioFormatID::MP4M4A, 44100},
                      FfmpegCase{"a.wma", TAudioFormatID::WMA, 44100}),
    [](const auto& param) {
        // Names each test after the suffix: flac, ogg, opus, m4a, wma.
        return QFileInfo(QString::fromLatin1(param.param.file)).suffix().toStdString();
    });

TEST(LameReadTest, ReadsTheTagsLameWrote) {
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    const QString path = dir.filePath(QStringLiteral("lame.mp3"));
    ASSERT_TRUE(test::writeSineWav(wav));
    // -b 128 sets a constant 128 kbit/s, --add-id3v2 makes lame write an ID3v2 tag, and --tv sets
    // the raw TCOM (composer) frame, for which lame has no short option.
    ASSERT_TRUE(test::runLame({QStringLiteral("-b"),
                               QStringLiteral("128"),
                               QStringLiteral("--add-id3v2"),
                               QStringLiteral("--tt"),
                               QStringLiteral("Lame Title"),
                               QStringLiteral("--ta"),
                               QStringLiteral("Lame Artist"),
                               QStringLiteral("--tl"),
                               QStringLiteral("Lame Album"),
                               QStringLiteral("--ty"),
                               QStringLiteral("1999"),
                               QStringLiteral("--tc"),
                               QStringLiteral("made by lame"),
                               QStringLiteral("--tn"),
                               QStringLiteral("7/9"),
                               QStringLiteral("--tg"),
                               QStringLiteral("Jazz"),
                               QStringLiteral("--tv"),
                               QStringLiteral("TCOM=Lame Composer"),
                               wav,
                               path}));
    TBassTag tag;
    tag.LoadFile(path);
    ASSERT_TRUE(tag.Loaded());
    EXPECT_EQ(tag.FileFormat(), TAudioFormatID::MPEG);
    EXPECT_TRUE(tag.TagExists());
    EXPECT_TRUE(tag.ID3V2ExistsW());
    EXPECT_EQ(tag.tag.Title, QStringLiteral("Lame Title"));
    EXPECT_EQ(tag.tag.Artist, QStringLiteral("Lame Artist"));
    EXPECT_EQ(tag.tag.Album, QStringLiteral("Lame Album"));
    EXPECT_EQ(tag.tag.Comment, QStringLiteral("made by lame"));
    EXPECT_EQ(tag.tag.Composer, QStringLiteral("Lame Composer"));
    EXPECT_EQ(tag.tag.Genre, QStringLiteral("Jazz"));
    EXPECT_EQ(tag.tag.Track, QStringLiteral("7/9"));
    EXPECT_EQ(tag.tag.Year, QStringLiteral("1999"));
    EXPECT_EQ(tag.tag.Duration, 1);
    EXPECT_EQ(tag.tag.SampleRate, 44100);
    EXPECT_EQ(tag.tag.Channels, 2);
    // Joint Stereo, not plain Stereo, is the mode expected from lame's encode of the stereo tone.
    EXPECT_EQ(tag.tag.ChannelMode, QStringLiteral("Joint Stereo"));
    // TagLib averages over the whole file (LAME info frame, padding).
    EXPECT_NEAR(tag.tag.BitRate, 128, 6);
    EXPECT_EQ(tag.tag.FileSize, QFileInfo(path).size());
}

const char* const kMutagenId3 = R"py(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, COMM, TCOM, TCON, TRCK, TDRC, TYER
path, version = sys.argv[1], int(sys.argv[2])
enc = 3 if version == 4 else 1
t = ID3()
t.add(TIT2(encoding=enc, text="Звезда по имени Солнце"))
t.add(TPE1(encoding=enc, text="Кино"))
t.add(TALB(encoding=enc, text="Звезда по имени Солнце"))
t.add(COMM(encoding=enc, lang="rus", desc="", text="Комментарий"))
t.add(TCOM(encoding=enc, text="Виктор Цой"))
t.add(TCON(encoding=enc, text="(17)"))
t.add(TRCK(encoding=enc, text="1/10"))
t.add(TDRC(encoding=enc, text="1989-06-01"))
t.save(path, v2_version=version, v1=0)
)py";

// The parameter is the ID3v2 major version, 3 or 4. The script uses UTF-8 (encoding 3) for 2.4 and
// UTF-16 (encoding 1) for 2.3, and writes no ID3v1 tag (v1=0).
class MutagenId3Test : public ::testing::TestWithParam<int> {};

TEST_P(MutagenId3Test, ReadsCyrillicId3v2TagsMutagenWrote) {
    QTemporaryDir dir;
    const QString path = test::makePlainMp3(dir);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_EQ(test::runPython(QString::fromUtf8(kMutagenId3), {path, QString::number(GetParam())})
                  .exitCode,
              0);
    // Byte 3 of the header is the major version, so this checks that mutagen wrote the version
    // asked for.
    ASSERT_TRUE(test::readFileBytes(path).startsWith(QByteArray("ID3") + char(GetParam())));

    TBassTag tag;
    tag.LoadFile(path);
    ASSERT_TRUE(tag.Loaded());
    EXPECT_EQ(tag.FileFormat(), TAudioFormatID::MPEG);
    EXPECT_TRUE(tag.ID3V2ExistsW());
    EXPECT_TRUE(tag.TagExists());
    EXPECT_EQ(tag.tag.Title, QStringLiteral("Звезда по имени Солнце"));
    EXPECT_EQ(tag.tag.Artist, QStringLiteral("Кино"));
    EXPECT_EQ(tag.tag.Album, QStringLiteral("Звезда по имени Солнце"));
    EXPECT_EQ(tag.tag.Comment, QStringLiteral("Комментарий"));
    EXPECT_EQ(tag.tag.Composer, QStringLiteral("Виктор Цой"));
    EXPECT_EQ(tag.tag.Genre, QStringLiteral("Rock"));  // "(17)" is the ID3v1 number of Rock
    EXPECT_EQ(tag.tag.Track, QStringLiteral("1/10"));
    // The full date "1989-06-01" from TDRC comes back as the year alone.
    EXPECT_EQ(tag.tag.Year, QStringLiteral("1989"));
    EXPECT_EQ(tag.tag.SampleRate, 44100);
    EXPECT_EQ(tag.tag.Duration, 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, MutagenId3Test, ::testing::Values(3, 4),
                         [](const auto& param) { return "ID3v2_" + std::to_string(param.param); });

TEST(Id3v1ReadTest, DecodesWindows1251BytesOfAnId3v1OnlyFile) {
    QTemporaryDir dir;
    const QString path = test::makePlainMp3(dir);
    ASSERT_FALSE(path.isEmpty());
    // The ID3v1 record as a Windows program wrote it: Windows-1251 bytes.
    const char* script = R"py(
import sys
def field(text, size):
    data = text.encode("cp1251")
    return data + b"\0" * (size - len(data))
tag = b"TAG" + field("Группа крови", 30) + field("Кино", 30) + field("Группа крови", 30) \
    + b"1988" + field("Лучший альбом", 28) + b"\0" + bytes([5]) + bytes([17])
with open(sys.argv[1], "ab") as f:
    f.write(tag)
)py";
    // The script appends a 128-byte ID3v1.1 record: the comment is 28 bytes plus a zero byte, then
    // track byte 5 and genre byte 17.
    ASSERT_EQ(test::runPython(QString::fromUtf8(script), {path}).exitCode, 0);
    // The last 128 bytes must begin with "TAG", so the record sits where ID3v1 is read from.
    ASSERT_TRUE(test::readFileBytes(path).right(128).startsWith("TAG"));

    TBassTag tag;
    tag.LoadFile(path);
    ASSERT_TRUE(tag.Loaded());
    EXPECT_FALSE(tag.ID3V2ExistsW());
    EXPECT_TRUE(tag.TagExists());
    // These values come out only if the bytes are read as Windows-1251 rather than Latin-1.
    EXPECT_EQ(tag.tag.Title, QStringLiteral("Группа крови"));
    EXPECT_EQ(tag.tag.Artist, QStringLiteral("Кино"));
    EXPECT_EQ(tag.tag.Album, QStringLiteral("Группа крови"));
    EXPECT_EQ(tag.tag.Comment, QStringLiteral("Лучший альбом"));
    EXPECT_EQ(tag.tag.Year, QStringLiteral("1988"));
    // The track comes from the ID3v1.1 byte that follows the zero byte at comment offset 28.
    EXPECT_EQ(tag.tag.Track, QStringLiteral("5"));
    EXPECT_EQ(tag.tag.Genre, QStringLiteral("Rock"));
}

}  // namespace
}  // namespace quira
