/*
 * Builds test audio and reads it back. It synthesizes sine WAVs at 44100 Hz, makes MP3s by running
 * lame, and builds a minimal four-channel ProTracker module. Two readers turn WAV and raw 16-bit
 * PCM into interleaved float samples in Pcm. The analysis helpers then split out one channel, find
 * where sound starts, and measure level as a Goertzel tone amplitude, a peak or decibels.
 */
#include "support/audio_fixtures.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/engine/dsp.h"
#include "core/engine/wav_format.h"
#include "support/test_support.h"

namespace quira::test {

// channels goes to both sineFrames and makeWav, so the header matches the interleaving.
QByteArray toneWav(double hz, double amplitude, double seconds, int channels) {
    return engine::makeWav(engine::sineFrames(hz, amplitude, seconds, 44100, channels), 44100, channels);
}

// Both tones share length, rate and channel count, so the two vectors line up sample for sample;
// the sum can peak at twice amplitude.
QByteArray twoToneWav(double hz1, double hz2, double amplitude, double seconds) {
    std::vector<float> a = engine::sineFrames(hz1, amplitude, seconds, 44100, 2);
    const std::vector<float> b = engine::sineFrames(hz2, amplitude, seconds, 44100, 2);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] += b[i];
    }
    return engine::makeWav(a, 44100, 2);
}

// Runs lame at a fixed bit rate, with 60000 passed as runProcess's limit; returns true only when
// lame exits with status 0.
bool encodeMp3(const QString& wavPath, const QString& mp3Path, int kbps) {
    const ProcessResult r = runProcess(QStringLiteral("lame"),
                                       {QStringLiteral("--quiet"), QStringLiteral("-b"), QString::number(kbps),
                                        wavPath, mp3Path},
                                       60000);
    return r.exitCode == 0;
}

QByteArray tinyProTrackerModule() {
    // A 1084-byte zero-filled header, so unset sample records and order entries are 0; the name
    // takes 8 bytes of the 20-byte title field.
    QByteArray mod(1084, '\0');
    mod.replace(0, 8, "quiratst");
    // Sample 1: 32 words of square wave, looped over its whole length, full volume.
    char* s1 = mod.data() + 20;
    std::memcpy(s1, "square", 6);
    qToBigEndian<std::uint16_t>(32, s1 + 22);  // length in words
    s1[24] = 0;                                  // finetune
    s1[25] = 64;                                 // volume
    qToBigEndian<std::uint16_t>(0, s1 + 26);   // repeat start
    qToBigEndian<std::uint16_t>(32, s1 + 28);  // repeat length
    for (int i = 1; i < 31; ++i) {
        qToBigEndian<std::uint16_t>(1, mod.data() + 20 + i * 30 + 28);  // unused: repeat length 1
    }
    mod[950] = 1;    // song length: one position
    mod[951] = 127;  // restart byte
    // order table at 952: position 0 plays pattern 0
    mod.replace(1080, 4, "M.K.");
    // One pattern of 64 rows by 4 channels at 4 bytes per cell, 1024 bytes in all, appended
    // directly after the header.
    QByteArray pattern(64 * 4 * 4, '\0');
    auto cell = [&](int row, int channel, int sample, int period, int effect, int param) {
        // Cells are stored row by row, with channels in order within each row.
        char* c = pattern.data() + (row * 4 + channel) * 4;
        // Packs the sample's high nibble with the period's top 4 bits, then the period's low byte,
        // then the sample's low nibble with the effect, then the parameter. Because 428 is 0x1AC,
        // cell(0, 0, 1, 428, 0xF, 1) gives 01 AC 1F 01.
        c[0] = static_cast<char>((sample & 0xF0) | ((period >> 8) & 0x0F));
        c[1] = static_cast<char>(period & 0xFF);
        c[2] = static_cast<char>(((sample & 0x0F) << 4) | (effect & 0x0F));
        c[3] = static_cast<char>(param);
    };
    cell(0, 0, 1, 428, 0xF, 1);  // C-2, speed 1: 64 rows last about 1.3 s
    cell(0, 1, 1, 428, 0, 0);
    cell(32, 0, 1, 320, 0, 0);   // a fourth up halfway
    mod += pattern;
    // 64 bytes match the 32-word length in the header. The signed values run 16 at 100, then 16 at
    // -100, giving two square-wave periods that the loop repeats.
    QByteArray sample(64, '\0');
    for (int i = 0; i < 64; ++i) {
        sample[i] = static_cast<char>((i % 32) < 16 ? 100 : -100);
    }
    mod += sample;
    return mod;
}

std::vector<float> Pcm::channel(int index) const {
    std::vector<float> out;
    // A channel count of zero or less gives an empty result instead of a stride of 0.
    if (channels <= 0) {
        return out;
    }
    out.reserve(samples.size() / static_cast<std::size_t>(channels));
    // Steps through the interleaved frames starting at index; an index past the data gives an
    // empty vector.
    for (std::size_t i = static_cast<std::size_t>(index); i < samples.size(); i += static_cast<std::size_t>(channels)) {
        out.push_back(samples[i]);
    }
    return out;
}

Pcm parseWav(const QByteArray& bytes) {
    Pcm pcm;
    // Input shorter than a 44-byte header, or without the RIFF and WAVE tags, returns a Pcm with
    // no samples and the default rate and channel count.
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        return pcm;
    }
    int format = 0;
    int bits = 0;
    qsizetype pos = 12;
    // Walks the chunks after the 12-byte RIFF header, each an ID plus a little-endian length. The
    // walk stops at the first data chunk, so fmt only counts when it comes first.
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        auto size = static_cast<qsizetype>(qFromLittleEndian<std::uint32_t>(bytes.constData() + pos + 4));
        const char* body = bytes.constData() + pos + 8;
        if (id == "fmt ") {
            format = qFromLittleEndian<std::uint16_t>(body);
            pcm.channels = qFromLittleEndian<std::uint16_t>(body + 2);
            pcm.rate = static_cast<int>(qFromLittleEndian<std::uint32_t>(body + 4));
            bits = qFromLittleEndian<std::uint16_t>(body + 14);
        } else if (id == "data") {
            // A data length past the end of the buffer is clamped, so a truncated file yields the
            // samples it holds.
            size = std::min<qsizetype>(size, bytes.size() - pos - 8);
            // Only 32-bit float and 16-bit integer PCM are decoded; any other format returns no
            // samples but keeps the channel count and rate.
            if (format == 3 && bits == 32) {
                for (qsizetype i = 0; i + 4 <= size; i += 4) {
                    pcm.samples.push_back(qFromLittleEndian<float>(body + i));
                }
            } else if (format == 1 && bits == 16) {
                for (qsizetype i = 0; i + 2 <= size; i += 2) {
                    // Divides by 32768, so -32768 maps to -1.0 and 32767 to just under 1.0.
                    pcm.samples.push_back(static_cast<float>(qFromLittleEndian<std::int16_t>(body + i)) / 32768.0f);
                }
            }
            return pcm;
        }
        // Odd-sized chunk bodies carry a pad byte, so a 7-byte chunk advances pos by 16.
        pos += 8 + size + (size & 1);
    }
    return pcm;
}

Pcm parseRawS16Stereo(const QByteArray& bytes) {
    Pcm pcm;
    // Headerless input is taken as 44100 Hz interleaved stereo.
    pcm.rate = 44100;
    pcm.channels = 2;
    for (qsizetype i = 0; i + 2 <= bytes.size(); i += 2) {
        pcm.samples.push_back(static_cast<float>(qFromLittleEndian<std::int16_t>(bytes.constData() + i)) / 32768.0f);
    }
    // Drops a trailing odd sample so only whole stereo frames remain; 6 bytes give 3 samples,
    // trimmed to 2.
    pcm.samples.resize(pcm.samples.size() & ~std::size_t{1});
    return pcm;
}

double toneAmplitude(const std::vector<float>& mono, int rate, double hz) {
    // Measures the amplitude of the single frequency hz over the whole vector.
    return engine::goertzelAmplitude(mono.data(), static_cast<std::int64_t>(mono.size()), rate, hz);
}

// Ratios are clamped to 1e-12, so zero or negative input gives -240 dB instead of minus infinity;
// 0.5 gives about -6.02 dB.
double toDb(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-12)); }

std::vector<float> soundingPart(const std::vector<float>& mono, int rate, float threshold, double skip,
                                double seconds) {
    // Sound starts at the first sample whose magnitude is strictly above threshold.
    const auto first = std::find_if(mono.begin(), mono.end(), [&](float v) { return std::fabs(v) > threshold; });
    if (first == mono.end()) {
        return {};
    }
    // skip is in seconds, converted at rate and truncated. At 44100 Hz, a first loud sample at
    // 1000 with skip 0.1 starts at 5410.
    const auto start = static_cast<std::size_t>(first - mono.begin()) + static_cast<std::size_t>(skip * rate);
    if (start >= mono.size()) {
        return {};
    }
    // Takes up to seconds' worth of samples, fewer if the signal ends first; all-quiet input or a
    // skip past the end gives an empty vector.
    const std::size_t length = std::min(mono.size() - start, static_cast<std::size_t>(seconds * rate));
    return {mono.begin() + static_cast<std::ptrdiff_t>(start),
            mono.begin() + static_cast<std::ptrdiff_t>(start + length)};
}

float peak(const std::vector<float>& mono) {
    // Empty input gives 0.
    float p = 0;
    for (const float v : mono) {
        p = std::max(p, std::fabs(v));
    }
    return p;
}

}  // namespace quira::test
