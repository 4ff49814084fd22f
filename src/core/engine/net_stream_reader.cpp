// The reader thread: requests, answers, play lists, the ICY split into the
// ring buffer, and reconnection.
#include "core/engine/net_stream_impl.h"

#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>

#include "core/engine/icy_demux.h"
#include "core/engine/remote_playlist.h"
#include "core/engine/stream_rate.h"

namespace quira::engine {

using namespace netdetail;

namespace {

// Trampoline from libcurl's C header callback to onHeader: the user pointer is the Transfer passed
// as CURLOPT_HEADERDATA, and size * count is the byte length of one header line.
size_t headerCallback(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    return t->owner->onHeader(*t, data, size * count);
}

// Same for body data via CURLOPT_WRITEDATA; whatever onBody returns goes back to curl, so any
// value other than the full length (0 or CURL_WRITEFUNC_PAUSE) aborts or pauses the transfer.
size_t writeCallback(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    return t->owner->onBody(*t, data, size * count);
}

// Maps a curl failure to the error kinds of NetError; every code not listed, a broken connection
// included, becomes Network.
NetError errorForCurl(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return NetError::Connect;
    case CURLE_OPERATION_TIMEDOUT:
        return NetError::Timeout;
    case CURLE_TOO_MANY_REDIRECTS:
        return NetError::Http;
    case CURLE_URL_MALFORMAT:
        return NetError::InvalidUrl;
    default:
        return NetError::Network;
    }
}

}  // namespace

// Any header activity counts as data for the read timeout, so a slow redirect chain is not cut
// off.
size_t NetStreamImpl::onHeader(Transfer& t, const char* data, size_t size) {
    t.lastData = Clock::now();
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size)).trimmed();
    if (line.startsWith("HTTP/") || line.startsWith("ICY ")) {
        // A new answer (after a redirect): forget the previous one's headers.
        t.statusLine = line;
        t.headers.clear();
        return size;
    }
    const qsizetype colon = line.indexOf(':');
    // colon > 0 skips the blank line that ends the headers and lines with an empty name; names are
    // stored lower-cased and values trimmed, e.g. "Icy-MetaInt: 16000" becomes ("icy-metaint",
    // "16000").
    if (colon > 0) {
        t.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return size;
}

// Runs once per transfer, on the first body bytes or, for an answer without a body, from
// runTransfer with empty bytes. It picks audio, play list or failure; false means t.error and
// t.errorText are set and the transfer must be aborted.
bool NetStreamImpl::decide(Transfer& t, QByteArrayView firstBytes) {
    t.decided = true;
    long code = 0;
    m_curl->easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    char* effective = nullptr;
    m_curl->easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective) {
        t.effectiveUrl = QUrl(QString::fromUtf8(effective));
    }
    // Redirects are followed by curl, so a status of 300 or more here is final. The reason comes
    // from the status line after its first space, e.g. "HTTP/1.1 404 Not Found" gives "404 Not
    // Found"; without a status line only the number is shown.
    if (code >= 300) {
        const qsizetype space = t.statusLine.indexOf(' ');
        const QString status = space < 0 ? QString::number(code)
                                         : QString::fromLatin1(t.statusLine.mid(space + 1));
        t.error = NetError::Http;
        t.errorText = QStringLiteral("The server answered %1: %2").arg(status, t.effectiveUrl.toString());
        return false;
    }
    const QByteArray type = headerValue(t.headers, "content-type");
    const QByteArray metaint = headerValue(t.headers, "icy-metaint");
    // An icy-metaint header marks the body as audio whatever its content type says; otherwise the
    // type, URL path and first bytes decide.
    t.kind = metaint.isEmpty() ? classifyBody(type, t.effectiveUrl.path(), firstBytes) : BodyKind::Audio;
    if (t.kind == BodyKind::NotAudio) {
        t.error = NetError::NotAudio;
        t.errorText = QStringLiteral("Not an audio stream (%1): %2")
                          .arg(QString::fromLatin1(type.isEmpty() ? QByteArray("no content type") : type),
                               t.effectiveUrl.toString());
        return false;
    }
    // A play list is accepted only where allowPlaylist permits; run() clears it at the depth limit
    // or when following is off, and streamFrom clears it for reconnections.
    if (t.kind != BodyKind::Audio) {
        if (!t.allowPlaylist) {
            t.error = NetError::Playlist;
            t.errorText = m_options.followPlaylists
                              ? QStringLiteral("Play lists nested too deeply: %1").arg(m_url)
                              : QStringLiteral("A play list, not a stream: %1").arg(m_url);
            return false;
        }
        return true;
    }
    bool ok = false;
    const int interval = metaint.toInt(&ok);
    // The demuxer's audio offset starts at the total delivered so far, so metadata offsets keep
    // counting across reconnections; a missing, malformed or zero metaint means no metadata
    // splitting.
    t.demux.emplace(ok && interval > 0 ? interval : 0, m_audioTotal);
    curl_off_t length = -1;
    m_curl->easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    t.knownLength = length >= 0;

    if (!m_rateSettled) {
        // The first answer with audio sets the buffer for the whole stream.
        const int kbps = headerValue(t.headers, "icy-br").split(',').value(0).trimmed().toInt();
        if (kbps > 0) {
            settleRate(kbps);
        }
    }
    std::lock_guard lock(m_mutex);
    // The size is fixed by the first audio answer only. With metadata interleaved the body length
    // is not the audio length, so it stays -1; length is -1 when the server sent none.
    if (!m_streaming) {
        m_size = t.demux->metaInterval() == 0 ? length : -1;
    }
    m_streaming = true;
    m_headers = t.headers;
    m_metaInterval = t.demux->metaInterval();
    m_finalUrl = t.effectiveUrl.toString();
    // Wakes threads waiting on m_cv now that headers, interval and final URL are published.
    m_cv.notify_all();
    return true;
}

size_t NetStreamImpl::onBody(Transfer& t, const char* data, size_t size) {
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    // Returning 0 makes curl end the transfer with a write error; runTransfer keeps the reason
    // already in t.error instead of curl's code.
    if (!t.decided && !decide(t, bytes)) {
        return 0;  // aborts the transfer; t.error says why
    }
    t.lastData = Clock::now();
    if (t.kind != BodyKind::Audio) {
        // Play list bodies are collected whole for parsing in run(), capped at kMaxPlaylistBytes.
        if (t.playlistBody.size() + bytes.size() > kMaxPlaylistBytes) {
            t.error = NetError::Playlist;
            t.errorText = QStringLiteral("The play list is too large: %1").arg(m_url);
            return 0;
        }
        t.playlistBody.append(bytes);
        return size;
    }
    QByteArray audio;
    std::vector<IcyMetaBlock> blocks;
    {
        std::lock_guard lock(m_mutex);
        // Wait for room; a chunk larger than the whole buffer goes into an
        // empty one, which then grows.
        if (m_fill > 0 && m_fill + static_cast<std::int64_t>(size) > m_capacity) {
            t.paused = true;
            m_transferPaused.store(true);
            return CURL_WRITEFUNC_PAUSE;
        }
    }
    t.demux->feed(bytes, &audio, &blocks);
    t.audioBytes += audio.size();
    m_audioTotal = t.demux->audioOffset();
    if (!m_rateSettled) {
        // Collects up to kRateSniffBytes of audio; once a rate is found, or that much audio gave
        // none, settleRate runs with the result (0 keeps the byte-sized buffer).
        m_rateSniff.append(audio.left(kRateSniffBytes - m_rateSniff.size()));
        const int kbps = sniffBitrateKbps(m_rateSniff);
        if (kbps > 0 || m_rateSniff.size() >= kRateSniffBytes) {
            settleRate(kbps);
        }
    }
    {
        std::lock_guard lock(m_mutex);
        // Growth happens only when the chunk cannot fit; growing discards nothing because the ring
        // is then empty.
        if (m_fill + audio.size() > static_cast<std::int64_t>(m_ring.size())) {
            std::vector<char> grown(static_cast<size_t>(m_fill + audio.size()));
            m_ring.swap(grown);  // only when empty, see above
            m_head = 0;
        }
        const std::int64_t ringSize = static_cast<std::int64_t>(m_ring.size());
        // The write wraps at the ring's end. Example: ring 100, head 90, fill 5, 10 audio bytes:
        // tail is 95, five bytes go to 95..99 and five to 0..4.
        const std::int64_t tail = (m_head + m_fill) % ringSize;
        const std::int64_t first = std::min<std::int64_t>(audio.size(), ringSize - tail);
        std::memcpy(m_ring.data() + tail, audio.constData(), static_cast<size_t>(first));
        std::memcpy(m_ring.data(), audio.constData() + first, static_cast<size_t>(audio.size() - first));
        m_fill += audio.size();
        m_cv.notify_all();
    }
    // Metadata is reported after its audio is in the ring. Repeats of the latest text are dropped
    // under the lock, and the callback runs with the lock released, as the lock order requires.
    for (IcyMetaBlock& block : blocks) {
        {
            std::lock_guard lock(m_mutex);
            if (block.text == m_lastMeta) {
                continue;
            }
            m_lastMeta = block.text;
        }
        if (m_onMeta) {
            try {
                m_onMeta(block.audioOffset, block.text);
            } catch (...) {
                // A callback must not throw into curl; the block is dropped.
            }
        }
    }
    return size;
}

void NetStreamImpl::settleRate(int kbps) {
    m_rateSettled = true;
    m_rateSniff = QByteArray();
    if (kbps < 8 || kbps > 2000) {
        return;  // unknown: the byte size stays
    }
    // kbps * 125 is bytes per second. Example: 128 kbps and 5000 ms give 16000 * 5 = 80000 bytes;
    // 64 kbps gives 40000, raised to the 64 KB minimum; bufferBytes is the upper bound.
    const std::int64_t timed = std::int64_t(kbps) * 125 * m_options.bufferMs / 1000;
    std::lock_guard lock(m_mutex);
    m_capacity = std::clamp<std::int64_t>(timed, kMinBufferBytes, m_options.bufferBytes);
    // Give back the memory the byte-sized buffer held, keeping what it holds.
    const std::int64_t ringSize = static_cast<std::int64_t>(m_ring.size());
    // Shrinks only, never below the bytes already buffered, and moves the queued data to the start
    // of the new ring in order, unwrapping it at the old ring's end.
    const std::int64_t keep = std::max(m_capacity, m_fill);
    if (keep < ringSize) {
        std::vector<char> smaller(static_cast<size_t>(keep));
        const std::int64_t first = std::min(m_fill, ringSize - m_head);
        std::memcpy(smaller.data(), m_ring.data() + m_head, static_cast<size_t>(first));
        std::memcpy(smaller.data() + first, m_ring.data(), static_cast<size_t>(m_fill - first));
        m_ring.swap(smaller);
        m_head = 0;
    }
    m_cv.notify_all();
}

// Runs one request to its end on m_multi, blocking the reader thread; afterwards t holds the
// outcome and the curl handle is released.
void NetStreamImpl::runTransfer(Transfer& t, const QUrl& url) {
    t.owner = this;
    t.easy = m_curl->easy_init();
    {
        std::lock_guard lock(m_mutex);
        m_attemptStarted = Clock::now();
    }
    t.lastData = Clock::now();
    t.effectiveUrl = url;
    if (!t.easy) {
        t.error = NetError::Network;
        t.errorText = QStringLiteral("Out of memory");
        return;
    }
    const QByteArray urlBytes = url.toEncoded();
    curl_slist* requestHeaders = m_curl->slist_append(nullptr, "Icy-MetaData: 1");
    curl_slist* aliases = m_curl->slist_append(nullptr, "ICY 200 OK");
    CURL* e = t.easy;
    m_curl->easy_setopt(e, CURLOPT_URL, urlBytes.constData());
    // Both the first request and every redirect are limited to http and https.
    m_curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    m_curl->easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    m_curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    m_curl->easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    m_curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    m_curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_options.connectTimeoutMs));
    m_curl->easy_setopt(e, CURLOPT_HTTPHEADER, requestHeaders);
    // Lets curl accept the "ICY 200 OK" status line of SHOUTcast-style servers as a normal 200
    // answer.
    m_curl->easy_setopt(e, CURLOPT_HTTP200ALIASES, aliases);
    m_curl->easy_setopt(e, CURLOPT_USERAGENT, "QuiraPlayer/" QUIRA_VERSION_TEXT);
    m_curl->easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    m_curl->easy_setopt(e, CURLOPT_ERRORBUFFER, t.curlError);
    m_curl->easy_setopt(e, CURLOPT_HEADERFUNCTION, headerCallback);
    m_curl->easy_setopt(e, CURLOPT_HEADERDATA, &t);
    m_curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, writeCallback);
    m_curl->easy_setopt(e, CURLOPT_WRITEDATA, &t);
    m_curl->multi_add_handle(m_multi, e);

    std::optional<CURLcode> result;
    while (!result) {
        // Cancellation is checked on every pass; the transfer is then dropped without a curl
        // result.
        if (m_cancelled.load()) {
            t.error = NetError::Cancelled;
            t.errorText = QStringLiteral("Cancelled");
            break;
        }
        int running = 0;
        m_curl->multi_perform(m_multi, &running);
        int queued = 0;
        while (CURLMsg* msg = m_curl->multi_info_read(m_multi, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) {
                result = msg->data.result;
            }
        }
        if (result) {
            break;
        }
        // While paused, no data is expected, so the read timeout is not applied. The transfer
        // resumes once free space reaches curl's largest write chunk or half the buffer, whichever
        // is less; e.g. with an 80000-byte buffer that is 16384 bytes.
        if (t.paused) {
            bool room = false;
            {
                std::lock_guard lock(m_mutex);
                room = m_capacity - m_fill >= std::min<std::int64_t>(CURL_MAX_WRITE_SIZE, m_capacity / 2);
            }
            if (room) {
                t.paused = false;
                m_transferPaused.store(false);
                // The timeout restarts at resumption, so time spent paused is not counted against
                // the server.
                t.lastData = Clock::now();
                m_curl->easy_pause(e, CURLPAUSE_CONT);  // may deliver (and pause) at once
                continue;
            }
        } else if (Clock::now() - t.lastData > std::chrono::milliseconds(m_options.readTimeoutMs)) {
            t.error = NetError::Timeout;
            t.errorText = QStringLiteral("No data from the server for %1 s: %2")
                              .arg(m_options.readTimeoutMs / 1000.0)
                              .arg(url.toString());
            break;
        }
        // Waits at most 100 ms so the cancel flag, the pause and the read timeout are looked at
        // again even when the socket is quiet.
        m_curl->multi_poll(m_multi, nullptr, 0, 100, nullptr);
    }
    m_transferPaused.store(false);

    // Only a transfer that ended by itself is examined; an error already set by decide, onBody or
    // the loop is kept.
    if (result && t.error == NetError::None) {
        if (*result == CURLE_OK) {
            if (!t.decided) {
                decide(t, {});  // an answer without a body: 404, an empty page
                if (t.error == NetError::None && t.kind == BodyKind::Audio) {
                    t.error = NetError::Network;
                    t.errorText = QStringLiteral("The server sent no data: %1").arg(url.toString());
                }
            }
            // Only a body of known length that arrived complete counts as a clean end; an endless
            // stream that stops is a dropped connection and is retried.
            t.cleanEnd = t.error == NetError::None && t.knownLength;
        } else {
            t.error = errorForCurl(*result);
            const QString detail = QString::fromUtf8(t.curlError[0] ? t.curlError
                                                                      : m_curl->easy_strerror(*result));
            t.errorText = QStringLiteral("%1: %2").arg(detail, url.toString());
        }
    }
    // The handle leaves the multi handle before it is freed, and the header lists are freed after,
    // since curl uses them until the transfer is gone.
    m_curl->multi_remove_handle(m_multi, e);
    m_curl->easy_cleanup(e);
    t.easy = nullptr;
    m_curl->slist_free_all(requestHeaders);
    m_curl->slist_free_all(aliases);
}

// Returns false when cancellation ends the wait early and true when the full time has passed.
bool NetStreamImpl::sleepCancellable(int ms) {
    std::unique_lock lock(m_mutex);
    return !m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_cancelled.load(); });
}

// Only the first call ends the stream, and an error already recorded is kept; a cancellation
// overrides the reason given. Waiters are woken in every case.
void NetStreamImpl::finish(NetError error, const QString& text) {
    std::lock_guard lock(m_mutex);
    if (!m_finished) {
        m_finished = true;
        if (m_error == NetError::None) {
            m_error = m_cancelled.load() ? NetError::Cancelled : error;
            m_errorText = m_cancelled.load() ? QStringLiteral("Cancelled") : text;
        }
    }
    m_cv.notify_all();
}

void NetStreamImpl::run() {
    // A null multi handle means either libcurl could not be loaded, whose reason is in
    // m_curlError, or its setup failed.
    if (m_multi == nullptr) {
        finish(NetError::Network, m_curl == nullptr ? m_curlError
                                                    : QStringLiteral("Out of memory for the stream: %1").arg(m_url));
        return;
    }
    const QUrl start(m_url, QUrl::TolerantMode);
    const QString scheme = start.scheme().toLower();
    if (!start.isValid() || (scheme != u"http" && scheme != u"https") || start.host().isEmpty()) {
        finish(NetError::InvalidUrl, QStringLiteral("Not an http or https address: %1").arg(m_url));
        return;
    }
    // Each candidate carries its play list nesting depth; the start URL has depth 0.
    std::deque<std::pair<QUrl, int>> candidates{{start, 0}};
    NetError lastError = NetError::Playlist;
    QString lastText = QStringLiteral("No playable stream: %1").arg(m_url);
    // Lists of lists could fan out without end; a few requests must do.
    int attempts = 0;
    // Every request counts toward kMaxOpenAttempts, play lists included; when all candidates fail,
    // the last failure is reported.
    while (!candidates.empty() && !m_cancelled.load()) {
        if (++attempts > kMaxOpenAttempts) {
            lastError = NetError::Playlist;
            lastText = QStringLiteral("No playable stream among the first %1 addresses: %2")
                           .arg(kMaxOpenAttempts)
                           .arg(m_url);
            break;
        }
        const auto [url, depth] = candidates.front();
        candidates.pop_front();
        Transfer t;
        t.allowPlaylist = m_options.followPlaylists && depth < kMaxPlaylistDepth;
        runTransfer(t, url);
        // streamFrom ends the stream itself, so run() returns directly.
        if (t.error == NetError::None && t.decided && t.kind == BodyKind::Audio) {
            streamFrom(url, t);
            return;
        }
        if (t.error != NetError::None) {
            lastError = t.error;
            lastText = t.errorText;
            continue;
        }
        if (t.decided && (t.kind == BodyKind::PlsPlaylist || t.kind == BodyKind::M3uPlaylist)) {
            const RemotePlaylist list = parseRemotePlaylist(
                t.playlistBody,
                t.kind == BodyKind::PlsPlaylist ? RemotePlaylistKind::Pls : RemotePlaylistKind::M3u);
            if (list.segmented) {
                lastError = NetError::NotAudio;
                lastText = QStringLiteral("Segmented (HLS) streams are not supported: %1").arg(url.toString());
                continue;
            }
            const QList<QUrl> entries = playableEntries(list.entries, t.effectiveUrl);
            if (entries.isEmpty()) {
                lastError = NetError::Playlist;
                lastText = QStringLiteral("The play list holds no stream: %1").arg(url.toString());
                continue;
            }
            // The first entry that plays wins; the rest are fallbacks.
            const qsizetype count = std::min<qsizetype>(entries.size(), kMaxPlaylistEntries);
            // Entries are pushed to the front in reverse, so they are tried in list order and
            // before any older candidates. Example: entries A, B, C ahead of X give A, B, C, X.
            for (qsizetype i = count - 1; i >= 0; --i) {
                candidates.emplace_front(entries[i], depth + 1);
            }
        }
    }
    finish(lastError, lastText);
}

// first has already ended when this runs; each pass looks at how the last connection ended and
// either finishes or reconnects to the same URL.
void NetStreamImpl::streamFrom(const QUrl& url, Transfer& first) {
    int failures = 0;
    Transfer* last = &first;
    std::optional<Transfer> again;
    for (;;) {
        if (m_cancelled.load()) {
            finish(NetError::Cancelled, {});
            return;
        }
        if (last->cleanEnd) {
            finish(NetError::None, {});
            return;
        }
        // A connection that delivered kHealthyAudioBytes restores the full budget. With
        // reconnectTries 3, a drop after healthy play allows three reconnections that deliver
        // little; the fourth failure ends the stream.
        if (last->audioBytes >= kHealthyAudioBytes) {
            failures = 0;
        }
        if (++failures > m_options.reconnectTries) {
            // No error on the last transfer means the server closed an endless stream; that is
            // reported as Network.
            const bool broken = last->error != NetError::None;
            finish(broken ? last->error : NetError::Network,
                   broken ? last->errorText
                          : QStringLiteral("The server closed the stream: %1").arg(url.toString()));
            return;
        }
        // Waits grow (0.3 s, 0.6 s, 1.2 s ... at most 3 s) so a station whose
        // source is restarting has a few seconds to come back.
        const int delay = std::min(kMaxRetryDelayMs, kRetryDelayMs << std::min(failures - 1, 8));
        if (!sleepCancellable(delay)) {
            // The top of the loop sees the cancel flag and finishes with Cancelled.
            continue;  // cancelled: reported above
        }
        again.emplace();
        // A reconnection must give audio; a play list answer now counts as a failure.
        again->allowPlaylist = false;
        runTransfer(*again, url);
        last = &*again;
    }
}

}  // namespace quira::engine
