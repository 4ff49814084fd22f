// The null device: takes audio at the pace a sound card would, keeping at
// most one buffer ahead of the wall clock, and plays nothing.

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/engine/audio_output.h"

namespace quira::engine {
namespace {

// Compares frames handed over with frames a card would have played since m_clock last restarted;
// the difference is the latency, and write sleeps off whatever exceeds one output buffer.
class NullStream final : public OutputStream {
public:
    explicit NullStream(int rate) : m_rate(rate) { m_clock.start(); }

    bool write(const void* /*data*/, std::int64_t frames) override {
        m_written += frames;
        // Latency beyond one buffer of kOutputBufferMs. Sleeping that long brings the queue back
        // to one buffer: 4410 extra frames at 44100 Hz sleep 100000 µs.
        const std::int64_t ahead = latencyFrames() - static_cast<std::int64_t>(m_rate) * kOutputBufferMs / 1000;
        if (ahead > 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(ahead * 1000000 / m_rate));
        }
        return true;
    }

    std::int64_t latencyFrames() override {
        // At 48000 Hz, 0.5 s of clock gives 24000 frames heard; with 30000 written the latency is
        // 6000.
        const std::int64_t heard = m_clock.nsecsElapsed() * m_rate / 1000000000;
        if (heard > m_written) {
            // An underrun: the clock ran past what we gave it; restart from here.
            m_clock.restart();
            m_written = 0;
            return 0;
        }
        return m_written - heard;
    }

    void flush() override {
        m_clock.restart();
        m_written = 0;
    }

    void drain() override {
        const std::int64_t left = latencyFrames();
        if (left > 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(left * 1000000 / m_rate));
        }
        // After sleeping through the queue, the counters start over, so the next write begins from
        // zero latency.
        flush();
    }

private:
    int m_rate;
    QElapsedTimer m_clock;
    std::int64_t m_written = 0;
};

class NullDevice final : public OutputDevice {
public:
    std::unique_ptr<OutputStream> openStream(int rate, int /*channels*/, SampleType /*type*/,
                                             QString* /*error*/) override {
        // A rate below 1 becomes 1, so the divisions by m_rate never divide by zero.
        return std::make_unique<NullStream>(std::max(rate, 1));
    }
    bool isNull() const override { return true; }
    QString name() const override { return QStringLiteral("null"); }
};

}  // namespace

std::unique_ptr<OutputDevice> makeNullDevice() { return std::make_unique<NullDevice>(); }

bool parseDeviceChoice(const QString& text, DeviceChoice* choice) {
    const QString t = text.trimmed().toLower();
    if (t == u"null") {
        *choice = DeviceChoice::Null;
    } else if (t.isEmpty() || t == u"default" || t == u"auto") {
        *choice = DeviceChoice::Automatic;
    } else if (t == u"pulse" || t == u"pulseaudio") {
        *choice = DeviceChoice::Pulse;
    } else {
        return false;
    }
    return true;
}

DeviceChoice deviceChoiceFromEnvironment() {
    DeviceChoice choice = DeviceChoice::Automatic;
    // An unset or empty variable parses as Automatic. An unknown name fails the parse and leaves
    // choice at its Automatic start.
    parseDeviceChoice(qEnvironmentVariable("QUIRA_AUDIO_DEVICE"), &choice);
    return choice;
}

}  // namespace quira::engine
