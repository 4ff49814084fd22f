// The core decoders' libraries are mapped when the first stream of their
// format opens, not at start and not when another format is detected or
// played. Each test runs in its own process, so the maps start fresh.

#include <QFile>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine/byte_source.h"
#include "core/engine/core_decoders.h"
#include "support/audio_fixtures.h"

namespace quira {
namespace {

bool mapped(const char* library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no /proc/self/maps";
        return false;
    }
    return maps.readAll().contains(QByteArray("/") + library);
}

// Frames decoded and their peak, over the first second.
float decodedPeak(engine::Decoder& decoder) {
    const engine::AudioFormat format = decoder.format();
    std::vector<float> out(static_cast<std::size_t>(format.sampleRate * format.channels));
    const std::int64_t frames = decoder.read(out.data(), format.sampleRate);
    if (frames <= 0) {
        return 0.0f;
    }
    out.resize(static_cast<std::size_t>(frames * format.channels));
    return test::peak(out);
}

TEST(DecoderLibraries, EachIsMappedWhenTheFirstStreamOfItsFormatOpens) {
    EXPECT_FALSE(mapped("libopenmpt.so"));
    EXPECT_FALSE(mapped("libvorbisfile.so"));

    // Telling the formats apart needs no library.
    const QByteArray wav = test::toneWav(440, 0.5, 1.0);
    const QByteArray module = test::tinyProTrackerModule();
    engine::CoreFormat format{};
    ASSERT_TRUE(engine::sniffCoreFormat(wav.left(16), &format));
    EXPECT_EQ(format, engine::CoreFormat::Sndfile);
    ASSERT_TRUE(engine::coreFormatForName(QStringLiteral("tiny.MOD"), &format));
    EXPECT_EQ(format, engine::CoreFormat::Module);
    ASSERT_TRUE(engine::coreFormatForName(QStringLiteral("a.ogg"), &format));
    EXPECT_FALSE(mapped("libopenmpt.so"));
    EXPECT_FALSE(mapped("libvorbisfile.so"));

    QString error;
    auto wavDecoder = engine::openCoreDecoder(
        engine::CoreFormat::Sndfile, engine::openMemorySource(wav, QStringLiteral("tone.wav")),
        44100, &error);
    ASSERT_TRUE(wavDecoder) << error.toStdString();
    EXPECT_GT(decodedPeak(*wavDecoder), 0.4f);
    EXPECT_TRUE(mapped("libsndfile.so"));
    EXPECT_FALSE(mapped("libopenmpt.so"));
    EXPECT_FALSE(mapped("libvorbisfile.so"));

    auto moduleDecoder = engine::openCoreDecoder(
        engine::CoreFormat::Module, engine::openMemorySource(module, QStringLiteral("tiny.mod")),
        44100, &error);
    ASSERT_TRUE(moduleDecoder) << error.toStdString();
    EXPECT_GT(decodedPeak(*moduleDecoder), 0.05f);
    // (libopenmpt itself brings libvorbisfile, for MO3 files.)
    EXPECT_TRUE(mapped("libopenmpt.so"));
}

// libopenmpt is reached through its C interface: its errors come back as
// values, and a module that is not one says so.
TEST(DecoderLibraries, ABrokenModuleIsRefusedWithTheLibrarysReason) {
    QByteArray broken = test::tinyProTrackerModule();
    broken.truncate(600);
    const QByteArray cases[] = {broken, QByteArray(4096, 'x')};
    for (const QByteArray& bytes : cases) {
        QString error;
        auto decoder = engine::openModuleDecoder(
            engine::openMemorySource(bytes, QStringLiteral("bad.mod")), 44100, &error);
        EXPECT_FALSE(decoder);
        EXPECT_TRUE(error.startsWith(QStringLiteral("openmpt: "))) << error.toStdString();
        EXPECT_GT(error.size(), 9);
    }
}

}  // namespace
}  // namespace quira
