// The consumer side of the network reader: construction, read(), cancel()
// and the wait for the pre-buffer. The reader thread is net_stream_reader.cpp.
#include "core/engine/net_stream_impl.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace quira::engine {

namespace netdetail {

// Compares stored keys against the lowercased name, so a key only matches if it is stored in
// lowercase. Returns an empty array when the header is absent.
QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name) {
    const QByteArray lower = name.toLower();
    for (const auto& [key, value] : headers) {
        if (key == lower) {
            return value;
        }
    }
    return {};
}

}  // namespace netdetail

// Options are clamped before the ring is sized, so the ring is never smaller than kMinBufferBytes.
// The thread starts last, after every member is set. If curl did not load, m_curl and m_multi stay
// null and m_curlError holds the reason.
NetStreamImpl::NetStreamImpl(const QString& url, const NetStreamOptions& options, MetaCallback onMeta)
    : m_url(url), m_options(options), m_onMeta(std::move(onMeta)) {
    m_curl = curlApi(&m_curlError);
    m_options.bufferBytes = std::max(m_options.bufferBytes, netdetail::kMinBufferBytes);
    m_options.prebufferPercent = std::clamp(m_options.prebufferPercent, 0, 100);
    m_options.reconnectTries = std::max(m_options.reconnectTries, 0);
    m_capacity = m_options.bufferBytes;
    m_ring.resize(static_cast<size_t>(m_capacity));
    m_multi = m_curl != nullptr ? m_curl->multi_init() : nullptr;
    m_attemptStarted = Clock::now();
    m_thread = std::thread([this] { run(); });
}

// cancel() wakes the reader thread, so join does not wait out a transfer. The multi handle is
// cleaned up only after that thread has exited.
NetStreamImpl::~NetStreamImpl() {
    cancel();
    m_thread.join();
    if (m_multi != nullptr) {
        m_curl->multi_cleanup(m_multi);
    }
}


std::int64_t NetStreamImpl::read(void* buffer, std::int64_t size) {
    if (size <= 0) {
        return 0;
    }
    std::int64_t n = 0;
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_fill > 0 || m_finished || m_cancelled.load(); });
        if (m_cancelled.load()) {
            return 0;
        }
        if (m_fill == 0) {
            // When the ring is empty and the transfer has ended, this returns 0 for a clean end
            // and -1 when it failed.
            return m_error == NetError::None ? 0 : -1;
        }
        n = std::min<std::int64_t>(size, m_fill);
        auto* out = static_cast<char*>(buffer);
        const std::int64_t ringSize = static_cast<std::int64_t>(m_ring.size());
        // Copies in at most two pieces across the ring's wrap: with ring 100, head 90 and n 30, it
        // copies 10 bytes from the end and 20 from the start, and the head becomes 20.
        const std::int64_t first = std::min(n, ringSize - m_head);
        std::memcpy(out, m_ring.data() + m_head, static_cast<size_t>(first));
        std::memcpy(out + first, m_ring.data(), static_cast<size_t>(n - first));
        m_head = (m_head + n) % ringSize;
        m_fill -= n;
        m_position += n;
    }
    // When the transfer is marked paused, waking the multi handle lets the reader thread see the
    // room just freed. This happens outside the lock.
    if (m_transferPaused.load() && m_multi != nullptr) {
        m_curl->multi_wakeup(m_multi);
    }
    return n;
}

void NetStreamImpl::cancel() {
    // The flag is set before the wakeup, so the woken reader sees it. A stream that has already
    // finished or failed keeps its own error.
    m_cancelled.store(true);
    if (m_multi != nullptr) {
        m_curl->multi_wakeup(m_multi);
    }
    std::lock_guard lock(m_mutex);
    if (!m_finished && m_error == NetError::None) {
        m_error = NetError::Cancelled;
        m_errorText = QStringLiteral("Cancelled");
    }
    m_cv.notify_all();
}

bool NetStreamImpl::waitUntilReady(QString* error) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_cancelled.load()) {
            setError(error, QStringLiteral("Cancelled"));
            return false;
        }
        // Ready once the stream is flowing and the pre-buffer is met or the transfer has ended. An
        // ended transfer with an empty ring and an error falls through to report that error.
        if (m_streaming && (m_fill >= prebufferBytes(lock) || m_finished)) {
            if (m_fill > 0 || m_error == NetError::None) {
                return true;
            }
        }
        if (m_finished) {
            setError(error, m_errorText);
            return false;
        }
        // Each attempt gets its own budget, so play lists and redirects
        // do not starve the real stream; a stream that trickles in too
        // slowly for the pre-buffer starts with what it has.
        const auto budget = std::chrono::milliseconds(
            m_streaming ? m_options.readTimeoutMs
                        : m_options.connectTimeoutMs + m_options.readTimeoutMs);
        const auto deadline = m_attemptStarted + budget;
        if (Clock::now() >= deadline) {
            if (m_streaming && m_fill > 0) {
                return true;
            }
            // cancel() takes m_mutex itself, so the lock is dropped around the call. Timeout then
            // replaces the Cancelled code that cancel() set.
            lock.unlock();
            cancel();
            lock.lock();
            m_error = NetError::Timeout;
            m_errorText = QStringLiteral("The server did not send a stream in time: %1").arg(m_url);
            setError(error, m_errorText);
            return false;
        }
        // Wakes on a notify or at the deadline, then checks every condition again.
        m_cv.wait_until(lock, deadline);
    }
}

std::unique_ptr<NetStream> NetStream::start(const QString& url, const NetStreamOptions& options,
                                            MetaCallback onMeta) {
    return std::make_unique<NetStreamImpl>(url, options, std::move(onMeta));
}

// This is start() followed by a wait. On failure the stream is destroyed, and its destructor
// cancels and joins; `code` receives the stream's error.
std::unique_ptr<NetStream> NetStream::open(const QString& url, const NetStreamOptions& options,
                                           MetaCallback onMeta, QString* error, NetError* code) {
    auto stream = start(url, options, std::move(onMeta));
    if (!stream->waitUntilReady(error)) {
        if (code) {
            *code = stream->errorCode();
        }
        return nullptr;
    }
    if (code) {
        *code = NetError::None;
    }
    return stream;
}

}  // namespace quira::engine
