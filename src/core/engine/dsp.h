#pragma once
// Sound shaping in 32-bit float: peaking equalizer bands (biquads), volume
// with slides, pan, 16-bit quantisation, and the analysis helpers (levels,
// FFT magnitudes, Goertzel) used by the engine, the spectrum and the tests.
//
// Threads: PeakEq's setters run on any thread (the UI thread); process()
// runs on the stream's output thread. The setters publish under m_paramMutex,
// a leaf lock; process() takes it only when the parameters changed.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quira::engine {

inline constexpr int kMaxChannels = 8;

// One peaking band: RBJ cookbook biquad with the bandwidth in octaves.
struct BiquadCoefficients {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    bool identity = true;
};
BiquadCoefficients peakingCoefficients(double rate, double centerHz, double gainDb,
                                       double bandwidthOctaves);

// The running state of one band (the filter memory per channel), owned by
// the output thread.
struct PeakEqLive {
    BiquadCoefficients c;
    int channel = -1;
    // Direct form I state per channel: the last two inputs and outputs.
    std::array<float, kMaxChannels> z1{};
    std::array<float, kMaxChannels> z2{};
    std::array<float, kMaxChannels> y1{};
    std::array<float, kMaxChannels> y2{};
};

class PeakEq {
public:
    // Sets (or adds, when band == bandCount()) one band. channel -1: all channels.
    void setBand(int band, float centerHz, float gainDb, float bandwidthOctaves, int channel = -1);
    int bandCount() const;
    // The gain of one band in dB, 0 for a band that does not exist.
    float bandGain(int band) const;
    // Filters interleaved frames in place.
    void process(float* samples, std::int64_t frames, int channels, int rate);

private:
    struct Band {
        float hz = 1000;
        float gainDb = 0;
        float bandwidth = 1;
        int channel = -1;
    };
    using Live = PeakEqLive;
    void rebuild(int rate);
    void processStereo(float* samples, std::int64_t frames);

    mutable std::mutex m_paramMutex;
    std::vector<Band> m_bands;  // guarded by m_paramMutex
    std::atomic<std::uint64_t> m_version{1};
    // Output thread only.
    std::vector<Live> m_live;
    std::uint64_t m_liveVersion = 0;
    int m_liveRate = 0;
};

// Volume (0..1) with an optional linear slide, and pan (-1..1) for stereo:
// panning right lowers the left side and the other way round.
class Gain {
public:
    void setVolume(float volume);
    void slideVolume(float target, int ms);
    bool sliding() const { return m_slideFramesLeft.load() > 0 || m_slideRequested.load(); }
    float volume() const { return m_volume.load(); }
    void setPan(float pan);
    float pan() const { return m_pan.load(); }
    void process(float* samples, std::int64_t frames, int channels, int rate);

private:
    std::atomic<float> m_volume{1.0f};
    std::atomic<float> m_pan{0.0f};
    std::atomic<float> m_slideTarget{1.0f};
    std::atomic<int> m_slideMs{0};
    std::atomic<bool> m_slideRequested{false};
    std::atomic<std::int64_t> m_slideFramesLeft{0};
};

// Rounds to 16-bit steps with clipping; the float stays in -1..1.
void quantizeTo16(float* samples, std::int64_t count);
void floatToS16(const float* in, std::int16_t* out, std::int64_t count);

// Peak of each side over interleaved frames, 0..32768 (mono: both sides).
void peakLevels(const float* samples, std::int64_t frames, int channels, int* left, int* right);

// 256 magnitudes of a Hann-windowed 512-point FFT of mono samples; a full-scale
// sine gives about 1.0 in its bin.
std::array<float, 256> fft512Magnitudes(const float* mono512);

// Amplitude of `hz` in mono samples (a full-scale sine gives about 1.0).
double goertzelAmplitude(const float* samples, std::int64_t count, double rate, double hz);

}  // namespace quira::engine
