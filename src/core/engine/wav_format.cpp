/*
 * Builds WAV files in memory. wavHeader writes the 44-byte RIFF header for 16-bit integer or
 * 32-bit float PCM, and makeWav appends the samples after it, converting them through floatToS16
 * for 16-bit. sineFrames and demoTuneWav synthesise interleaved samples to feed makeWav.
 * Multi-byte fields are written little-endian through put16 and put32.
 */
#include "core/engine/wav_format.h"

#include <QtEndian>

#include <cmath>
#include <numbers>

#include "core/engine/dsp.h"

namespace quira::engine {
namespace {

void put16(QByteArray& out, std::uint16_t v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, std::uint32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

}  // namespace

QByteArray wavHeader(int rate, int channels, bool floatSamples, std::uint32_t dataBytes) {
    const std::uint16_t bits = floatSamples ? 32 : 16;
    // Bytes per frame across all channels: stereo 16-bit gives 4, so the byte rate at 44100 Hz is
    // 176400.
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    QByteArray out;
    out.reserve(44);
    out.append("RIFF", 4);
    // The RIFF size counts everything after its own eight bytes, which is 36 header bytes plus the
    // data. It is pinned at the 32-bit maximum instead of wrapping.
    put32(out, dataBytes > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu : dataBytes + 36);
    out.append("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, floatSamples ? 3 : 1);
    put16(out, static_cast<std::uint16_t>(channels));
    put32(out, static_cast<std::uint32_t>(rate));
    put32(out, static_cast<std::uint32_t>(rate) * blockAlign);
    put16(out, blockAlign);
    put16(out, bits);
    out.append("data", 4);
    put32(out, dataBytes);
    return out;
}

QByteArray makeWav(const std::vector<float>& interleaved, int rate, int channels, bool floatSamples) {
    const std::uint32_t dataBytes =
        static_cast<std::uint32_t>(interleaved.size() * (floatSamples ? 4 : 2));
    QByteArray out = wavHeader(rate, channels, floatSamples, dataBytes);
    if (floatSamples) {
        for (const float s : interleaved) {
            char b[4];
            qToLittleEndian(s, b);
            out.append(b, 4);
        }
    } else {
        std::vector<std::int16_t> pcm(interleaved.size());
        floatToS16(interleaved.data(), pcm.data(), static_cast<std::int64_t>(pcm.size()));
        for (const std::int16_t s : pcm) {
            put16(out, static_cast<std::uint16_t>(s));
        }
    }
    return out;
}

std::vector<float> sineFrames(double hz, double amplitude, double seconds, int rate, int channels) {
    // The frame count truncates: 0.5 s at 44100 Hz gives 22050 frames, each with the same value in
    // every channel.
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
        for (int c = 0; c < channels; ++c) {
            out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = v;
        }
    }
    return out;
}

QByteArray demoTuneWav() {
    // A short rising and falling phrase in A major, plucked tones with a few
    // harmonics and a fading tail, so the equalizer has something to shape.
    constexpr int rate = 44100;
    static const double kNotes[] = {440.00, 554.37, 659.25, 880.00, 659.25, 554.37, 493.88, 440.00,
                                    369.99, 440.00, 554.37, 440.00};
    constexpr double noteSeconds = 0.3;
    // Notes start 13230 frames apart, and the total adds half a second of tail: 12 * 13230 + 22050
    // = 180810 frames.
    const auto noteFrames = static_cast<std::size_t>(noteSeconds * rate);
    const std::size_t total = noteFrames * std::size(kNotes) + rate / 2;
    std::vector<float> out(total * 2, 0.0f);
    for (std::size_t n = 0; n < std::size(kNotes); ++n) {
        const double hz = kNotes[n];
        const std::size_t start = n * noteFrames;
        // Each note rings for two note lengths and overlaps the next one, so samples are summed
        // with +=. The min keeps the ring inside the buffer.
        const std::size_t length = std::min(noteFrames * 2, total - start);
        // The tune wanders a little from left to right.
        const double pan = std::sin(static_cast<double>(n) * 0.7) * 0.4;
        for (std::size_t i = 0; i < length; ++i) {
            const double t = static_cast<double>(i) / rate;
            // Decays as exp(-4t) after a 5 ms linear attack, since t * 200 reaches 1 at t = 0.005.
            const double envelope = std::exp(-4.0 * t) * std::min(1.0, t * 200.0);
            double v = 0;
            for (int h = 1; h <= 4; ++h) {
                v += std::sin(2.0 * std::numbers::pi * hz * h * t) / (h * h);
            }
            v *= 0.3 * envelope;
            // Pan lies in -0.4..0.4; the left channel is scaled by 1 - pan and the right by 1 +
            // pan.
            out[(start + i) * 2] += static_cast<float>(v * (1.0 - pan));
            out[(start + i) * 2 + 1] += static_cast<float>(v * (1.0 + pan));
        }
    }
    return makeWav(out, rate, 2, false);
}

}  // namespace quira::engine
