// The float DSP: peaking bands, pan, volume slides, 16-bit clipping, FFT.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/engine/dsp.h"
#include "core/engine/wav_format.h"
#include "support/audio_fixtures.h"

namespace quira::engine {
namespace {

double gainAt(double hz, float bandHz, float gainDb, float bandwidth = 0.7f) {
    PeakEq eq;
    eq.setBand(0, bandHz, gainDb, bandwidth);
    std::vector<float> mono = sineFrames(hz, 0.1, 1.0, 44100, 1);
    eq.process(mono.data(), static_cast<std::int64_t>(mono.size()), 1, 44100);
    // Leave out the first 0.2 s, where the filter settles.
    const std::vector<float> settled(mono.begin() + 8820, mono.end());
    return test::toDb(test::toneAmplitude(settled, 44100, hz) / 0.1);
}

TEST(PeakEq, BoostsTheCentreByItsGainAndLeavesFarTonesAlone) {
    EXPECT_NEAR(gainAt(1000, 1000, 12), 12.0, 0.1);
    EXPECT_NEAR(gainAt(1000, 1000, -12), -12.0, 0.1);
    EXPECT_NEAR(gainAt(125, 1000, 12), 0.0, 0.2);
    EXPECT_NEAR(gainAt(8000, 1000, 12), 0.0, 0.2);
    EXPECT_NEAR(gainAt(32, 32, 6), 6.0, 0.2);
    // Half an octave away from a 0.7-octave band: partly boosted.
    const double side = gainAt(1414, 1000, 12);
    EXPECT_GT(side, 1.0);
    EXPECT_LT(side, 11.0);
}

TEST(PeakEq, BandsAboveNyquistAreLeftOutNotUnstable) {
    PeakEq eq;
    eq.setBand(0, 16000, 12, 0.7f);
    std::vector<float> mono = sineFrames(1000, 0.5, 0.5, 22050, 1);
    eq.process(mono.data(), static_cast<std::int64_t>(mono.size()), 1, 22050);
    EXPECT_NEAR(test::peak(mono), 0.5, 0.01);
}

TEST(PeakEq, ChannelArgumentShapesOneSideOnly) {
    PeakEq eq;
    eq.setBand(0, 1000, 12, 0.7f, 1);
    std::vector<float> frames = sineFrames(1000, 0.1, 1.0, 44100, 2);
    eq.process(frames.data(), static_cast<std::int64_t>(frames.size() / 2), 2, 44100);
    test::Pcm pcm{44100, 2, frames};
    EXPECT_NEAR(test::toneAmplitude(pcm.channel(0), 44100, 1000), 0.1, 0.002);
    EXPECT_NEAR(test::toDb(test::toneAmplitude(pcm.channel(1), 44100, 1000) / 0.1), 12.0, 0.3);
}

TEST(Gain, PanSilencesTheOtherSideAndVolumeScales) {
    const struct {
        float pan;
        float volume;
        float left;
        float right;
    } cases[] = {
        {-1.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 1.0f}, {-0.3f, 1.0f, 1.0f, 0.7f},
        {0.0f, 0.5f, 0.5f, 0.5f},  {2.5f, 1.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        Gain gain;
        gain.setPan(c.pan);
        gain.setVolume(c.volume);
        float frame[2] = {1.0f, 1.0f};
        gain.process(frame, 1, 2, 44100);
        EXPECT_FLOAT_EQ(frame[0], c.left) << c.pan;
        EXPECT_FLOAT_EQ(frame[1], c.right) << c.pan;
    }
}

TEST(Gain, VolumeSlideRunsToItsTargetAndThenStops) {
    Gain gain;
    gain.slideVolume(0.0f, 100);
    EXPECT_TRUE(gain.sliding());
    std::vector<float> frames(44100 / 20 * 2, 1.0f);  // 50 ms
    gain.process(frames.data(), static_cast<std::int64_t>(frames.size() / 2), 2, 44100);
    EXPECT_TRUE(gain.sliding());
    EXPECT_NEAR(gain.volume(), 0.5f, 0.01f);
    gain.process(frames.data(), static_cast<std::int64_t>(frames.size() / 2), 2, 44100);
    gain.process(frames.data(), 10, 2, 44100);
    EXPECT_FALSE(gain.sliding());
    EXPECT_FLOAT_EQ(gain.volume(), 0.0f);
}

TEST(Quantize, ClipsAtSixteenBits) {
    float samples[] = {1.5f, -2.0f, 0.25f, 1.0f / 65536.0f};
    quantizeTo16(samples, 4);
    EXPECT_FLOAT_EQ(samples[0], 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(samples[1], -1.0f);
    EXPECT_FLOAT_EQ(samples[2], 0.25f);
    std::int16_t out[2];
    const float in[] = {2.0f, -2.0f};
    floatToS16(in, out, 2);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
}

TEST(Fft512, PeaksInTheToneBin) {
    // Bin k of a 512-point FFT at 44100 Hz is k * 86.13 Hz; bin 12 is 1033.6 Hz.
    const std::vector<float> mono = sineFrames(12 * 44100.0 / 512, 0.5, 512.0 / 44100, 44100, 1);
    ASSERT_EQ(mono.size(), 512u);
    const auto mags = fft512Magnitudes(mono.data());
    const auto top = std::max_element(mags.begin(), mags.end()) - mags.begin();
    EXPECT_EQ(top, 12);
    EXPECT_NEAR(mags[12], 0.5f, 0.05f);
    EXPECT_LT(mags[40], 0.01f);
}

TEST(Levels, PeakPerSideInSixteenBitWords) {
    const float frames[] = {0.5f, -0.25f, -1.0f, 0.0f};
    int left = 0;
    int right = 0;
    peakLevels(frames, 2, 2, &left, &right);
    EXPECT_EQ(left, 32768);
    EXPECT_EQ(right, 8192);
}

}  // namespace
}  // namespace quira::engine

namespace quira::engine {
namespace {

TEST(PeakEq, StereoBlocksMatchTheOneChannelPath) {
    // Different signals per side, the stereo buffer cut into uneven blocks
    // (shorter and longer than the cascade), and band counts that fill the
    // fast stereo path's vectors fully, partly and over more than one pass:
    // it must give what the plain path gives for each side alone.
    const std::vector<float> left = sineFrames(300, 0.3, 0.2, 44100, 1);
    const std::vector<float> right = sineFrames(3000, 0.2, 0.2, 44100, 1);
    const auto total = static_cast<std::int64_t>(left.size());
    const float hz[] = {32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    for (const int bands : {1, 2, 3, 10, 17, 33}) {
        SCOPED_TRACE(bands);
        auto configure = [&](PeakEq& eq) {
            for (int k = 0; k < bands; ++k) {
                const float gain = (k % 2 == 0 ? 1.0f : -1.0f) * static_cast<float>(12 - k % 10);
                eq.setBand(k, hz[(k + 5) % 10] * (1.0f + 0.03f * static_cast<float>(k / 10)), gain,
                           0.7f + 0.1f * static_cast<float>(k % 4));
            }
        };
        std::vector<float> stereo(left.size() * 2);
        for (std::size_t i = 0; i < left.size(); ++i) {
            stereo[2 * i] = left[i] + right[i] * 0.5f;
            stereo[2 * i + 1] = right[i];
        }
        std::vector<float> monoL(left.size()), monoR(left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            monoL[i] = stereo[2 * i];
            monoR[i] = stereo[2 * i + 1];
        }
        PeakEq eqStereo, eqL, eqR;
        configure(eqStereo);
        configure(eqL);
        configure(eqR);
        std::int64_t done = 0;
        for (const int block : {1, 2, 5, 1000, 4097, 1 << 20}) {
            const std::int64_t n = std::min<std::int64_t>(block, total - done);
            eqStereo.process(stereo.data() + 2 * done, n, 2, 44100);
            done += n;
        }
        eqL.process(monoL.data(), total, 1, 44100);
        eqR.process(monoR.data(), total, 1, 44100);
        double energy = 0;
        double difference = 0;
        float worst = 0;
        for (std::size_t i = 0; i < left.size(); ++i) {
            worst = std::max({worst, std::fabs(stereo[2 * i] - monoL[i]), std::fabs(stereo[2 * i + 1] - monoR[i])});
            energy += static_cast<double>(monoL[i]) * monoL[i];
            const double shaped = monoL[i] - (left[i] + right[i] * 0.5f);
            difference += shaped * shaped;
        }
        // The bands did shape the sound (a cascade that passed it through
        // unchanged would match trivially).
        EXPECT_GT(difference, energy * 1e-3);
        // Float rounding differs with the order of the sums; a frame out of
        // place or a lost state would differ by far more.
        EXPECT_LT(worst, 1e-3f);
    }
}

}  // namespace
}  // namespace quira::engine
