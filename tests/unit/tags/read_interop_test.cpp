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
    ASSERT_TRUE(test::writeSineWav(wav));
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
    EXPECT_TRUE(tag.tag.Track == u"3/12" || tag.tag.Track == u"3") << tag.tag.Track.toStdString();
    EXPECT_EQ(tag.tag.Year, QStringLiteral("2021"));
    EXPECT_EQ(tag.tag.Duration, 1);
    EXPECT_EQ(tag.tag.SampleRate, c.sampleRate);
    EXPECT_EQ(tag.tag.Channels, 2);
    EXPECT_EQ(tag.tag.ChannelMode, QStringLiteral("Stereo"));
    EXPECT_GT(tag.tag.BitRate, 0);
    EXPECT_EQ(tag.tag.FileSize, QFileInfo(path).size());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FfmpegReadTest,
    ::testing::Values(FfmpegCase{"a.flac", TAudioFormatID::FLAC, 44100},
                      FfmpegCase{"a.ogg", TAudioFormatID::OGGVORBIS, 44100},
                      FfmpegCase{"a.opus", TAudioFormatID::OGGVORBIS, 48000},
                      FfmpegCase{"a.m4a", TAudioFormatID::MP4M4A, 44100},
                      FfmpegCase{"a.wma", TAudioFormatID::WMA, 44100}),
    [](const auto& param) { return QFileInfo(QString::fromLatin1(param.param.file)).suffix().toStdString(); });

TEST(LameReadTest, ReadsTheTagsLameWrote) {
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    const QString path = dir.filePath(QStringLiteral("lame.mp3"));
    ASSERT_TRUE(test::writeSineWav(wav));
    ASSERT_TRUE(test::runLame({QStringLiteral("-b"), QStringLiteral("128"), QStringLiteral("--add-id3v2"),
                               QStringLiteral("--tt"), QStringLiteral("Lame Title"),
                               QStringLiteral("--ta"), QStringLiteral("Lame Artist"),
                               QStringLiteral("--tl"), QStringLiteral("Lame Album"),
                               QStringLiteral("--ty"), QStringLiteral("1999"),
                               QStringLiteral("--tc"), QStringLiteral("made by lame"),
                               QStringLiteral("--tn"), QStringLiteral("7/9"),
                               QStringLiteral("--tg"), QStringLiteral("Jazz"),
                               QStringLiteral("--tv"), QStringLiteral("TCOM=Lame Composer"), wav, path}));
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
    EXPECT_EQ(tag.tag.ChannelMode, QStringLiteral("Joint Stereo"));
    // TagLib averages over the whole file (LAME info frame, padding).
    EXPECT_NEAR(tag.tag.BitRate, 128, 6);
    EXPECT_EQ(tag.tag.FileSize, QFileInfo(path).size());
}

}  // namespace
}  // namespace quira
