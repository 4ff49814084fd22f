// The engine playing into the PulseAudio null sink that test.sh starts; the
// test records the sink's monitor with parec and looks for the tone.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include "core/common/message_sink.h"
#include "core/engine/audio_layer.h"
#include "core/engine/bass_deck_fx.h"
#include "support/audio_fixtures.h"
#include "support/test_support.h"

namespace quira {
namespace {

// A null sink of this test's own, so tests that run at the same time do not
// hear each other; new streams go there through PULSE_SINK.
class PrivateSink {
public:
    // The sink is named after the process id, so test processes running at once each get their
    // own. On success pactl prints the new module's index, which is kept for unloading. If pactl
    // fails the index stays empty and `ok()` is false, but PULSE_SINK is set either way.
    PrivateSink() : m_name(QStringLiteral("quira_engine_%1").arg(QCoreApplication::applicationPid())) {
        const auto r = test::runProcess(QStringLiteral("pactl"),
                                        {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                         QStringLiteral("sink_name=") + m_name, QStringLiteral("norewinds=1")});
        m_module = r.exitCode == 0 ? QString::fromUtf8(r.out).trimmed() : QString();
        qputenv("PULSE_SINK", m_name.toUtf8());
    }
    // PULSE_SINK is removed first, then the module is unloaded only if it was loaded.
    ~PrivateSink() {
        qunsetenv("PULSE_SINK");
        if (!m_module.isEmpty()) {
            test::runProcess(QStringLiteral("pactl"), {QStringLiteral("unload-module"), m_module});
        }
    }
    bool ok() const { return !m_module.isEmpty(); }
    // PulseAudio gives every sink a monitor source named after it with ".monitor"; recording that
    // source captures exactly what the engine played into this sink.
    QString monitor() const { return m_name + QStringLiteral(".monitor"); }

private:
    QString m_name;
    QString m_module;
};

// Records the monitor with parec as raw 16-bit stereo at 44.1 kHz. Recording starts on
// construction and `stop()` ends it and parses the capture.
class Recorder {
public:
    explicit Recorder(const QString& monitor) {
        // Into a file: a pipe nobody reads while the engine plays would fill
        // and stall the recording.
        m_process.setStandardOutputFile(m_file.filePath(QStringLiteral("capture.raw")));
        m_process.start(QStringLiteral("parec"),
                        {QStringLiteral("-d"), monitor, QStringLiteral("--latency-msec=20"),
                         QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                         QStringLiteral("--channels=2")});
        m_process.waitForStarted(5000);
        // Let the recording settle before the sound starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // The 200 ms wait lets the tail of the sound reach the file before parec is terminated.
    test::Pcm stop() {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        m_process.terminate();
        m_process.waitForFinished(5000);
        return test::parseRawS16Stereo(test::readFileBytes(m_file.filePath(QStringLiteral("capture.raw"))));
    }

private:
    QTemporaryDir m_file;
    QProcess m_process;
};

class PulsePlayback : public ::testing::Test {
protected:
    // This runs before any test's SetUp, so every deck made there starts with the automatic device
    // choice.
    static void SetUpTestSuite() {
        if (qEnvironmentVariableIsEmpty("QUIRA_TEST_PULSE")) {
            return;
        }
        // The player's own choice: the server is found by its socket and
        // connected to when the first track plays.
        AudioDeviceChoice = engine::DeviceChoice::Automatic;
    }
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QUIRA_TEST_PULSE")) {
            GTEST_SKIP() << "needs the PulseAudio null sink of test.sh";
        }
        ASSERT_TRUE(m_dir.isValid());
        // The sink comes before the deck so PULSE_SINK is already set when the deck opens its
        // device and streams.
        m_sinkForTest = std::make_unique<PrivateSink>();
        ASSERT_TRUE(m_sinkForTest->ok());
        m_deck = std::make_unique<TBassDeckFX>(m_dispatcher);
        ASSERT_TRUE(m_deck->initError().isEmpty()) << m_deck->initError().toStdString();
        ASSERT_FALSE(engine::deviceState().isNull);
        // Nothing played yet: libpulse is not loaded.
        EXPECT_FALSE(test::readFileBytes(QStringLiteral("/proc/self/maps")).contains("/libpulse"));
        m_deck->Eqalizer->AutoLoad();
        // `m_ended` is what `playAndRecord` polls to know the track is over.
        m_deck->OnEndPlay = [this](TBassDeck*) { m_ended = true; };
    }

    // Plays `path` to its end while recording; returns the sounding part.
    test::Pcm playAndRecord(const QString& path) {
        // The recorder is built first, so it is already recording (after its 300 ms settle) when
        // Play starts the sound.
        Recorder recorder(m_sinkForTest->monitor());
        m_ended = false;
        m_deck->Play(path);
        // 1 is the status the deck reports while playing, as the other tests also check.
        EXPECT_EQ(m_deck->Status(), 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Draining the dispatcher in 50 ms steps runs the deck's queued callbacks, OnEndPlay among
        // them, on this thread; 20 s caps a track that never ends.
        while (!m_ended && std::chrono::steady_clock::now() < deadline) {
            m_dispatcher.waitAndDrain(50);
        }
        EXPECT_TRUE(m_ended);
        return recorder.stop();
    }

    // Amplitude of 1 kHz on each side over 0.6 s of the recording, starting
    // 0.2 s after the sound arrived.
    static std::pair<double, double> toneLevels(const test::Pcm& pcm) {
        // The per-frame maximum of both sides marks when sound arrived even if one side is silent,
        // as with full left balance.
        const std::vector<float> left = pcm.channel(0);
        const std::vector<float> right = pcm.channel(1);
        std::vector<float> mix(left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            mix[i] = std::max(std::fabs(left[i]), std::fabs(right[i]));
        }
        const auto first = std::find_if(mix.begin(), mix.end(), [](float v) { return v > 0.02f; });
        if (first == mix.end()) {
            return {0, 0};
        }
        // Example: if sound first passes 0.02 at frame 13230 of a 66150-frame capture, start is
        // 22050 and length 26460. The inner `min` stops `left.size() - start` from wrapping when
        // start lies past the end; length is then 0.
        const auto start = static_cast<std::size_t>(first - mix.begin()) + 44100 / 5;
        const std::size_t length = std::min<std::size_t>(44100 * 6 / 10, left.size() - std::min(start, left.size()));
        auto part = [&](const std::vector<float>& v) {
            return std::vector<float>(v.begin() + static_cast<std::ptrdiff_t>(start),
                                      v.begin() + static_cast<std::ptrdiff_t>(start + length));
        };
        return {test::toneAmplitude(part(left), 44100, 1000), test::toneAmplitude(part(right), 44100, 1000)};
    }

    // The deck goes first so its streams close while the private sink still exists.
    void TearDown() override {
        m_deck.reset();
        m_sinkForTest.reset();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<PrivateSink> m_sinkForTest;
    BlockingDispatcher m_dispatcher;
    RecordingMessageSink m_sink;
    // Declared after `m_sink`, so it is built after it and destroyed before it while holding its
    // address.
    ScopedMessageSink m_scopedSink{&m_sink};
    std::unique_ptr<TBassDeckFX> m_deck;
    bool m_ended = false;
};

TEST_F(PulsePlayback, ToneIsHeardAtItsLevelAndVolumeHalvesIt) {
    const QString path = m_dir.filePath(QStringLiteral("tone.wav"));
    // Checking the file's own 1 kHz level first means the later checks measure only the playback
    // path.
    const QByteArray wav = test::toneWav(1000, 0.5, 1.2);
    ASSERT_NEAR(test::toneAmplitude(test::parseWav(wav).channel(0), 44100, 1000), 0.5, 0.01);
    ASSERT_TRUE(test::writeFileBytes(path, wav));

    const auto full = toneLevels(playAndRecord(path));
    EXPECT_NEAR(full.first, 0.5, 0.06);
    EXPECT_NEAR(full.second, 0.5, 0.06);

    // The halved level is compared as a ratio to the full play, so any fixed gain of the sink or
    // the recording cancels out.
    m_deck->SetVolume(50);
    const auto half = toneLevels(playAndRecord(path));
    EXPECT_NEAR(half.first / full.first, 0.5, 0.05);
    EXPECT_NEAR(half.second / full.second, 0.5, 0.05);
    EXPECT_TRUE(m_sink.messages().empty());
}

TEST_F(PulsePlayback, FullLeftBalanceSilencesTheRightSide) {
    const QString path = m_dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::writeFileBytes(path, test::toneWav(1000, 0.5, 1.2)));
    // At -100 only the left side may sound; a right peak under 0.002 is about 65 steps of a 16-bit
    // sample.
    m_deck->Eqalizer->SetBalance(-100);
    const test::Pcm pcm = playAndRecord(path);
    const auto levels = toneLevels(pcm);
    EXPECT_NEAR(levels.first, 0.5, 0.06);
    EXPECT_LT(test::peak(pcm.channel(1)), 0.002f);
}

TEST_F(PulsePlayback, Mp3MadeByLameAndSixteenBitProcessingPlay) {
    const QString wav = m_dir.filePath(QStringLiteral("tone.wav"));
    const QString mp3 = m_dir.filePath(QStringLiteral("tone.mp3"));
    ASSERT_TRUE(test::writeFileBytes(wav, test::toneWav(1000, 0.5, 1.2)));
    ASSERT_TRUE(test::encodeMp3(wav, mp3, 192));
    // Each processing mode gets its own play and recording of the same MP3.
    for (const bool useFloat : {true, false}) {
        m_deck->SetFloatDSP(useFloat);
        const auto levels = toneLevels(playAndRecord(mp3));
        EXPECT_NEAR(levels.first, 0.5, 0.06) << useFloat;
        EXPECT_NEAR(levels.second, 0.5, 0.06) << useFloat;
    }
}

TEST_F(PulsePlayback, TrackerModuleIsHeard) {
    const QString path = m_dir.filePath(QStringLiteral("tiny.mod"));
    ASSERT_TRUE(test::writeFileBytes(path, test::tinyProTrackerModule()));
    // A tracker module has no set tone level, so only a left peak above 0.05 is required.
    const test::Pcm pcm = playAndRecord(path);
    EXPECT_GT(test::peak(pcm.channel(0)), 0.05f);
}

}  // namespace
}  // namespace quira
