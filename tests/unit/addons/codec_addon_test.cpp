// The FLAC, Opus and WavPack add-ons open their codec libraries on the first
// stream, not at load: an idle player maps none of them, the first open from
// several threads at once loads the library once, and a missing library is a
// clean refusal that says which library is missing.

#include <QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "addon_test_util.h"
#include "core/engine/addon_decoder.h"
#include "core/engine/addon_registry.h"
#include "support/test_file_source.h"
#include "support/test_support.h"

using namespace quira::engine;
using namespace quira::test;

namespace {

struct CodecCase {
    const char* label;
    const char* addon;  // in the program folder; its twin without the library in test-addons/
    const char* ext;
    const char* codecArgs;
    const char* library;  // as the add-on names it in its messages
    const char* mapping;  // what /proc/self/maps shows once the library is in
    int rate;
};

std::ostream& operator<<(std::ostream& os, const CodecCase& c) {
    return os << c.label;
}

const CodecCase kCodecs[] = {
    {"flac", "bassflac", "flac", "-c:a flac", "libFLAC", "libFLAC.so", 44100},
    {"opus", "bassopus", "opus", "-c:a libopus -b:a 96k", "libopusfile", "libopusfile.so", 48000},
    {"wavpack", "basswv", "wv", "-c:a wavpack", "libwavpack", "libwavpack.so", 44100},
};

bool mapped(const char* library) {
    return readFileBytes(QStringLiteral("/proc/self/maps")).contains(library);
}

class CodecAddon : public ::testing::TestWithParam<CodecCase> {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // One second of a tone, stereo, made by the ffmpeg program.
    QString makeTone(const QString& stem, int hz) {
        const QString path =
            m_dir.filePath(stem + QLatin1Char('.') + QLatin1String(GetParam().ext));
        QStringList args{QStringLiteral("-v"),
                         QStringLiteral("error"),
                         QStringLiteral("-y"),
                         QStringLiteral("-f"),
                         QStringLiteral("lavfi"),
                         QStringLiteral("-i"),
                         QStringLiteral("sine=f=%1:r=%2:d=1").arg(hz).arg(GetParam().rate),
                         QStringLiteral("-ac"),
                         QStringLiteral("2")};
        args += QString::fromLatin1(GetParam().codecArgs).split(QLatin1Char(' '));
        args += path;
        const ProcessResult made = runProcess(QStringLiteral("ffmpeg"), args);
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        return path;
    }

    QString addonFile() const { return QLatin1String(GetParam().addon) + QStringLiteral(".so"); }

    QTemporaryDir m_dir;
};

}  // namespace

TEST_P(CodecAddon, MapsItsLibraryOnlyOnceAStreamOpens) {
    if (mapped(GetParam().mapping))
        GTEST_SKIP() << GetParam().mapping << " was already loaded in this process";
    const QString tone = makeTone(QStringLiteral("tone"), 1000);

    auto registry = createAddonRegistry();
    ASSERT_TRUE(registry->load(programAddonPath(addonFile())))
        << registry->lastLoadError().toStdString();
    EXPECT_FALSE(mapped(GetParam().mapping));

    // A file none of its masks match never reaches it.
    auto other = openTestFileSource(tone, {QStringLiteral("tone.mp3")});
    EXPECT_FALSE(registry->open(other));
    EXPECT_FALSE(mapped(GetParam().mapping));

    auto source = openTestFileSource(tone);
    auto decoder = registry->open(source);
    ASSERT_TRUE(decoder);
    EXPECT_TRUE(mapped(GetParam().mapping));
    const auto samples = decodeAll(*decoder);
    ASSERT_GT(samples.size(), std::size_t(GetParam().rate));
    const double level = meanSquare(samples.data() + 4096, 16384, 2);
    EXPECT_GT(level, 0.003);
    EXPECT_GT(goertzel(samples.data() + 4096, 16384, 2, 1000, GetParam().rate), 0.4 * level);
}

TEST_P(CodecAddon, FirstOpenOnSeveralThreadsAtOnceDecodesAsAlone) {
    const QString files[] = {makeTone(QStringLiteral("a"), 1000),
                             makeTone(QStringLiteral("b"), 2000),
                             makeTone(QStringLiteral("c"), 3000)};
    auto registry = createAddonRegistry();
    ASSERT_TRUE(registry->load(programAddonPath(addonFile())));

    // Each test runs in its own process, so this is the library's first load,
    // raced by three streams.
    expectConcurrentFirstOpensDecodeAlike(*registry, files, std::size_t(GetParam().rate));
}

TEST_P(CodecAddon, RefusesCleanlyWhenItsLibraryIsMissing) {
    // The twin is the same add-on built to open a soname no system has.
    const QString twin =
        testAddonPath(QLatin1String(GetParam().addon) + QStringLiteral("_nolib.so"));
    const QString tone = makeTone(QStringLiteral("tone"), 1000);
    const bool mappedBefore = mapped(GetParam().mapping);

    auto registry = createAddonRegistry();
    AddonInfo info;
    ASSERT_TRUE(registry->load(twin, &info)) << registry->lastLoadError().toStdString();
    ASSERT_EQ(info.formats.size(), 1u);
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto source = openTestFileSource(tone);
        EXPECT_FALSE(registry->open(source));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->position(), 0);
    }

    // What the add-on tells the host names the library.
    void* handle = dlopen(twin.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    auto entry = reinterpret_cast<quira_decoder_entry_fn>(dlsym(handle, QUIRA_DECODER_ENTRY_NAME));
    ASSERT_NE(entry, nullptr);
    auto source = openTestFileSource(tone);
    QString error;
    EXPECT_FALSE(openAddonDecoder(entry(QUIRA_DECODER_ABI_VERSION), source, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("is not installed"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().library))) << error.toStdString();
    EXPECT_EQ(mapped(GetParam().mapping), mappedBefore);
}

INSTANTIATE_TEST_SUITE_P(Shipped, CodecAddon, ::testing::ValuesIn(kCodecs),
                         ::testing::PrintToStringParamName());
