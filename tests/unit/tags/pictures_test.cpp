// Cover pictures: which ones count, how they decode, and adding one to MP3,
// FLAC and WMA files so that other readers (mutagen, ffprobe) see it.

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/tags/bass_deck_tag.h"
#include "tag_fixtures.h"

namespace quira {
namespace {

// Adds an APIC frame (and title and artist) with mutagen: argv path, MIME, hex bytes.
const char* const kAddApic = R"py(
import sys
from mutagen.id3 import ID3, APIC, TIT2, TPE1
path, mime, data = sys.argv[1], sys.argv[2], bytes.fromhex(sys.argv[3])
t = ID3()
t.add(TIT2(encoding=3, text="Song"))
t.add(TPE1(encoding=3, text="Band"))
t.add(APIC(encoding=3, mime=mime, type=3, desc="cover", data=data))
t.save(path, v2_version=3)
)py";

// Reads the pictures of a file with mutagen: one "MIME SIZE SHA1" line each.
const char* const kListPictures = R"py(
import sys, hashlib, mutagen
f = mutagen.File(sys.argv[1])
pics = []
if hasattr(f, "pictures"):
    pics = [(p.mime, p.data) for p in f.pictures]
elif f.tags is not None and hasattr(f.tags, "getall"):
    pics = [(p.mime, p.data) for p in f.tags.getall("APIC")]
else:
    from mutagen.asf import ASFByteArrayAttribute
    import struct
    for attr in f.tags.get("WM/Picture", []):
        raw = attr.value
        size = struct.unpack_from("<I", raw, 1)[0]
        rest = raw[5:]
        mime_end = rest.find(b"\x00\x00", 0)
        while mime_end % 2:
            mime_end = rest.find(b"\x00\x00", mime_end + 1)
        mime = rest[:mime_end].decode("utf-16-le")
        rest = rest[mime_end + 2:]
        desc_end = rest.find(b"\x00\x00", 0)
        while desc_end % 2:
            desc_end = rest.find(b"\x00\x00", desc_end + 1)
        pics.append((mime, rest[desc_end + 2:desc_end + 2 + size]))
for mime, data in pics:
    print(mime, len(data), hashlib.sha1(data).hexdigest())
)py";

// Builds the same "MIME SIZE SHA1" line that kListPictures prints, with lower-case hex in both, so
// the two lists compare as plain strings.
QString sha1Line(const QByteArray& mime, const QByteArray& data) {
    return QString::fromLatin1(mime + ' ' + QByteArray::number(data.size()) + ' ' +
                               QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

// The exit code is not checked. SkipEmptyParts drops the trailing newline, so a script that prints
// nothing gives an empty list.
QStringList mutagenPictures(const QString& path) {
    const test::ProcessResult result = test::runPython(QString::fromUtf8(kListPictures), {path});
    return QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(PictureMimeTest, OnlyJpegAndPngPicturesCountAndDecode) {
    const QByteArray jpeg = test::makeImage("JPEG");
    const QByteArray png = test::makeImage("PNG");
    ASSERT_FALSE(jpeg.isEmpty());
    ASSERT_FALSE(png.isEmpty());
    struct Case {
        const char* name;
        QString mime;
        QByteArray data;
        QString extracted;  // "none" when the picture does not count
        bool decodes;
    };
    // The type is matched without regard to case: "image/PNG" comes back as "image/png", while
    // "image/jpg" comes back as written. Whether a picture decodes depends on its bytes, not on
    // its label. A GIF does not count at all.
    const Case cases[] = {
        {"jpg", QStringLiteral("image/jpg"), jpeg, QStringLiteral("image/jpg"), true},
        {"jpeg", QStringLiteral("image/jpeg"), jpeg, QStringLiteral("image/jpeg"), true},
        {"PNG upper case", QStringLiteral("image/PNG"), png, QStringLiteral("image/png"), true},
        {"gif", QStringLiteral("image/gif"), QByteArray("GIF89a\x01\x00\x01\x00", 10),
         QStringLiteral("none"), false},
        // A PNG labelled as JPEG still shows: a common slip of taggers.
        {"png labelled jpeg", QStringLiteral("image/jpeg"), png, QStringLiteral("image/jpeg"),
         true},
        {"junk labelled jpeg", QStringLiteral("image/jpeg"), QByteArray(300, '\x5a'),
         QStringLiteral("image/jpeg"), false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path =
            test::makePlainMp3(dir, QStringLiteral("%1.mp3").arg(QLatin1String(c.name)));
        ASSERT_FALSE(path.isEmpty());
        // The picture bytes travel as hex because a command-line argument cannot hold NUL bytes.
        // The script saves an ID3v2.3 tag.
        ASSERT_EQ(test::runPython(QString::fromUtf8(kAddApic),
                                  {path, c.mime, QString::fromLatin1(c.data.toHex())})
                      .exitCode,
                  0);
        TBassTag tag;
        tag.LoadFile(path);
        ASSERT_TRUE(tag.PictureSupport());
        QByteArray bytes;
        EXPECT_EQ(tag.AUDIOPictureExtract(&bytes), c.extracted);
        // When the picture does not count, the output buffer must stay empty.
        EXPECT_EQ(bytes, c.extracted == u"none" ? QByteArray() : c.data);

        // The image starts as 3x3 red, so a failed decode can be shown to leave it untouched.
        QImage image(3, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        QString error;
        EXPECT_EQ(tag.getPicture(&image, &error), c.decodes);
        if (c.decodes) {
            // 16x12 is the size of the images test::makeImage gives here by default.
            EXPECT_EQ(image.size(), QSize(16, 12));
            EXPECT_TRUE(error.isEmpty());
        } else {
            EXPECT_EQ(image.size(), QSize(3, 3));  // untouched
            // Junk with a JPEG label is a decoding error the caller hears of;
            // a GIF simply is no picture.
            EXPECT_EQ(error.isEmpty(), c.extracted == u"none") << error.toStdString();
        }
    }
}

TEST(PictureMimeTest, APictureNeedsAnId3v2TagOrTitleAndArtist) {
    // Adds a front-cover PNG block to a FLAC file with mutagen; argv is the path, then the hex
    // bytes.
    const char* addFlacPicture = R"py(
import sys
from mutagen.flac import FLAC, Picture
f = FLAC(sys.argv[1])
p = Picture()
p.type = 3
p.mime = "image/png"
p.data = bytes.fromhex(sys.argv[2])
f.add_picture(p)
f.save()
)py";
    const QByteArray png = test::makeImage("PNG");
    QTemporaryDir dir;
    const QString untitled =
        test::makeFfmpegFile(dir, QStringLiteral("untitled.flac"), {QStringLiteral("artist=Band")});
    const QString titled =
        test::makeFfmpegFile(dir, QStringLiteral("titled.flac"),
                             {QStringLiteral("artist=Band"), QStringLiteral("title=Song")});
    ASSERT_FALSE(untitled.isEmpty());
    ASSERT_FALSE(titled.isEmpty());
    for (const QString& path : {untitled, titled}) {
        ASSERT_EQ(test::runPython(QString::fromUtf8(addFlacPicture),
                                  {path, QString::fromLatin1(png.toHex())})
                      .exitCode,
                  0);
    }
    TBassTag tag;
    QByteArray bytes;
    tag.LoadFile(untitled);
    // A file with an artist and a picture but no title has no tag here, and so no picture either.
    // The titled file in the next step is the same file with a title added.
    EXPECT_FALSE(tag.TagExists());
    EXPECT_EQ(tag.AUDIOPictureExtract(&bytes), QStringLiteral("none"));
    tag.LoadFile(titled);
    EXPECT_EQ(tag.AUDIOPictureExtract(&bytes), QStringLiteral("image/png"));
    EXPECT_EQ(bytes, png);

    // An MP3 whose only tag is ID3v1 without an artist has no picture.
    const QString mp3 = test::makePlainMp3(dir);
    // The 128-byte ID3v1 record: "TAG", title 30, artist 30, album 30, year 4, comment 30 and a
    // genre byte, 3 + 120 + 4 + 1 + ... = 128. The artist is all zeros, and genre 255 means no
    // genre.
    QByteArray v1("TAG");
    v1 += QByteArray("Song").leftJustified(30, '\0') + QByteArray(30, '\0') + QByteArray(30, '\0') +
          QByteArray(4, '\0') + QByteArray(30, '\0') + char(255);
    QFile file(mp3);
    // Appending places the record in the file's last 128 bytes, where ID3v1 lives.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(v1);
    file.close();
    tag.LoadFile(mp3);
    ASSERT_TRUE(tag.Loaded());
    EXPECT_FALSE(tag.ID3V2ExistsW());
    EXPECT_EQ(tag.tag.Title, QStringLiteral("Song"));
    EXPECT_EQ(tag.AUDIOPictureExtract(&bytes), QStringLiteral("none"));
}

// The parameter is a file name whose suffix decides the format ffmpeg writes.
class AddPictureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(AddPictureTest, AddedCoverIsReadBackByUsMutagenAndFfprobe) {
    QTemporaryDir dir;
    const QString path =
        test::makeFfmpegFile(dir, QString::fromLatin1(GetParam()),
                             {QStringLiteral("title=Song"), QStringLiteral("artist=Band")});
    ASSERT_FALSE(path.isEmpty());
    // The two pictures differ in size, 40x30 and 8x8, so the ffprobe output tells which of them is
    // present.
    const QByteArray jpeg = test::makeImage("JPEG", 40, 30);
    const QByteArray png = test::makeImage("PNG", 8, 8);
    const QString jpegFile = dir.filePath(QStringLiteral("cover.jpg"));
    const QString pngFile = dir.filePath(QStringLiteral("second.png"));
    ASSERT_TRUE(test::writeFileBytes(jpegFile, jpeg));
    ASSERT_TRUE(test::writeFileBytes(pngFile, png));

    TBassTag tag;
    tag.LoadFile(path);
    ASSERT_TRUE(tag.PictureSupport());
    QString error;
    ASSERT_TRUE(tag.SavePictureByFile(jpegFile, false, &error)) << error.toStdString();
    // Pictures already there stay; the first one stays first.
    ASSERT_TRUE(tag.SavePictureByFile(pngFile, false, &error)) << error.toStdString();

    // WMA files keep one picture per attribute object; which of two comes
    // first depends on the order of those objects, so check the first alone.
    const bool ordered = !path.endsWith(u".wma");
    // For WMA, the two-picture file is checked only for count and for one of the pictures coming
    // first. It is then replaced by a fresh file holding just the JPEG, so the checks below find a
    // known first picture.
    if (!ordered) {
        TBassTag first;
        first.LoadFile(path);
        QByteArray both;
        first.AUDIOPictureExtract(&both);
        EXPECT_TRUE(both == jpeg || both == png);
        EXPECT_EQ(mutagenPictures(path).size(), 2);
        const QString single =
            test::makeFfmpegFile(dir, QStringLiteral("single.wma"),
                                 {QStringLiteral("title=Song"), QStringLiteral("artist=Band")});
        first.LoadFile(single);
        ASSERT_TRUE(first.SavePictureByFile(jpegFile, false, &error)) << error.toStdString();
        // Confirms that the fresh file exists and is not empty before it takes the place of the
        // first one.
        ASSERT_TRUE(test::readFileBytes(single).size() > 0);
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::rename(single, path));
    }

    TBassTag reader;
    reader.LoadFile(path);
    ASSERT_TRUE(reader.Loaded());
    EXPECT_EQ(reader.tag.Title, QStringLiteral("Song"));
    EXPECT_EQ(reader.tag.Duration, 1);
    QByteArray bytes;
    // The picture added first is still the one extracted.
    EXPECT_EQ(reader.AUDIOPictureExtract(&bytes), QStringLiteral("image/jpeg"));
    EXPECT_EQ(bytes, jpeg);
    QImage image;
    EXPECT_TRUE(reader.getPicture(&image));
    EXPECT_EQ(image.size(), QSize(40, 30));

    // mutagen lists the pictures in file order. That gives JPEG then PNG for MP3 and FLAC, and the
    // JPEG alone for the replaced WMA file.
    if (ordered) {
        EXPECT_EQ(mutagenPictures(path),
                  (QStringList{sha1Line("image/jpeg", jpeg), sha1Line("image/png", png)}));
    } else {
        EXPECT_EQ(mutagenPictures(path), QStringList{sha1Line("image/jpeg", jpeg)});
    }
    // ffprobe shows attached pictures as video streams.
    const test::ProcessResult probe = test::runProcess(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=codec_name,width,height"), QStringLiteral("-of"),
         QStringLiteral("csv=p=0"), path});
    // With csv=p=0, ffprobe prints one "codec,width,height" line per stream. The JPEG appears as
    // an mjpeg stream; the PNG appears only where both pictures were kept.
    EXPECT_TRUE(probe.out.contains("mjpeg,40,30")) << probe.out.constData();
    EXPECT_EQ(probe.out.contains("png,8,8"), ordered) << probe.out.constData();
}

// Test names drop the leading "a.", giving mp3, flac and wma.
INSTANTIATE_TEST_SUITE_P(Formats, AddPictureTest, ::testing::Values("a.mp3", "a.flac", "a.wma"),
                         [](const auto& param) { return std::string(param.param).substr(2); });

TEST(AddPictureFailureTest, NothingChangesWithoutSupportOrImage) {
    QTemporaryDir dir;
    const QString ogg =
        test::makeFfmpegFile(dir, QStringLiteral("a.ogg"), {QStringLiteral("title=Song")});
    const QString mp3 =
        test::makeFfmpegFile(dir, QStringLiteral("a.mp3"), {QStringLiteral("title=Song")});
    ASSERT_FALSE(ogg.isEmpty());
    ASSERT_FALSE(mp3.isEmpty());
    const QString cover = dir.filePath(QStringLiteral("cover.png"));
    ASSERT_TRUE(test::writeFileBytes(cover, test::makeImage("PNG")));
    const QByteArray oggBytes = test::readFileBytes(ogg);
    const QByteArray mp3Bytes = test::readFileBytes(mp3);

    TBassTag tag;
    tag.LoadFile(ogg);
    // The OGG file has no picture support here, so the save must refuse and leave the file
    // unchanged.
    EXPECT_FALSE(tag.PictureSupport());
    EXPECT_FALSE(tag.SavePictureByFile(cover, false));
    tag.LoadFile(mp3);
    QString error;
    // A path that does not exist fails with a message.
    EXPECT_FALSE(tag.SavePictureByFile(dir.filePath(QStringLiteral("missing.png")), false, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(tag.SavePictureByFile(dir.path(), false));  // a folder is no image
    // Neither file changed by a single byte after any of the refused saves.
    EXPECT_EQ(test::readFileBytes(ogg), oggBytes);
    EXPECT_EQ(test::readFileBytes(mp3), mp3Bytes);
}

}  // namespace
}  // namespace quira
