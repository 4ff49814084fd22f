// The record's rules: what counts as a tag, which pictures count, the year
// and duration as held, a failed load after a good one, the genre list.

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/tags/bass_deck_tag.h"
#include "tag_fixtures.h"

namespace quira {
namespace {

// Whitespace and control characters such as 0x01 count as nothing, so a field made only of them is
// empty; text with surrounding whitespace still counts, and both fields must be non-empty.
TEST(TagExistsTest, NeedsTitleAndArtistOnceSpacesAndControlsAreTrimmed) {
    struct Case {
        QString title;
        QString artist;
        bool expected;
    };
    const Case cases[] = {
        {QStringLiteral("Song"), QStringLiteral("Band"), true},
        {QStringLiteral("   "), QStringLiteral("Band"), false},
        {QStringLiteral("Song"), QString(), false},
        {QStringLiteral("\t\x01 \n"), QStringLiteral("Band"), false},
        {QStringLiteral(" \tSong\r\n"), QStringLiteral(" B "), true},
    };
    for (const Case& c : cases) {
        TBassTagStruct tag;
        tag.Title = c.title;
        tag.Artist = c.artist;
        EXPECT_EQ(HasTitleAndArtist(tag), c.expected)
            << c.title.toStdString() << "|" << c.artist.toStdString();
    }

    // And from a file: a title of spaces loads, but is no tag.
    QTemporaryDir dir;
    const QString path =
        test::makeFfmpegFile(dir, QStringLiteral("blank.flac"),
                             {QStringLiteral("title=   "), QStringLiteral("artist=Band")});
    ASSERT_FALSE(path.isEmpty());
    TBassTag tag;
    tag.LoadFile(path);
    EXPECT_TRUE(tag.Loaded());
    EXPECT_FALSE(tag.TagExists());
    // The stored title keeps its three spaces: trimming happens in the check, not in the record.
    EXPECT_EQ(tag.tag.Title, QStringLiteral("   "));
}

// A substring test: bare jpg matches, while gif, bmp, an empty string and none do not.
TEST(IsPictureMimeTest, LooksForJpegJpgOrPngAnywhere) {
    EXPECT_TRUE(IsPictureMime(u"image/jpeg"));
    EXPECT_TRUE(IsPictureMime(u"image/jpg"));
    EXPECT_TRUE(IsPictureMime(u"image/png"));
    EXPECT_TRUE(IsPictureMime(u"jpg"));
    EXPECT_FALSE(IsPictureMime(u"image/gif"));
    EXPECT_FALSE(IsPictureMime(u"image/bmp"));
    EXPECT_FALSE(IsPictureMime(u""));
    EXPECT_FALSE(IsPictureMime(u"none"));
}

TEST(GenreNamesTest, HoldsThe148NamesInOrderAndIgnoresCase) {
    // 148 distinct names, checked at both ends and points between; GenreIndex ignores case but
    // nothing else, so a trailing space or an unknown name gives -1.
    const QStringList& names = GenreNames();
    ASSERT_EQ(names.size(), 148);
    EXPECT_EQ(names[0], QStringLiteral("Blues"));
    EXPECT_EQ(names[17], QStringLiteral("Rock"));
    EXPECT_EQ(names[80], QStringLiteral("Folk"));
    EXPECT_EQ(names[133], QStringLiteral("Afro-Punk"));
    EXPECT_EQ(names[147], QStringLiteral("Synthpop"));
    QStringList copy = names;
    EXPECT_EQ(copy.removeDuplicates(), 0);
    EXPECT_EQ(GenreIndex(u"rock"), 17);
    EXPECT_EQ(GenreIndex(u"ROCK"), 17);
    EXPECT_EQ(GenreIndex(u"afro-punk"), 133);
    EXPECT_EQ(GenreIndex(u"rock "), -1);
    EXPECT_EQ(GenreIndex(u"Polka Punk"), -1);
}

TEST(DurationTest, RoundsHalfToEven) {
    // Input is milliseconds: exact halves go to the even second (2500 to 2, 3500 to 4, 500 to 0),
    // anything else to the nearest, and negatives to 0.
    EXPECT_EQ(RoundDuration(2500), 2);
    EXPECT_EQ(RoundDuration(3500), 4);
    EXPECT_EQ(RoundDuration(2501), 3);
    EXPECT_EQ(RoundDuration(2499), 2);
    EXPECT_EQ(RoundDuration(500), 0);
    EXPECT_EQ(RoundDuration(1500), 2);
    EXPECT_EQ(RoundDuration(0), 0);
    EXPECT_EQ(RoundDuration(-5), 0);

    // From files whose length is exact: PCM WAV at 8 kHz.
    QTemporaryDir dir;
    // At 8 kHz mono the sample counts are exact: 2.5 s is 20000 samples, a half, so 2, while 2.501
    // s is 20008 samples, just over, so 3.
    const struct {
        double seconds;
        int expected;
    } files[] = {{2.5, 2}, {3.5, 4}, {2.501, 3}};
    for (const auto& f : files) {
        const QString path = dir.filePath(QStringLiteral("%1.wav").arg(f.seconds));
        ASSERT_TRUE(test::writeSineWav(path, f.seconds, 1, 8000));
        TBassTag tag;
        tag.LoadFile(path);
        ASSERT_TRUE(tag.Loaded());
        EXPECT_EQ(tag.FileFormat(), TAudioFormatID::WAV);
        // WAV records carry no picture support, and one channel reads as Mono.
        EXPECT_FALSE(tag.PictureSupport());
        EXPECT_EQ(tag.tag.Duration, f.expected) << f.seconds;
        EXPECT_EQ(tag.tag.ChannelMode, QStringLiteral("Mono"));
    }
}

TEST(YearTest, HoldsAtMostFourCharacters) {
    // Keeps at most the first four characters: five digits lose the last, a full date keeps the
    // year, shorter and empty values stay as they are.
    EXPECT_EQ(ShortYear(QStringLiteral("20201")), QStringLiteral("2020"));
    EXPECT_EQ(ShortYear(QStringLiteral("99")), QStringLiteral("99"));
    EXPECT_EQ(ShortYear(QStringLiteral("1989-06-01")), QStringLiteral("1989"));
    EXPECT_EQ(ShortYear(QString()), QString());

    QTemporaryDir dir;
    const QString five =
        test::makeFfmpegFile(dir, QStringLiteral("five.flac"), {QStringLiteral("date=20201")});
    ASSERT_FALSE(five.isEmpty());
    TBassTag tag;
    tag.LoadFile(five);
    // The same cut applies when a date is loaded from a file.
    EXPECT_EQ(tag.tag.Year, QStringLiteral("2020"));

    const QString two =
        test::makeFfmpegFile(dir, QStringLiteral("two.ogg"), {QStringLiteral("date=99")});
    ASSERT_FALSE(two.isEmpty());
    tag.LoadFile(two);
    EXPECT_EQ(tag.tag.Year, QStringLiteral("99"));
}

TEST(LoadFileTest, AnUnrecognisedFileAfterAGoodOneKeepsTheOldRecord) {
    QTemporaryDir dir;
    const QString good =
        test::makeFfmpegFile(dir, QStringLiteral("good.flac"),
                             {QStringLiteral("title=Song"), QStringLiteral("artist=Band")});
    ASSERT_FALSE(good.isEmpty());
    const QString text = dir.filePath(QStringLiteral("notes.mp3"));
    ASSERT_TRUE(test::writeFileBytes(text, "these are not the droids you are looking for\n"));

    // Each bad source fails to load yet leaves the previous record in tag, while every status
    // reports the failure: format UNKNOWN, no tag, no picture support, and LastFile naming the bad
    // source.
    TBassTag tag;
    tag.LoadFile(good);
    ASSERT_TRUE(tag.Loaded());
    const TBassTagStruct before = tag.tag;
    const QByteArray goodBytes = test::readFileBytes(good);

    // A text file named .mp3, a missing file, a folder, and a URL to port 1 on the local host.
    for (const QString& bad : {text, dir.filePath(QStringLiteral("missing.flac")), dir.path(),
                               QStringLiteral("http://127.0.0.1:1/stream.mp3")}) {
        tag.LoadFile(bad);
        EXPECT_FALSE(tag.Loaded()) << bad.toStdString();
        EXPECT_FALSE(tag.TagExists());
        EXPECT_EQ(tag.FileFormat(), TAudioFormatID::UNKNOWN);
        EXPECT_EQ(tag.LastFile(), bad);
        EXPECT_EQ(tag.tag, before);
        EXPECT_FALSE(tag.PictureSupport());
        // The buffer starts non-empty to show that the extract clears it.
        QByteArray picture("x");
        EXPECT_EQ(tag.AUDIOPictureExtract(&picture), QStringLiteral("none"));
        EXPECT_TRUE(picture.isEmpty());
        tag.tag.Title = QStringLiteral("Changed");
        // The save must fail rather than write the kept record anywhere; the good file and the
        // text file are checked unchanged after the loop.
        EXPECT_FALSE(tag.SaveToFile());
        // Restored so the next iteration's comparison with before tests only the load.
        tag.tag = before;
    }
    EXPECT_EQ(test::readFileBytes(good), goodBytes);
    EXPECT_EQ(test::readFileBytes(text),
              QByteArray("these are not the droids you are looking for\n"));
}

}  // namespace
}  // namespace quira
