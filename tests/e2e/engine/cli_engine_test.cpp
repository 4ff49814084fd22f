// quira-cli's play, info and render, run as the user would run them. The
// equalizer is checked by analysis of what render writes.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <vector>

#include "core/engine/bass_deck_fx.h"
#include "core/engine/wav_format.h"
#include "support/audio_fixtures.h"
#include "support/test_support.h"

namespace quira {
namespace {

// Each test gets its own temporary folder, and cli() runs the quira-cli binary from
// test::binFolder() as a separate process.
class CliEngine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString cli() const { return test::binFolder() + QStringLiteral("/quira-cli"); }
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(test::writeFileBytes(path, bytes));
        return path;
    }
    // Renders `input` with `options` and returns the output's samples.
    test::Pcm render(const QString& input, QStringList options) {
        const QString out = m_dir.filePath(QStringLiteral("out.wav"));
        // The arguments become render, the given options, the input, then the output; every render
        // in a test overwrites the same out.wav.
        options.prepend(QStringLiteral("render"));
        options << input << out;
        const auto r = test::runProcess(cli(), options);
        // EXPECT rather than ASSERT: after a failed render the test still parses whatever out.wav
        // holds.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return test::parseWav(test::readFileBytes(out));
    }
    static double levelDb(const test::Pcm& pcm, double hz, int channel = 0) {
        std::vector<float> side = pcm.channel(channel);
        // Skip the first 0.2 s, where the filters settle.
        side.erase(side.begin(), side.begin() + std::min<std::ptrdiff_t>(8820, static_cast<std::ptrdiff_t>(side.size())));
        // The level is the tone's measured amplitude in decibels, so the difference between two
        // renders is a gain in dB.
        return test::toDb(test::toneAmplitude(side, pcm.rate, hz));
    }

    QTemporaryDir m_dir;
};

TEST_F(CliEngine, TwelveDbOnTheThousandHertzBandRaisesOnlyThatTone) {
    const QString input = write(QStringLiteral("two.wav"), test::twoToneWav(1000, 125, 0.2, 1.0));
    // The render with no options is the reference; the two ASSERTs prove both tones come out at
    // amplitude 0.2 before any gain is measured against them.
    const test::Pcm flat = render(input, {});
    ASSERT_EQ(flat.rate, 44100);
    ASSERT_NEAR(levelDb(flat, 1000), test::toDb(0.2), 0.2);  // the fixture holds what it says
    ASSERT_NEAR(levelDb(flat, 125), test::toDb(0.2), 0.2);
    // Ten comma-separated gains; the sixth (index 5) is the 1000 Hz band, matching the band table
    // of the next test.
    const test::Pcm boosted = render(input, {QStringLiteral("--bands"), QStringLiteral("0,0,0,0,0,12,0,0,0,0")});
    EXPECT_NEAR(levelDb(boosted, 1000) - levelDb(flat, 1000), 12.0, 0.5);
    // The 125 Hz tone may move by at most 1 dB, so a boost that spreads into far bands fails.
    EXPECT_NEAR(levelDb(boosted, 125) - levelDb(flat, 125), 0.0, 1.0);
}

TEST_F(CliEngine, PresetsApplyTheirGains) {
    // tones[t] is measured on band bands[t]; 1000 Hz sits on band 5 as in the test above.
    const double tones[] = {32, 250, 1000, 4000, 16000};
    const int bands[] = {0, 3, 5, 7, 9};
    std::vector<float> mix;
    for (const double hz : tones) {
        const std::vector<float> tone = test::parseWav(test::toneWav(hz, 0.1, 1.5)).samples;
        // resize zero-fills new elements, so the first tone is copied in and each later tone is
        // added onto it.
        mix.resize(tone.size());
        for (std::size_t i = 0; i < tone.size(); ++i) {
            mix[i] += tone[i];
        }
    }
    const QString input = write(QStringLiteral("mix.wav"), engine::makeWav(mix, 44100, 2));
    const test::Pcm flat = render(input, {});
    // Each preset's expected gain comes from PresetLevel, looked up by the preset's index in
    // FillPresetNames' list, and must match the measured change within 1 dB at every tone.
    for (const char* preset : {"Grunge", "Techno", "Opera"}) {
        QStringList names;
        FillPresetNames(names);
        const int index = static_cast<int>(names.indexOf(QString::fromLatin1(preset)));
        const test::Pcm shaped = render(input, {QStringLiteral("--eq"), QString::fromLatin1(preset)});
        for (std::size_t t = 0; t < std::size(tones); ++t) {
            EXPECT_NEAR(levelDb(shaped, tones[t]) - levelDb(flat, tones[t]), PresetLevel(index, bands[t]), 1.0)
                << preset << " at " << tones[t] << " Hz";
        }
    }
}

TEST_F(CliEngine, BalanceAndSixteenBitClipping) {
    const QString input = write(QStringLiteral("loud.wav"), test::toneWav(1000, 0.9, 0.5));
    // Balance -100 puts everything on the left: channel 0 keeps a peak near the input's, and
    // channel 1 must be exact silence.
    const test::Pcm left = render(input, {QStringLiteral("--balance"), QStringLiteral("-100")});
    EXPECT_GT(test::peak(left.channel(0)), 0.85f);
    EXPECT_EQ(test::peak(left.channel(1)), 0.0f);
    const QStringList boost = {QStringLiteral("--bands"), QStringLiteral("0,0,0,0,0,12,0,0,0,0")};
    // +12 dB multiplies amplitude by about 3.98, so a peak near 0.9 becomes about 3.6; it stays
    // above 2.0 only if the float output keeps the overshoot.
    EXPECT_GT(test::peak(render(input, boost).channel(0)), 2.0f);  // float keeps the overshoot
    // --no-float writes 16-bit samples, so the same boost is cut at full scale and the peak lands
    // between 0.99 and 1.0.
    const test::Pcm clipped = render(input, boost + QStringList{QStringLiteral("--no-float")});
    EXPECT_LE(test::peak(clipped.channel(0)), 1.0f);
    EXPECT_GT(test::peak(clipped.channel(0)), 0.99f);
}

TEST_F(CliEngine, PlayPrintsTitlesAndEndsInOrderAndGoesOnAfterAFailure) {
    const QString a = write(QStringLiteral("a.wav"), test::toneWav(440, 0.3, 0.3));
    const QString b = write(QStringLiteral("b.wav"), test::toneWav(880, 0.3, 0.3));
    const QString missing = m_dir.filePath(QStringLiteral("missing.mp3"));
    // The null device plays without sound hardware; the missing file sits between two real ones,
    // so the run must carry on past it.
    const auto r = test::runProcess(cli(), {QStringLiteral("play"), QStringLiteral("--device"), QStringLiteral("null"),
                                            a, missing, b});
    // Exit code 1 marks that a file failed although the others played; the missing file prints no
    // title or end line, so stdout holds exactly the two real files in order.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(r.out), QStringLiteral("title: a.wav\nend: %1\ntitle: b.wav\nend: %2\n").arg(a, b));
    // The error output must carry the Russian "file not found" message.
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("Файл не найден"))) << r.err.toStdString();

    // With no file named and --seconds 0.5, play must still succeed and print a title line.
    const auto demo = test::runProcess(cli(), {QStringLiteral("play"), QStringLiteral("--device"),
                                               QStringLiteral("null"), QStringLiteral("--seconds"), QStringLiteral("0.5")});
    EXPECT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    EXPECT_TRUE(demo.out.startsWith("title: ")) << demo.out.toStdString();

    const auto bad = test::runProcess(cli(), {QStringLiteral("play"), QStringLiteral("--eq"), QStringLiteral("Polka")});
    // An unknown preset name is a usage error with exit code 2, unlike the 1 for a file that
    // fails.
    EXPECT_EQ(bad.exitCode, 2);
}

TEST_F(CliEngine, InfoPrintsOneLinePerKey) {
    const QString wav = write(QStringLiteral("tone.wav"), test::toneWav(1000, 0.5, 2.0, 1));
    const auto r = test::runProcess(cli(), {QStringLiteral("info"), wav});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // kbps 706 is 44100 samples/s × 16 bits × 1 channel = 705.6 kbit/s, rounded; length 00:02 is
    // the 2.000 seconds written as minutes and seconds.
    EXPECT_EQ(QString::fromUtf8(r.out), QStringLiteral("status: 0\nlength: 00:02\nseconds: 2.000\nrate: 44100\n"
                                                       "channels: 1\nkbps: 706\ntitle: tone.wav\n"));
    const auto missing = test::runProcess(cli(), {QStringLiteral("info"), m_dir.filePath(QStringLiteral("no.ogg"))});
    // A file that does not exist gives exit code 1, as a failing file does during play.
    EXPECT_EQ(missing.exitCode, 1);
}

}  // namespace
}  // namespace quira

namespace quira {
namespace {

// libcurl is loaded only when an internet stream opens: with a broken copy
// first on the library path, local files still render, and a URL fails with
// a message that names the library instead of the program failing to start.
TEST(CliEngineLibraries, LocalPlayNeedsNoLibcurlAndAMissingOneIsNamed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString libs = dir.filePath(QStringLiteral("libs"));
    ASSERT_TRUE(QDir().mkpath(libs));
    // Both the versioned and the plain name hold junk, so whichever name the program opens is the
    // broken file.
    for (const char* name : {"libcurl.so.4", "libcurl.so"}) {
        ASSERT_TRUE(test::writeFileBytes(libs + QLatin1Char('/') + QLatin1String(name), QByteArray("not a library")));
    }
    const QString cli = test::binFolder() + QStringLiteral("/quira-cli");
    // Running through env sets LD_LIBRARY_PATH for the child only, putting the junk files ahead of
    // the system's libcurl.
    const QString env = QStringLiteral("LD_LIBRARY_PATH=") + libs;
    const QString input = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::writeFileBytes(input, test::toneWav(1000, 0.2, 0.3)));

    const auto local = test::runProcess(QStringLiteral("env"),
                                        {env, cli, QStringLiteral("render"), input, dir.filePath(QStringLiteral("a.wav"))});
    EXPECT_EQ(local.exitCode, 0) << local.err.toStdString();

    const auto remote =
        test::runProcess(QStringLiteral("env"), {env, cli, QStringLiteral("render"), QStringLiteral("http://127.0.0.1:9/live.mp3"),
                                                 dir.filePath(QStringLiteral("b.wav"))});
    EXPECT_NE(remote.exitCode, 0);
    EXPECT_TRUE(remote.err.contains("Internet streams need libcurl")) << remote.err.toStdString();
}

// libpulse loads with the first stream: broken, it is named in one sentence;
// the automatic choice then plays silently, whether it found the server by
// its socket (test.sh's server) or had to probe (no server), while the
// server asked for by name is an error.
TEST(CliEngineLibraries, ABrokenLibpulseIsNamedAndOnlyTheNamedServerFails) {
    // Skipped unless QUIRA_TEST_PULSE is set, because the first case needs a running server.
    if (qEnvironmentVariableIsEmpty("QUIRA_TEST_PULSE")) {
        GTEST_SKIP() << "needs the PulseAudio server of test.sh";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString libs = dir.filePath(QStringLiteral("libs"));
    ASSERT_TRUE(QDir().mkpath(libs));
    ASSERT_TRUE(test::writeFileBytes(libs + QStringLiteral("/libpulse-simple.so.0"), QByteArray("not a library")));
    const QString input = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::writeFileBytes(input, test::toneWav(1000, 0.2, 0.3)));
    const QString cli = test::binFolder() + QStringLiteral("/quira-cli");
    const QString libraryPath = QStringLiteral("LD_LIBRARY_PATH=") + libs;
    const QByteArray sentence = "PulseAudio streams need libpulse-simple, which could not be loaded";

    // In the no-server case, env -u removes PULSE_SERVER and PULSE_RUNTIME_PATH points at a folder
    // that does not exist, so no socket can be found.
    const struct {
        const char* what;
        QStringList env;
        QStringList options;
        bool plays;
    } cases[] = {
        {"server found by its socket", {libraryPath}, {}, true},
        {"no server",
         {QStringLiteral("-u"), QStringLiteral("PULSE_SERVER"), libraryPath,
          QStringLiteral("PULSE_RUNTIME_PATH=") + dir.filePath(QStringLiteral("none"))},
         {},
         true},
        {"server named", {libraryPath}, {QStringLiteral("--device"), QStringLiteral("default")}, false},
    };
    for (const auto& c : cases) {
        // c.env is copied because c is const; env's arguments are the variables first, then the
        // program and its arguments.
        const auto r = test::runProcess(QStringLiteral("env"), QStringList(c.env) << cli << QStringLiteral("play")
                                                                                  << c.options << input);
        // The automatic choice must exit 0, name the broken library in the shared sentence and
        // report playing silently; the named device only has to fail.
        if (c.plays) {
            EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(sentence)) << c.what << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("playing silently")) << c.what << ": " << r.err.toStdString();
        } else {
            EXPECT_NE(r.exitCode, 0) << c.what;
        }
    }
}

// The core decoders' libraries load with the first file of their format: a
// broken libopenmpt or libvorbisfile first on the library path fails only
// modules or Ogg files, with a message naming the library, while MP3 and WAV
// files still render.
TEST(CliEngineLibraries, ABrokenDecoderLibraryFailsOnlyItsFormatAndIsNamed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cli = test::binFolder() + QStringLiteral("/quira-cli");
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::writeFileBytes(wav, test::toneWav(1000, 0.5, 0.5)));
    const QString mp3 = dir.filePath(QStringLiteral("tone.mp3"));
    ASSERT_TRUE(test::encodeMp3(wav, mp3));
    const QString module = dir.filePath(QStringLiteral("tiny.mod"));
    ASSERT_TRUE(test::writeFileBytes(module, test::tinyProTrackerModule()));
    // Refused before a byte is parsed, so any content will do.
    const QString ogg = dir.filePath(QStringLiteral("tone.ogg"));
    ASSERT_TRUE(test::writeFileBytes(ogg, QByteArray("OggS") + QByteArray(4096, '\0')));

    struct Refused {
        QString input;
        const char* message;
    };
    // libsndfile and libmpg123 can be broken too: nothing maps them at
    // start (libpulse, which needs libsndfile, loads with the first stream).
    const struct {
        std::vector<const char*> broken;
        QStringList rendered;
        std::vector<Refused> refused;
    } rounds[] = {
        {{"libopenmpt.so.0", "libvorbisfile.so.3"},
         {mp3, wav},
         {{module, "Tracker modules need libopenmpt, which could not be loaded"},
          {ogg, "Ogg Vorbis files need libvorbisfile, which could not be loaded"}}},
        {{"libsndfile.so.1", "libmpg123.so.0"},
         {},
         {{wav, "WAV and AIFF files need libsndfile, which could not be loaded"},
          {mp3, "MP3 files need libmpg123, which could not be loaded"}}},
    };
    // Each round gets its own folder (libs1, libs2), so the junk libraries of one round do not
    // reach the next.
    int round = 0;
    for (const auto& r : rounds) {
        const QString libs = dir.filePath(QStringLiteral("libs%1").arg(++round));
        ASSERT_TRUE(QDir().mkpath(libs));
        for (const char* name : r.broken) {
            ASSERT_TRUE(test::writeFileBytes(libs + QLatin1Char('/') + QLatin1String(name), QByteArray("not a library")));
        }
        const QString env = QStringLiteral("LD_LIBRARY_PATH=") + libs;
        for (const QString& input : r.rendered) {
            // Each render writes beside its own input, so the MP3 and WAV outputs do not overwrite
            // each other.
            const QString out = input + QStringLiteral(".out.wav");
            const auto p = test::runProcess(QStringLiteral("env"), {env, cli, QStringLiteral("render"), input, out});
            EXPECT_EQ(p.exitCode, 0) << input.toStdString() << ": " << p.err.toStdString();
            const test::Pcm pcm = test::parseWav(test::readFileBytes(out));
            ASSERT_FALSE(pcm.samples.empty()) << input.toStdString();
            // A peak above 0.3 shows the output holds the tone and is not just a valid but silent
            // file.
            EXPECT_GT(test::peak(pcm.channel(0)), 0.3f) << input.toStdString();
        }
        // Refused inputs must fail and print their library's sentence; in the second round, the
        // WAV and MP3 files that rendered in the first round are refused.
        for (const Refused& c : r.refused) {
            const auto p = test::runProcess(QStringLiteral("env"), {env, cli, QStringLiteral("render"), c.input,
                                                                    dir.filePath(QStringLiteral("refused.wav"))});
            EXPECT_NE(p.exitCode, 0) << c.input.toStdString();
            EXPECT_TRUE(p.err.contains(c.message)) << p.err.toStdString();
        }
    }
}

}  // namespace
}  // namespace quira
