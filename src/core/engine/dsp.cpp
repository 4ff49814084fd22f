#include "core/engine/dsp.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

namespace quira::engine {

BiquadCoefficients peakingCoefficients(double rate, double centerHz, double gainDb,
                                       double bandwidthOctaves) {
    BiquadCoefficients c;
    // A band at or above Nyquist cannot be realised at this rate; leave it out
    // rather than let the filter blow up.
    if (gainDb == 0.0 || rate <= 0 || centerHz <= 0 || centerHz >= rate * 0.49 || bandwidthOctaves <= 0) {
        return c;
    }
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * centerHz / rate;
    const double sinW = std::sin(w0);
    const double cosW = std::cos(w0);
    const double alpha = sinW * std::sinh(std::log(2.0) / 2.0 * bandwidthOctaves * w0 / sinW);
    const double a0 = 1.0 + alpha / a;
    c.b0 = static_cast<float>((1.0 + alpha * a) / a0);
    c.b1 = static_cast<float>((-2.0 * cosW) / a0);
    c.b2 = static_cast<float>((1.0 - alpha * a) / a0);
    c.a1 = static_cast<float>((-2.0 * cosW) / a0);
    c.a2 = static_cast<float>((1.0 - alpha / a) / a0);
    c.identity = false;
    return c;
}

void PeakEq::setBand(int band, float centerHz, float gainDb, float bandwidthOctaves, int channel) {
    if (band < 0) {
        return;
    }
    {
        std::lock_guard lock(m_paramMutex);
        if (band >= static_cast<int>(m_bands.size())) {
            m_bands.resize(static_cast<std::size_t>(band) + 1);
        }
        m_bands[static_cast<std::size_t>(band)] = {centerHz, gainDb, bandwidthOctaves, channel};
    }
    ++m_version;
}

int PeakEq::bandCount() const {
    std::lock_guard lock(m_paramMutex);
    return static_cast<int>(m_bands.size());
}

float PeakEq::bandGain(int band) const {
    std::lock_guard lock(m_paramMutex);
    return band >= 0 && band < static_cast<int>(m_bands.size()) ? m_bands[static_cast<std::size_t>(band)].gainDb : 0.0f;
}

void PeakEq::rebuild(int rate) {
    std::vector<Band> bands;
    {
        std::lock_guard lock(m_paramMutex);
        bands = m_bands;
    }
    // Keep the filter memory of bands that stay, so a moved slider does not click.
    m_live.resize(bands.size());
    for (std::size_t i = 0; i < bands.size(); ++i) {
        m_live[i].c = peakingCoefficients(rate, bands[i].hz, bands[i].gainDb, bands[i].bandwidth);
        m_live[i].channel = bands[i].channel;
        if (m_live[i].c.identity) {
            m_live[i].z1.fill(0);
            m_live[i].z2.fill(0);
            m_live[i].y1.fill(0);
            m_live[i].y2.fill(0);
        }
    }
    m_liveRate = rate;
}

void PeakEq::process(float* samples, std::int64_t frames, int channels, int rate) {
    const std::uint64_t version = m_version.load();
    if (version != m_liveVersion || rate != m_liveRate) {
        m_liveVersion = version;
        rebuild(rate);
    }
    channels = std::min(channels, kMaxChannels);
    // Gather the bands that do something, then run them all sample by sample:
    // the bands and the channels are independent chains the processor can
    // overlap, where one pass per band would wait on each sample's result.
    constexpr int kMaxActive = 64;
    struct Active {
        BiquadCoefficients c;
        Live* live;
        int channel;
    };
    std::array<Active, kMaxActive> active{};
    int count = 0;
    for (Live& band : m_live) {
        if (!band.c.identity && count < kMaxActive) {
            active[static_cast<std::size_t>(count++)] = {band.c, &band, band.channel};
        }
    }
    if (count == 0) {
        return;
    }
    bool allChannels = true;
    for (int k = 0; k < count; ++k) {
        allChannels = allChannels && active[static_cast<std::size_t>(k)].channel < 0;
    }
    if (channels == 2 && allChannels) {
        processStereo(samples, frames);
        return;
    }
    for (int ch = 0; ch < channels; ++ch) {
        // Direct form I: x1 x2 y1 y2 per band; the feed-forward part does not
        // wait on the previous output, so the chain is one multiply-add long.
        std::array<float, kMaxActive> x1{}, x2{}, y1{}, y2{};
        std::array<bool, kMaxActive> use{};
        int used = 0;
        for (int k = 0; k < count; ++k) {
            const Active& a = active[static_cast<std::size_t>(k)];
            use[static_cast<std::size_t>(k)] = a.channel < 0 || a.channel == ch;
            used += use[static_cast<std::size_t>(k)] ? 1 : 0;
            x1[static_cast<std::size_t>(k)] = a.live->z1[static_cast<std::size_t>(ch)];
            x2[static_cast<std::size_t>(k)] = a.live->z2[static_cast<std::size_t>(ch)];
            y1[static_cast<std::size_t>(k)] = a.live->y1[static_cast<std::size_t>(ch)];
            y2[static_cast<std::size_t>(k)] = a.live->y2[static_cast<std::size_t>(ch)];
        }
        if (used == 0) {
            continue;
        }
        float* p = samples + ch;
        for (std::int64_t i = 0; i < frames; ++i, p += channels) {
            float x = *p;
            for (int k = 0; k < count; ++k) {
                const auto u = static_cast<std::size_t>(k);
                if (!use[u]) {
                    continue;
                }
                const BiquadCoefficients& c = active[u].c;
                const float y = c.b0 * x + c.b1 * x1[u] + c.b2 * x2[u] - c.a2 * y2[u] - c.a1 * y1[u];
                x2[u] = x1[u];
                x1[u] = x;
                y2[u] = y1[u];
                y1[u] = y;
                x = y;
            }
            *p = x;
        }
        for (int k = 0; k < count; ++k) {
            const auto u = static_cast<std::size_t>(k);
            Live* live = active[u].live;
            // Flush denormals that a long silence would otherwise leave behind.
            auto flush = [](float v) { return std::fabs(v) < 1e-20f ? 0.0f : v; };
            live->z1[static_cast<std::size_t>(ch)] = flush(x1[u]);
            live->z2[static_cast<std::size_t>(ch)] = flush(x2[u]);
            live->y1[static_cast<std::size_t>(ch)] = flush(y1[u]);
            live->y2[static_cast<std::size_t>(ch)] = flush(y2[u]);
        }
    }
}

namespace {

using V2 = float __attribute__((vector_size(8)));
using V4 = float __attribute__((vector_size(16)));

float flushDenormal(float v) { return std::fabs(v) < 1e-20f ? 0.0f : v; }

}  // namespace

void PeakEq::processStereo(float* samples, std::int64_t frames) {
    // Both sides ride in the lanes of one vector, and two bands run at once,
    // the second one sample behind the first: the cost of a band is the
    // short feedback chain of its filter, so pairing halves it.
    std::array<Live*, 64> bands{};
    int count = 0;
    for (Live& band : m_live) {
        if (!band.c.identity && count < 64) {
            bands[static_cast<std::size_t>(count++)] = &band;
        }
    }
    int k = 0;
    for (; k + 1 < count && frames > 0; k += 2) {
        Live& a = *bands[static_cast<std::size_t>(k)];
        Live& b = *bands[static_cast<std::size_t>(k + 1)];
        const V4 b0 = {a.c.b0, a.c.b0, b.c.b0, b.c.b0}, b1 = {a.c.b1, a.c.b1, b.c.b1, b.c.b1};
        const V4 b2 = {a.c.b2, a.c.b2, b.c.b2, b.c.b2}, a1 = {a.c.a1, a.c.a1, b.c.a1, b.c.a1};
        const V4 a2 = {a.c.a2, a.c.a2, b.c.a2, b.c.a2};
        V4 x1 = {a.z1[0], a.z1[1], b.z1[0], b.z1[1]}, x2 = {a.z2[0], a.z2[1], b.z2[0], b.z2[1]};
        V4 y1 = {a.y1[0], a.y1[1], b.y1[0], b.y1[1]}, y2 = {a.y2[0], a.y2[1], b.y2[0], b.y2[1]};
        // First frame: band a alone; band b's lanes take a's previous output
        // on the next step.
        float* p = samples;
        V4 x = {p[0], p[1], 0, 0};
        V4 y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
        // Band b has not run: keep its state as it was.
        x2 = V4{x1[0], x1[1], x2[2], x2[3]};
        x1 = V4{x[0], x[1], x1[2], x1[3]};
        y2 = V4{y1[0], y1[1], y2[2], y2[3]};
        y1 = V4{y[0], y[1], y1[2], y1[3]};
        for (std::int64_t i = 1; i < frames; ++i) {
            V2 next;
            std::memcpy(&next, p + 2, sizeof next);
            const V2 low = __builtin_shufflevector(y, y, 0, 1);
            const V4 in = __builtin_shufflevector(next, low, 0, 1, 2, 3);
            y = (b0 * in + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = y;
            const V2 high = __builtin_shufflevector(y, y, 2, 3);
            std::memcpy(p, &high, sizeof high);
            p += 2;
        }
        // Last frame: band b alone.
        const V4 in = {0, 0, y[0], y[1]};
        const V4 last = (b0 * in + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
        p[0] = last[2];
        p[1] = last[3];
        a.z1 = {flushDenormal(x1[0]), flushDenormal(x1[1])};
        a.z2 = {flushDenormal(x2[0]), flushDenormal(x2[1])};
        a.y1 = {flushDenormal(y1[0]), flushDenormal(y1[1])};
        a.y2 = {flushDenormal(y2[0]), flushDenormal(y2[1])};
        b.z1 = {flushDenormal(in[2]), flushDenormal(in[3])};
        b.z2 = {flushDenormal(x1[2]), flushDenormal(x1[3])};
        b.y1 = {flushDenormal(last[2]), flushDenormal(last[3])};
        b.y2 = {flushDenormal(y1[2]), flushDenormal(y1[3])};
    }
    for (; k < count; ++k) {
        Live& band = *bands[static_cast<std::size_t>(k)];
        const BiquadCoefficients c = band.c;
        const V2 b0 = {c.b0, c.b0}, b1 = {c.b1, c.b1}, b2 = {c.b2, c.b2};
        const V2 a1 = {c.a1, c.a1}, a2 = {c.a2, c.a2};
        V2 x1 = {band.z1[0], band.z1[1]}, x2 = {band.z2[0], band.z2[1]};
        V2 y1 = {band.y1[0], band.y1[1]}, y2 = {band.y2[0], band.y2[1]};
        float* p = samples;
        for (std::int64_t i = 0; i < frames; ++i, p += 2) {
            const V2 x = {p[0], p[1]};
            const V2 y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            p[0] = y[0];
            p[1] = y[1];
        }
        band.z1 = {flushDenormal(x1[0]), flushDenormal(x1[1])};
        band.z2 = {flushDenormal(x2[0]), flushDenormal(x2[1])};
        band.y1 = {flushDenormal(y1[0]), flushDenormal(y1[1])};
        band.y2 = {flushDenormal(y2[0]), flushDenormal(y2[1])};
    }
}

void Gain::setVolume(float volume) {
    m_slideFramesLeft = 0;
    m_slideRequested = false;
    m_volume = std::clamp(volume, 0.0f, 1.0f);
}

void Gain::slideVolume(float target, int ms) {
    m_slideTarget = std::clamp(target, 0.0f, 1.0f);
    m_slideMs = std::max(ms, 0);
    m_slideRequested = true;
}

void Gain::setPan(float pan) { m_pan = std::clamp(pan, -1.0f, 1.0f); }

void Gain::process(float* samples, std::int64_t frames, int channels, int rate) {
    if (m_slideRequested.exchange(false)) {
        m_slideFramesLeft = static_cast<std::int64_t>(m_slideMs.load()) * rate / 1000;
    }
    const float pan = m_pan.load();
    const float left = pan > 0 ? 1.0f - pan : 1.0f;
    const float right = pan < 0 ? 1.0f + pan : 1.0f;
    float volume = m_volume.load();
    std::int64_t slideLeft = m_slideFramesLeft.load();
    const float target = m_slideTarget.load();
    const float step = slideLeft > 0 ? (target - volume) / static_cast<float>(slideLeft) : 0.0f;
    for (std::int64_t i = 0; i < frames; ++i) {
        if (slideLeft > 0) {
            volume += step;
            if (--slideLeft == 0) {
                volume = target;
            }
        }
        float* frame = samples + i * channels;
        if (channels == 2) {
            frame[0] *= volume * left;
            frame[1] *= volume * right;
        } else {
            for (int c = 0; c < channels; ++c) {
                frame[c] *= volume;
            }
        }
    }
    m_slideFramesLeft = slideLeft;
    m_volume = volume;
}

void quantizeTo16(float* samples, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        const float v = std::nearbyint(std::clamp(samples[i], -1.0f, 32767.0f / 32768.0f) * 32768.0f);
        samples[i] = v / 32768.0f;
    }
}

void floatToS16(const float* in, std::int16_t* out, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        const float v = std::clamp(in[i] * 32768.0f, -32768.0f, 32767.0f);
        out[i] = static_cast<std::int16_t>(std::lrint(v));
    }
}

void peakLevels(const float* samples, std::int64_t frames, int channels, int* left, int* right) {
    float l = 0;
    float r = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        const float* frame = samples + i * channels;
        l = std::max(l, std::fabs(frame[0]));
        r = std::max(r, std::fabs(frame[channels > 1 ? 1 : 0]));
    }
    *left = static_cast<int>(std::min(l, 1.0f) * 32768.0f);
    *right = static_cast<int>(std::min(r, 1.0f) * 32768.0f);
}

std::array<float, 256> fft512Magnitudes(const float* mono512) {
    constexpr int n = 512;
    std::array<std::complex<float>, n> x;
    for (int i = 0; i < n; ++i) {
        const float w = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * i / (n - 1));
        x[static_cast<std::size_t>(i)] = {mono512[i] * w, 0.0f};
    }
    // Iterative radix-2 Cooley-Tukey.
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(x[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(j)]);
        }
    }
    for (int len = 2; len <= n; len <<= 1) {
        const float angle = -2.0f * std::numbers::pi_v<float> / static_cast<float>(len);
        const std::complex<float> wl(std::cos(angle), std::sin(angle));
        for (int i = 0; i < n; i += len) {
            std::complex<float> w(1.0f, 0.0f);
            for (int k = 0; k < len / 2; ++k) {
                auto& a = x[static_cast<std::size_t>(i + k)];
                auto& b = x[static_cast<std::size_t>(i + k + len / 2)];
                const std::complex<float> t = w * b;
                b = a - t;
                a += t;
                w *= wl;
            }
        }
    }
    std::array<float, 256> out{};
    // A Hann window sums to n/2; a sine of amplitude A peaks at A*n/4.
    for (int k = 0; k < 256; ++k) {
        out[static_cast<std::size_t>(k)] = std::abs(x[static_cast<std::size_t>(k)]) * 4.0f / n;
    }
    return out;
}

double goertzelAmplitude(const float* samples, std::int64_t count, double rate, double hz) {
    if (count <= 0) {
        return 0;
    }
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const double s = samples[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(count);
}

}  // namespace quira::engine
