// Writing: what SaveToFile and quira-cli tags write is read back the same by
// us, by mutagen and by ffprobe; what the caller did not change stays.

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/tags/bass_deck_tag.h"
#include "tag_fixtures.h"

namespace quira {
namespace {

// ffprobe's value of a tag key, "" when absent.
QString probeValue(const QStringList& tags, const QString& key) {
    // Returns the value of the first line whose key matches exactly. Because '=' is appended,
    // 'title' does not match a 'titlesort=' line. Keys must be lowercase, as ffprobeTags makes
    // them.
    for (const QString& line : tags) {
        if (line.startsWith(key + QLatin1Char('='))) {
            return line.mid(key.size() + 1);
        }
    }
    return {};
}

// mutagen's easy view: "key=value" lines.
QStringList mutagenEasy(const QString& path) {
    // Easy mode maps format-specific frames to shared keys. Keys are printed sorted, and multiple
    // values are joined with '|', so two artists read as artist=One|Two.
    const char* script = R"py(
import sys, mutagen
f = mutagen.File(sys.argv[1], easy=True)
for k in sorted(f.tags.keys()):
    print(k + "=" + "|".join(str(v) for v in f.tags[k]))
)py";
    // If mutagen cannot open the file, the script exits with an error and prints nothing. The
    // result is then an empty list, and runPython logs the failure.
    const test::ProcessResult result = test::runPython(QString::fromUtf8(script), {path});
    return QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The parameter is a file name whose suffix picks the encoder inside makeFfmpegFile.
class SaveRoundTripTest : public ::testing::TestWithParam<const char*> {};

// The test starts from a file encoded with three old tags. It replaces eight fields with non-ASCII
// text and a track of the form n/total, saves, and checks the file with a fresh TBassTag and with
// ffprobe.
TEST_P(SaveRoundTripTest, WhatWeWriteIsReadBackByUsAndByFfprobe) {
    QTemporaryDir dir;
    const QString path =
        test::makeFfmpegFile(dir, QString::fromLatin1(GetParam()),
                             {QStringLiteral("title=Old"), QStringLiteral("artist=Old Band"),
                              QStringLiteral("comment=old comment")});
    ASSERT_FALSE(path.isEmpty());
    TBassTag tag;
    tag.LoadFile(path);
    ASSERT_TRUE(tag.Loaded());
    // A copy is taken before editing, so the audio properties can be compared after the save.
    const TBassTagStruct loaded = tag.tag;
    tag.tag.Title = QStringLiteral("Пачка сигарет");
    tag.tag.Artist = QStringLiteral("Кино");
    tag.tag.Album = QStringLiteral("Последний герой");
    tag.tag.Comment = QStringLiteral("Комментарий ✓");
    tag.tag.Composer = QStringLiteral("В. Цой");
    tag.tag.Genre = QStringLiteral("Post-Punk");
    tag.tag.Track = QStringLiteral("4/12");
    tag.tag.Year = QStringLiteral("1989");
    QString error;
    // SaveToFile reports its reason through the QString pointer, and the reason is streamed into
    // the assertion message.
    ASSERT_TRUE(tag.SaveToFile(&error)) << error.toStdString();

    // A separate object reads the file again, so the checks cannot pass on values still held in
    // `tag`.
    TBassTag reader;
    reader.LoadFile(path);
    ASSERT_TRUE(reader.Loaded());
    EXPECT_EQ(reader.tag.Title, tag.tag.Title);
    EXPECT_EQ(reader.tag.Artist, tag.tag.Artist);
    EXPECT_EQ(reader.tag.Album, tag.tag.Album);
    EXPECT_EQ(reader.tag.Comment, tag.tag.Comment);
    EXPECT_EQ(reader.tag.Composer, tag.tag.Composer);
    EXPECT_EQ(reader.tag.Genre, tag.tag.Genre);
    EXPECT_EQ(reader.tag.Track, tag.tag.Track);
    EXPECT_EQ(reader.tag.Year, tag.tag.Year);
    // The audio is untouched: the same length, rate and channels.
    EXPECT_EQ(reader.tag.Duration, loaded.Duration);
    EXPECT_EQ(reader.tag.SampleRate, loaded.SampleRate);
    EXPECT_EQ(reader.tag.Channels, loaded.Channels);

    const QStringList probed = test::ffprobeTags(path);
    EXPECT_EQ(probeValue(probed, QStringLiteral("title")), tag.tag.Title)
        << probed.join(u',').toStdString();
    EXPECT_EQ(probeValue(probed, QStringLiteral("artist")), tag.tag.Artist);
    EXPECT_EQ(probeValue(probed, QStringLiteral("album")), tag.tag.Album);
    EXPECT_EQ(probeValue(probed, QStringLiteral("composer")), tag.tag.Composer);
    EXPECT_EQ(probeValue(probed, QStringLiteral("genre")), tag.tag.Genre);
    // ffprobe shows the standard WMA year under its own name.
    const QString yearKey =
        path.endsWith(u".wma") ? QStringLiteral("wm/year") : QStringLiteral("date");
    EXPECT_EQ(probeValue(probed, yearKey), tag.tag.Year);
    // Only the leading track number is checked; whatever follows the slash is not compared.
    EXPECT_TRUE(probeValue(probed, QStringLiteral("track")).startsWith(u"4"));
    EXPECT_EQ(probeValue(probed, QStringLiteral("comment")), tag.tag.Comment);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::Files | QDir::Hidden)
                  .filter(QStringLiteral(".quira-tags-")),
              QStringList());
}

// The name generator drops the leading 'a.', so the cases are named mp3, flac, ogg, opus, m4a and
// wma.
INSTANTIATE_TEST_SUITE_P(Formats, SaveRoundTripTest,
                         ::testing::Values("a.mp3", "a.flac", "a.ogg", "a.opus", "a.m4a", "a.wma"),
                         [](const auto& param) { return std::string(param.param).substr(2); });

// The test starts from a FLAC with a full date and then lets mutagen split the artist into two
// values. A save that changes only the title must leave the fields it did not touch as stored.
TEST(SaveTest, FieldsTheCallerLeftAloneStayAsTheyWere) {
    QTemporaryDir dir;
    const QString path =
        test::makeFfmpegFile(dir, QStringLiteral("keep.flac"),
                             {QStringLiteral("title=Old"), QStringLiteral("date=2021-05-04")});
    ASSERT_FALSE(path.isEmpty());
    // Two artists in two fields, as many taggers write them.
    const char* twoArtists = R"py(
import sys
from mutagen.flac import FLAC
f = FLAC(sys.argv[1])
f["artist"] = ["One", "Two"]
f["albumartist"] = ["Various"]
f.save()
)py";
    // mutagen stores artist as two separate values and adds an albumartist field that none of the
    // edited fields touch.
    ASSERT_EQ(test::runPython(QString::fromUtf8(twoArtists), {path}).exitCode, 0);

    TBassTag tag;
    tag.LoadFile(path);
    // On load, the two artist values are joined with '; ' and the year is cut to the four
    // characters of 2021-05-04.
    EXPECT_EQ(tag.tag.Artist, QStringLiteral("One; Two"));
    EXPECT_EQ(tag.tag.Year, QStringLiteral("2021"));
    tag.tag.Title = QStringLiteral("New");
    // Only Title changed, so mutagen must still see the split artist, albumartist and the full
    // date 2021-05-04.
    ASSERT_TRUE(tag.SaveToFile());
    const QStringList easy = mutagenEasy(path);
    EXPECT_TRUE(easy.contains(QStringLiteral("title=New"))) << easy.join(u',').toStdString();
    EXPECT_TRUE(easy.contains(QStringLiteral("artist=One|Two")));
    EXPECT_TRUE(easy.contains(QStringLiteral("albumartist=Various")));
    EXPECT_TRUE(easy.contains(QStringLiteral("date=2021-05-04")));

    // A year the caller changes is written as held: at most 4 characters.
    tag.LoadFile(path);
    // A five-character year is stored cut down: 19995 is written as date=1999. The same save also
    // clears Comment.
    tag.tag.Year = QStringLiteral("19995");
    tag.tag.Comment.clear();
    ASSERT_TRUE(tag.SaveToFile());
    EXPECT_TRUE(mutagenEasy(path).contains(QStringLiteral("date=1999")));
    tag.LoadFile(path);
    EXPECT_EQ(tag.tag.Year, QStringLiteral("1999"));

    // Saving an unchanged record does not rewrite the file.
    const QByteArray before = test::readFileBytes(path);
    // Both the bytes and the modification time are compared, so even a rewrite with identical
    // content would be caught.
    const QDateTime modified = QFileInfo(path).lastModified();
    ASSERT_TRUE(tag.SaveToFile());
    EXPECT_EQ(test::readFileBytes(path), before);
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);
}

// An untagged MP3 gets an ID3v2.3 tag without ID3v1. After a save it must still start with version
// 3 and carry no trailing 128-byte TAG block.
TEST(SaveTest, Mp3KeepsItsId3VersionAndGetsNoId3v1) {
    QTemporaryDir dir;
    const QString path = test::makePlainMp3(dir);
    ASSERT_FALSE(path.isEmpty());
    const char* v23 = R"py(
import sys
from mutagen.id3 import ID3, TIT2
t = ID3()
t.add(TIT2(encoding=1, text="Старое"))
t.save(sys.argv[1], v2_version=3, v1=0)
)py";
    // encoding=1 is UTF-16 with a BOM, the Unicode text encoding that ID3v2.3 offers.
    ASSERT_EQ(test::runPython(QString::fromUtf8(v23), {path}).exitCode, 0);
    TBassTag tag;
    tag.LoadFile(path);
    tag.tag.Title = QStringLiteral("Новое");
    tag.tag.Artist = QStringLiteral("Группа");
    ASSERT_TRUE(tag.SaveToFile());
    const QByteArray bytes = test::readFileBytes(path);
    // The fourth header byte is the major version, so ID3 followed by 3 means v2.3.
    EXPECT_TRUE(bytes.startsWith(QByteArray("ID3\x03", 4)));
    // An ID3v1 tag takes the last 128 bytes of the file and starts with TAG.
    EXPECT_FALSE(bytes.right(128).startsWith("TAG"));
    const char* check = R"py(
import sys
from mutagen.id3 import ID3
t = ID3(sys.argv[1])
print(t.version[1], t["TIT2"].text[0], t["TPE1"].text[0])
)py";
    // mutagen prints the minor version number and then the text of the title and artist frames,
    // separated by spaces.
    EXPECT_EQ(QString::fromUtf8(test::runPython(QString::fromUtf8(check), {path}).out).trimmed(),
              QStringLiteral("3 Новое Группа"));
}

// Two TBassTag objects hold different files at the same time. Saving through one must not change
// the other's bytes, and the second object must then see the edit when it loads the first file.
TEST(SaveTest, EachObjectWritesItsOwnFile) {
    QTemporaryDir dir;
    const QString first =
        test::makeFfmpegFile(dir, QStringLiteral("first.ogg"), {QStringLiteral("title=First")});
    const QString second =
        test::makeFfmpegFile(dir, QStringLiteral("second.flac"), {QStringLiteral("title=Second")});
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    const QByteArray secondBytes = test::readFileBytes(second);
    TBassTag editor;
    TBassTag playlist;
    editor.LoadFile(first);
    playlist.LoadFile(second);  // another object looks at another file meanwhile
    editor.tag.Title = QStringLiteral("Edited");
    ASSERT_TRUE(editor.SaveToFile());
    EXPECT_EQ(test::readFileBytes(second), secondBytes);
    playlist.LoadFile(first);
    EXPECT_EQ(playlist.tag.Title, QStringLiteral("Edited"));
}

TEST(SaveTest, AnId3v1TagThatWasThereIsKeptInStepInTheLegacyCodePage) {
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    const QString path = dir.filePath(QStringLiteral("v1.mp3"));
    ASSERT_TRUE(test::writeSineWav(wav));
    // lame writes both ID3v1 and ID3v2.
    ASSERT_TRUE(
        test::runLame({QStringLiteral("--add-id3v2"), QStringLiteral("--tt"), QStringLiteral("Old"),
                       QStringLiteral("--ta"), QStringLiteral("Band"), wav, path}));
    // This precondition checks that lame left a trailing ID3v1 block, so the test covers keeping
    // that block rather than creating it.
    ASSERT_TRUE(test::readFileBytes(path).right(128).startsWith("TAG"));
    TBassTag tag;
    tag.LoadFile(path);
    tag.tag.Title = QStringLiteral("Кино");
    ASSERT_TRUE(tag.SaveToFile());
    // The v1 block must still be the last 128 bytes. mid(3, 5) covers the first five bytes of the
    // 30-byte title field; a four-character title in a single-byte code page leaves the fifth byte
    // as zero padding.
    const QByteArray v1 = test::readFileBytes(path).right(128);
    ASSERT_TRUE(v1.startsWith("TAG"));
    EXPECT_EQ(v1.mid(3, 5), QByteArray("\xCA\xE8\xED\xEE\0", 5));  // Windows-1251
}

// One run of quira-cli tags applies four --set options, a cover and --extract-cover. The test then
// checks the printed record and reads the file back with mutagen and ffprobe.
TEST(CliTest, PrintsEveryFieldAndWritesTagsAndCoverOthersCanRead) {
    QTemporaryDir dir;
    const QString path =
        test::makeFfmpegFile(dir, QStringLiteral("cli.mp3"), {QStringLiteral("title=Old")});
    ASSERT_FALSE(path.isEmpty());
    const QByteArray jpeg = test::makeImage("JPEG", 20, 10);
    const QString cover = dir.filePath(QStringLiteral("cover.jpg"));
    const QString extracted = dir.filePath(QStringLiteral("out.jpg"));
    // The cover file holds exactly makeImage's bytes, so the embedded and extracted pictures can
    // be compared byte for byte.
    ASSERT_TRUE(test::writeFileBytes(cover, jpeg));

    // The key YEAR is given in upper case; the later year: 1990 line shows that it was still
    // applied.
    const test::ProcessResult result = test::runProcess(
        test::quiraCli(),
        {QStringLiteral("tags"), path, QStringLiteral("--set"), QStringLiteral("title=Кукушка"),
         QStringLiteral("--set"), QStringLiteral("artist=Кино"), QStringLiteral("--set"),
         QStringLiteral("YEAR=1990"), QStringLiteral("--set"), QStringLiteral("track=2/7"),
         QStringLiteral("--cover"), cover, QStringLiteral("--extract-cover"), extracted});
    ASSERT_EQ(result.exitCode, 0) << result.err.constData();
    const QStringList lines =
        QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The output must be one 'key: value' line per key in exactly this order. That lets the checks
    // below use fixed indexes: 1 artist, 7 duration, 8 filesize, 11 to 17 title through picture.
    const QStringList keys = {
        QStringLiteral("album"),       QStringLiteral("artist"),     QStringLiteral("bitrate"),
        QStringLiteral("channelmode"), QStringLiteral("channels"),   QStringLiteral("comment"),
        QStringLiteral("composer"),    QStringLiteral("duration"),   QStringLiteral("filesize"),
        QStringLiteral("genre"),       QStringLiteral("samplerate"), QStringLiteral("title"),
        QStringLiteral("track"),       QStringLiteral("year"),       QStringLiteral("format"),
        QStringLiteral("loaded"),      QStringLiteral("tagexists"),  QStringLiteral("picture")};
    ASSERT_EQ(lines.size(), keys.size()) << result.out.constData();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(lines[i].startsWith(keys[i] + QStringLiteral(": "))) << lines[i].toStdString();
    }
    EXPECT_EQ(lines[1], QStringLiteral("artist: Кино"));
    // The one-second tone is printed as duration 1.
    EXPECT_EQ(lines[7], QStringLiteral("duration: 1"));
    // filesize is compared with the file on disk after the write, so it must match the size with
    // the new tags.
    EXPECT_EQ(lines[8], QStringLiteral("filesize: %1").arg(QFileInfo(path).size()));
    EXPECT_EQ(lines[11], QStringLiteral("title: Кукушка"));
    EXPECT_EQ(lines[12], QStringLiteral("track: 2/7"));
    EXPECT_EQ(lines[13], QStringLiteral("year: 1990"));
    EXPECT_EQ(lines[14], QStringLiteral("format: MPEG"));
    EXPECT_EQ(lines[15], QStringLiteral("loaded: 1"));
    EXPECT_EQ(lines[16], QStringLiteral("tagexists: 1"));
    // The picture line gives the MIME type and the byte count of the embedded image.
    EXPECT_EQ(lines[17], QStringLiteral("picture: image/jpeg %1").arg(jpeg.size()));
    EXPECT_EQ(test::readFileBytes(extracted), jpeg);

    // mutagen reads the first APIC frame. Its SHA-1 must equal that of the JPEG passed with
    // --cover, which shows the picture was stored without change.
    const char* check = R"py(
import sys, hashlib
from mutagen.id3 import ID3
t = ID3(sys.argv[1])
apic = t.getall("APIC")[0]
print(t["TIT2"].text[0], t["TPE1"].text[0], t["TRCK"].text[0], apic.mime, hashlib.sha1(apic.data).hexdigest())
)py";
    const QString sha1 =
        QString::fromLatin1(QCryptographicHash::hash(jpeg, QCryptographicHash::Sha1).toHex());
    EXPECT_EQ(QString::fromUtf8(test::runPython(QString::fromUtf8(check), {path}).out).trimmed(),
              QStringLiteral("Кукушка Кино 2/7 image/jpeg ") + sha1);
    const QStringList probed = test::ffprobeTags(path);
    EXPECT_EQ(probeValue(probed, QStringLiteral("title")), QStringLiteral("Кукушка"));
    EXPECT_EQ(probeValue(probed, QStringLiteral("artist")), QStringLiteral("Кино"));
    // ffprobe shows the year of this MP3 under date, as for the non-WMA files in the round-trip
    // test.
    EXPECT_EQ(probeValue(probed, QStringLiteral("date")), QStringLiteral("1990"));
}

// Each case runs quira-cli tags and checks the exit code. It is 1 for a file problem: not audio,
// missing, no cover to extract, or a missing cover image. It is 2 for usage errors: a read-only
// key, --set without a value, or no arguments at all.
TEST(CliTest, RefusesWhatItCannotDo) {
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.flac"));
    // The file has a .flac name but text content, so the suffix alone cannot make it load.
    ASSERT_TRUE(test::writeFileBytes(text, "not audio"));
    const QString ogg = test::makeFfmpegFile(dir, QStringLiteral("a.ogg"), {});
    ASSERT_FALSE(ogg.isEmpty());
    struct Case {
        QStringList args;
        int exitCode;
    };
    const Case cases[] = {
        {{text}, 1},
        {{dir.filePath(QStringLiteral("missing.mp3"))}, 1},
        {{ogg, QStringLiteral("--set"), QStringLiteral("bitrate=5")}, 2},
        {{ogg, QStringLiteral("--set")}, 2},
        {{ogg, QStringLiteral("--extract-cover"), dir.filePath(QStringLiteral("x.jpg"))}, 1},
        {{ogg, QStringLiteral("--cover"), dir.filePath(QStringLiteral("missing.jpg"))}, 1},
        {{}, 2},
    };
    for (const Case& c : cases) {
        const test::ProcessResult result =
            test::runProcess(test::quiraCli(), QStringList{QStringLiteral("tags")} + c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
        // Every refusal must print something to stderr, and an exit-1 refusal must print exactly
        // one line.
        EXPECT_FALSE(result.err.isEmpty());
        if (c.exitCode == 1) {
            EXPECT_EQ(result.err.count('\n'), 1) << result.err.constData();
        }
    }
    // The refusals leave the non-audio file as it was and create no extracted cover file.
    EXPECT_EQ(test::readFileBytes(text), QByteArray("not audio"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x.jpg"))));
}

}  // namespace
}  // namespace quira
