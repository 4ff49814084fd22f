#pragma once
// http(s) streams for internet radio, over libcurl, with ICY metadata.
//
// The reader asks for ICY metadata ("Icy-MetaData: 1") and separates it from
// the audio: read() returns audio bytes only. Each metadata block is handed to
// the metadata callback with the raw text ("StreamTitle='...';StreamUrl='...';")
// and the audio byte offset at which it arrived, so a recorder can cut there.
// Play lists behind the URL (.pls, .m3u, by content type or extension) are
// followed to their first stream. A dropped connection is retried a few times
// before the stream ends. Connect and every read are bounded by timeouts.
// Only http and https are opened, also through redirects and play lists.
//
// Threads: the network runs on the reader's own thread. read() is called by
// one consumer thread; cancel() and the accessors from any thread. Callbacks
// run on the reader's thread and must only copy their data and return.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "core/engine/byte_source.h"

namespace quira::engine {

// Why a stream could not open or went away.
enum class NetError {
    None,
    InvalidUrl,  // not an http(s) URL
    Connect,     // refused, unknown host, TLS failure
    Timeout,     // no connection or no data in time
    Http,        // 4xx/5xx answer, too many redirects
    NotAudio,    // an HTML page or other non-audio answer
    Playlist,    // a play list without a usable entry, or nested too deeply
    Network,     // the connection broke and could not be restored
    Cancelled,
};

struct NetStreamOptions {
    int connectTimeoutMs = 5000;
    int readTimeoutMs = 10000;       // no data for this long ends the stream
    int bufferBytes = 5 * 44100 * 4; // network buffer, upper bound
    // When the rate is known (the icy-br header, or read from the first MP3,
    // AAC ADTS or Ogg Vorbis headers) the buffer holds this much time of it
    // instead (at least 64 KB), so the pre-buffer takes the same time at any rate.
    int bufferMs = 5000;
    int prebufferPercent = 25;       // open() returns once this much is buffered
    int reconnectTries = 3;          // after the last connection that delivered audio
    bool followPlaylists = true;     // lists of lists too, a few levels and requests deep
};

class NetStream : public ByteSource {
public:
    // audioOffset: the number of audio bytes delivered before this block,
    // counted over reconnections. A block equal to the previous one is not
    // reported again (servers repeat titles, and do so after a reconnect).
    using MetaCallback = std::function<void(std::int64_t audioOffset, const QByteArray& meta)>;

    // Connects, follows play lists, and waits for the pre-buffer. nullptr and
    // `error` (one line naming the URL) on failure: refused, 404, not audio,
    // timeout. The wait is bounded by the timeouts: each request by
    // connectTimeoutMs + readTimeoutMs, and one open makes at most a dozen
    // requests. A stream too slow to fill the pre-buffer within readTimeoutMs
    // starts with what it has.
    static std::unique_ptr<NetStream> open(const QString& url, const NetStreamOptions& options,
                                           MetaCallback onMeta, QString* error,
                                           NetError* code = nullptr);
    // The two halves of open(): start() returns at once with the connection
    // under way; waitUntilReady() blocks like open() and may be ended early by
    // cancel() from another thread. False and `error` on failure.
    static std::unique_ptr<NetStream> start(const QString& url, const NetStreamOptions& options,
                                            MetaCallback onMeta);
    virtual bool waitUntilReady(QString* error = nullptr) = 0;

    // Why the stream failed or ended early; None while it runs or after a
    // clean end. read() returns 0 after cancel() or a clean end (a finished
    // file), -1 when the stream broke for good; errorText() says why.
    virtual NetError errorCode() const = 0;

    // The latest metadata text, empty before the first block.
    virtual QByteArray lastMeta() const = 0;
    // A header of the answer now streaming, any case (icy-name, icy-genre,
    // icy-br, ...); its bytes as sent. Empty when absent.
    virtual QByteArray header(const QByteArray& name) const = 0;
    virtual int metaInterval() const = 0;       // 0: the server sends no metadata
    virtual int bufferFillPercent() const = 0;  // 0..100 of the buffer in use
    virtual QString finalUrl() const = 0;       // after play lists and redirects
};

}  // namespace quira::engine
