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

using V4 = float __attribute__((vector_size(16)));
using I4 = int __attribute__((vector_size(16)));

float flushDenormal(float v) { return std::fabs(v) < 1e-20f ? 0.0f : v; }

// A cascade of up to 2*V bands over stereo frames, run as a wavefront: each
// vector holds two bands (left and right of each), and at step t band k works
// on frame t - k, so every band's input is the output its neighbour made one
// step before. All bands of a step are then independent: the processor
// overlaps their short feedback chains instead of waiting on each in turn,
// and the loop has no per-band branches or calls. The first and last count-1
// steps, where part of the cascade has no frame yet, run masked.
template <int V>
void cascadeStereo(PeakEqLive* const* bands, int count, float* samples, std::int64_t frames) {
    V4 b0[V], b1[V], b2[V], a1[V], a2[V], x1[V], x2[V], y1[V], y2[V];
    for (int j = 0; j < V; ++j) {
        const PeakEqLive* lo = bands[2 * j];
        const PeakEqLive* hi = 2 * j + 1 < count ? bands[2 * j + 1] : nullptr;
        // A missing partner is a pass-through band that is never stored back.
        const BiquadCoefficients one{};
        const BiquadCoefficients& c = lo->c;
        const BiquadCoefficients& d = hi ? hi->c : one;
        b0[j] = V4{c.b0, c.b0, d.b0, d.b0};
        b1[j] = V4{c.b1, c.b1, d.b1, d.b1};
        b2[j] = V4{c.b2, c.b2, d.b2, d.b2};
        a1[j] = V4{c.a1, c.a1, d.a1, d.a1};
        a2[j] = V4{c.a2, c.a2, d.a2, d.a2};
        x1[j] = V4{lo->z1[0], lo->z1[1], hi ? hi->z1[0] : 0, hi ? hi->z1[1] : 0};
        x2[j] = V4{lo->z2[0], lo->z2[1], hi ? hi->z2[0] : 0, hi ? hi->z2[1] : 0};
        y1[j] = V4{lo->y1[0], lo->y1[1], hi ? hi->y1[0] : 0, hi ? hi->y1[1] : 0};
        y2[j] = V4{lo->y2[0], lo->y2[1], hi ? hi->y2[0] : 0, hi ? hi->y2[1] : 0};
    }
    const int last = count - 1;
    const std::int64_t steps = frames + last;
    // One step of the whole cascade; `active` (per lane, all bits set) says
    // which bands have a frame at this step, nullptr: all of them.
    auto step = [&](std::int64_t t, const I4* active) __attribute__((always_inline)) {
        V4 in[V];
        float first[2] = {0, 0};
        if (t < frames) {
            first[0] = samples[2 * t];
            first[1] = samples[2 * t + 1];
        }
        // Inputs from the previous step's outputs, before any state moves.
        in[0] = V4{first[0], first[1], y1[0][0], y1[0][1]};
#pragma GCC unroll 8
        for (int j = 1; j < V; ++j) {
            in[j] = V4{y1[j - 1][2], y1[j - 1][3], y1[j][0], y1[j][1]};
        }
#pragma GCC unroll 8
        for (int j = 0; j < V; ++j) {
            // The state terms first, the new input last: the chain from one
            // step to the next is then a multiply and two adds long.
            const V4 y = ((b1[j] * x1[j] + b2[j] * x2[j] - a2[j] * y2[j]) - a1[j] * y1[j]) + b0[j] * in[j];
            if (active == nullptr) {
                x2[j] = x1[j];
                x1[j] = in[j];
                y2[j] = y1[j];
                y1[j] = y;
            } else {
                const I4 m = active[j];
                auto pick = [m](V4 now, V4 before) {
                    return reinterpret_cast<V4>((reinterpret_cast<I4>(now) & m) |
                                                (reinterpret_cast<I4>(before) & ~m));
                };
                x2[j] = pick(x1[j], x2[j]);
                x1[j] = pick(in[j], x1[j]);
                y2[j] = pick(y1[j], y2[j]);
                y1[j] = pick(y, y1[j]);
            }
        }
        const std::int64_t out = t - last;
        if (out >= 0 && out < frames) {
            const V4& o = y1[last / 2];
            const int lane = (last % 2) * 2;
            samples[2 * out] = o[lane];
            samples[2 * out + 1] = o[lane + 1];
        }
    };
    auto masked = [&](std::int64_t t) {
        I4 active[V];
        for (int j = 0; j < V; ++j) {
            for (int lane = 0; lane < 4; ++lane) {
                const int k = 2 * j + lane / 2;
                const std::int64_t frame = t - k;
                active[j][lane] = k < count && frame >= 0 && frame < frames ? -1 : 0;
            }
        }
        step(t, active);
    };
    // Steps where every band has a frame: t in [last, frames).
    const std::int64_t fullFrom = last;
    const std::int64_t fullTo = std::max<std::int64_t>(frames, last);
    std::int64_t t = 0;
    for (; t < std::min(fullFrom, steps); ++t) {
        masked(t);
    }
    for (; t < fullTo; ++t) {
        step(t, nullptr);
    }
    for (; t < steps; ++t) {
        masked(t);
    }
    for (int j = 0; j < V; ++j) {
        for (int half = 0; half < 2 && 2 * j + half < count; ++half) {
            PeakEqLive& band = *bands[2 * j + half];
            const int l = 2 * half;
            band.z1 = {flushDenormal(x1[j][l]), flushDenormal(x1[j][l + 1])};
            band.z2 = {flushDenormal(x2[j][l]), flushDenormal(x2[j][l + 1])};
            band.y1 = {flushDenormal(y1[j][l]), flushDenormal(y1[j][l + 1])};
            band.y2 = {flushDenormal(y2[j][l]), flushDenormal(y2[j][l + 1])};
        }
    }
}

}  // namespace

void PeakEq::processStereo(float* samples, std::int64_t frames) {
    std::array<Live*, 64> bands{};
    int count = 0;
    for (Live& band : m_live) {
        if (!band.c.identity && count < 64) {
            bands[static_cast<std::size_t>(count++)] = &band;
        }
    }
    if (frames <= 0) {
        return;
    }
    // Up to sixteen bands per pass over the block; more run as further passes.
    for (int first = 0; first < count; first += 16) {
        const int n = std::min(16, count - first);
        Live* const* group = bands.data() + first;
        switch ((n + 1) / 2) {
        case 1: cascadeStereo<1>(group, n, samples, frames); break;
        case 2: cascadeStereo<2>(group, n, samples, frames); break;
        case 3: cascadeStereo<3>(group, n, samples, frames); break;
        case 4: cascadeStereo<4>(group, n, samples, frames); break;
        case 5: cascadeStereo<5>(group, n, samples, frames); break;
        case 6: cascadeStereo<6>(group, n, samples, frames); break;
        case 7: cascadeStereo<7>(group, n, samples, frames); break;
        default: cascadeStereo<8>(group, n, samples, frames); break;
        }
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
