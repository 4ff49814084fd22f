#include "core/engine/audio_layer.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/engine/addon_registry.h"
#include "core/engine/core_decoders.h"
#include "core/engine/net_stream.h"

namespace quira::engine {
namespace {

thread_local int t_lastError = kOk;
thread_local QString t_lastDetail;

std::mutex g_deviceMutex;
std::unique_ptr<OutputDevice> g_device;  // guarded by g_deviceMutex for creation; then read-only
DeviceState g_state;                     // guarded by g_deviceMutex

std::shared_ptr<Channel> finish(std::unique_ptr<Decoder> decoder, std::uint32_t flags, ByteSource* cancel,
                                const QByteArray& id3v1) {
    const AudioFormat format = decoder->format();
    if (format.sampleRate <= 0 || format.channels <= 0 || format.channels > kMaxChannels) {
        setLastError(kErrFormat);
        return nullptr;
    }
    auto channel = std::make_shared<Channel>(std::move(decoder), flags, cancel);
    channel->setId3v1(id3v1);
    setLastError(kOk);
    return channel;
}

// A live source whose first bytes were looked at to tell the codec: they
// are handed out again before the rest, and the content type can be made
// more exact than the server's (Ogg holds Vorbis or Opus).
class PeekedSource final : public ByteSource {
public:
    PeekedSource(std::shared_ptr<ByteSource> inner, QByteArray head, QString contentType)
        : m_inner(std::move(inner)), m_head(std::move(head)), m_type(std::move(contentType)) {}
    std::int64_t read(void* buffer, std::int64_t size) override {
        if (size <= 0) {
            return 0;
        }
        if (m_used < m_head.size()) {
            const std::int64_t n = std::min<std::int64_t>(size, m_head.size() - m_used);
            std::memcpy(buffer, m_head.constData() + m_used, static_cast<std::size_t>(n));
            m_used += n;
            m_position += n;
            return n;
        }
        const std::int64_t got = m_inner->read(buffer, size);
        if (got > 0) {
            m_position += got;
        }
        return got;
    }
    bool seekable() const override { return false; }
    bool seek(std::int64_t) override { return false; }
    std::int64_t position() const override { return m_position; }
    std::int64_t size() const override { return m_inner->size(); }
    void cancel() override { m_inner->cancel(); }
    QString name() const override { return m_inner->name(); }
    QString contentType() const override { return m_type; }
    QString errorText() const override { return m_inner->errorText(); }

private:
    std::shared_ptr<ByteSource> m_inner;  // shared with whoever may cancel the open
    QByteArray m_head;
    QString m_type;
    std::int64_t m_used = 0;
    std::int64_t m_position = 0;
};

// Up to `want` bytes from the start of a live source (fewer when it ends).
QByteArray peekHead(ByteSource& source, qsizetype want) {
    QByteArray head(want, '\0');
    qsizetype have = 0;
    while (have < want) {
        const std::int64_t got = source.read(head.data() + have, want - have);
        if (got <= 0) {
            break;
        }
        have += static_cast<qsizetype>(got);
    }
    head.truncate(have);
    return head;
}

bool deviceNeeded(std::uint32_t flags) {
    if ((flags & kStreamDecode) != 0) {
        return false;
    }
    if (!deviceState().ready) {
        setLastError(kErrInit);
        return true;
    }
    return false;
}

// Opens the decoder of a seekable source: the core format its name or first
// bytes tell, else the add-ons.
std::shared_ptr<Channel> openSeekable(std::unique_ptr<ByteSource> source, std::uint32_t flags,
                                      bool byName) {
    if (source->size() <= 0) {
        setLastError(kErrFileForm);
        setLastErrorDetail(QStringLiteral("empty file"));
        return nullptr;
    }
    const QByteArray id3v1 = readId3v1Record(*source);
    CoreFormat format{};
    bool core = byName && coreFormatForName(source->name(), &format);
    if (!core && !byName) {
        QByteArray head(16, '\0');
        const std::int64_t got = source->read(head.data(), head.size());
        head.truncate(static_cast<qsizetype>(std::max<std::int64_t>(got, 0)));
        source->seek(0);
        core = sniffCoreFormat(head, &format);
    }
    ByteSource* raw = source.get();
    std::unique_ptr<Decoder> decoder;
    QString error;
    if (core) {
        decoder = openCoreDecoder(format, std::move(source), deviceState().rate, &error);
    } else {
        decoder = addonRegistry().open(source);
    }
    if (!decoder) {
        setLastError(kErrFileForm);
        setLastErrorDetail(error);
        return nullptr;
    }
    return finish(std::move(decoder), flags, raw, id3v1);
}

}  // namespace

int lastError() { return t_lastError; }
void setLastError(int code) {
    t_lastError = code;
    if (code == kOk) {
        setLastErrorDetail({});
    }
}
QString lastErrorDetail() { return t_lastDetail; }
void setLastErrorDetail(const QString& detail) { t_lastDetail = detail; }

bool initDevice(DeviceChoice choice, int rate) {
    std::lock_guard lock(g_deviceMutex);
    if (g_state.ready) {
        return true;
    }
    if (choice == DeviceChoice::Automatic) {
        // Nothing of libpulse is loaded, and no connection held, before the
        // first stream: a server whose socket plainly answers is connected
        // then, and failures are errors; any other set-up is looked for then,
        // and no server there means silence with a note on stderr. An
        // explicit choice keeps the full probe, so it fails here, not at the
        // first play, when the server does not take our client.
        g_device = makeDeferredPulseDevice();
        if (!g_device) {
            g_device = makeLookingPulseDevice();
        }
    } else if (choice == DeviceChoice::Pulse) {
        QString error;
        g_device = makePulseDevice(&error);
        if (!g_device) {
            setLastError(kErrDevice);
            setLastErrorDetail(error);
            return false;
        }
    }
    if (!g_device) {
        g_device = makeNullDevice();
    }
    g_state.ready = true;
    g_state.isNull = g_device->isNull();
    g_state.rate = rate > 0 ? rate : 44100;
    g_state.name = g_device->name();
    setLastError(kOk);
    return true;
}

void freeDevice() {
    std::lock_guard lock(g_deviceMutex);
    g_device.reset();
    g_state = DeviceState{};
}

DeviceState deviceState() {
    std::lock_guard lock(g_deviceMutex);
    return g_state;
}

OutputDevice* outputDevice() {
    std::lock_guard lock(g_deviceMutex);
    return g_device.get();
}

bool probeFloatOutput() {
    OutputDevice* device = outputDevice();
    if (device == nullptr) {
        return false;
    }
    return device->floatSupported();
}

QByteArray readId3v1Record(ByteSource& source) {
    QByteArray record;
    if (source.seekable() && source.size() >= 128 && source.seek(source.size() - 128)) {
        record.resize(128);
        const std::int64_t got = source.read(record.data(), 128);
        if (got != 128 || !record.startsWith("TAG")) {
            record.clear();
        }
    }
    source.seek(0);
    return record;
}

std::shared_ptr<Channel> createFileStream(const QString& path, std::uint32_t flags) {
    if (deviceNeeded(flags)) {
        return nullptr;
    }
    QString error;
    auto source = openFileSource(path, &error);
    if (!source) {
        setLastError(kErrFileOpen);
        setLastErrorDetail(error);
        return nullptr;
    }
    return openSeekable(std::move(source), flags, true);
}

std::shared_ptr<Channel> createMemoryStream(const QByteArray& bytes, std::uint32_t flags) {
    if (deviceNeeded(flags)) {
        return nullptr;
    }
    return openSeekable(openMemorySource(bytes, QStringLiteral("memory")), flags, false);
}

std::shared_ptr<Channel> loadMusic(const QString& path, std::uint32_t flags) {
    if (deviceNeeded(flags)) {
        return nullptr;
    }
    QString error;
    auto source = openFileSource(path, &error);
    if (!source) {
        setLastError(kErrFileOpen);
        setLastErrorDetail(error);
        return nullptr;
    }
    ByteSource* raw = source.get();
    auto decoder = openModuleDecoder(std::move(source), deviceState().rate, &error);
    if (!decoder) {
        setLastError(kErrFileForm);
        setLastErrorDetail(error);
        return nullptr;
    }
    // Tracker music is rendered by the layer; it is 16-bit unless asked for float.
    return finish(std::move(decoder), flags & ~kSampleFloat, raw, {});
}

namespace {

// The reader's metadata may arrive before the channel exists, and after it is
// gone. The relay keeps what came early and hands it over once the channel is
// attached; the channel detaches itself first thing when it is destroyed. It
// holds a plain pointer: the reader thread must never hold the last reference
// to the channel, whose destruction joins that thread.
// Lock order: relay mutex, then the channel's own locks.
struct Relay {
    std::mutex mutex;
    Channel* channel = nullptr;                               // guarded by mutex
    std::vector<std::pair<std::int64_t, QByteArray>> early;  // guarded by mutex
};

// A URL stream from the first request to its channel: started at once,
// finished (pre-buffer, codec, decoder) by whoever may wait.
struct UrlOpen {
    std::shared_ptr<NetStream> net;
    std::shared_ptr<Relay> relay;
};

UrlOpen startUrl(const QString& url) {
    UrlOpen open;
    open.relay = std::make_shared<Relay>();
    open.net = NetStream::start(url, NetStreamOptions{},
                                [relay = open.relay](std::int64_t offset, const QByteArray& meta) {
                                    std::lock_guard lock(relay->mutex);
                                    if (relay->channel != nullptr) {
                                        relay->channel->onMeta(offset, meta);
                                    } else if (relay->early.size() < 64) {
                                        relay->early.emplace_back(offset, meta);
                                    }
                                });
    return open;
}

std::shared_ptr<Channel> finishUrl(const UrlOpen& open, std::uint32_t flags) {
    QString error;
    const std::shared_ptr<NetStream> net = open.net;
    const std::shared_ptr<Relay> relay = open.relay;
    if (!net->waitUntilReady(&error)) {
        switch (net->errorCode()) {
        case NetError::Timeout: setLastError(kErrTimeout); break;
        case NetError::NotAudio: setLastError(kErrFileForm); break;
        case NetError::InvalidUrl: setLastError(kErrIllParam); break;
        default: setLastError(kErrFileOpen); break;
        }
        setLastErrorDetail(error);
        return nullptr;
    }
    const QByteArray firstMeta = net->lastMeta();
    QString type = net->contentType().toLower();
    // The first Ogg page names its codec at a fixed place: stations serve
    // Vorbis and Opus alike as audio/ogg.
    const QByteArray head = peekHead(*net, 36);
    const bool ogg = head.startsWith("OggS");
    const bool opus = ogg && head.mid(28, 8) == "OpusHead";
    if (opus) {
        type = QStringLiteral("audio/opus");
    }
    std::unique_ptr<ByteSource> source = std::make_unique<PeekedSource>(net, head, type);
    ByteSource* raw = source.get();
    std::unique_ptr<Decoder> decoder;
    if (opus) {
        decoder = addonRegistry().open(source);
        if (!decoder) {
            error = QStringLiteral("Opus streams need the Opus add-on (bassopus.so)");
        }
    } else if (ogg || type.contains(QLatin1String("ogg"))) {
        decoder = openVorbisDecoder(std::move(source), &error);
    } else if (type.isEmpty() || type.contains(QLatin1String("mpeg")) || type.contains(QLatin1String("mp3"))) {
        decoder = openMpegDecoder(std::move(source), &error);
    } else if (type.startsWith(QLatin1String("audio/")) || type.startsWith(QLatin1String("application/"))) {
        decoder = addonRegistry().open(source);
    }
    if (!decoder) {
        setLastError(kErrFileForm);
        setLastErrorDetail(error.isEmpty() ? QStringLiteral("not an audio stream: ") + type : error);
        return nullptr;
    }
    auto channel = finish(std::move(decoder), flags, raw, {});
    if (channel) {
        Channel* attached = channel.get();
        channel->setOnDestroy([relay] {
            std::lock_guard lock(relay->mutex);
            relay->channel = nullptr;
        });
        std::lock_guard lock(relay->mutex);
        // What came before the channel existed: the blocks in order, or the
        // latest one when the reader kept no list.
        if (relay->early.empty() && !firstMeta.isEmpty()) {
            relay->early.emplace_back(0, firstMeta);
        }
        for (const auto& [offset, meta] : relay->early) {
            attached->onMeta(offset, meta);
        }
        relay->early.clear();
        relay->channel = attached;
    }
    return channel;
}

}  // namespace

std::shared_ptr<Channel> createUrlStream(const QString& url, std::uint32_t flags) {
    if (deviceNeeded(flags)) {
        return nullptr;
    }
    return finishUrl(startUrl(url), flags);
}

class PendingUrlStreamImpl final : public PendingUrlStream {
public:
    PendingUrlStreamImpl(const QString& url, std::uint32_t flags, std::function<void()> onDone)
        : m_open(startUrl(url)) {
        m_thread = std::thread([this, flags, onDone = std::move(onDone)] {
            std::shared_ptr<Channel> channel = finishUrl(m_open, flags);
            {
                std::lock_guard lock(m_mutex);
                m_channel = std::move(channel);
                m_error = lastError();
                m_detail = lastErrorDetail();
                m_finished = true;
            }
            if (onDone) {
                onDone();
            }
        });
    }
    ~PendingUrlStreamImpl() override {
        cancel();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    PendingUrlStreamImpl(const PendingUrlStreamImpl&) = delete;
    PendingUrlStreamImpl& operator=(const PendingUrlStreamImpl&) = delete;

    void cancel() override {
        if (m_open.net) {
            m_open.net->cancel();
        }
    }
    bool finished() const override {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }
    std::shared_ptr<Channel> take(int* error, QString* detail) override {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        // The stream is the channel's now: going away must not cancel it.
        m_open.net.reset();
        std::lock_guard lock(m_mutex);
        if (error != nullptr) {
            *error = m_error;
        }
        if (detail != nullptr) {
            *detail = m_detail;
        }
        return std::move(m_channel);
    }

private:
    UrlOpen m_open;  // set before the thread starts; the caller's thread lets go of it in take()
    std::thread m_thread;
    mutable std::mutex m_mutex;
    // Guarded by m_mutex:
    std::shared_ptr<Channel> m_channel;
    int m_error = kOk;
    QString m_detail;
    bool m_finished = false;
};

std::unique_ptr<PendingUrlStream> openUrlStreamAsync(const QString& url, std::uint32_t flags,
                                                     std::function<void()> onDone) {
    if (deviceNeeded(flags)) {
        return nullptr;
    }
    return std::make_unique<PendingUrlStreamImpl>(url, flags, std::move(onDone));
}

}  // namespace quira::engine
