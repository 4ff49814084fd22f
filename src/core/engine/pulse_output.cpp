// PulseAudio output through the simple API: one server stream per playing
// channel, written from that channel's output thread, which the blocking
// write paces. libpulse is reached through pulse_api.h, loaded by the first
// device that needs it.

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/engine/audio_output.h"
#include "core/engine/pulse_api.h"

namespace quira::engine {
namespace {

class PulseStream final : public OutputStream {
public:
    PulseStream(const PulseApi& api, pa_simple* simple, int rate, std::size_t frameBytes)
        : m_api(api), m_simple(simple), m_rate(rate), m_frameBytes(frameBytes) {}
    ~PulseStream() override { m_api.simple_free(m_simple); }
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    bool write(const void* data, std::int64_t frames) override {
        int error = 0;
        return m_api.simple_write(m_simple, data, static_cast<std::size_t>(frames) * m_frameBytes, &error) == 0;
    }

    std::int64_t latencyFrames() override {
        int error = 0;
        const pa_usec_t usec = m_api.simple_get_latency(m_simple, &error);
        if (usec == static_cast<pa_usec_t>(-1)) {
            return 0;
        }
        return static_cast<std::int64_t>(usec * static_cast<pa_usec_t>(m_rate) / 1000000);
    }

    void flush() override {
        int error = 0;
        m_api.simple_flush(m_simple, &error);
    }

    void drain() override {
        int error = 0;
        m_api.simple_drain(m_simple, &error);
    }

private:
    const PulseApi& m_api;
    pa_simple* m_simple;
    int m_rate;
    std::size_t m_frameBytes;
};

// A new server stream, or nullptr with `error` set.
pa_simple* connect(const PulseApi& api, int rate, int channels, SampleType type, QString* error) {
    pa_sample_spec sampleFormat{};
    sampleFormat.format = type == SampleType::Float32 ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE;
    sampleFormat.rate = static_cast<std::uint32_t>(rate);
    sampleFormat.channels = static_cast<std::uint8_t>(channels);
    const std::uint32_t bytesPerSecond = static_cast<std::uint32_t>(api.bytes_per_second(&sampleFormat));
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = bytesPerSecond * kOutputBufferMs / 1000;
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const QByteArray app = QCoreApplication::applicationName().toUtf8();
    int err = 0;
    pa_simple* simple = api.simple_new(nullptr, app.isEmpty() ? "Quira" : app.constData(), PA_STREAM_PLAYBACK,
                                       nullptr, "playback", &sampleFormat, nullptr, &attr, &err);
    if (simple == nullptr && error != nullptr) {
        *error = QStringLiteral("PulseAudio: ") + QString::fromUtf8(api.strerror(err));
    }
    return simple;
}

// How a device came to be, which says what a failed first stream means.
enum class PulseStart {
    Probed,       // the server took a probe stream at init
    SocketFound,  // its socket answered at init; libpulse not loaded yet
    Unknown,      // nothing found without libpulse: the first stream looks
};

class PulseDevice final : public OutputDevice {
public:
    // `spare` (Probed only): the stream that proved the server answers, at
    // 44100 Hz stereo float; the first stream of that shape takes it, which
    // saves the first track a connection (start-up time).
    PulseDevice(PulseStart start, pa_simple* spare) : m_start(start), m_spare(spare) {
        if (start != PulseStart::Probed) {
            m_silent = makeNullDevice();
        }
    }
    ~PulseDevice() override {
        if (m_spare != nullptr) {
            pulseApi()->simple_free(m_spare);
        }
    }
    PulseDevice(const PulseDevice&) = delete;
    PulseDevice& operator=(const PulseDevice&) = delete;

    std::unique_ptr<OutputStream> openStream(int rate, int channels, SampleType type,
                                             QString* error) override {
        if (m_noServer.load()) {
            return m_silent->openStream(rate, channels, type, error);
        }
        QString loadError;
        const PulseApi* api = pulseApi(&loadError);
        if (api == nullptr) {
            // Only a device made before the library was tried gets here: it
            // plays silently, as the probe at init did when it could not load
            // the library, and says so once.
            return silently(loadError + QStringLiteral("; playing silently."), rate, channels, type, error);
        }
        const std::size_t frameBytes =
            static_cast<std::size_t>(channels) * (type == SampleType::Float32 ? 4 : 2);
        {
            std::lock_guard lock(m_mutex);
            if (m_spare != nullptr && rate == 44100 && channels == 2 && type == SampleType::Float32) {
                pa_simple* spare = std::exchange(m_spare, nullptr);
                return std::make_unique<PulseStream>(*api, spare, rate, frameBytes);
            }
        }
        QString connectError;
        pa_simple* simple = connect(*api, rate, channels, type, &connectError);
        if (simple == nullptr) {
            // A device that never found a server takes the first refusal as
            // "none here", as the probe at init would have; once a stream
            // played, a failure is the server's and is reported.
            if (m_start == PulseStart::Unknown && !m_connected.load()) {
                return silently(QStringLiteral("No sound server answers (%1); playing silently.").arg(connectError),
                                rate, channels, type, error);
            }
            if (error != nullptr) {
                *error = connectError;
            }
            return nullptr;
        }
        m_connected = true;
        return std::make_unique<PulseStream>(*api, simple, rate, frameBytes);
    }
    bool isNull() const override { return false; }
    QString name() const override { return QStringLiteral("PulseAudio"); }
    // The probe stream was float and the server took it; a server found
    // later is not asked, as PulseAudio (and PipeWire's server for it) takes
    // float32 streams everywhere, and the silent device takes anything.
    bool floatSupported() override { return true; }

private:
    // From now on every stream plays silently; `note` goes out once.
    std::unique_ptr<OutputStream> silently(const QString& note, int rate, int channels, SampleType type,
                                           QString* error) {
        m_noServer = true;
        std::call_once(m_noted, [&note] { std::fprintf(stderr, "%s\n", note.toUtf8().constData()); });
        return m_silent->openStream(rate, channels, type, error);
    }

    const PulseStart m_start;
    std::mutex m_mutex;
    pa_simple* m_spare = nullptr;  // guarded by m_mutex
    // Streams when no server is there or libpulse cannot be loaded (devices
    // made without the library only).
    std::unique_ptr<OutputDevice> m_silent;
    std::atomic<bool> m_noServer{false};
    std::atomic<bool> m_connected{false};
    std::once_flag m_noted;
};

bool isAbsoluteWithoutSpaces(const QString& path) {
    if (!path.startsWith(QLatin1Char('/'))) {
        return false;
    }
    for (const QChar c : path) {
        if (c.isSpace()) {
            return false;
        }
    }
    return true;
}

// Whether something listens on the AF_UNIX stream socket at `path`. Non-
// blocking: a server too busy to take the connection counts as not there
// (the full probe decides), instead of stalling the start.
bool unixSocketAnswers(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::copy(name.begin(), name.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answers;
}

}  // namespace

QString pulseSocketPath(const QString& server, const QString& runtimePath, const QString& xdgRuntimeDir) {
    if (!server.isEmpty()) {
        // Only the one form that names a local socket and nothing else; a
        // list, a host, "tcp:" or a "{machine}" prefix is libpulse's to read.
        const QString path = server.startsWith(QLatin1String("unix:")) ? server.mid(5) : server;
        return isAbsoluteWithoutSpaces(path) ? path : QString();
    }
    if (!runtimePath.isEmpty()) {
        return isAbsoluteWithoutSpaces(runtimePath) ? runtimePath + QStringLiteral("/native") : QString();
    }
    if (!xdgRuntimeDir.isEmpty()) {
        return isAbsoluteWithoutSpaces(xdgRuntimeDir) ? xdgRuntimeDir + QStringLiteral("/pulse/native")
                                                      : QString();
    }
    return {};
}

std::unique_ptr<OutputDevice> makeDeferredPulseDevice() {
    const QString path = pulseSocketPath(qEnvironmentVariable("PULSE_SERVER").trimmed(),
                                         qEnvironmentVariable("PULSE_RUNTIME_PATH"),
                                         qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (path.isEmpty() || !unixSocketAnswers(path)) {
        return nullptr;
    }
    return std::make_unique<PulseDevice>(PulseStart::SocketFound, nullptr);
}

std::unique_ptr<OutputDevice> makeLookingPulseDevice() {
    return std::make_unique<PulseDevice>(PulseStart::Unknown, nullptr);
}

std::unique_ptr<OutputDevice> makePulseDevice(QString* error) {
    const PulseApi* api = pulseApi(error);
    if (api == nullptr) {
        return nullptr;
    }
    // A float stream tells whether a server answers and takes float samples;
    // it is kept for the first track.
    pa_simple* probe = connect(*api, 44100, 2, SampleType::Float32, error);
    if (probe == nullptr) {
        return nullptr;
    }
    return std::make_unique<PulseDevice>(PulseStart::Probed, probe);
}

}  // namespace quira::engine
