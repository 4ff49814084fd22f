#pragma once
// Internals of the network reader, shared by net_stream.cpp (the consumer
// side: read, wait, cancel) and net_stream_reader.cpp (the reader thread:
// requests, answers, play lists, reconnection).
//
// Lock order: m_mutex is the only lock and a leaf; the metadata callback and
// every curl call run without it.

#include "core/engine/net_stream.h"

#include <QList>
#include <QPair>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/engine/curl_api.h"
#include "core/engine/icy_demux.h"
#include "core/engine/remote_playlist.h"

namespace quira::engine {

class NetStreamImpl;

namespace netdetail {

using Clock = std::chrono::steady_clock;

inline constexpr int kMinBufferBytes = 64 * 1024;
inline constexpr int kMaxPlaylistBytes = 256 * 1024;
inline constexpr int kMaxPlaylistDepth = 4;
inline constexpr int kMaxPlaylistEntries = 5;
inline constexpr int kMaxOpenAttempts = 12;  // requests open() makes, lists included
inline constexpr int kRetryDelayMs = 300;
inline constexpr int kMaxRetryDelayMs = 3000;
// Audio looked at for the bit rate when the server does not state it.
inline constexpr int kRateSniffBytes = 16 * 1024;
// A connection that delivered this much audio counts as a working one: the
// reconnection budget starts afresh after it.
inline constexpr std::int64_t kHealthyAudioBytes = 32 * 1024;

QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name);

// One http request, from connect to the end of its body.
struct Transfer {
    NetStreamImpl* owner = nullptr;
    CURL* easy = nullptr;
    bool allowPlaylist = true;
    bool decided = false;
    BodyKind kind = BodyKind::NotAudio;
    QByteArray statusLine;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray playlistBody;
    std::optional<IcyDemuxer> demux;
    bool paused = false;
    Clock::time_point lastData;
    std::int64_t audioBytes = 0;
    bool knownLength = false;
    NetError error = NetError::None;
    QString errorText;
    bool cleanEnd = false;  // the server finished a body of known length
    QUrl effectiveUrl;
    char curlError[CURL_ERROR_SIZE] = {};
};

}  // namespace netdetail

using netdetail::Clock;
using netdetail::Transfer;
using netdetail::headerValue;

class NetStreamImpl final : public NetStream {
public:
    NetStreamImpl(const QString& url, const NetStreamOptions& options, MetaCallback onMeta);
    ~NetStreamImpl() override;
    // ByteSource
    std::int64_t read(void* buffer, std::int64_t size) override;
    bool seekable() const override { return false; }
    bool seek(std::int64_t) override { return false; }
    std::int64_t position() const override {
        std::lock_guard lock(m_mutex);
        return m_position;
    }
    std::int64_t size() const override {
        std::lock_guard lock(m_mutex);
        return m_size;
    }
    void cancel() override;
    QString name() const override { return m_url; }
    QString contentType() const override {
        std::lock_guard lock(m_mutex);
        return QString::fromLatin1(headerValue(m_headers, "content-type"));
    }
    QString errorText() const override {
        std::lock_guard lock(m_mutex);
        return m_errorText;
    }

    // NetStream
    bool waitUntilReady(QString* error) override;
    NetError errorCode() const override {
        std::lock_guard lock(m_mutex);
        return m_error;
    }
    QByteArray lastMeta() const override {
        std::lock_guard lock(m_mutex);
        return m_lastMeta;
    }
    QByteArray header(const QByteArray& name) const override {
        std::lock_guard lock(m_mutex);
        return headerValue(m_headers, name);
    }
    int metaInterval() const override {
        std::lock_guard lock(m_mutex);
        return m_metaInterval;
    }
    int bufferFillPercent() const override {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::min<std::int64_t>(100, m_fill * 100 / m_capacity));
    }
    QString finalUrl() const override {
        std::lock_guard lock(m_mutex);
        return m_finalUrl;
    }

    // curl callbacks, on the reader's thread.
    size_t onHeader(Transfer& t, const char* data, size_t size);
    size_t onBody(Transfer& t, const char* data, size_t size);

private:
    static void setError(QString* out, const QString& text) {
        if (out) {
            *out = text;
        }
    }
    std::int64_t prebufferBytes(const std::unique_lock<std::mutex>&) const {
        return m_capacity * m_options.prebufferPercent / 100;
    }

    void run();
    void runTransfer(Transfer& t, const QUrl& url);
    bool decide(Transfer& t, QByteArrayView firstBytes);
    void streamFrom(const QUrl& url, Transfer& first);
    void finish(NetError error, const QString& text);
    // Sizes the buffer to bufferMs of a stream of this rate (0: unknown).
    void settleRate(int kbps);
    bool sleepCancellable(int ms);

    const QString m_url;
    NetStreamOptions m_options;
    const MetaCallback m_onMeta;
    const CurlApi* m_curl = nullptr;  // null when libcurl could not be loaded
    QString m_curlError;
    CURLM* m_multi = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_transferPaused{false};

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    // Guarded by m_mutex:
    std::vector<char> m_ring;
    std::int64_t m_capacity = 0;  // the buffer size that counts for pausing and pre-buffering
    std::int64_t m_head = 0;
    std::int64_t m_fill = 0;
    std::int64_t m_position = 0;
    std::int64_t m_size = -1;
    bool m_streaming = false;
    bool m_finished = false;
    NetError m_error = NetError::None;
    QString m_errorText;
    Clock::time_point m_attemptStarted;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    int m_metaInterval = 0;
    QString m_finalUrl;
    QByteArray m_lastMeta;
    // Reader thread only:
    std::int64_t m_audioTotal = 0;
    bool m_rateSettled = false;
    QByteArray m_rateSniff;
};

}  // namespace quira::engine
