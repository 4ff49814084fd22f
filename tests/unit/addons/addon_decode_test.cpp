// Each shipped add-on decodes a file the ffmpeg program makes at test time:
// 0.6 s of 1 kHz then 0.6 s of 2 kHz, stereo. The tones, the moment they
// switch, the length and where seeks land are checked by analysis; damaged
// files must fail or end cleanly.

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string_view>

#include <gtest/gtest.h>

#include "addon_test_util.h"
#include "core/engine/addon_registry.h"
#include "support/test_file_source.h"
#include "support/test_support.h"

using namespace quira::engine;
using namespace quira::test;

namespace {

struct FormatCase {
    const char* label;
    const char* ext;
    const char* codecArgs;  // ffmpeg arguments after the filter, space-separated
    int rate;
    int lengthSlack;   // frames: one codec frame for lossy codecs
    bool exactLength;  // the container states the length exactly
    const char* formatName;
    int switchShift = 0;  // 10 ms blocks the codec moves the audio earlier
    // A program that encodes ffmpeg's WAV output, for formats ffmpeg cannot
    // write; it is run as "<encoder...> in.wav out.<ext>".
    const char* encoder = nullptr;
    // A content type the add-on takes for live streams, if any.
    const char* streamType = nullptr;
};

std::ostream& operator<<(std::ostream& os, const FormatCase& c) {
    return os << c.label;
}

const FormatCase kFormats[] = {
    {"flac", "flac", "-c:a flac", 44100, 0, true, "FLAC", 0, nullptr, "audio/flac"},
    {"opus", "opus", "-c:a libopus -b:a 96k", 48000, 960, true, "Opus", 0, nullptr, "audio/opus"},
    {"wavpack", "wv", "-c:a wavpack", 44100, 0, true, "WavPack", 0, nullptr, "audio/x-wavpack"},
    // The rest go through the FFmpeg add-on. ffmpeg encodes neither APE nor
    // Musepack, so those two are not made here.
    {"m4a", "m4a", "-c:a aac -b:a 128k", 44100, 1024, true, "AAC"},
    {"adts", "aac", "-c:a aac -b:a 128k -f adts", 44100, 2048, false, "AAC", 0, nullptr,
     "audio/aacp"},
    // FFmpeg's WMA decoder keeps no record of the encoder's delay: the ffmpeg
    // program's own decoding of the file starts 2048 frames in as well.
    {"wma", "wma", "-c:a wmav2 -b:a 128k", 44100, 2048, false, "WMA", -5},
    {"tta", "tta", "-c:a tta", 44100, 0, true, "TTA"},
    // FFmpeg keeps Musepack's padding at the end.
    {"musepack", "mpc", "-c:a pcm_s16le", 44100, 2304, true, "Musepack", 0,
     "mpcenc --silent --overwrite --standard"},
};

constexpr double kSwitchSeconds = 0.6;

class AddonDecode : public ::testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_registry = createAddonRegistry();
        loadAddonFolder(*m_registry, binFolder());
        m_file = m_dir.filePath(QStringLiteral("tone.") + QLatin1String(GetParam().ext));
        const int rate = GetParam().rate;
        const QString sine = QStringLiteral("sine=f=%1:r=%2:d=%3");
        QStringList args{QStringLiteral("-v"),
                         QStringLiteral("error"),
                         QStringLiteral("-y"),
                         QStringLiteral("-f"),
                         QStringLiteral("lavfi"),
                         QStringLiteral("-i"),
                         sine.arg(1000).arg(rate).arg(kSwitchSeconds),
                         QStringLiteral("-f"),
                         QStringLiteral("lavfi"),
                         QStringLiteral("-i"),
                         sine.arg(2000).arg(rate).arg(kSwitchSeconds),
                         QStringLiteral("-filter_complex"),
                         QStringLiteral("[0][1]concat=n=2:v=0:a=1,pan=stereo|c0=c0|c1=c0")};
        args += QString::fromLatin1(GetParam().codecArgs).split(QLatin1Char(' '));
        const QString wav = m_dir.filePath(QStringLiteral("tone.wav"));
        args += GetParam().encoder ? wav : m_file;
        const ProcessResult made = runProcess(QStringLiteral("ffmpeg"), args);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        if (GetParam().encoder) {
            QStringList command = QString::fromLatin1(GetParam().encoder).split(QLatin1Char(' '));
            const QString program = command.takeFirst();
            const ProcessResult encoded = runProcess(program, command << wav << m_file);
            ASSERT_EQ(encoded.exitCode, 0) << encoded.err.toStdString();
        }
        m_bytes = readFileBytes(m_file);
        ASSERT_GT(m_bytes.size(), 100);
    }

    std::unique_ptr<Decoder> open(const QString& path) {
        auto source = openTestFileSource(path);
        if (!source)
            return nullptr;
        return m_registry->open(source);
    }

    QString variant(const QString& stem, const QByteArray& bytes) {
        const QString path =
            m_dir.filePath(stem + QLatin1Char('.') + QLatin1String(GetParam().ext));
        EXPECT_TRUE(writeFileBytes(path, bytes));
        return path;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<AddonRegistry> m_registry;
    QString m_file;
    QByteArray m_bytes;
};

TEST_P(AddonDecode, DecodesTonesWithTheRightLengthAndTiming) {
    const FormatCase& c = GetParam();
    auto decoder = open(m_file);
    ASSERT_TRUE(decoder) << "no add-on opened " << m_file.toStdString();
    EXPECT_EQ(decoder->format().sampleRate, c.rate);
    EXPECT_EQ(decoder->format().channels, 2);
    EXPECT_EQ(decoder->formatName(), QLatin1String(c.formatName));
    EXPECT_EQ(decoder->sourceBytes(), m_bytes.size());

    const std::int64_t expected = std::int64_t(2 * kSwitchSeconds * c.rate + 0.5);
    const std::int64_t stated = decoder->lengthFrames();
    if (c.exactLength) {
        EXPECT_NEAR(double(stated), double(expected), c.lengthSlack);
    } else if (stated >= 0) {
        EXPECT_NEAR(double(stated), double(expected), expected * 0.1);
    }

    std::int64_t status = -1;
    const auto samples = decodeAll(*decoder, &status);
    EXPECT_EQ(status, 0);
    const std::int64_t frames = std::int64_t(samples.size() / 2);
    EXPECT_NEAR(double(frames), double(expected), c.lengthSlack);

    // Both channels carry the tone; the first half is 1 kHz, the second 2 kHz.
    const std::size_t half = std::size_t(kSwitchSeconds * c.rate) - std::size_t(c.rate / 20);
    ASSERT_GT(frames, std::int64_t(2 * half));
    const double level = meanSquare(samples.data(), half, 2);
    EXPECT_GT(level, 0.003);  // a 1/8 full-scale sine gives 0.0078
    EXPECT_GT(goertzel(samples.data(), half, 2, 1000, c.rate), 0.4 * level);
    EXPECT_LT(goertzel(samples.data(), half, 2, 2000, c.rate), 0.01 * level);
    EXPECT_GT(goertzel(samples.data() + 1, half, 2, 1000, c.rate), 0.4 * level);
    const float* late = samples.data() + (std::size_t(frames) - half) * 2;
    EXPECT_GT(goertzel(late, half, 2, 2000, c.rate), 0.4 * level);
    EXPECT_NEAR(switchBlock(samples, 2, c.rate, 1000, 2000), 60 + c.switchShift, 2);
}

TEST_P(AddonDecode, SeeksLandNearTheTarget) {
    const FormatCase& c = GetParam();
    auto decoder = open(m_file);
    ASSERT_TRUE(decoder);
    const std::int64_t total = std::int64_t(decodeAll(*decoder).size() / 2);
    struct Seek {
        double seconds;
        int switchAt;  // 10 ms blocks after the landing point
    };
    for (const Seek seek : {Seek{0.4, 20}, Seek{0.9, 0}, Seek{0.0, 60}, Seek{0.55, 5}}) {
        SCOPED_TRACE(seek.seconds);
        ASSERT_TRUE(decoder->seek(std::int64_t(seek.seconds * c.rate)));
        const auto samples = decodeAll(*decoder);
        const double left = double(total) - seek.seconds * c.rate;
        EXPECT_NEAR(double(samples.size() / 2), left, c.lengthSlack + c.rate / 100);
        EXPECT_NEAR(switchBlock(samples, 2, c.rate, 1000, 2000),
                    std::max(0, seek.switchAt + c.switchShift), 2);
    }
    // Seeking to the very end leaves nothing to read.
    ASSERT_TRUE(decoder->seek(std::max(total, decoder->lengthFrames())));
    EXPECT_LE(decodeAll(*decoder).size() / 2, std::size_t(c.lengthSlack + c.rate / 100));
}

// The formats whose add-ons take live streams by content type.
class AddonLiveStream : public AddonDecode {};

std::vector<FormatCase> liveFormats() {
    std::vector<FormatCase> result;
    for (const FormatCase& c : kFormats) {
        if (c.streamType)
            result.push_back(c);
    }
    return result;
}

TEST_P(AddonLiveStream, DecodesAsTheFileDoes) {
    const FormatCase& c = GetParam();
    auto decoder = open(m_file);
    ASSERT_TRUE(decoder);
    const std::int64_t length = decoder->lengthFrames();
    const auto fromFile = decodeAll(*decoder);

    // No seeking, no size, a URL without extension: only the content type.
    auto source = openTestFileSource(m_file, {QStringLiteral("http://127.0.0.1:8000/stream"),
                                              QLatin1String(c.streamType), false, false});
    auto live = m_registry->open(source);
    ASSERT_TRUE(live);
    // Unknown, unless the stream's own header states it (FLAC).
    EXPECT_TRUE(live->lengthFrames() == -1 || live->lengthFrames() == length);
    EXPECT_FALSE(live->seek(0));
    std::int64_t status = 1;
    EXPECT_EQ(decodeAll(*live, &status), fromFile);
    EXPECT_EQ(status, 0);
}

// Taggers put ID3v2 tags in front of files of many kinds; players skip them.
// Not MP4: its offsets are absolute, so a tag in front breaks it for anyone.
class AddonTaggedFile : public AddonDecode {};

std::vector<FormatCase> taggableFormats() {
    std::vector<FormatCase> result;
    for (const FormatCase& c : kFormats) {
        if (std::string_view(c.ext) != "m4a")
            result.push_back(c);
    }
    return result;
}

TEST_P(AddonTaggedFile, SkipsAnId3v2TagInFront) {
    auto decoder = open(m_file);
    ASSERT_TRUE(decoder);
    const auto plain = decodeAll(*decoder);

    QByteArray frame = QByteArray("\x03", 1) + QByteArray("A title");  // Latin-1 text
    QByteArray tag("ID3\x03\x00\x00", 6);
    const QByteArray body = QByteArray("TIT2") + QByteArray("\x00\x00\x00", 3) +
                            char(frame.size()) + QByteArray("\x00\x00", 2) + frame +
                            QByteArray(200, '\0');  // padding
    for (int shift : {21, 14, 7, 0})
        tag.append(char((body.size() >> shift) & 0x7f));
    auto tagged = open(variant(QStringLiteral("tagged"), tag + body + m_bytes));
    ASSERT_TRUE(tagged);
    EXPECT_EQ(decodeAll(*tagged), plain);
}

TEST_P(AddonDecode, DamagedFilesFailOrEndCleanly) {
    const FormatCase& c = GetParam();
    std::mt19937 random(7);
    QByteArray noise(4000, '\0');
    for (char& b : noise)
        b = char(random());
    QByteArray corrupt = m_bytes;
    for (qsizetype i = corrupt.size() / 3; i < corrupt.size() / 2; ++i)
        corrupt[i] = char(random());

    // Not the format at all: refused at open.
    for (const auto& [stem, bytes] :
         {std::pair{QStringLiteral("empty"), QByteArray()},
          std::pair{QStringLiteral("noise"), noise},
          std::pair{QStringLiteral("text"), QByteArray("just some text\n")}}) {
        SCOPED_TRACE(stem.toStdString());
        EXPECT_FALSE(open(variant(stem, bytes)));
    }

    // Damaged past the header: may open, and then decodes to an end.
    const std::int64_t full = std::int64_t(2 * kSwitchSeconds * c.rate);
    for (const auto& [stem, bytes] :
         {std::pair{QStringLiteral("truncated"), m_bytes.left(m_bytes.size() / 2)},
          std::pair{QStringLiteral("header"), m_bytes.left(64)},
          std::pair{QStringLiteral("corrupt"), corrupt}}) {
        SCOPED_TRACE(stem.toStdString());
        auto decoder = open(variant(stem, bytes));
        if (!decoder)
            continue;
        std::int64_t status = 1;
        const auto samples = decodeAll(*decoder, &status);
        EXPECT_LE(status, 0);
        EXPECT_LE(std::int64_t(samples.size() / 2), full + c.lengthSlack + c.rate);
        for (float v : samples)
            ASSERT_TRUE(std::isfinite(v));
        decoder->seek(full / 3);  // must not crash either way
        decodeAll(*decoder);
    }
}

// Headers are where parsers trust numbers; flipped bytes there must end in a
// refusal or a bounded decode, never a crash (the run is under ASan/UBSan).
TEST_P(AddonDecode, FlippedHeaderBytesNeverCrash)
{
    std::mt19937 random(11);
    const qsizetype span = std::min<qsizetype>(m_bytes.size(), 1024);
    int opened = 0;
    for (int round = 0; round < 24; ++round) {
        QByteArray bytes = m_bytes;
        for (int flip = 0; flip < 3; ++flip)
            bytes[qsizetype(random() % std::uint32_t(span))] ^= char(1 + random() % 255);
        auto decoder = open(variant(QStringLiteral("flipped"), bytes));
        if (!decoder)
            continue;
        ++opened;
        decodeAll(*decoder, nullptr, 48000 * 10);
        decoder->seek(std::int64_t(kSwitchSeconds * GetParam().rate));
        decodeAll(*decoder, nullptr, 48000 * 10);
    }
    RecordProperty("opened", opened);
}

INSTANTIATE_TEST_SUITE_P(Formats, AddonDecode, ::testing::ValuesIn(kFormats),
                         [](const auto& p) { return std::string(p.param.label); });
INSTANTIATE_TEST_SUITE_P(Formats, AddonTaggedFile, ::testing::ValuesIn(taggableFormats()),
                         [](const auto& p) { return std::string(p.param.label); });
INSTANTIATE_TEST_SUITE_P(Formats, AddonLiveStream, ::testing::ValuesIn(liveFormats()),
                         [](const auto& p) { return std::string(p.param.label); });

}  // namespace
