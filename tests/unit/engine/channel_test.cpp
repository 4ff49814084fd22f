// Our channel layer over a fake decoder and the null device.

#include <gtest/gtest.h>

#include <atomic>

#include "engine_test_support.h"

namespace quira::engine {
namespace {

// Counts sync callbacks by type. The counters are atomic so the test can poll them from its own
// thread whatever thread the callbacks run on.
struct SyncLog {
    std::atomic<int> ends{0};
    std::atomic<int> setpos{0};
    std::atomic<int> frees{0};
    // The callback captures this, so the SyncLog must outlive the channel. That is why the first
    // test declares it outside the channel's scope.
    SyncProc proc() {
        return [this](SyncType type, std::int64_t, const QByteArray&) {
            if (type == SyncType::End) ++ends;
            if (type == SyncType::SetPos) ++setpos;
            if (type == SyncType::Free) ++frees;
        };
    }
};

// Pumps an empty dispatcher until done returns true or the timeout passes; the default wait is 10
// seconds.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    ManualDispatcher idle;
    return test::pumpUntil(idle, done, timeoutMs);
}

TEST(Channel, PlaysToTheEndAndFiresEndOnceThenFreeOnDestruction) {
    SyncLog log;
    {
        // 44100 / 5 frames is 0.2 s at 44100 Hz, and each frame takes 4 bytes, so the length is
        // 35280 bytes.
        auto channel = std::make_shared<Channel>(std::make_unique<test::FakeDecoder>(44100 / 5), 0, nullptr);
        channel->setSync(log.proc());
        EXPECT_EQ(channel->length(), 44100 / 5 * 4);
        EXPECT_DOUBLE_EQ(channel->bytesToSeconds(channel->length()), 0.2);
        EXPECT_EQ(channel->secondsToBytes(1.0), 44100 * 4);
        ASSERT_TRUE(channel->play(true));
        ASSERT_TRUE(waitFor([&] { return log.ends.load() > 0; }));
        EXPECT_TRUE(channel->hasEnded());
        EXPECT_FALSE(channel->isPlaying());
        EXPECT_EQ(channel->position(), channel->length());
        // Free has not fired while the channel is still alive, even after the end.
        EXPECT_EQ(log.frees.load(), 0);
    }
    // Leaving the scope fires Free exactly once, and End was reported only once despite the wait.
    EXPECT_EQ(log.ends.load(), 1);
    EXPECT_EQ(log.frees.load(), 1);
}

TEST(Channel, ADecoderThatBreaksMidwayEndsTheStream) {
    SyncLog log;
    auto channel = std::make_shared<Channel>(std::make_unique<test::FakeDecoder>(44100 * 10, 4410), 0, nullptr);
    channel->setSync(log.proc());
    ASSERT_TRUE(channel->play(true));
    ASSERT_TRUE(waitFor([&] { return log.ends.load() > 0; }));
    // The stream is 10 s long, but the broken decoder makes it end at or before 0.2 s.
    EXPECT_LE(channel->bytesToSeconds(channel->position()), 0.2);
}

TEST(Channel, PauseKeepsThePositionAndLevelsShowTheTone) {
    auto channel = std::make_shared<Channel>(std::make_unique<test::FakeDecoder>(44100 * 10), 0, nullptr);
    ASSERT_TRUE(channel->play(true));
    ASSERT_TRUE(waitFor([&] { return channel->bytesToSeconds(channel->position()) > 0.3; }));
    const std::uint32_t level = channel->level();
    // The level packs the left channel in the low 16 bits and the right in the high 16, with 32768
    // as full scale. The fake tone reads close to 0.5 on both sides.
    EXPECT_NEAR((level & 0xFFFF) / 32768.0, 0.5, 0.02);
    EXPECT_NEAR((level >> 16) / 32768.0, 0.5, 0.02);
    std::array<float, 256> fft{};
    ASSERT_TRUE(channel->fft512(&fft));
    // 1000 Hz lies between bins 11 and 12 (86.13 Hz each).
    const auto top = std::max_element(fft.begin(), fft.end()) - fft.begin();
    EXPECT_TRUE(top == 11 || top == 12) << top;

    channel->pause();
    ASSERT_TRUE(waitFor([&] { return !channel->isPlaying(); }));
    const std::int64_t paused = channel->position();
    // After 100 ms of pause the position has not moved and the level reads zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(channel->position(), paused);
    EXPECT_EQ(channel->level(), 0u);
    ASSERT_TRUE(channel->play(false));
    ASSERT_TRUE(waitFor([&] { return channel->position() > paused; }));
    // play(false) resumes from the paused point instead of starting over, so the position advances
    // by well under a second.
    EXPECT_LT(channel->bytesToSeconds(channel->position() - paused), 1.0);
}

TEST(Channel, SetPositionFiresSetPosAndRestartGoesBackToZero) {
    SyncLog log;
    auto channel = std::make_shared<Channel>(std::make_unique<test::FakeDecoder>(44100 * 10), 0, nullptr);
    channel->setSync(log.proc());
    // Seeking to 5 s inside the 10 s stream succeeds and fires SetPos once.
    ASSERT_TRUE(channel->setPosition(channel->secondsToBytes(5.0)));
    EXPECT_EQ(log.setpos.load(), 1);
    EXPECT_DOUBLE_EQ(channel->bytesToSeconds(channel->position()), 5.0);
    // 11 s lies past the end, so the seek fails and lastError reports kErrPosition.
    EXPECT_FALSE(channel->setPosition(channel->secondsToBytes(11.0)));
    EXPECT_EQ(lastError(), kErrPosition);
    ASSERT_TRUE(channel->play(true));
    // play(true) after the seek starts near the beginning rather than at 5 s.
    EXPECT_LT(channel->bytesToSeconds(channel->position()), 1.0);
}

TEST(Channel, DecodeOnlyChannelsRenderShapedAudio) {
    auto channel = std::make_shared<Channel>(std::make_unique<test::FakeDecoder>(44100), kStreamDecode | kSampleFloat,
                                             nullptr);
    // A decode-only channel cannot be played, but it can still be rendered.
    EXPECT_FALSE(channel->play(true));
    channel->setVolume(0.5f);
    channel->setPan(-1.0f);
    // The buffer holds 44100 interleaved stereo frames of floats.
    std::vector<float> out(44100 * 2);
    // The first render takes the whole 1 s source; the next render returns 0 frames because
    // nothing is left.
    EXPECT_EQ(channel->render(out.data(), 44100), 44100);
    EXPECT_EQ(channel->render(out.data(), 10), 0);
    test::Pcm pcm{44100, 2, out};
    // Volume 0.5 on the tone gives a left amplitude of about 0.25, and pan -1.0 leaves the right
    // channel silent.
    EXPECT_NEAR(test::toneAmplitude(pcm.channel(0), 44100, 1000), 0.25, 0.01);
    EXPECT_LT(test::peak(pcm.channel(1)), 1e-6f);
}

}  // namespace
}  // namespace quira::engine
