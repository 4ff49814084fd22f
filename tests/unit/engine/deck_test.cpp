// TBassDeck and TBassDeckFX on the null device with files made here.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QFile>
#include <QRandomGenerator>

#include "core/common/message_sink.h"
#include "core/engine/bass_deck_fx.h"
#include "core/engine/channel.h"
#include "engine_test_support.h"

namespace quira {
namespace {

// Fixture that gives each test a fresh TBassDeckFX on a ManualDispatcher, so deck events run only
// when the test drains it. Each event callback appends a tag to m_log, so tests can check both
// which events fired and in what order.
class DeckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // write() puts every test file in this directory, so it must exist before anything else
        // runs.
        ASSERT_TRUE(m_dir.isValid());
        m_deck = std::make_unique<TBassDeckFX>(m_dispatcher);
        ASSERT_TRUE(m_deck->initError().isEmpty());
        m_deck->Eqalizer->AutoLoad();
        // Each callback appends one tag. OnEndPlay also counts ends in m_ends, which tests poll to
        // learn that playback has reached its end.
        m_deck->OnReady = [this](TBassDeck*) { m_log += QStringLiteral("ready;"); };
        m_deck->OnTitleChange = [this](TBassDeck* d) { m_log += QStringLiteral("title:") + d->title + u';'; };
        m_deck->OnPlay = [this](TBassDeck*) { m_log += QStringLiteral("play;"); };
        m_deck->OnStop = [this](TBassDeck*) { m_log += QStringLiteral("stop;"); };
        m_deck->OnEndPlay = [this](TBassDeck*) {
            ++m_ends;
            m_log += QStringLiteral("end;");
        };
        m_deck->OnFree = [this](TBassDeck*) { m_log += QStringLiteral("free;"); };
    }
    // The deck is destroyed here, before the fixture's own destructors run, so anything it does on
    // destruction still finds the dispatcher, sink and log alive.
    void TearDown() override { m_deck.reset(); }

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        // A failed write is recorded as a non-fatal failure and the path is still returned, so the
        // test goes on and fails later where the file is used.
        EXPECT_TRUE(test::writeFileBytes(path, bytes));
        return path;
    }
    // A WAV at 1000 Hz and 0.5 of full scale, the tone that the FLAC test later measures again.
    QString tone(const QString& name, double seconds) { return write(name, test::toneWav(1000, 0.5, seconds)); }
    // Drains the fixture's dispatcher until done() holds, bounded by pumpUntil's default wait.
    bool pump(const std::function<bool()>& done) { return test::pumpUntil(m_dispatcher, done); }

    QTemporaryDir m_dir;
    ManualDispatcher m_dispatcher;
    RecordingMessageSink m_sink;
    // Declared after m_sink, so it is built with a live pointer and torn down before the sink it
    // points at.
    ScopedMessageSink m_scopedSink{&m_sink};
    std::unique_ptr<TBassDeckFX> m_deck;
    QString m_log;
    // Counts OnEndPlay calls; tests reset it before each play whose end they wait for.
    int m_ends = 0;
};

TEST_F(DeckTest, StatusesThroughPlayPauseStopAndEnd) {
    const QString path = tone(QStringLiteral("tone.wav"), 0.6);
    // Status codes used throughout: -1 no stream, 0 opened but idle, 1 playing, 2 paused.
    EXPECT_EQ(m_deck->Status(), -1);
    m_deck->OpenFile(path);
    EXPECT_EQ(m_deck->Status(), 0);
    EXPECT_EQ(m_deck->title, QStringLiteral("tone.wav"));
    EXPECT_EQ(m_deck->kHz(), 44100);
    EXPECT_EQ(m_deck->Channels(), 2);
    // 0.6 s rounds up to one second.
    EXPECT_EQ(m_deck->TimeLength(), QStringLiteral("00:01"));
    // The rate follows from the file size, not the PCM rate alone. 0.6 s is 26460 frames of 4
    // bytes, which is 105840 bytes, plus a 44-byte header. 105884 × 8 / 0.6 / 1000 ≈ 1411.8, shown
    // as 1412.
    EXPECT_EQ(m_deck->kbps(), 1412);  // the header counts: 105884 bytes in 0.6 s
    // Events wait for the dispatcher: nothing runs inside the command.
    EXPECT_TRUE(m_log.isEmpty());
    m_dispatcher.drain();
    // Draining runs the queued events in the order they were posted.
    EXPECT_EQ(m_log, QStringLiteral("ready;title:tone.wav;"));

    m_deck->Play();
    EXPECT_EQ(m_deck->Status(), 1);
    ASSERT_TRUE(pump([&] { return m_deck->SecondsPosition() > 0.1; }));
    m_deck->Pause();
    EXPECT_EQ(m_deck->Status(), 2);
    const double paused = m_deck->SecondsPosition();
    // While the deck is paused, the position must not move. The bounds below allow for a tiny step
    // back and for the short run after resuming.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m_deck->Pause();  // a second Pause resumes where it stood
    EXPECT_EQ(m_deck->Status(), 1);
    EXPECT_GE(m_deck->SecondsPosition(), paused - 0.01);
    EXPECT_LT(m_deck->SecondsPosition(), paused + 0.3);

    ASSERT_TRUE(pump([&] { return m_ends > 0; }));
    EXPECT_EQ(m_deck->Status(), -1);
    EXPECT_EQ(m_ends, 1);
    // On a natural end the stream is stopped and freed before OnEndPlay fires.
    EXPECT_TRUE(m_log.endsWith(QStringLiteral("stop;free;end;"))) << m_log.toStdString();
    EXPECT_TRUE(m_sink.messages().empty());
}

TEST_F(DeckTest, StopThenPlayWithoutANameStartsAgainFromZero) {
    const QString path = tone(QStringLiteral("tone.wav"), 2.0);
    m_deck->Play(path);
    ASSERT_TRUE(pump([&] { return m_deck->SecondsPosition() > 0.4; }));
    m_deck->Stop();
    EXPECT_EQ(m_deck->Status(), -1);
    // Play() with no name reopens the stored filename(). A position under 0.4 shows playback
    // starts from zero rather than from where Stop left it.
    m_deck->Play();
    EXPECT_EQ(m_deck->Status(), 1);
    EXPECT_EQ(m_deck->filename(), path);
    EXPECT_LT(m_deck->SecondsPosition(), 0.4);
}

TEST_F(DeckTest, AnEndOfAReplacedStreamIsDropped) {
    const QString shortPath = tone(QStringLiteral("short.wav"), 0.1);
    const QString longPath = tone(QStringLiteral("long.wav"), 2.0);
    m_deck->Play(shortPath);
    // The first channel is kept so the test can watch the old stream after the deck has replaced
    // it.
    const auto first = m_deck->channel();
    ManualDispatcher idle;  // wait without draining the engine's queue
    // pumpUntil drains only `idle`, so the first stream's end event stays queued on m_dispatcher.
    ASSERT_TRUE(test::pumpUntil(idle, [&] { return first->hasEnded(); }));
    // The end is queued but not drained; the user picks another track.
    EXPECT_GT(m_dispatcher.pending(), 0u);
    m_deck->Play(longPath);
    // The stale end from the replaced channel is delivered now. m_ends staying 0 shows the deck
    // drops ends that do not belong to its current stream.
    m_dispatcher.drain();
    EXPECT_EQ(m_ends, 0);
    EXPECT_EQ(m_deck->Status(), 1);
    EXPECT_EQ(m_deck->filename(), longPath);
}

TEST_F(DeckTest, VolumeIsClampedAndReachesTheChannel) {
    // A volume set before any stream exists is clamped to 0..100 and applied when a stream opens:
    // 100 maps to 1.0 on the channel, 50 to 0.5.
    m_deck->SetVolume(200);
    EXPECT_EQ(m_deck->Volume(), 100);
    m_deck->OpenFile(tone(QStringLiteral("tone.wav"), 0.5));
    EXPECT_FLOAT_EQ(m_deck->channel()->volume(), 1.0f);
    m_deck->SetVolume(50);
    EXPECT_FLOAT_EQ(m_deck->channel()->volume(), 0.5f);
    m_deck->SetVolume(-3);
    EXPECT_EQ(m_deck->Volume(), 0);
}

TEST_F(DeckTest, ProcessPauseAndContinueKeepPositionAndState) {
    const QString path = tone(QStringLiteral("tone.wav"), 3.0);
    // The same round trip is run once from playing and once from paused.
    for (const bool pausedBefore : {false, true}) {
        m_deck->Play(path);
        ASSERT_TRUE(pump([&] { return m_deck->SecondsPosition() > 0.3; }));
        if (pausedBefore) {
            m_deck->Pause();
        }
        const double position = m_deck->SecondsPosition();
        m_deck->ProcessPause();
        // ProcessPause frees the stream. ProcessContinue must restore both the earlier status and
        // the position.
        EXPECT_EQ(m_deck->Status(), -1);
        m_deck->ProcessContinue();
        EXPECT_EQ(m_deck->Status(), pausedBefore ? 2 : 1);
        // Paused, the position cannot advance, hence 0.001. Playing, it runs on between the calls,
        // hence 0.3.
        EXPECT_NEAR(m_deck->SecondsPosition(), position, pausedBefore ? 0.001 : 0.3);
        // Stop leaves a clean state for the next iteration's Play.
        m_deck->Stop();
    }
}

TEST_F(DeckTest, FloatProcessingSwitchReopensAtTheSamePlace) {
    const QString path = tone(QStringLiteral("tone.wav"), 3.0);
    m_deck->SetFloatDSP(false);
    m_deck->Play(path);
    EXPECT_FALSE(m_deck->channel()->isFloat());
    m_deck->Pause();
    m_deck->SetSecondsPosition(1.5);
    // Switching sample format rebuilds the channel. The deck must stay paused and at 1.5 s across
    // the rebuild.
    m_deck->SetFloatDSP(true);
    EXPECT_TRUE(m_deck->FloatDSP());
    EXPECT_TRUE(m_deck->channel()->isFloat());
    EXPECT_EQ(m_deck->Status(), 2);
    EXPECT_NEAR(m_deck->SecondsPosition(), 1.5, 0.001);
}

TEST_F(DeckTest, OpenFailuresShowTheirMessageAndLeaveNoStream) {
    // Only the eight bytes of a FLAC signature and block header, with no audio.
    const QString flac = write(QStringLiteral("broken.flac"), QByteArray("fLaC\0\0\0\x22", 8));
    const QString text = write(QStringLiteral("notes.txt"), QByteArray("not audio"));
    const QString missing = m_dir.filePath(QStringLiteral("missing.mp3"));
    const struct {
        QString item;
        QString text;
        QString caption;
    } cases[] = {
        {text, QStringLiteral("Неизвестный формат файла\r\n") + text, QStringLiteral("Error")},
        {flac, QStringLiteral("Не удалось создать поток\r\nBASS_ERROR_FILEFORM (41)"),
         QStringLiteral("Error BASS_StreamCreateFile")},
        {missing, QStringLiteral("Файл не найден\r\n") + missing, QStringLiteral("Error")},
        {QStringLiteral("HtTp://127.0.0.1:9/none.mp3"), QStringLiteral("Не удалось создать поток\r\n"),
         QStringLiteral("Error BASS_StreamCreateFile")},
    };
    for (const auto& c : cases) {
        m_sink.clear();
        m_deck->Play(c.item);
        // An internet stream opens in the background and fails there.
        for (int i = 0; i < 400 && m_deck->Status() != -1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            m_dispatcher.drain();
        }
        m_dispatcher.drain();
        EXPECT_EQ(m_deck->Status(), -1) << c.item.toStdString();
        // Each failure must produce exactly one message, with the fixed caption and style that the
        // cases list.
        ASSERT_EQ(m_sink.messages().size(), 1u) << c.item.toStdString();
        EXPECT_TRUE(m_sink.messages()[0].text.startsWith(c.text)) << m_sink.messages()[0].text.toStdString();
        EXPECT_EQ(m_sink.messages()[0].caption, c.caption);
        EXPECT_EQ(m_sink.messages()[0].style, 48);
    }
    // A name of fewer than four characters is ignored without a word.
    m_sink.clear();
    // Three characters, below the four-character minimum.
    m_deck->Play(QStringLiteral("a.b"));
    EXPECT_TRUE(m_sink.messages().empty());
    // A failed URL falls back to the address as its title.
    EXPECT_EQ(m_deck->title, QStringLiteral("HtTp://127.0.0.1:9/none.mp3"));
}

TEST_F(DeckTest, Id3v1RecordGivesTheTitle) {
    // Builds a 128-byte ID3v1 trailer after the audio: "TAG" at 0, the title field at 3 and the
    // artist field at 33, with the rest zero.
    auto withTag = [](const QByteArray& artist, const QByteArray& title) {
        QByteArray tag(128, '\0');
        tag.replace(0, 3, "TAG");
        tag.replace(3, title.size(), title);
        tag.replace(33, artist.size(), artist);
        return test::toneWav(1000, 0.5, 0.2) + tag;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        QString title;
    } cases[] = {
        {"a.wav", withTag("Artist ", "Song  "), QStringLiteral("Artist - Song")},
        {"b.wav", withTag("A", "Song"), QStringLiteral("b.wav")},
        {"c.wav", withTag("\xCA\xE8\xED\xEE", "\xC7\xE2\xE5\xE7\xE4\xE0"), QStringLiteral("Кино - Звезда")},
        {"d.wav", test::toneWav(1000, 0.5, 0.2), QStringLiteral("d.wav")},
    };
    for (const auto& c : cases) {
        m_deck->OpenFile(write(QString::fromLatin1(c.name), c.bytes));
        EXPECT_EQ(m_deck->title, c.title) << c.name;
    }
    // The last case had no tag, and the deck's tag id holds "non" afterwards.
    EXPECT_EQ(QByteArray(m_deck->IDv1Tag.id, 3), QByteArray("non"));
}

TEST_F(DeckTest, BadFilesLeaveTheEngineUsable) {
    const QString good = tone(QStringLiteral("good.wav"), 0.2);
    const QString wav = tone(QStringLiteral("for_mp3.wav"), 1.0);
    const QString mp3 = m_dir.filePath(QStringLiteral("good.mp3"));
    ASSERT_TRUE(test::encodeMp3(wav, mp3));
    const QByteArray mp3Bytes = test::readFileBytes(mp3);
    QByteArray random(64 * 1024, '\0');
    // A fixed seed makes the "random" files the same on every run.
    QRandomGenerator rng(42);
    for (auto& b : random) {
        b = static_cast<char>(rng.bounded(256));
    }
    // An ID3v2 tag of 2 MB (sync-safe size) before the audio.
    const int tagSize = 2 * 1024 * 1024;
    QByteArray id3("ID3\x03\x00\x00", 6);
    // ID3v2 sizes use four 7-bit bytes. 2 MB is 0x200000, and shifting by 21, 14, 7 and 0 and
    // masking with 0x7F gives 1, 0, 0, 0.
    for (int shift : {21, 14, 7, 0}) {
        id3 += static_cast<char>((tagSize >> shift) & 0x7F);
    }
    id3 += QByteArray(tagSize, '\0');
    QByteArray corruptModule = test::tinyProTrackerModule();
    corruptModule.truncate(1100);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.mp3", QByteArray()},
        {"random.mp3", random},
        {"truncated.mp3", mp3Bytes.left(mp3Bytes.size() / 2)},
        {"bigtag.mp3", id3 + mp3Bytes},
        {"corrupt.mod", corruptModule},
        {"random.xm", random},
        {"random.ogg", random},
        {"random.wav", random},
    };
    for (const auto& c : cases) {
        m_sink.clear();
        m_ends = 0;
        m_deck->Play(write(QString::fromLatin1(c.name), c.bytes));
        // Either refused with a message, or played to its end: never stuck.
        if (m_deck->Status() >= 0) {
            EXPECT_TRUE(pump([&] { return m_ends > 0; })) << c.name;
        } else {
            EXPECT_EQ(m_sink.messages().size(), 1u) << c.name;
        }
        m_ends = 0;
        // After every bad file, a known good file must still play through to its end.
        m_deck->Play(good);
        EXPECT_EQ(m_deck->Status(), 1) << "after " << c.name;
        EXPECT_TRUE(pump([&] { return m_ends > 0; })) << "after " << c.name;
    }
}

TEST_F(DeckTest, EqualizerGainsWaitForTheNextStreamAndNewBandsResetIt) {
    // Gains are keyed by band frequency, and 1000 Hz is band 5. A value that matches no band is
    // dropped.
    m_deck->Eqalizer->writeHzLevel(1000, 12);
    m_deck->Eqalizer->writeHzLevel(1234, 5);  // not a band: ignored
    EXPECT_EQ(m_deck->Eqalizer->readHzLevel(1000), 12);
    EXPECT_EQ(m_deck->Eqalizer->readHzLevel(1234), 0);
    // ReadHz takes band indexes 0..9 and returns -1 outside that range.
    EXPECT_EQ(m_deck->Eqalizer->ReadHz(10), -1);
    EXPECT_EQ(m_deck->Eqalizer->ReadHz(-1), -1);
    EXPECT_EQ(m_deck->Eqalizer->ReadHz(9), 16000);
    m_deck->OpenFile(tone(QStringLiteral("tone.wav"), 0.5));
    // The gain set before any stream existed is applied when the stream opens.
    EXPECT_FLOAT_EQ(m_deck->channel()->equalizer().bandGain(5), 12.0f);
    m_deck->Eqalizer->writeHzLevel(64, -7);
    // With a stream open, a change reaches the channel at once. 64 Hz is band 1.
    EXPECT_FLOAT_EQ(m_deck->channel()->equalizer().bandGain(1), -7.0f);

    const struct {
        int value;
        int stored;
        float pan;
    } balances[] = {{250, 100, 1.0f}, {-101, -100, -1.0f}, {-30, -30, -0.3f}};
    for (const auto& b : balances) {
        m_deck->Eqalizer->SetBalance(b.value);
        EXPECT_EQ(m_deck->Eqalizer->Balance(), b.stored);
        EXPECT_FLOAT_EQ(m_deck->channel()->pan(), b.pan);
    }

    m_deck->Eqalizer->HzAdd(1000);  // present already: nothing happens
    EXPECT_EQ(m_deck->Status(), 0);
    m_deck->Eqalizer->HzAdd(12000);
    // A new band frequency makes the deck close its stream, and the band list grows to 11.
    EXPECT_EQ(m_deck->Status(), -1);
    EXPECT_EQ(m_deck->Eqalizer->BandCount(), 11);
}

TEST_F(DeckTest, FlacIsRefusedUntilItsAddOnIsLoaded) {
    const QString wav = tone(QStringLiteral("tone.wav"), 0.5);
    const QString flac = m_dir.filePath(QStringLiteral("tone.flac"));
    const auto encoded = test::runProcess(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                                      QStringLiteral("-i"), wav, flac});
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err.toStdString();

    QTemporaryDir empty;
    // Pointing the program dir at an empty folder makes LoadPlugins find no add-ons. The variable
    // is unset at once so later loads use the default location.
    qputenv("QUIRA_PROGRAM_DIR", empty.path().toUtf8());
    LoadPlugins();
    qunsetenv("QUIRA_PROGRAM_DIR");
    m_deck->Play(flac);
    EXPECT_EQ(m_deck->Status(), -1);
    ASSERT_EQ(m_sink.messages().size(), 1u);
    EXPECT_EQ(m_sink.messages()[0].text, QStringLiteral("Неизвестный формат файла\r\n") + flac);

    // Plugin state is process-wide, so this reload also leaves the add-ons loaded for whatever
    // runs later.
    LoadPlugins();  // the add-ons beside the binaries
    m_sink.clear();
    m_deck->Play(flac);
    EXPECT_EQ(m_deck->Status(), 1);
    EXPECT_TRUE(m_sink.messages().empty());
    ASSERT_TRUE(pump([&] { return m_ends > 0; }));
    // And it is the tone: decode it once more and listen.
    auto channel = engine::createFileStream(flac, engine::kStreamDecode | engine::kSampleFloat);
    ASSERT_TRUE(channel);
    std::vector<float> out(44100);
    // Up to 22050 stereo frames fit the 44100-float buffer. More than 10000 frames shows the file
    // really decodes.
    const std::int64_t frames = channel->render(out.data(), 22050);
    ASSERT_GT(frames, 10000);
    out.resize(static_cast<std::size_t>(frames * 2));
    const test::Pcm pcm{44100, 2, out};
    // The left channel must carry the 1000 Hz tone at about 0.5, as written into the WAV.
    EXPECT_NEAR(test::toneAmplitude(pcm.channel(0), 44100, 1000), 0.5, 0.02);
}

// Lets a test feed raw metadata bytes straight to MetaSync, with Rfilename set and no stream.
class MetaDeck : public TBassDeckFX {
public:
    using TBassDeckFX::TBassDeckFX;
    void meta(const QString& name, const QByteArray& bytes) {
        Rfilename = name;
        MetaSync(&bytes);
    }
};

TEST(MetaSync, TitleFromStreamMetadata) {
    ManualDispatcher dispatcher;
    MetaDeck deck(dispatcher);
    int events = 0;
    deck.OnTitleChange = [&](TBassDeck*) { ++events; };
    const QString url = QStringLiteral("http://radio.example/live");
    const struct {
        QByteArray meta;
        QString title;
        int events;
    } cases[] = {
        {"StreamTitle='Artist - Song';StreamUrl='';", QStringLiteral("Artist - Song"), 1},
        {"StreamTitle='';", url, 1},
        {"StreamTitle='x';", url, 1},
        {"StreamUrl='http://x';", url, 0},
        {QByteArray("StreamTitle='\xCA\xE8\xED\xEE - \xC7\xE2\xE5\xE7\xE4\xE0';"), QStringLiteral("Кино - Звезда"), 1},
        {QByteArray("StreamTitle='Caf\xE9 M\xFCller';\0\0\0", 27), QStringLiteral("Café Müller"), 1},
        {QByteArray("\x01\xFF\x00garbage", 11), url, 0},
    };
    for (const auto& c : cases) {
        events = 0;
        // Clearing the title first makes the fallback to the address visible in each case.
        deck.title.clear();
        deck.meta(url, c.meta);
        EXPECT_EQ(deck.title, c.title) << c.meta.toStdString();
        EXPECT_EQ(events, c.events) << c.meta.toStdString();
    }
}

TEST_F(DeckTest, TrackerModuleMadeHerePlaysAndRendersSound) {
    const QString path = write(QStringLiteral("tiny.mod"), test::tinyProTrackerModule());
    m_deck->OpenFile(path);
    ASSERT_EQ(m_deck->Status(), 0);
    EXPECT_GT(m_deck->SecondsLength(), 1.0);
    EXPECT_LT(m_deck->SecondsLength(), 2.0);
    auto channel = engine::loadMusic(path, engine::kStreamDecode);
    ASSERT_TRUE(channel);
    // Room for two seconds of stereo float frames at the module's own rate.
    std::vector<float> out(static_cast<std::size_t>(channel->rate() * 2 * 2));
    const std::int64_t frames = channel->render(out.data(), channel->rate() * 2);
    // More than a second of frames and a peak above 0.05 show that real, non-silent sound was
    // rendered.
    EXPECT_GT(frames, channel->rate());
    out.resize(static_cast<std::size_t>(frames * 2));
    EXPECT_GT(test::peak(out), 0.05f);
}

}  // namespace
}  // namespace quira
