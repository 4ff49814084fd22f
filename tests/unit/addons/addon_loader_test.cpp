// The add-on loader: valid and broken modules, the folder listing with its
// exclusions, mask matching, and a whole decode through the template add-on.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <numbers>

#include <gtest/gtest.h>

#include "addon_test_util.h"
#include "core/engine/addon_registry.h"
#include "support/test_file_source.h"
#include "support/test_support.h"

using namespace quira::engine;
using namespace quira::test;

namespace {

// A QRAW file: the template add-on's format.
QByteArray qrawFile(int rate, int channels, const std::vector<float>& samples) {
    QByteArray bytes("QRAW");
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((v >> (8 * i)) & 0xff));
    };
    put32(std::uint32_t(rate));
    put32(std::uint32_t(channels));
    for (float f : samples) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put32(bits);
    }
    return bytes;
}

std::vector<float> stereoTone(int rate, int frames, double hz) {
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i) {
        const float v = float(0.5 * std::sin(2 * std::numbers::pi * hz * i / rate));
        samples.push_back(v);
        samples.push_back(v);
    }
    return samples;
}

// A real shared library that is no add-on: the zlib this process maps.
QString someSystemLibrary() {
    const QList<QByteArray> lines = readFileBytes(QStringLiteral("/proc/self/maps")).split('\n');
    for (const QByteArray& line : lines) {
        const qsizetype at = line.indexOf('/');
        if (at >= 0 && line.contains("/libz.so"))
            return QString::fromLocal8Bit(line.mid(at));
    }
    return {};
}

}  // namespace

TEST(AddonLoader, LoadsTheTemplateAndCollectsItsFormats) {
    auto registry = createAddonRegistry();
    AddonInfo info;
    ASSERT_TRUE(registry->load(testAddonPath(QStringLiteral("basstemplate.so")), &info))
        << registry->lastLoadError().toStdString();
    EXPECT_EQ(info.fileName, QStringLiteral("basstemplate.so"));
    EXPECT_EQ(info.name, QStringLiteral("Template decoder"));
    ASSERT_EQ(info.formats.size(), 1u);
    EXPECT_EQ(info.formats[0].name, QStringLiteral("QRAW"));
    EXPECT_EQ(info.formats[0].exts, QStringLiteral("*.qraw"));
    EXPECT_EQ(info.contentTypes, QStringList{QStringLiteral("audio/x-quira-raw")});
    EXPECT_TRUE(registry->lastLoadError().isEmpty());

    // Loading it again does not list its formats twice.
    ASSERT_TRUE(registry->load(testAddonPath(QStringLiteral("basstemplate.so"))));
    EXPECT_EQ(registry->loaded().size(), 1u);
    EXPECT_EQ(addonExtMasks(registry->loaded()), QStringLiteral(";*.qraw"));
}

TEST(AddonLoader, RefusesWhatIsNotAValidAddon) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("bassx.so"));
    ASSERT_TRUE(writeFileBytes(text, "this is not a shared object\n"));
    const QString empty = dir.filePath(QStringLiteral("bassempty.so"));
    ASSERT_TRUE(writeFileBytes(empty, {}));
    const QString library = someSystemLibrary();
    ASSERT_FALSE(library.isEmpty());
    const QString notAddon = dir.filePath(QStringLiteral("bassz.so"));
    ASSERT_TRUE(QFile::copy(library, notAddon));

    struct Case {
        const char* what;
        QString path;
        const char* reason;  // a piece of lastLoadError()
    };
    const Case cases[] = {
        {"a text file", text, ""},
        {"an empty file", empty, ""},
        {"a missing file", dir.filePath(QStringLiteral("bassnone.so")), ""},
        {"a shared library that is no add-on", notAddon, "entry point"},
        {"a library without the entry", testAddonPath(QStringLiteral("basstemplate_noentry.so")),
         "entry point"},
        {"wrong magic", testAddonPath(QStringLiteral("basstemplate_badmagic.so")), "magic"},
        {"a newer interface", testAddonPath(QStringLiteral("basstemplate_newabi.so")), "version"},
        {"an older interface", testAddonPath(QStringLiteral("basstemplate_oldabi.so")), "version"},
        {"a missing function", testAddonPath(QStringLiteral("basstemplate_noopen.so")), "function"},
        {"a failing init", testAddonPath(QStringLiteral("basstemplate_failinit.so")), "initialise"},
    };
    auto registry = createAddonRegistry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddonInfo info;
        EXPECT_FALSE(registry->load(c.path, &info));
        EXPECT_FALSE(registry->lastLoadError().isEmpty());
        EXPECT_TRUE(registry->lastLoadError().contains(QLatin1String(c.reason)))
            << registry->lastLoadError().toStdString();
    }
    EXPECT_TRUE(registry->loaded().empty());

    // And the registry still works afterwards.
    EXPECT_TRUE(registry->load(testAddonPath(QStringLiteral("basstemplate.so"))));
}

TEST(AddonLoader, ListsBassModulesMinusTheExclusions) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const char* names[] = {"bassflac.so",   "bass_fx.so",       "bassenc.so",    "bassmix.so",
                           "bassasio.so",   "basswasapi_sp.so", "bassopus.so",   "basswv.so",
                           "bassvis_ow.so", "BASSAPE.so",       "libbassfoo.so", "bassflac.so.bak",
                           "other.so"};
    for (const char* name : names)
        ASSERT_TRUE(writeFileBytes(dir.filePath(QLatin1String(name)), "x"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("bassdir.so")));

    // "bassmix.so" and "bass_fx.so" hold "x.so"; the encoder, "sp" and "ow"
    // modules are kept out the same way. Names match in any case.
    EXPECT_EQ(listAddonFiles(dir.path()),
              (QStringList{QStringLiteral("BASSAPE.so"), QStringLiteral("bassasio.so"),
                           QStringLiteral("bassflac.so"), QStringLiteral("bassopus.so"),
                           QStringLiteral("basswv.so")}));
    EXPECT_TRUE(listAddonFiles(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST(AddonLoader, TheProgramFolderOffersTheShippedAddonsOnly) {
    const QStringList names = listAddonFiles(binFolder());
    for (const char* name : {"bassflac.so", "bassopus.so", "basswv.so", "bassffmpeg.so"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    // The FFmpeg backend is loaded by its stub alone; test add-ons stay out.
    for (const QString& name : names) {
        EXPECT_FALSE(name.contains(QLatin1String("backend"))) << name.toStdString();
        EXPECT_FALSE(name.contains(QLatin1String("template"))) << name.toStdString();
    }
    auto registry = createAddonRegistry();
    const QString masks = loadAddonFolder(*registry, binFolder());
    for (const char* mask : {";*.flac;*.fla", ";*.opus", ";*.wv", ";*.aac;*.m4a;*.mp4;*.m4b",
                             ";*.wma;*.asf", ";*.ape;*.mac", ";*.tta", ";*.mpc;*.mp+;*.mpp"})
        EXPECT_TRUE(masks.contains(QLatin1String(mask))) << mask;
    EXPECT_EQ(registry->loaded().size(), std::size_t(names.size()));
}

TEST(AddonLoader, LoadsAFolderSkippingBrokenModules) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(testAddonPath(QStringLiteral("basstemplate.so")),
                            dir.filePath(QStringLiteral("bassqraw.so"))));
    ASSERT_TRUE(QFile::copy(testAddonPath(QStringLiteral("basstemplate_badmagic.so")),
                            dir.filePath(QStringLiteral("bassbad.so"))));
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("basstext.so")), "garbage"));

    auto registry = createAddonRegistry();
    EXPECT_EQ(loadAddonFolder(*registry, dir.path()), QStringLiteral(";*.qraw"));
    ASSERT_EQ(registry->loaded().size(), 1u);
    EXPECT_EQ(registry->loaded()[0].fileName, QStringLiteral("bassqraw.so"));
}

TEST(AddonLoader, MatchesExtensionMasks) {
    struct Case {
        const char* name;
        const char* masks;
        bool match;
    };
    const Case cases[] = {
        {"song.flac", "*.flac;*.fla", true},
        {"/music/Song.FLA", "*.flac;*.fla", true},
        {"song.flac.part", "*.flac;*.fla", false},
        {"flac", "*.flac", false},
        {"song.mp4", "*.aac;*.m4a;*.mp4", true},
        {"song.opus", ";;*.opus;", true},
        {"", "*.flac", false},
        {"song.wv", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matchesExtMasks(QLatin1String(c.name), QLatin1String(c.masks)), c.match);
    }
}

TEST(AddonLoader, DecodesThroughTheTemplate) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int rate = 22050;
    const auto tone = stereoTone(rate, rate / 2, 1000);
    const QString path = dir.filePath(QStringLiteral("tone.qraw"));
    ASSERT_TRUE(writeFileBytes(path, qrawFile(rate, 2, tone)));

    auto registry = createAddonRegistry();
    ASSERT_TRUE(registry->load(testAddonPath(QStringLiteral("basstemplate.so"))));

    auto source = openTestFileSource(path);
    ASSERT_TRUE(source);
    char peek[8];
    ASSERT_EQ(source->read(peek, 8), 8);  // as a prober before us might
    auto decoder = registry->open(source);
    ASSERT_TRUE(decoder);
    EXPECT_FALSE(source);  // the decoder owns it now
    EXPECT_EQ(decoder->format().sampleRate, rate);
    EXPECT_EQ(decoder->format().channels, 2);
    EXPECT_EQ(decoder->lengthFrames(), rate / 2);
    EXPECT_EQ(decoder->formatName(), QStringLiteral("QRAW"));
    EXPECT_EQ(decoder->sourceBytes(), 12 + std::int64_t(tone.size()) * 4);

    std::int64_t status = 1;
    const auto samples = decodeAll(*decoder, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(samples.size(), tone.size());
    EXPECT_EQ(samples, tone);
    EXPECT_GT(goertzel(samples.data(), samples.size() / 2, 2, 1000, rate), 0.05);

    ASSERT_TRUE(decoder->seek(rate / 4));
    float frame[2] = {};
    ASSERT_EQ(decoder->read(frame, 1), 1);
    EXPECT_EQ(frame[0], tone[std::size_t(rate / 4) * 2]);
}

TEST(AddonLoader, OpenPicksByNameOrContentTypeAndLeavesRefusedSources) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("stream.bin"));
    ASSERT_TRUE(writeFileBytes(good, qrawFile(8000, 1, std::vector<float>(800, 0.25f))));
    const QString bad = dir.filePath(QStringLiteral("bad.qraw"));
    ASSERT_TRUE(writeFileBytes(bad, "QRAWnot really"));

    auto registry = createAddonRegistry();
    ASSERT_TRUE(registry->load(testAddonPath(QStringLiteral("basstemplate.so"))));

    // No mask matches "stream.bin" and no content type: nobody is asked.
    auto source = openTestFileSource(good);
    EXPECT_FALSE(registry->open(source));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->position(), 0);

    // A live stream is taken by its content type, parameters and case aside.
    auto live = openTestFileSource(
        good, {QStringLiteral("http://radio.example/live?id=3"),
               QStringLiteral("Audio/X-Quira-Raw; charset=binary"), false, false});
    auto decoder = registry->open(live);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->lengthFrames(), -1);
    EXPECT_FALSE(decoder->seek(10));
    std::int64_t status = 1;
    EXPECT_EQ(decodeAll(*decoder, &status).size(), 800u);
    EXPECT_EQ(status, 0);

    // An add-on that opens a stream but reports no usable format is not
    // trusted with it: the stream is closed, the source handed back.
    auto lying = createAddonRegistry();
    ASSERT_TRUE(lying->load(testAddonPath(QStringLiteral("basstemplate_badinfo.so"))));
    ASSERT_TRUE(QFile::copy(good, dir.filePath(QStringLiteral("good.qraw"))));
    auto forLiar = openTestFileSource(dir.filePath(QStringLiteral("good.qraw")));
    EXPECT_FALSE(lying->open(forLiar));
    ASSERT_TRUE(forLiar);
    EXPECT_EQ(forLiar->position(), 0);

    // A file the add-on refuses comes back to the caller, rewound.
    auto refused = openTestFileSource(bad);
    EXPECT_FALSE(registry->open(refused));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->position(), 0);
}
