#pragma once
// Shared by the engine's unit tests: the null device for the whole binary, a
// fake decoder, and pumping the dispatcher until something happened.

#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

#include "core/common/event_dispatcher.h"
#include "core/engine/audio_layer.h"
#include "core/engine/bass_deck.h"
#include "core/engine/decoder.h"
#include "support/audio_fixtures.h"
#include "support/test_support.h"

namespace quira::test {

// Drains `dispatcher` until `done` holds or `timeoutMs` passed (a bound on
// waiting, not a speed check). Returns done().
inline bool pumpUntil(EventDispatcher& dispatcher, const std::function<bool()>& done, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        dispatcher.drain();
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A 1 kHz sine at half scale, stereo 44100 Hz; fails with -1 at `failAt`
// frames when that is not negative.
class FakeDecoder final : public engine::Decoder {
public:
    FakeDecoder(std::int64_t frames, std::int64_t failAt = -1) : m_frames(frames), m_failAt(failAt) {}
    engine::AudioFormat format() const override { return {44100, 2}; }
    std::int64_t read(float* out, std::int64_t frames) override {
        if (m_failAt >= 0 && m_pos >= m_failAt) {
            return -1;
        }
        const std::int64_t n = std::min(frames, m_frames - m_pos);
        for (std::int64_t i = 0; i < n; ++i) {
            const auto v = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(m_pos + i) / 44100));
            out[2 * i] = v;
            out[2 * i + 1] = v;
        }
        m_pos += n;
        return n;
    }
    bool seek(std::int64_t frame) override {
        m_pos = std::clamp<std::int64_t>(frame, 0, m_frames);
        return true;
    }
    std::int64_t lengthFrames() const override { return m_frames; }
    QString formatName() const override { return QStringLiteral("FAKE"); }

private:
    std::int64_t m_frames;
    std::int64_t m_failAt;
    std::int64_t m_pos = 0;
};

}  // namespace quira::test
