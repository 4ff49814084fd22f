#include "core/engine/dsp.h"

#include <algorithm>
#include <cmath>
#include <complex>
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
    for (Live& band : m_live) {
        if (band.c.identity) {
            continue;
        }
        const BiquadCoefficients c = band.c;
        for (int ch = 0; ch < channels; ++ch) {
            if (band.channel >= 0 && band.channel != ch) {
                continue;
            }
            float z1 = band.z1[static_cast<std::size_t>(ch)];
            float z2 = band.z2[static_cast<std::size_t>(ch)];
            float* p = samples + ch;
            for (std::int64_t i = 0; i < frames; ++i, p += channels) {
                const float x = *p;
                const float y = c.b0 * x + z1;
                z1 = c.b1 * x - c.a1 * y + z2;
                z2 = c.b2 * x - c.a2 * y;
                *p = y;
            }
            // Flush denormals that a long silence would otherwise leave behind.
            if (std::fabs(z1) < 1e-20f) z1 = 0;
            if (std::fabs(z2) < 1e-20f) z2 = 0;
            band.z1[static_cast<std::size_t>(ch)] = z1;
            band.z2[static_cast<std::size_t>(ch)] = z2;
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
