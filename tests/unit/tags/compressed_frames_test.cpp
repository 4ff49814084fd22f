// Compressed ID3v2 frames: TagLib inflates them without limit, so frames
// that would inflate past the budget are shown to it as inert unknown frames;
// honest compressed frames still read.

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "core/tags/bass_deck_tag.h"
#include "core/tags/taglib/id3v2_scan.h"
#include "tag_fixtures.h"

namespace quira {
namespace {

// Writes an ID3v2 tag with a TPE1 frame, a compressed TIT2 frame holding
// `title`, and a compressed PRIV frame inflating to `megabytes` of zeros,
// before the audio of argv[1]. argv: path version title megabytes [unsync]
const char* const kMakeTag = R"py(
import sys, zlib
path, version, title, mb = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
unsync = len(sys.argv) > 5
def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
def size(n):
    return syncsafe(n) if version == 4 else n.to_bytes(4, "big")
def frame(fid, payload, compress):
    if not compress:
        return fid + size(len(payload)) + b"\0\0" + payload
    comp = zlib.compressobj(9)
    if isinstance(payload, int):
        chunk = bytes(1 << 20)
        data = b"".join(comp.compress(chunk) for _ in range(payload)) + comp.flush()
        full = payload << 20
    else:
        data = comp.compress(payload) + comp.flush()
        full = len(payload)
    body = (syncsafe(full) if version == 4 else full.to_bytes(4, "big")) + data
    flags = b"\x00\x09" if version == 4 else b"\x00\x80"
    return fid + size(len(body)) + flags + body
frames = frame(b"TPE1", b"\x00Band", False) + frame(b"TIT2", b"\x00" + title.encode(), True)
if mb:
    frames += frame(b"PRIV", mb, True)
flags = 0
if unsync:
    flags = 0x80
    frames = frames.replace(b"\xff", b"\xff\x00")
tag = b"ID3" + bytes([version, 0, flags]) + syncsafe(len(frames)) + frames
audio = open(path, "rb").read()
open(path, "wb").write(tag + audio)
)py";

// ru_maxrss is the process's peak resident size, in kilobytes on Linux; it never falls, so a
// difference measures only a new peak.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The lambda holds its own copy of the bytes; mid clamps, so a read past the end returns fewer
// bytes or none.
tags::ReadAt readerOf(const QByteArray& bytes) {
    return [bytes](qint64 offset, qint64 length) { return bytes.mid(offset, length); };
}

TEST(CompressedFramesTest, HonestCompressedFramesStillRead) {
    for (const int version : {3, 4}) {
        QTemporaryDir dir;
        const QString path = test::makePlainMp3(dir);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_EQ(test::runPython(QString::fromUtf8(kMakeTag),
                                  {path, QString::number(version), QStringLiteral("Packed"),
                                   QStringLiteral("1")})
                      .exitCode,
                  0);
        // One megabyte of PRIV zeros stays within the budget: no patches, and the compressed TIT2
        // title still reads in both ID3v2.3 and ID3v2.4.
        EXPECT_TRUE(
            tags::scanId3v2Compression(readerOf(test::readFileBytes(path))).patches.empty());
        TBassTag tag;
        tag.LoadFile(path);
        ASSERT_TRUE(tag.Loaded());
        EXPECT_EQ(tag.tag.Title, QStringLiteral("Packed")) << version;
        EXPECT_EQ(tag.tag.Artist, QStringLiteral("Band"));
    }
}

TEST(CompressedFramesTest, FramesInflatingPastTheBudgetAreLeftAlone) {
    // The script writes ID3v2.4 sizes as syncsafe integers and ID3v2.3 sizes as plain ones, and
    // flags compression with different bits in each.
    for (const int version : {3, 4}) {
        SCOPED_TRACE(version);
        QTemporaryDir dir;
        const QString path = test::makePlainMp3(dir);
        ASSERT_FALSE(path.isEmpty());
        // 512 MB of zeros in about half a megabyte.
        ASSERT_EQ(test::runPython(QString::fromUtf8(kMakeTag),
                                  {path, QString::number(version), QStringLiteral("Packed"),
                                   QStringLiteral("512")})
                      .exitCode,
                  0);
        const QByteArray bytes = test::readFileBytes(path);
        // The zeros compress to about half a megabyte; under 2 MiB shows the file is small while
        // its frames claim 512 MB.
        ASSERT_LT(bytes.size(), 2 * 1024 * 1024);
        const tags::Id3v2Verdict verdict = tags::scanId3v2Compression(readerOf(bytes));
        EXPECT_FALSE(verdict.refuse);
        // Each patch rewrites a frame header at its own offset: the id becomes XCMP and the size
        // bytes stay the file's, so the frames keep their extents.
        ASSERT_EQ(verdict.patches.size(), 2u);  // both compressed frames
        for (const tags::HeaderPatch& patch : verdict.patches) {
            EXPECT_TRUE(patch.bytes.startsWith("XCMP"));
            EXPECT_EQ(patch.bytes.mid(4, 4), bytes.mid(patch.offset + 4, 4));  // same size
        }

        // Measured across load and save together; the bound below, 200 * 1024 kB, is 200 MiB.
        const long before = peakKilobytes();
        TBassTag tag;
        tag.LoadFile(path);
        ASSERT_TRUE(tag.Loaded());
        // Only the artist is checked, since the title sits in a patched frame; the save rewrites
        // the file and a fresh reader sees the change.
        EXPECT_EQ(tag.tag.Artist, QStringLiteral("Band"));
        EXPECT_EQ(tag.tag.Duration, 1);
        tag.tag.Artist = QStringLiteral("Other band");
        QString error;
        ASSERT_TRUE(tag.SaveToFile(&error)) << error.toStdString();
        TBassTag reader;
        reader.LoadFile(path);
        EXPECT_EQ(reader.tag.Artist, QStringLiteral("Other band"));
        // Inflating would have taken the 512 MB (twice over) at least once.
        EXPECT_LT(peakKilobytes() - before, 200 * 1024);
    }
}

TEST(CompressedFramesTest, AnUnsynchronisedId3v23BombIsRefused) {
    QTemporaryDir dir;
    const QString path = test::makePlainMp3(dir);
    ASSERT_FALSE(path.isEmpty());
    // With unsync the tag-wide flag 0x80 is set and every 0xFF byte in the frames gets a zero
    // inserted after it.
    ASSERT_EQ(test::runPython(QString::fromUtf8(kMakeTag),
                              {path, QStringLiteral("3"), QStringLiteral("Packed"),
                               QStringLiteral("128"), QStringLiteral("unsync")})
                  .exitCode,
              0);
    const tags::Id3v2Verdict verdict =
        tags::scanId3v2Compression(readerOf(test::readFileBytes(path)));
    // Here the verdict is refusal rather than patches, and LoadFile then leaves the tag not
    // loaded.
    EXPECT_TRUE(verdict.refuse);
    TBassTag tag;
    tag.LoadFile(path);
    EXPECT_FALSE(tag.Loaded());
}

}  // namespace
}  // namespace quira
