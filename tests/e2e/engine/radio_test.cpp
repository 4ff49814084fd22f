// Internet radio through the engine: a local icecast2 fed by ffmpeg, and a
// scripted server for the broken cases. The engine plays on the null device
// so these tests need no sound server.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cmath>

#include "core/common/message_sink.h"
#include "core/engine/audio_layer.h"
#include "core/engine/bass_deck_fx.h"
#include "core/engine/channel.h"
#include "core/engine/dsp.h"
#include "support/audio_fixtures.h"
#include "support/icecast_source.h"
#include "support/scripted_http_server.h"
#include "support/test_support.h"

namespace quira {
namespace {

class Radio : public ::testing::Test {
protected:
    void SetUp() override {
        AudioDeviceChoice = engine::DeviceChoice::Null;
        m_deck = std::make_unique<TBassDeckFX>(m_dispatcher);
        m_deck->Eqalizer->AutoLoad();
        m_deck->OnTitleChange = [this](TBassDeck* d) { m_titles.append(d->title); };
        m_deck->OnEndPlay = [this](TBassDeck*) { ++m_ends; };
    }
    void TearDown() override { m_deck.reset(); }

    // Drains until `done` holds; 20 s is a safety net, not a measurement.
    bool pump(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            m_dispatcher.waitAndDrain(50);
        }
        return true;
    }
    // After a failure the engine must play the next local file as usual.
    void expectUsable() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("next.wav"));
        ASSERT_TRUE(test::writeFileBytes(path, test::toneWav(1000, 0.5, 0.2)));
        m_ends = 0;
        m_deck->Play(path);
        EXPECT_EQ(m_deck->Status(), 1);
        EXPECT_TRUE(pump([&] { return m_ends > 0; }));
    }

    BlockingDispatcher m_dispatcher;
    RecordingMessageSink m_sink;
    ScopedMessageSink m_scopedSink{&m_sink};
    std::unique_ptr<TBassDeckFX> m_deck;
    QStringList m_titles;
    int m_ends = 0;
};

TEST_F(Radio, IcecastTitleChangesReachOnTitleChange) {
    const auto server = test::IcecastServer::fromEnvironment();
    if (!server) {
        GTEST_SKIP() << "no local icecast2 (QUIRA_TEST_ICECAST_PORT unset)";
    }
    const QString mount = QStringLiteral("/engine-%1.mp3").arg(QCoreApplication::applicationPid());
    test::IcecastSource source(*server, mount);
    QString error;
    ASSERT_TRUE(source.start(&error)) << error.toStdString();
    ASSERT_TRUE(server->setTitle(mount, "First - Title", false));

    m_deck->Play(server->url(mount));
    ASSERT_EQ(m_deck->Status(), 1) << (m_sink.messages().empty() ? std::string()
                                                                   : m_sink.messages()[0].text.toStdString());
    EXPECT_TRUE(m_deck->Radio());
    EXPECT_EQ(m_deck->kbps(), 0);  // a live stream has no length to divide by

    const struct {
        QByteArray sent;
        bool declareUtf8;
        QString expected;
    } titles[] = {
        {"Artist - Song", false, QStringLiteral("Artist - Song")},
        {"Кино - Группа крови", false, QStringLiteral("Кино - Группа крови")},
        {"Café Müller", true, QStringLiteral("Café Müller")},  // icecast sends Latin-1 then
    };
    for (const auto& t : titles) {
        ASSERT_TRUE(server->setTitle(mount, t.sent, t.declareUtf8));
        EXPECT_TRUE(pump([&] { return !m_titles.isEmpty() && m_titles.back() == t.expected; }))
            << t.sent.toStdString() << " / last: " << (m_titles.isEmpty() ? std::string() : m_titles.back().toStdString());
        EXPECT_EQ(m_deck->title, t.expected);
    }
    EXPECT_TRUE(m_sink.messages().empty());

    // Switching the processing mode does not reopen a radio stream.
    m_deck->SetFloatDSP(!m_deck->FloatDSP());
    EXPECT_EQ(m_deck->Status(), -1);
}

// Stations serve Ogg Vorbis and Ogg Opus alike as audio/ogg: the codec is
// told by the first page, and either plays the station's tone.
TEST_F(Radio, OggVorbisAndOggOpusStationsPlayTheirTone) {
    const auto server = test::IcecastServer::fromEnvironment();
    if (!server) {
        GTEST_SKIP() << "no local icecast2 (QUIRA_TEST_ICECAST_PORT unset)";
    }
    const struct {
        test::IcecastCodec codec;
        const char* name;
        int rate;
    } cases[] = {{test::IcecastCodec::Vorbis, "vorbis", 44100}, {test::IcecastCodec::Opus, "opus", 48000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString mount =
            QStringLiteral("/engine-%1-%2.ogg").arg(QLatin1String(c.name)).arg(QCoreApplication::applicationPid());
        test::IcecastSource source(*server, mount, c.codec);
        QString error;
        ASSERT_TRUE(source.start(&error)) << error.toStdString();

        // The layer decodes what the station sends: a 440 Hz tone at ffmpeg's
        // sine level (1/8, spread over two channels: 1/8 / sqrt 2), nothing at 1 kHz.
        auto channel = engine::createUrlStream(server->url(mount), engine::kStreamDecode | engine::kSampleFloat);
        ASSERT_TRUE(channel) << engine::lastErrorDetail().toStdString();
        EXPECT_EQ(channel->rate(), c.rate);
        ASSERT_EQ(channel->channels(), 2);
        std::vector<float> audio(static_cast<std::size_t>(c.rate) * 2);
        std::int64_t frames = 0;
        while (frames < c.rate) {
            const std::int64_t got = channel->render(audio.data() + 2 * frames, c.rate - frames);
            ASSERT_GT(got, 0) << "the stream ended after " << frames << " frames";
            frames += got;
        }
        std::vector<float> left;
        for (std::int64_t i = c.rate / 5; i < frames; ++i) {
            left.push_back(audio[static_cast<std::size_t>(2 * i)]);
        }
        const auto count = static_cast<std::int64_t>(left.size());
        EXPECT_NEAR(engine::goertzelAmplitude(left.data(), count, c.rate, 440), 0.125 / std::sqrt(2.0), 0.015);
        EXPECT_LT(engine::goertzelAmplitude(left.data(), count, c.rate, 1000), 0.01);
        channel.reset();

        // And the engine plays it as a radio stream.
        m_deck->Play(server->url(mount));
        EXPECT_EQ(m_deck->Status(), 1) << (m_sink.messages().empty() ? std::string()
                                                                      : m_sink.messages()[0].text.toStdString());
        EXPECT_TRUE(m_deck->Radio());
        m_deck->Stop();
    }
    EXPECT_TRUE(m_sink.messages().empty());
}

// The connection is made on the layer's thread: a server that accepts and
// never answers does not hold up the caller (the window's thread), and
// stopping gives it up at once.
TEST_F(Radio, AServerThatNeverAnswersDoesNotHoldUpTheCaller) {
    std::atomic<bool> connectionOver{false};
    std::atomic<int> connections{0};
    test::ScriptedHttpServer silent([&](test::ScriptedConnection& c) {
        ++connections;
        c.idle(60'000);  // returns early when the client hangs up
        connectionOver = true;
    });
    ASSERT_TRUE(silent.listening());
    const QString url = silent.url(QStringLiteral("/live.mp3"));
    m_deck->Play(url);
    // Back while the server still holds the request unanswered (a caller that
    // waited would have given up on it by now, closing the connection).
    EXPECT_FALSE(connectionOver.load());
    EXPECT_EQ(m_deck->Status(), 1);
    EXPECT_TRUE(m_deck->Radio());
    EXPECT_EQ(m_deck->title, QStringLiteral("Loading ..."));
    EXPECT_TRUE(pump([&] { return connections.load() > 0; }));

    m_deck->Stop();
    EXPECT_EQ(m_deck->Status(), -1);
    EXPECT_TRUE(pump([&] { return connectionOver.load(); }));  // the client hung up
    m_dispatcher.drain();
    EXPECT_TRUE(m_sink.messages().empty());
    expectUsable();

    // Pausing while it connects is remembered; the engine going away while
    // it connects cancels it (TearDown).
    m_deck->Play(url);
    m_deck->Pause();
    EXPECT_EQ(m_deck->Status(), 2);
    m_deck->Pause();
    EXPECT_EQ(m_deck->Status(), 1);
}

TEST_F(Radio, DeadServersFailWithTheStreamMessageAndLeaveTheEngineUsable) {
    const int closedPort = test::unusedLocalPort();
    test::ScriptedHttpServer notFound([](test::ScriptedConnection& c) {
        c.send("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<h1>no</h1>");
    });
    test::ScriptedHttpServer html([](test::ScriptedConnection& c) {
        c.send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>a web page</body></html>");
    });
    ASSERT_TRUE(notFound.listening());
    ASSERT_TRUE(html.listening());
    const QString urls[] = {
        QStringLiteral("http://127.0.0.1:%1/radio.mp3").arg(closedPort),
        notFound.url(QStringLiteral("/radio.mp3")),
        html.url(QStringLiteral("/")),
    };
    for (const QString& url : urls) {
        m_sink.clear();
        m_deck->Play(url);
        // The connection is made in the background; the failure comes as
        // the message, and the engine has nothing loaded then.
        EXPECT_TRUE(pump([&] { return m_deck->Status() == -1; })) << url.toStdString();
        ASSERT_EQ(m_sink.messages().size(), 1u) << url.toStdString();
        EXPECT_TRUE(m_sink.messages()[0].text.startsWith(QStringLiteral("Не удалось создать поток\r\n")))
            << m_sink.messages()[0].text.toStdString();
        EXPECT_EQ(m_deck->title, url);
        expectUsable();
    }
}

TEST_F(Radio, GarbageAndOversizedMetadataRaiseNothingAndPlayGoesOn) {
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    const QString mp3 = dir.filePath(QStringLiteral("tone.mp3"));
    ASSERT_TRUE(test::writeFileBytes(wav, test::toneWav(1000, 0.5, 3.0)));
    ASSERT_TRUE(test::encodeMp3(wav, mp3, 128));
    const QByteArray audio = test::readFileBytes(mp3);
    constexpr int kMetaint = 4096;
    test::ScriptedHttpServer server([&](test::ScriptedConnection& c) {
        if (c.index() > 0) {
            // The reader tries again when the body ends; the stream is over.
            c.send("HTTP/1.0 404 Not Found\r\n\r\n");
            return;
        }
        QByteArray answer("ICY 200 OK\r\ncontent-type: audio/mpeg\r\nicy-metaint: 4096\r\n\r\n");
        int block = 0;
        for (qsizetype pos = 0; pos + kMetaint <= audio.size(); pos += kMetaint, ++block) {
            answer += audio.mid(pos, kMetaint);
            QByteArray meta;
            if (block == 0) {
                meta = QByteArray(32, '\xFF');  // garbage, no StreamTitle
            } else if (block == 1) {
                meta = QByteArray(255 * 16, 'x');  // the largest block there is, all junk
            } else if (block == 2) {
                meta = "StreamTitle='Good - Title';";
            }
            const int units = static_cast<int>((meta.size() + 15) / 16);
            meta.resize(units * 16, '\0');
            answer += static_cast<char>(units);
            answer += meta;
        }
        c.send(answer);
    });
    ASSERT_TRUE(server.listening());
    m_deck->Play(server.url(QStringLiteral("/radio.mp3")));
    ASSERT_EQ(m_deck->Status(), 1);
    EXPECT_TRUE(pump([&] { return m_ends > 0; }));
    const QString url = server.url(QStringLiteral("/radio.mp3"));
    // Only real titles come through (after "Loading ..." while it
    // connects); junk changes nothing.
    EXPECT_TRUE(m_titles.contains(QStringLiteral("Good - Title"))) << m_titles.join(u'|').toStdString();
    for (const QString& title : m_titles) {
        EXPECT_TRUE(title == u"Good - Title" || title == url || title == u"Loading ...") << title.toStdString();
    }
    EXPECT_TRUE(m_sink.messages().empty());
}

}  // namespace
}  // namespace quira
