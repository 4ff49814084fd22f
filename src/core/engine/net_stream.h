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

struct NetStreamOptions {
    int connectTimeoutMs = 5000;
    int readTimeoutMs = 10000;       // no data for this long ends the stream
    int bufferBytes = 5 * 44100 * 4; // network buffer
    int prebufferPercent = 25;       // open() returns once this much is buffered
    int reconnectTries = 3;
    bool followPlaylists = true;
};

class NetStream : public ByteSource {
public:
    // audioOffset: the number of audio bytes delivered before this block.
    using MetaCallback = std::function<void(std::int64_t audioOffset, const QByteArray& meta)>;

    // Connects, follows play lists, and waits for the pre-buffer. nullptr and
    // `error` on failure (refused, 404, not audio, timeout).
    static std::unique_ptr<NetStream> open(const QString& url, const NetStreamOptions& options,
                                           MetaCallback onMeta, QString* error);

    // The latest metadata text, empty before the first block.
    virtual QByteArray lastMeta() const = 0;
    // The ICY headers (icy-name, icy-genre, icy-br, ...) and the metaint.
    virtual QByteArray header(const QByteArray& name) const = 0;
    virtual int metaInterval() const = 0;
    virtual int bufferFillPercent() const = 0;
    virtual QString finalUrl() const = 0;
};

}  // namespace quira::engine
