// The reader against a real icecast2 fed by ffmpeg: titles set through the
// admin URL arrive with their audio offsets, and the audio it hands on is an
// unbroken MP3 frame sequence (no metadata byte left in it).
#include "core/common/text_codec.h"
#include "core/engine/net_stream.h"
#include "core/engine/stream_meta.h"

#include "support/icecast_source.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <vector>

using namespace quira::engine;
using quira::test::IcecastServer;
using quira::test::IcecastSource;

namespace {

QString uniqueMount(const char* name) {
    return QStringLiteral("/%1-%2.mp3").arg(QLatin1String(name)).arg(QCoreApplication::applicationPid());
}

struct MetaLog {
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, QByteArray>> blocks;
    NetStream::MetaCallback callback() {
        return [this](std::int64_t offset, const QByteArray& meta) {
            std::lock_guard lock(mutex);
            blocks.emplace_back(offset, meta);
        };
    }
    std::optional<std::pair<std::int64_t, QByteArray>> findTitle(const QByteArray& title) {
        std::lock_guard lock(mutex);
        for (const auto& block : blocks) {
            if (extractStreamTitle(block.second) == title) {
                return block;
            }
        }
        return std::nullopt;
    }
};

// Reads on until `done` says so or 20 s of wall time passed (a safety net,
// not a measurement). Returns false on a read error or end.
template <typename Done>
bool readUntil(NetStream& stream, QByteArray* audio, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char buffer[4096];
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        const std::int64_t n = stream.read(buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        audio->append(buffer, static_cast<qsizetype>(n));
    }
    return true;
}

// 128 kbps, 44.1 kHz MPEG-1 layer III frames are 417 bytes, 418 with
// padding. Finds the first header from which three frames chain, then walks
// the rest: every frame must follow its predecessor exactly. Returns the
// number of frames walked, or -1 at the offset of a break.
int chainedMp3Frames(const QByteArray& audio, qsizetype* brokenAt) {
    auto isHeader = [&](qsizetype i) {
        return i + 3 < audio.size() && static_cast<unsigned char>(audio[i]) == 0xFF &&
               (static_cast<unsigned char>(audio[i + 1]) & 0xFE) == 0xFA &&
               (static_cast<unsigned char>(audio[i + 2]) & 0xFC) == 0x90;
    };
    auto frameLength = [&](qsizetype i) { return 417 + ((static_cast<unsigned char>(audio[i + 2]) >> 1) & 1); };
    qsizetype start = -1;
    for (qsizetype i = 0; i + 2000 < audio.size() && start < 0; ++i) {
        if (isHeader(i) && isHeader(i + frameLength(i)) &&
            isHeader(i + frameLength(i) + frameLength(i + frameLength(i)))) {
            start = i;
        }
    }
    if (start < 0) {
        *brokenAt = 0;
        return -1;
    }
    int frames = 0;
    for (qsizetype i = start; i + 4 <= audio.size(); i += frameLength(i)) {
        if (!isHeader(i)) {
            *brokenAt = i;
            return -1;
        }
        ++frames;
    }
    return frames;
}

class IcecastStream : public ::testing::Test {
protected:
    void SetUp() override {
        server = IcecastServer::fromEnvironment();
        if (!server) {
            GTEST_SKIP() << "no local icecast2 (QUIRA_TEST_ICECAST_PORT unset)";
        }
    }
    std::optional<IcecastServer> server;
};

TEST_F(IcecastStream, TitlesArriveWithTheirOffsetsAndTheAudioStaysWhole) {
    const QString mount = uniqueMount("titles");
    IcecastSource source(*server, mount);
    QString error;
    ASSERT_TRUE(source.start(&error)) << error.toStdString();

    MetaLog log;
    auto stream = NetStream::open(server->url(mount), NetStreamOptions{}, log.callback(), &error);
    ASSERT_TRUE(stream) << error.toStdString();
    EXPECT_EQ(stream->metaInterval(), 16000);
    EXPECT_EQ(stream->contentType(), QStringLiteral("audio/mpeg"));
    EXPECT_EQ(stream->finalUrl(), server->url(mount));

    struct Title {
        QByteArray sent;       // UTF-8, as given to the admin URL
        bool declareUtf8;      // icecast then sends Latin-1
        QString expected;
        bool expectValidUtf8;  // what the bytes on the wire are
    };
    const Title titles[] = {
        {"Artist - Song", false, QStringLiteral("Artist - Song"), true},
        {"It's Alive", false, QStringLiteral("It's Alive"), true},
        {"\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE - \xD0\x93\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0", false,
         QStringLiteral("\u041A\u0438\u043D\u043E - \u0413\u0440\u0443\u043F\u043F\u0430"), true},
        {"Caf\xC3\xA9 M\xC3\xBCller", true, QStringLiteral("Caf\u00E9 M\u00FCller"), false},
    };
    QByteArray audio;
    for (const Title& title : titles) {
        SCOPED_TRACE(title.expected.toStdString());
        ASSERT_TRUE(server->setTitle(mount, title.sent, title.declareUtf8));
        const QByteArray wire = title.declareUtf8 ? QString::fromUtf8(title.sent).toLatin1() : title.sent;
        ASSERT_TRUE(readUntil(*stream, &audio, [&] { return log.findTitle(wire).has_value(); }))
            << "the title did not arrive; audio read: " << audio.size();
        const auto block = *log.findTitle(wire);
        EXPECT_EQ(block.first % 16000, 0) << block.first;
        const QByteArray bytes = *extractStreamTitle(block.second);
        EXPECT_EQ(quira::isValidUtf8(bytes), title.expectValidUtf8);
        EXPECT_EQ(decodeStreamText(bytes, true), title.expected);
        EXPECT_EQ(stream->lastMeta(), block.second);
    }
    qsizetype brokenAt = -1;
    const int frames = chainedMp3Frames(audio, &brokenAt);
    EXPECT_GT(frames, 100) << "MP3 frame chain broken at audio byte " << brokenAt << " of " << audio.size();
}

TEST_F(IcecastStream, ADroppedSourceEndsTheStreamAndAMissingMountIsRefused) {
    const QString mount = uniqueMount("drop");
    QString error;
    NetError code = NetError::None;
    NetStreamOptions options;
    options.reconnectTries = 2;
    EXPECT_FALSE(NetStream::open(server->url(mount), options, nullptr, &error, &code));
    EXPECT_EQ(code, NetError::Http);
    EXPECT_TRUE(error.contains(QStringLiteral("404"))) << error.toStdString();

    IcecastSource source(*server, mount);
    ASSERT_TRUE(source.start(&error)) << error.toStdString();
    auto stream = NetStream::open(server->url(mount), options, nullptr, &error);
    ASSERT_TRUE(stream) << error.toStdString();
    QByteArray audio;
    ASSERT_TRUE(readUntil(*stream, &audio, [&] { return audio.size() > 20000; }));
    source.stop();
    // The reader retries, meets 404 and gives up: the stream ends, it does not hang.
    char buffer[4096];
    std::int64_t n = 0;
    while ((n = stream->read(buffer, sizeof buffer)) > 0) {
    }
    EXPECT_EQ(n, -1);
    EXPECT_EQ(stream->errorCode(), NetError::Http);
}

// A source that restarts while the reader retries: the stream goes on, and
// offsets keep counting across the gap.
TEST_F(IcecastStream, TheReaderRidesOutASourceRestart) {
    const QString mount = uniqueMount("restart");
    IcecastSource source(*server, mount);
    QString error;
    ASSERT_TRUE(source.start(&error)) << error.toStdString();
    MetaLog log;
    NetStreamOptions options;
    options.reconnectTries = 6;  // about ten seconds of retries
    auto stream = NetStream::open(server->url(mount), options, log.callback(), &error);
    ASSERT_TRUE(stream) << error.toStdString();
    QByteArray audio;
    ASSERT_TRUE(readUntil(*stream, &audio, [&] { return audio.size() > 100000; }));
    source.stop();
    ASSERT_TRUE(source.start(&error)) << error.toStdString();
    ASSERT_TRUE(server->setTitle(mount, "After The Gap", false));
    ASSERT_TRUE(readUntil(*stream, &audio, [&] { return log.findTitle("After The Gap").has_value(); }))
        << stream->errorText().toStdString();
    EXPECT_GT(log.findTitle("After The Gap")->first, 100000);
    EXPECT_EQ(stream->errorCode(), NetError::None);
}

// quira-cli netstream keeps what the reader hands on; a real decoder (the
// ffmpeg program) must find the 440 Hz tone in it, and the title set on the
// way must be printed as the player would show it.
TEST_F(IcecastStream, TheCliKeepsADecodableStreamAndPrintsTitles) {
    const QString mount = uniqueMount("cli");
    IcecastSource source(*server, mount);
    QString error;
    ASSERT_TRUE(source.start(&error)) << error.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("kept.mp3"));

    QProcess cli;
    cli.start(quira::test::binFolder() + QStringLiteral("/quira-cli"),
              {QStringLiteral("netstream"), QStringLiteral("--seconds"), QStringLiteral("4"),
               QStringLiteral("--out"), out, server->url(mount)});
    ASSERT_TRUE(cli.waitForStarted(10000));
    QByteArray printed;
    while (!printed.contains("metaint:") && cli.waitForReadyRead(15000)) {
        printed += cli.readAllStandardOutput();
    }
    ASSERT_TRUE(printed.contains("metaint: 16000")) << printed.toStdString();
    ASSERT_TRUE(server->setTitle(mount, "\xD0\x97\xD0\xB2\xD0\xB5\xD0\xB7\xD0\xB4\xD0\xB0 - Song", false));
    ASSERT_TRUE(cli.waitForFinished(30000));
    printed += cli.readAllStandardOutput();
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_TRUE(printed.contains("title: \xD0\x97\xD0\xB2\xD0\xB5\xD0\xB7\xD0\xB4\xD0\xB0 - Song\n"))
        << printed.toStdString();

    const quira::test::ProcessResult decoded = quira::test::runProcess(
        QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), out,
                                   QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"),
                                   QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("44100"),
                                   QStringLiteral("-")});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err.toStdString();
    const qsizetype samples = decoded.out.size() / 2;
    ASSERT_GT(samples, 44100) << "less than a second of audio";
    std::vector<std::int16_t> pcm(static_cast<size_t>(samples));
    std::memcpy(pcm.data(), decoded.out.constData(), pcm.size() * 2);
    // Skip the decoder's first frames, then measure level and frequency.
    double energy = 0;
    int crossings = 0;
    const size_t from = 4410;
    for (size_t i = from; i < pcm.size(); ++i) {
        energy += double(pcm[i]) * pcm[i];
        crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
    }
    const double count = double(pcm.size() - from);
    const double rms = std::sqrt(energy / count) / 32768.0;
    const double hz = crossings / 2.0 / (count / 44100.0);
    EXPECT_GT(rms, 0.05);
    EXPECT_NEAR(hz, 440.0, 10.0);
}

}  // namespace
