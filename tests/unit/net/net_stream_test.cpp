// The reader against scripted local servers: ICY bodies, odd answers, lists,
// stalls and dropped connections.
#include "core/engine/net_stream.h"

#include "support/scripted_http_server.h"
#include "support/test_support.h"

#include <mutex>
#include <thread>
#include <vector>

using namespace quira::engine;
using quira::test::patternBytes;
using quira::test::ScriptedConnection;
using quira::test::ScriptedHttpServer;

namespace {

// Short connect and read timeouts keep failing cases quick, and one reconnect and a 64 KiB buffer
// are the defaults that single tests change.
NetStreamOptions quickOptions() {
    NetStreamOptions options;
    options.connectTimeoutMs = 2000;
    options.readTimeoutMs = 3000;  // generous: a loaded machine must not look like a stall
    options.reconnectTries = 1;
    options.bufferBytes = 64 * 1024;
    return options;
}

// The callback appends under the mutex and every test takes the same mutex before reading blocks,
// so access is serialised whichever thread the stream calls it from.
struct MetaLog {
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, QByteArray>> blocks;
    NetStream::MetaCallback callback() {
        return [this](std::int64_t offset, const QByteArray& meta) {
            std::lock_guard lock(mutex);
            blocks.emplace_back(offset, meta);
        };
    }
};

// Same layout as in the demuxer test: a length byte in 16-byte units, the text, then zero padding
// up to the unit count.
QByteArray metaBlock(const QByteArray& text) {
    const int units = static_cast<int>((text.size() + 15) / 16);
    return QByteArray(1, static_cast<char>(units)) + text + QByteArray(units * 16 - text.size(), '\0');
}

// Sends `audioBytes` of pattern audio from `from` with a block after every
// `metaint` bytes; titles[i] goes after the i-th run ("" = empty block).
bool sendIcyAudio(ScriptedConnection& c, int metaint, std::int64_t from, std::int64_t audioBytes,
                  const std::vector<QByteArray>& titles) {
    // Each pass sends one run of at most metaint bytes; with 100000 bytes and metaint 1000 that is
    // 100 full runs, and runs past the end of titles get empty blocks.
    for (std::int64_t sent = 0, run = 0; sent < audioBytes; sent += metaint, ++run) {
        const int count = static_cast<int>(std::min<std::int64_t>(metaint, audioBytes - sent));
        // A failed send means the client has gone, so the handler stops instead of writing into a
        // closed connection.
        if (!c.send(patternBytes(from + sent, count))) {
            return false;
        }
        // A block follows only a full run, so a shorter last run ends the body without one, as a
        // real interval would.
        if (count == metaint) {
            const QByteArray title = run < std::int64_t(titles.size()) ? titles[size_t(run)] : QByteArray();
            if (!c.send(metaBlock(title))) {
                return false;
            }
        }
    }
    return true;
}

// The limit is checked before each read, so reading stops once at least limit bytes are in;
// otherwise it runs until read returns 0 or a negative value, which covers clean ends, errors and
// cancelling.
QByteArray readAll(NetStream& stream, std::int64_t limit = 1 << 24) {
    QByteArray all;
    char buffer[3000];
    while (all.size() < limit) {
        const std::int64_t n = stream.read(buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        all.append(buffer, static_cast<qsizetype>(n));
    }
    return all;
}

TEST(NetStream, DeliversAudioAndMetadataWithOffsets) {
    // Old SHOUTcast servers answer "ICY 200 OK", some with bare LF line ends
    // and no blank after the colons.
    const QByteArray heads[] = {
        "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name: Test FM\r\nicy-metaint: 1000\r\n\r\n",
        "ICY 200 OK\r\nicy-notice1:<BR>old server\r\ncontent-type:audio/mpeg\r\nicy-name:Test FM\r\n"
        "icy-metaint:1000\r\n\r\n",
        "ICY 200 OK\ncontent-type:audio/mpeg\nicy-name:Test FM\nicy-metaint:1000\n\n",
    };
    for (const QByteArray& head : heads) {
        SCOPED_TRACE(head.toStdString());
        QByteArray askedForMeta;
        ScriptedHttpServer server([&](ScriptedConnection& c) {
            // The request header is captured to show that the client asks for interleaved
            // metadata.
            askedForMeta = c.header("Icy-MetaData");
            c.send(head);
            sendIcyAudio(c, 1000, 0, 100'000,
                         {"StreamTitle='First';", "", "StreamTitle='First';", "StreamTitle='Second';"});
        });
        MetaLog log;
        QString error;
        NetStreamOptions options = quickOptions();
        // With no reconnects the end of the body ends the stream instead of opening a second
        // connection.
        options.reconnectTries = 0;
        auto stream = NetStream::open(server.url(u"/radio"_qs), options, log.callback(), &error);
        ASSERT_TRUE(stream) << error.toStdString();
        EXPECT_EQ(stream->metaInterval(), 1000);
        // The name is looked up in capitals though every answer sends it in lower case, so header
        // lookup ignores case.
        EXPECT_EQ(stream->header("ICY-NAME"), "Test FM");
        EXPECT_EQ(stream->contentType(), u"audio/mpeg"_qs);
        EXPECT_FALSE(stream->seekable());
        const QByteArray audio = readAll(*stream);
        EXPECT_EQ(audio, patternBytes(0, 100'000));
        EXPECT_EQ(stream->position(), 100'000);
        EXPECT_EQ(askedForMeta, "1");
        std::lock_guard lock(log.mutex);
        // The repeated "First" is not reported twice.
        ASSERT_EQ(log.blocks.size(), 2u);
        EXPECT_EQ(log.blocks[0], std::make_pair(std::int64_t(1000), QByteArray("StreamTitle='First';")));
        EXPECT_EQ(log.blocks[1], std::make_pair(std::int64_t(4000), QByteArray("StreamTitle='Second';")));
        EXPECT_EQ(stream->lastMeta(), "StreamTitle='Second';");
    }
}

TEST(NetStream, SurvivesGarbageAndLargestMetadataBlocks) {
    // 4080 bytes, the largest block, with values from 1 to 255 and never a zero, so none of it
    // reads as padding.
    QByteArray garbage(255 * 16, '\0');
    for (int i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<char>(1 + (i * 37) % 255);
    }
    ScriptedHttpServer server([&](ScriptedConnection& c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: 500\r\nConnection: close\r\n\r\n");
        sendIcyAudio(c, 500, 0, 20'000, {garbage, "StreamTitle='ok';"});
    });
    MetaLog log;
    QString error;
    NetStreamOptions options = quickOptions();
    options.reconnectTries = 0;
    auto stream = NetStream::open(server.url(u"/g"_qs), options, log.callback(), &error);
    ASSERT_TRUE(stream) << error.toStdString();
    EXPECT_EQ(readAll(*stream), patternBytes(0, 20'000));
    std::lock_guard lock(log.mutex);
    ASSERT_EQ(log.blocks.size(), 2u);
    EXPECT_EQ(log.blocks[0].second, garbage);
    // The garbage block follows the first 500-byte run and the title the second, at offset 1000.
    EXPECT_EQ(log.blocks[1].first, 1000);
}

// A million bytes pass through a 64 KiB buffer, so the reader must hold the connection back while
// the buffer is full rather than drop data.
TEST(NetStream, ABufferSmallerThanTheStreamLosesNothing) {
    const std::int64_t total = 1'000'000;
    ScriptedHttpServer server([&](ScriptedConnection& c) {
        c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: 8192\r\n\r\n");
        sendIcyAudio(c, 8192, 0, total, {"StreamTitle='a';"});
    });
    QString error;
    NetStreamOptions options = quickOptions();
    options.reconnectTries = 0;
    auto stream = NetStream::open(server.url(u"/big"_qs), options, nullptr, &error);
    ASSERT_TRUE(stream) << error.toStdString();
    EXPECT_LE(stream->bufferFillPercent(), 100);
    EXPECT_EQ(readAll(*stream), patternBytes(0, total));
}

// The server idles after the body instead of closing, so the stream must stop on Content-Length,
// not on the connection closing.
TEST(NetStream, AFileOfKnownLengthEndsCleanly) {
    const QByteArray body = patternBytes(0, 50'000);
    ScriptedHttpServer server([&](ScriptedConnection& c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 50000\r\n\r\n" + body);
        c.idle(5000);
    });
    QString error;
    auto stream = NetStream::open(server.url(u"/song.mp3"_qs), quickOptions(), nullptr, &error);
    ASSERT_TRUE(stream) << error.toStdString();
    EXPECT_EQ(stream->size(), 50'000);
    EXPECT_EQ(readAll(*stream), body);
    char byte;
    EXPECT_EQ(stream->read(&byte, 1), 0);
    EXPECT_EQ(stream->errorCode(), NetError::None);
    // One connection shows a clean end is not treated as a drop to reconnect after, even with a
    // reconnect allowed.
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST(NetStream, RefusesBadAnswersWithClearErrors) {
    struct Case {
        QByteArray answer;
        NetError code;
        QString needle;
    };
    // Error statuses give Http with the status text, HTML gives NotAudio naming the type, an empty
    // audio body gives Network, a list without entries gives Playlist, an HLS list gives NotAudio,
    // and an unreadable status line gives Network with only a non-empty message checked, since
    // every text contains the empty needle.
    const Case cases[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", NetError::Http, u"404 Not Found"_qs},
        {"HTTP/1.1 500 Oops\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nerror", NetError::Http,
         u"500"_qs},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n<html></html>",
         NetError::NotAudio, u"text/html"_qs},
        {"HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 0\r\n\r\n", NetError::Network,
         u"no data"_qs},
        {"HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\nContent-Length: 9\r\n\r\n# nothing",
         NetError::Playlist, u"no stream"_qs},
        {"HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\n\r\n#EXTM3U\n#EXT-X-TARGETDURATION:6\ns.ts\n",
         NetError::NotAudio, u"HLS"_qs},
        {"garbage\r\n\r\n", NetError::Network, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.left(40).toStdString());
        ScriptedHttpServer server([&](ScriptedConnection& conn) { conn.send(c.answer); });
        QString error;
        NetError code = NetError::None;
        auto stream = NetStream::open(server.url(u"/x"_qs), quickOptions(), nullptr, &error, &code);
        EXPECT_FALSE(stream);
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(error.contains(c.needle, Qt::CaseInsensitive)) << error.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(NetStream, RefusesDeadServersAndOtherSchemes) {
    struct Case {
        QString url;
        NetError code;
    };
    // A port nobody listens on fails at connecting, while other schemes, a URL with no host and an
    // empty one fail as InvalidUrl.
    const Case cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/radio").arg(quira::test::unusedLocalPort()), NetError::Connect},
        {u"file:///etc/passwd"_qs, NetError::InvalidUrl},
        {u"ftp://127.0.0.1/x"_qs, NetError::InvalidUrl},
        {u"http://"_qs, NetError::InvalidUrl},
        {u""_qs, NetError::InvalidUrl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        QString error;
        NetError code = NetError::None;
        EXPECT_FALSE(NetStream::open(c.url, quickOptions(), nullptr, &error, &code));
        EXPECT_EQ(code, c.code);
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(NetStream, FollowsRedirectsAndPlayLists) {
    ScriptedHttpServer server([](ScriptedConnection& c) {
        const QByteArray path = c.path();
        const QByteArray audioHead = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: 4000\r\n\r\n";
        // The PLS names /dead first, which answers 404, so opening it shows that a failing entry
        // falls through to the next one.
        if (path == "/listen.pls") {
            c.send("HTTP/1.1 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n"
                   "[playlist]\nFile1=/dead\nFile2=/moved\nNumberOfEntries=2\n");
        } else if (path == "/list.m3u") {
            const QByteArray list = "#EXTM3U\n#EXTINF:-1,Radio\n/listen.pls\n";
            // Served as text/plain, so the list is found by its path or its body, not its type.
            c.send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                   QByteArray::number(list.size()) + "\r\n\r\n" + list);
        } else if (path == "/moved") {
            c.send("HTTP/1.1 302 Found\r\nLocation: /live\r\nContent-Length: 0\r\n\r\n");
        } else if (path == "/to-file") {
            // A redirect to a local file must be refused like a file URL given directly.
            c.send("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n");
        } else if (path == "/live") {
            c.send(audioHead);
            sendIcyAudio(c, 4000, 0, 40'000, {"StreamTitle='Live';"});
        } else if (path.startsWith("/fan")) {
            // Every list names five more lists: a tree without end.
            QByteArray list;
            for (int i = 0; i < 5; ++i) {
                list += path + QByteArray::number(i) + ".m3u\n";
            }
            c.send("HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\n\r\n" + list);
        } else if (path == "/loop.m3u") {
            // A list that names only itself.
            c.send("HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\n\r\n/loop.m3u\n");
        } else {
            c.send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        }
    });
    NetStreamOptions options = quickOptions();
    options.reconnectTries = 0;
    // Each start ends on /live: list to PLS to a dead entry then a redirect, PLS to a redirect, or
    // the redirect alone, with the block after the first 4000 bytes.
    for (const QString& path : {u"/list.m3u"_qs, u"/listen.pls"_qs, u"/moved"_qs}) {
        SCOPED_TRACE(path.toStdString());
        MetaLog log;
        QString error;
        auto stream = NetStream::open(server.url(path), options, log.callback(), &error);
        ASSERT_TRUE(stream) << error.toStdString();
        EXPECT_EQ(stream->finalUrl(), server.url(u"/live"_qs));
        EXPECT_EQ(readAll(*stream), patternBytes(0, 40'000));
        std::lock_guard lock(log.mutex);
        ASSERT_EQ(log.blocks.size(), 1u);
        EXPECT_EQ(log.blocks[0].first, 4000);
    }
    {
        // The scheme in capitals, as users type it.
        QString error;
        QString url = server.url(u"/live"_qs);
        // Replaces the leading "http" of the server URL with capitals.
        url.replace(0, 4, u"HTTP"_qs);
        auto stream = NetStream::open(url, options, nullptr, &error);
        ASSERT_TRUE(stream) << error.toStdString();
        EXPECT_EQ(readAll(*stream), patternBytes(0, 40'000));
    }
    for (const QString& path : {u"/loop.m3u"_qs, u"/to-file"_qs, u"/fan"_qs}) {
        SCOPED_TRACE(path.toStdString());
        const int before = server.connectionCount();
        QString error;
        EXPECT_FALSE(NetStream::open(server.url(path), options, nullptr, &error));
        EXPECT_FALSE(error.isEmpty());
        // However deep the lists or the loop go, each case may open at most 12 connections.
        EXPECT_LE(server.connectionCount() - before, 12);  // a fan-out of lists is cut short
    }
    // With lists not followed, a PLS answer is refused as a Playlist error.
    options.followPlaylists = false;
    NetError code = NetError::None;
    QString error;
    EXPECT_FALSE(NetStream::open(server.url(u"/listen.pls"_qs), options, nullptr, &error, &code));
    EXPECT_EQ(code, NetError::Playlist);
}

TEST(NetStream, ReconnectsAfterADroppedConnection) {
    // Each connection sends 40000 bytes of audio, continuing the pattern
    // where the previous one stopped (as a live station would), then drops.
    std::atomic<std::int64_t> nextFrom{0};
    ScriptedHttpServer server([&](ScriptedConnection& c) {
        // Connections 0 to 2 carry audio; later ones answer 404, which ends the retries.
        if (c.index() >= 3) {
            c.send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: 10000\r\n\r\n");
        // fetch_add hands each connection the next 40000 bytes: 0, 40000 and 80000.
        const std::int64_t from = nextFrom.fetch_add(40'000);
        // Connection 0 has A at offset 10000; connections 1 and 2 have B at 50000 and 90000, and
        // the second B repeats the last text, so only two blocks are logged.
        sendIcyAudio(c, 10'000, from, 40'000,
                     {c.index() == 0 ? QByteArray("StreamTitle='A';") : QByteArray("StreamTitle='B';")});
    });
    MetaLog log;
    QString error;
    NetStreamOptions options = quickOptions();
    // Four reconnections happen with only two tries allowed, so the count of tries starts again
    // after each connection that works.
    options.reconnectTries = 2;
    auto stream = NetStream::open(server.url(u"/drop"_qs), options, log.callback(), &error);
    ASSERT_TRUE(stream) << error.toStdString();
    const QByteArray audio = readAll(*stream);
    EXPECT_EQ(audio, patternBytes(0, 120'000));
    char byte;
    EXPECT_EQ(stream->read(&byte, 1), -1);  // gave up: broken, not a clean end
    // The error is the 404 of the last failed retry.
    EXPECT_EQ(stream->errorCode(), NetError::Http);
    // Three working connections, then two failed retries after the last one.
    EXPECT_EQ(server.connectionCount(), 5);
    std::lock_guard lock(log.mutex);
    ASSERT_EQ(log.blocks.size(), 2u);
    EXPECT_EQ(log.blocks[0], std::make_pair(std::int64_t(10'000), QByteArray("StreamTitle='A';")));
    // Offsets keep counting across the reconnection.
    EXPECT_EQ(log.blocks[1], std::make_pair(std::int64_t(50'000), QByteArray("StreamTitle='B';")));
}

TEST(NetStream, StalledServersFailInsteadOfHanging) {
    enum class Stall { BeforeAnswer, AfterHeaders, MidStream };
    // Stalling before the answer or right after the headers must fail open; stalling after 30000
    // bytes must fail a later read.
    for (Stall stall : {Stall::BeforeAnswer, Stall::AfterHeaders, Stall::MidStream}) {
        SCOPED_TRACE(int(stall));
        ScriptedHttpServer server([&](ScriptedConnection& c) {
            if (stall != Stall::BeforeAnswer) {
                c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n");
            }
            if (stall == Stall::MidStream) {
                c.send(patternBytes(0, 30'000));
            }
            // The idle time far exceeds the 700 ms read timeout, so only the timeout can end the
            // wait.
            c.idle(30'000);
        });
        QString error;
        NetError code = NetError::None;
        NetStreamOptions options = quickOptions();
        options.readTimeoutMs = 700;
        auto stream = NetStream::open(server.url(u"/stall"_qs), options, nullptr, &error, &code);
        // Open waits for the first audio, so headers followed by silence time out as well.
        if (stall != Stall::MidStream) {
            EXPECT_FALSE(stream);
            EXPECT_EQ(code, NetError::Timeout);
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        ASSERT_TRUE(stream) << error.toStdString();  // too slow for the pre-buffer: starts anyway
        // What arrived before the stall is still delivered in order before the read fails.
        EXPECT_EQ(readAll(*stream).left(30'000), patternBytes(0, 30'000));
        EXPECT_EQ(stream->errorCode(), NetError::Timeout);
        EXPECT_FALSE(stream->errorText().isEmpty());
    }
}

TEST(NetStream, CancelEndsABlockedReadAndAWait) {
    ScriptedHttpServer server([](ScriptedConnection& c) {
        c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n");
        c.send(patternBytes(0, 70'000));
        c.idle(60'000);
    });
    NetStreamOptions options = quickOptions();
    // A read timeout of a minute means only cancel can end the blocked read within the test.
    options.readTimeoutMs = 60'000;
    QString error;
    auto stream = NetStream::open(server.url(u"/slow"_qs), options, nullptr, &error);
    ASSERT_TRUE(stream) << error.toStdString();
    // Exactly the 70000 bytes sent are read, so the next read has nothing to return and blocks.
    EXPECT_EQ(readAll(*stream, 70'000).size(), 70'000);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stream->cancel();
    });
    char byte;
    EXPECT_EQ(stream->read(&byte, 1), 0);
    canceller.join();
    EXPECT_EQ(stream->errorCode(), NetError::Cancelled);

    // A slow open, cancelled from another thread.
    ScriptedHttpServer silent([](ScriptedConnection& c) { c.idle(60'000); });
    // start returns a pending stream without waiting, and waitUntilReady blocks until the cancel
    // from the other thread makes it return false.
    auto pending = NetStream::start(silent.url(u"/"_qs), options, nullptr);
    std::thread cancelOpen([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pending->cancel();
    });
    EXPECT_FALSE(pending->waitUntilReady(&error));
    cancelOpen.join();
}

}  // namespace

namespace {

// open() returns as soon as a quarter of the buffer is filled, while the
// server still holds back the rest, and the buffer is sized in time when the
// rate is known: from icy-br, or read from the MP3 frames themselves.
TEST(NetStream, OpensOnceAQuarterOfTheBufferIsFilled) {
    // 49 frames of 128 kbps MP3, each with its own payload.
    QByteArray mp3;
    // Each frame is the 4-byte header and 413 bytes of payload, 417 bytes, so 49 frames are 20433
    // bytes.
    for (int i = 0; i < 49; ++i) {
        mp3 += QByteArray("\xFF\xFB\x90\x64", 4) + patternBytes(i * 413, 413);
    }
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "icy-br" : "sniffed");
        // Set only once the server lets go; open() must return before that.
        // (A flag raised after the last send would race the client, which
        // may return before the server thread gets to run again.)
        std::atomic<bool> released{false};
        ScriptedHttpServer server([&](ScriptedConnection& c) {
            // 128 kbps for 5 s is 80000 bytes; a quarter is 20000 (48 frames).
            c.send(QByteArray("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n") +
                   (declared ? "icy-br: 128\r\n" : "") + "\r\n");
            // One 417-byte send per frame.
            for (qsizetype at = 0; at < mp3.size(); at += 417) {
                c.send(mp3.mid(at, 417));
            }
            c.idle(60'000);
            released = true;
        });
        NetStreamOptions options = quickOptions();
        // Kept as bytes, this buffer of 882000 would need 220500 bytes for a quarter, more than is
        // ever sent, so open can only return by sizing the buffer from the 5000 ms and the rate,
        // 80000 bytes.
        options.bufferBytes = 5 * 44100 * 4;
        options.bufferMs = 5000;
        options.readTimeoutMs = 60'000;
        QString error;
        auto stream = NetStream::open(server.url(u"/r"_qs), options, nullptr, &error);
        ASSERT_TRUE(stream) << error.toStdString();
        // The server is still idling, so open returned on the quarter mark and not on the
        // connection ending.
        EXPECT_FALSE(released.load());
        EXPECT_GE(stream->bufferFillPercent(), 25);
        // 20433 of 80000 bytes is about 25.5 percent.
        EXPECT_LE(stream->bufferFillPercent(), 30);
        // Resizing the buffer to the rate kept every byte in order.
        EXPECT_EQ(readAll(*stream, mp3.size()), mp3);
        // Cancels so teardown need not wait on the server's idle.
        stream->cancel();
    }
}

}  // namespace
