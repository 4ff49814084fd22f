/*
 * Checks that IcyDemuxer splits a body in which every metaint bytes of audio are followed by one
 * metadata block into the audio alone and the blocks with their audio offsets, however the body is
 * cut into feed calls. icyBody and metaBlock build such bodies from pattern audio, and
 * demuxInChunks feeds a body slice by slice into one demuxer, so any state held between calls is
 * exercised. The cases cover empty and largest blocks, bytes that are not text, a starting offset,
 * a disabled interval and a body cut inside a block.
 */
#include "core/engine/icy_demux.h"

#include "support/scripted_http_server.h"
#include "support/test_support.h"

#include <vector>

using quira::engine::IcyDemuxer;
using quira::engine::IcyMetaBlock;

namespace {

// A block is one length byte counting 16-byte units, then the text padded with zeros to that many
// units: 18 bytes of text give (18 + 15) / 16 = 2 units, so 32 bytes follow with 14 zeros; empty
// text gives the single byte 0.
QByteArray metaBlock(const QByteArray& text) {
    const int units = static_cast<int>((text.size() + 15) / 16);
    QByteArray block(1, static_cast<char>(units));
    block += text;
    block += QByteArray(units * 16 - text.size(), '\0');
    return block;
}

// A body of `intervals` audio runs of `metaint` bytes, each followed by the
// block in `metas` (empty text: a zero-length block).
QByteArray icyBody(int metaint, const std::vector<QByteArray>& metas) {
    QByteArray body;
    // The running offset continues the pattern from run to run, so the audio of all runs together
    // equals patternBytes(0, metaint * runs).
    std::int64_t audio = 0;
    for (const QByteArray& meta : metas) {
        body += quira::test::patternBytes(audio, metaint);
        audio += metaint;
        body += metaBlock(meta);
    }
    return body;
}

struct Demuxed {
    QByteArray audio;
    std::vector<IcyMetaBlock> blocks;
};

// One demuxer takes every slice, so a length byte, text or padding split between two calls must be
// carried over; the last slice is shorter when chunk does not divide the body.
Demuxed demuxInChunks(const QByteArray& body, int metaint, int chunk) {
    IcyDemuxer demux(metaint);
    Demuxed out;
    for (qsizetype i = 0; i < body.size(); i += chunk) {
        demux.feed(QByteArrayView(body).sliced(i, std::min<qsizetype>(chunk, body.size() - i)),
                   &out.audio, &out.blocks);
    }
    return out;
}

TEST(IcyDemux, SplitsAudioAndMetadataInAnyChunking) {
    const int metaint = 100;
    const std::vector<QByteArray> metas = {"StreamTitle='One';", "", "StreamTitle='Two';",
                                           QByteArray(255 * 16, 'x'), ""};
    const QByteArray body = icyBody(metaint, metas);
    // Sizes of 1, 2, 7 and 16 cut inside length bytes and padding, 99 to 101 land around the
    // 100-byte interval, and the body size feeds it all at once.
    for (int chunk : {1, 2, 7, 16, 99, 100, 101, 4097, int(body.size())}) {
        SCOPED_TRACE(chunk);
        const Demuxed out = demuxInChunks(body, metaint, chunk);
        EXPECT_EQ(out.audio, quira::test::patternBytes(0, metaint * 5));
        // Five blocks are sent but the two empty ones report nothing, leaving those after runs
        // one, three and four at offsets 100, 300 and 400.
        ASSERT_EQ(out.blocks.size(), 3u);
        EXPECT_EQ(out.blocks[0].audioOffset, 100);
        EXPECT_EQ(out.blocks[0].text, "StreamTitle='One';");
        EXPECT_EQ(out.blocks[1].audioOffset, 300);
        EXPECT_EQ(out.blocks[1].text, "StreamTitle='Two';");
        EXPECT_EQ(out.blocks[2].audioOffset, 400);
        // 255 units of 16 bytes is the largest block a one-byte length can announce, and all 4080
        // bytes come through.
        EXPECT_EQ(out.blocks[2].text.size(), IcyDemuxer::kMaxMetaBytes);
    }
}

TEST(IcyDemux, GarbageBlocksPassAsBytesAndOffsetsCarryOver) {
    QByteArray garbage;
    // Bytes 1 to 255 hold no zero, so the text is 255 bytes in 16 units with one zero of padding,
    // which the comparison below shows is left out of the reported text.
    for (int i = 1; i < 256; ++i) {
        garbage += static_cast<char>(i);
    }
    const QByteArray body = icyBody(16000, {garbage, "StreamTitle='x';"});
    IcyDemuxer demux(16000, 1'000'000);  // a reconnection continues the count
    QByteArray audio;
    std::vector<IcyMetaBlock> blocks;
    demux.feed(body, &audio, &blocks);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].text, garbage);
    EXPECT_EQ(blocks[0].audioOffset, 1'016'000);
    EXPECT_EQ(blocks[1].audioOffset, 1'032'000);
    EXPECT_EQ(demux.audioOffset(), 1'032'000);
    // Only the 32000 new bytes are audio output; the starting count shifts the offsets but adds no
    // bytes.
    EXPECT_EQ(audio.size(), 32000);
}

TEST(IcyDemux, WithoutIntervalEverythingIsAudio) {
    const QByteArray body = quira::test::patternBytes(0, 5000);
    // An interval of zero or below means no blocks at all, so every byte is audio.
    for (int interval : {0, -5}) {
        const Demuxed out = demuxInChunks(body, interval, 333);
        EXPECT_EQ(out.audio, body);
        EXPECT_TRUE(out.blocks.empty());
    }
}

TEST(IcyDemux, ABodyCutInsideABlockReportsNothingHalfDone) {
    QByteArray body = icyBody(10, {"StreamTitle='Whole';"});
    // The block holds 20 bytes of text in 2 units, 33 bytes with its length byte; dropping 5
    // leaves it incomplete, so the 10 audio bytes before it arrive and the block does not.
    body.chop(5);
    const Demuxed out = demuxInChunks(body, 10, 3);
    EXPECT_EQ(out.audio.size(), 10);
    EXPECT_TRUE(out.blocks.empty());
}

}  // namespace
