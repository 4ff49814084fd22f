#pragma once
// Shared by the add-on tests: where the add-ons are, decoding a whole stream,
// and the tone analysis that checks what came out.

#include <QDir>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine/addon_registry.h"
#include "core/engine/decoder.h"
#include "support/test_file_source.h"
#include "support/test_support.h"

namespace quira::test {

// The template add-on and its broken twins live beside bin/, out of the
// program folder's sight.
inline QString testAddonPath(const QString& fileName) {
    return QDir(binFolder()).absoluteFilePath(QStringLiteral("../test-addons/") + fileName);
}

inline QString programAddonPath(const QString& fileName) {
    return QDir(binFolder()).absoluteFilePath(fileName);
}

// Reads until the end or an error; `status` gets the last read()'s result.
inline std::vector<float> decodeAll(engine::Decoder& decoder, std::int64_t* status = nullptr,
                                    std::int64_t maxFrames = 48000 * 30) {
    const int channels = decoder.format().channels;
    std::vector<float> samples;
    std::vector<float> block(4096 * std::size_t(channels));
    std::int64_t got = 0;
    std::int64_t total = 0;
    while (total < maxFrames && (got = decoder.read(block.data(), 4096)) > 0) {
        samples.insert(samples.end(), block.begin(), block.begin() + got * channels);
        total += got;
    }
    if (status)
        *status = got;
    return samples;
}

// Opens three files at once on `registry` (in a fresh process, the add-on's
// first load of its library, under contention), then each alone: every
// stream must decode to the same samples both ways, more than `minSamples`.
inline void expectConcurrentFirstOpensDecodeAlike(engine::AddonRegistry& registry,
                                                  const QString (&files)[3],
                                                  std::size_t minSamples) {
    std::vector<float> together[3];
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i) {
            threads.emplace_back([&, i] {
                auto source = openTestFileSource(files[i]);
                if (auto decoder = registry.open(source))
                    together[i] = decodeAll(*decoder);
            });
        }
        for (auto& thread : threads)
            thread.join();
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto source = openTestFileSource(files[i]);
        auto decoder = registry.open(source);
        ASSERT_TRUE(decoder);
        const auto alone = decodeAll(*decoder);
        ASSERT_GT(alone.size(), minSamples);
        EXPECT_EQ(together[i], alone);
    }
}

// Power of one frequency in the first channel of a stretch of interleaved
// samples, normalised so a full-scale sine gives about 0.25.
inline double goertzel(const float* samples, std::size_t frames, int channels, double hz,
                       int rate) {
    if (frames == 0)
        return 0;
    const double w = 2 * std::numbers::pi * hz / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double s0 = samples[i * std::size_t(channels)] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return power / (double(frames) * double(frames));
}

inline double meanSquare(const float* samples, std::size_t frames, int channels) {
    double sum = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = samples[i * std::size_t(channels)];
        sum += v * v;
    }
    return frames ? sum / double(frames) : 0;
}

// The index of the first 10 ms block where `to` Hz outweighs `from` Hz, -1
// if none: where a recording switching tones switches.
inline int switchBlock(const std::vector<float>& samples, int channels, int rate, double from,
                       double to) {
    const std::size_t block = std::size_t(rate / 100);
    const std::size_t frames = samples.size() / std::size_t(channels);
    for (std::size_t b = 0; (b + 1) * block <= frames; ++b) {
        const float* at = samples.data() + b * block * std::size_t(channels);
        if (goertzel(at, block, channels, to, rate) > goertzel(at, block, channels, from, rate))
            return int(b);
    }
    return -1;
}

}  // namespace quira::test
