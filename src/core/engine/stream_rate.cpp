/*
 * Estimates a compressed stream's bit rate from its first bytes, trying in turn an Ogg Vorbis
 * header's nominal rate, a fixed guess for Ogg Opus, then MPEG audio frames and finally AAC ADTS
 * frames. Each frame parser reports a zero length for bytes that hold no valid header, and
 * chainedRate takes that as the cue to try the next offset. A result of 0 means nothing was
 * recognised yet.
 */
#include "core/engine/stream_rate.h"

#include <cstdint>

namespace quira::engine {

namespace {

constexpr int kFramesToChain = 3;

unsigned byteAt(QByteArrayView bytes, qsizetype i) { return static_cast<unsigned char>(bytes[i]); }

struct Frame {
    int length = 0;
    int kbps = 0;
};

// MPEG-1/2/2.5 layer I-III header at `i`; length 0 when there is none.
Frame mpegFrame(QByteArrayView b, qsizetype i) {
    if (i + 4 > b.size() || byteAt(b, i) != 0xFF || (byteAt(b, i + 1) & 0xE0) != 0xE0) {
        return {};
    }
    const unsigned version = (byteAt(b, i + 1) >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    const unsigned layer = (byteAt(b, i + 1) >> 1) & 3;    // 1: III, 2: II, 3: I
    const unsigned rateIndex = byteAt(b, i + 2) >> 4;
    const unsigned srIndex = (byteAt(b, i + 2) >> 2) & 3;
    const unsigned padding = (byteAt(b, i + 2) >> 1) & 1;
    // Reserved version, layer and sample-rate codes, and the free-format (0) and invalid (15) rate
    // indices, are refused, which also keeps the table lookups below in bounds.
    if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || srIndex == 3) {
        return {};
    }
    static const int v1[3][14] = {
        {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // layer III
        {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // layer II
        {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // layer I
    };
    static const int v2[3][14] = {
        {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    };
    static const int rates[3] = {44100, 48000, 32000};
    // Layer code 1 is layer III, hence row layer - 1: MPEG-1 layer III with rate index 9 gives
    // v1[0][8] = 128.
    const int kbps = (version == 3 ? v1 : v2)[layer - 1][rateIndex - 1];
    const int sampleRate = rates[srIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    int length = 0;
    // MPEG-1 layer III at 128 kbit/s and 44100 Hz takes the last branch: 144 * 128000 / 44100 =
    // 417 bytes, or 418 with padding.
    if (layer == 3) {
        length = (12 * kbps * 1000 / sampleRate + int(padding)) * 4;
    } else if (layer == 1 && version != 3) {
        length = 72 * kbps * 1000 / sampleRate + int(padding);
    } else {
        length = 144 * kbps * 1000 / sampleRate + int(padding);
    }
    return {length, kbps};
}

// AAC ADTS header at `i`.
Frame adtsFrame(QByteArrayView b, qsizetype i) {
    // The mask checks the twelve sync bits and the two zero layer bits, and ignores the version
    // and protection bits.
    if (i + 7 > b.size() || byteAt(b, i) != 0xFF || (byteAt(b, i + 1) & 0xF6) != 0xF0) {
        return {};
    }
    static const int rates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                  22050, 16000, 12000, 11025, 8000,  7350};
    const unsigned srIndex = (byteAt(b, i + 2) >> 2) & 0xF;
    const int length = static_cast<int>(((byteAt(b, i + 3) & 3) << 11) | (byteAt(b, i + 4) << 3) |
                                         (byteAt(b, i + 5) >> 5));
    const int blocks = static_cast<int>(byteAt(b, i + 6) & 3) + 1;
    if (srIndex >= 13 || length < 7) {
        return {};
    }
    const std::int64_t bits = std::int64_t(length) * 8 * rates[srIndex];
    // Each block is 1024 samples, so a 372-byte one-block frame at 44100 Hz gives 372 * 8 * 44100
    // / 1024 / 1000 = 128 kbit/s.
    return {length, static_cast<int>(bits / (1024 * blocks) / 1000)};
}

// Slides the start one byte at a time until three frames chain end to end, then returns their mean
// rate (128, 128 and 160 give 138). Returns 0 if no offset chains.
template <typename Parse>
int chainedRate(QByteArrayView b, Parse parse) {
    for (qsizetype start = 0; start + 4 <= b.size(); ++start) {
        qsizetype at = start;
        std::int64_t total = 0;
        int frames = 0;
        for (; frames < kFramesToChain; ++frames) {
            const Frame frame = parse(b, at);
            if (frame.length == 0) {
                break;
            }
            total += frame.kbps;
            at += frame.length;
        }
        if (frames == kFramesToChain) {
            return static_cast<int>(total / kFramesToChain);
        }
    }
    return 0;
}

constexpr int kOpusAssumedKbps = 96;

int vorbisNominalKbps(QByteArrayView b) {
    if (!b.startsWith("OggS")) {
        return 0;
    }
    const qsizetype at = b.indexOf(QByteArrayView("\x01vorbis", 7));
    if (at < 0 || at + 24 > b.size()) {
        return 0;
    }
    const qsizetype p = at + 20;  // after version (4), channels (1), rate (4), maximum (4)
    // The rate is little-endian, 20 bytes after the packet start. An unset rate of -1 reads
    // negative and is refused, and 128000 gives 128.
    const std::int32_t nominal = static_cast<std::int32_t>(byteAt(b, p) | byteAt(b, p + 1) << 8 |
                                                           byteAt(b, p + 2) << 16 | byteAt(b, p + 3) << 24);
    return nominal > 0 && nominal <= 2'000'000 ? nominal / 1000 : 0;  // beyond 2 Mbit/s: junk
}

}  // namespace

int sniffBitrateKbps(QByteArrayView audio) {
    if (const int vorbis = vorbisNominalKbps(audio)) {
        return vorbis;
    }
    if (audio.startsWith("OggS") && audio.indexOf(QByteArrayView("OpusHead", 8)) >= 0) {
        // Opus states no rate anywhere in its headers. Stations send 48 to
        // 160 kbit/s; sizing for the middle keeps the pre-buffer to a second
        // or two either way, where the byte-sized buffer would keep an Opus
        // station silent for a quarter of a minute.
        return kOpusAssumedKbps;
    }
    if (const int mpeg = chainedRate(audio, mpegFrame)) {
        return mpeg;
    }
    return chainedRate(audio, adtsFrame);
}

}  // namespace quira::engine
