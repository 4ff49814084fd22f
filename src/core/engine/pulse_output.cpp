// PulseAudio output through the simple API: one server stream per playing
// channel, written from that channel's output thread, which the blocking
// write paces.

#include <pulse/error.h>
#include <pulse/simple.h>

#include <QCoreApplication>

#include <mutex>
#include <utility>

#include "core/engine/audio_output.h"

namespace quira::engine {
namespace {

class PulseStream final : public OutputStream {
public:
    PulseStream(pa_simple* simple, int rate, std::size_t frameBytes)
        : m_simple(simple), m_rate(rate), m_frameBytes(frameBytes) {}
    ~PulseStream() override { pa_simple_free(m_simple); }
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    bool write(const void* data, std::int64_t frames) override {
        int error = 0;
        return pa_simple_write(m_simple, data, static_cast<std::size_t>(frames) * m_frameBytes, &error) == 0;
    }

    std::int64_t latencyFrames() override {
        int error = 0;
        const pa_usec_t usec = pa_simple_get_latency(m_simple, &error);
        if (usec == static_cast<pa_usec_t>(-1)) {
            return 0;
        }
        return static_cast<std::int64_t>(usec * static_cast<pa_usec_t>(m_rate) / 1000000);
    }

    void flush() override {
        int error = 0;
        pa_simple_flush(m_simple, &error);
    }

    void drain() override {
        int error = 0;
        pa_simple_drain(m_simple, &error);
    }

private:
    pa_simple* m_simple;
    int m_rate;
    std::size_t m_frameBytes;
};

pa_simple* connect(int rate, int channels, SampleType type, int* error) {
    pa_sample_spec sampleFormat{};
    sampleFormat.format = type == SampleType::Float32 ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE;
    sampleFormat.rate = static_cast<std::uint32_t>(rate);
    sampleFormat.channels = static_cast<std::uint8_t>(channels);
    const std::uint32_t bytesPerSecond = static_cast<std::uint32_t>(pa_bytes_per_second(&sampleFormat));
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = bytesPerSecond * kOutputBufferMs / 1000;
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const QByteArray app = QCoreApplication::applicationName().toUtf8();
    return pa_simple_new(nullptr, app.isEmpty() ? "Quira" : app.constData(), PA_STREAM_PLAYBACK, nullptr,
                         "playback", &sampleFormat, nullptr, &attr, error);
}

class PulseDevice final : public OutputDevice {
public:
    // `spare`: the stream that proved the server answers, at 44100 Hz stereo
    // float; the first stream of that shape takes it, which saves the first
    // track a connection (start-up time).
    explicit PulseDevice(pa_simple* spare) : m_spare(spare) {}
    ~PulseDevice() override {
        if (m_spare != nullptr) {
            pa_simple_free(m_spare);
        }
    }
    PulseDevice(const PulseDevice&) = delete;
    PulseDevice& operator=(const PulseDevice&) = delete;

    std::unique_ptr<OutputStream> openStream(int rate, int channels, SampleType type,
                                             QString* error) override {
        const std::size_t frameBytes =
            static_cast<std::size_t>(channels) * (type == SampleType::Float32 ? 4 : 2);
        {
            std::lock_guard lock(m_mutex);
            if (m_spare != nullptr && rate == 44100 && channels == 2 && type == SampleType::Float32) {
                pa_simple* spare = std::exchange(m_spare, nullptr);
                return std::make_unique<PulseStream>(spare, rate, frameBytes);
            }
        }
        int err = 0;
        pa_simple* simple = connect(rate, channels, type, &err);
        if (simple == nullptr) {
            if (error != nullptr) {
                *error = QStringLiteral("PulseAudio: ") + QString::fromUtf8(pa_strerror(err));
            }
            return nullptr;
        }
        return std::make_unique<PulseStream>(simple, rate, frameBytes);
    }
    bool isNull() const override { return false; }
    QString name() const override { return QStringLiteral("PulseAudio"); }
    // The probe stream was float: the server took it.
    bool floatSupported() override { return true; }

private:
    std::mutex m_mutex;
    pa_simple* m_spare = nullptr;  // guarded by m_mutex
};

}  // namespace

std::unique_ptr<OutputDevice> makePulseDevice(QString* error) {
    // A float stream tells whether a server answers and takes float samples;
    // it is kept for the first track.
    int err = 0;
    pa_simple* probe = connect(44100, 2, SampleType::Float32, &err);
    if (probe == nullptr) {
        if (error != nullptr) {
            *error = QStringLiteral("PulseAudio: ") + QString::fromUtf8(pa_strerror(err));
        }
        return nullptr;
    }
    return std::make_unique<PulseDevice>(probe);
}

}  // namespace quira::engine
