// The FFmpeg add-on: FFmpeg stays out of the process until a file is opened,
// network streams are taken by content type without seeking, and a missing
// backend is a clean refusal.

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "addon_test_util.h"
#include "core/engine/addon_registry.h"
#include "support/test_file_source.h"
#include "support/test_support.h"

using namespace quira::engine;
using namespace quira::test;

namespace {

bool ffmpegMapped() {
    const QByteArray maps = readFileBytes(QStringLiteral("/proc/self/maps"));
    return maps.contains("libavcodec") || maps.contains("libavformat") ||
           maps.contains("quira_ffmpeg_backend");
}

// One second of 1 kHz, stereo, made by the ffmpeg program.
QString makeTone(const QTemporaryDir& dir, const QString& name, const QStringList& codecArgs) {
    const QString path = dir.filePath(name);
    QStringList args{QStringLiteral("-v"),
                     QStringLiteral("error"),
                     QStringLiteral("-y"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("sine=f=1000:r=44100:d=1"),
                     QStringLiteral("-ac"),
                     QStringLiteral("2")};
    args += codecArgs;
    args += path;
    const ProcessResult made = runProcess(QStringLiteral("ffmpeg"), args);
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    return path;
}

const QStringList kAac{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                       QStringLiteral("96k")};

}  // namespace

TEST(FfmpegAddon, MapsFfmpegOnlyOnceAFileIsOpened) {
    if (ffmpegMapped())
        GTEST_SKIP() << "FFmpeg was already loaded by an earlier test in this process";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString m4a = makeTone(dir, QStringLiteral("tone.m4a"), kAac);

    auto registry = createAddonRegistry();
    AddonInfo info;
    ASSERT_TRUE(registry->load(programAddonPath(QStringLiteral("bassffmpeg.so")), &info))
        << registry->lastLoadError().toStdString();
    QStringList names;
    for (const AddonFormat& format : info.formats)
        names << format.name;
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("AAC"), QStringLiteral("WMA"), QStringLiteral("APE"),
                           QStringLiteral("TTA"), QStringLiteral("Musepack")}));
    EXPECT_EQ(info.contentTypes,
              (QStringList{QStringLiteral("audio/aac"), QStringLiteral("audio/aacp"),
                           QStringLiteral("audio/mp4")}));
    EXPECT_FALSE(ffmpegMapped());

    // A file none of its masks match never reaches it.
    auto other = openTestFileSource(m4a, {QStringLiteral("tone.flac")});
    EXPECT_FALSE(registry->open(other));
    EXPECT_FALSE(ffmpegMapped());

    auto source = openTestFileSource(m4a);
    auto decoder = registry->open(source);
    ASSERT_TRUE(decoder);
    EXPECT_TRUE(ffmpegMapped());
    const auto samples = decodeAll(*decoder);
    ASSERT_GT(samples.size(), 80000u);
    const double level = meanSquare(samples.data() + 4096, 32768, 2);
    EXPECT_GT(goertzel(samples.data() + 4096, 32768, 2, 1000, 44100), 0.4 * level);
}

TEST(FfmpegAddon, DecodesNetworkStreamsByContentType) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* type;
        QString file;
    };
    const Case cases[] = {
        {"audio/aacp", makeTone(dir, QStringLiteral("tone.aac"),
                                kAac + QStringList{QStringLiteral("-f"), QStringLiteral("adts")})},
        {"audio/aac", dir.filePath(QStringLiteral("tone.aac"))},
        // An MP4 stream must carry its index in front to be played unseekable.
        {"audio/mp4",
         makeTone(dir, QStringLiteral("tone.mp4"),
                  kAac + QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart")})},
    };
    auto registry = createAddonRegistry();
    ASSERT_TRUE(registry->load(programAddonPath(QStringLiteral("bassffmpeg.so"))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The URL says nothing of the format; only the content type does.
        auto source = openTestFileSource(c.file, {QStringLiteral("http://127.0.0.1:8000/live"),
                                                  QLatin1String(c.type), false, false});
        auto decoder = registry->open(source);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->formatName(), QStringLiteral("AAC"));
        EXPECT_EQ(decoder->format().sampleRate, 44100);
        EXPECT_EQ(decoder->lengthFrames(), -1);
        EXPECT_FALSE(decoder->seek(0));
        std::int64_t status = 1;
        const auto samples = decodeAll(*decoder, &status);
        EXPECT_EQ(status, 0);
        EXPECT_NEAR(double(samples.size() / 2), 44100, 2048);
        const double level = meanSquare(samples.data() + 4096, 32768, 2);
        EXPECT_GT(level, 0.003);
        EXPECT_GT(goertzel(samples.data() + 4096, 32768, 2, 1000, 44100), 0.4 * level);
    }
}

TEST(FfmpegAddon, RefusesCleanlyWhenTheBackendIsMissing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString m4a = makeTone(dir, QStringLiteral("tone.m4a"), kAac);
    // The stub alone, without the module that carries FFmpeg beside it.
    const QString lonely = dir.filePath(QStringLiteral("bassffmpeg.so"));
    ASSERT_TRUE(QFile::copy(programAddonPath(QStringLiteral("bassffmpeg.so")), lonely));

    auto registry = createAddonRegistry();
    ASSERT_TRUE(registry->load(lonely));
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto source = openTestFileSource(m4a);
        EXPECT_FALSE(registry->open(source));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->position(), 0);
    }
}

TEST(FfmpegAddon, StreamsOnSeveralThreadsDecodeAsAlone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString files[] = {
        makeTone(dir, QStringLiteral("a.m4a"), kAac),
        makeTone(dir, QStringLiteral("b.wma"), {QStringLiteral("-c:a"), QStringLiteral("wmav2")}),
        makeTone(dir, QStringLiteral("c.m4a"),
                 kAac + QStringList{QStringLiteral("-b:a"), QStringLiteral("64k")}),
    };
    auto registry = createAddonRegistry();
    ASSERT_TRUE(registry->load(programAddonPath(QStringLiteral("bassffmpeg.so"))));

    // All three open at once, so the backend is first loaded under contention.
    expectConcurrentFirstOpensDecodeAlike(*registry, files, 40000u);
}

TEST(FfmpegAddon, NeverOpensFilesOrUrlsAFileNamesInside) {
    // Playlists and concat lists that FFmpeg's demuxers would follow: a file
    // the user opened must not make the player read other files or hosts.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    makeTone(dir, QStringLiteral("real.m4a"), kAac);
    struct Case {
        const char* name;
        QByteArray text;
    };
    const Case cases[] = {
        {"concat.m4a", "ffconcat version 1.0\nfile 'real.m4a'\n"},
        {"playlist.aac",
         "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nreal.m4a\n"
         "#EXT-X-ENDLIST\n"},
        {"remote.mp4",
         "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n"
         "http://127.0.0.1:9/x.ts\n#EXT-X-ENDLIST\n"},
    };
    auto registry = createAddonRegistry();
    ASSERT_TRUE(registry->load(programAddonPath(QStringLiteral("bassffmpeg.so"))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(writeFileBytes(path, c.text));
        auto source = openTestFileSource(path);
        EXPECT_FALSE(registry->open(source));
    }
}
