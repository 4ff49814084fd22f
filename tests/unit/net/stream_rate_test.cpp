/*
 * Checks sniffBitrateKbps against byte buffers built in memory: repeated MPEG audio frames, ADTS
 * frames, an Ogg page with a Vorbis identification header, and inputs that must give 0. Small
 * helpers build each buffer from a header plus filler. The test compares the returned kilobits per
 * second with each case's expected value and labels any failure with the case name. The Opus case
 * expects a nonzero rate even though its bytes state none.
 */
#include "core/engine/stream_rate.h"

#include "support/scripted_http_server.h"
#include "support/test_support.h"

using quira::engine::sniffBitrateKbps;

namespace {

// `count` frames of `length` bytes, each opening with `header`.
QByteArray frames(const QByteArray& header, int length, int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        // Filler of 0x55 pads each frame after its header, so length must be at least
        // header.size(). For example, a 4-byte header with length 417 adds 413 filler bytes.
        out += header + QByteArray(length - header.size(), '\x55');
    }
    return out;
}

QByteArray adtsHeader(int frameLength, int srIndex) {
    // The 13-bit frame length is spread over three bytes: its top 2 bits go into h[3], the next 8
    // into h[4] and the low 3 into the top of h[5]. For 372 that gives 0, 46 and 0x9F.
    QByteArray h(7, '\0');
    h[0] = char(0xFF);
    h[1] = char(0xF1);  // MPEG-4, layer 0, no CRC
    h[2] = char((1 << 6) | (srIndex << 2));  // AAC LC
    h[3] = char((2 << 6) | ((frameLength >> 11) & 3));  // stereo
    h[4] = char((frameLength >> 3) & 0xFF);
    h[5] = char(((frameLength & 7) << 5) | 0x1F);
    h[6] = char(0xFC);
    return h;
}

QByteArray vorbisHead(int nominal) {
    QByteArray id("\x01vorbis", 7);
    auto le32 = [](int v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i) {
            b[i] = char((v >> (8 * i)) & 0xFF);
        }
        return b;
    };
    // OggS plus 24 zero bytes come first, then the Vorbis fields version, channels, sample rate,
    // and maximum, nominal and minimum bitrate. le32 writes little-endian, so 160000 becomes 00 71
    // 02 00.
    return QByteArray("OggS") + QByteArray(24, '\0') + id + le32(0) + QByteArray(1, '\2') + le32(44100) +
           le32(0) + le32(nominal) + le32(0);
}

TEST(StreamRate, ReadsTheRateOfKnownFormats) {
    struct Case {
        const char* what;
        QByteArray bytes;
        int kbps;
    };
    // These are four frames; a later case with only two frames must give 0. The mid(100) case
    // starts inside the first frame, so a rate is only found from a later header.
    const QByteArray mp3 = frames(QByteArray("\xFF\xFB\x90\x64", 4), 417, 4);
    const Case cases[] = {
        {"MP3 128k 44.1k", mp3, 128},
        {"MP3 joined mid-frame", mp3.mid(100), 128},
        {"MP3 behind an ID3 tag", QByteArray("ID3\x04\x00\x00\x00\x00\x00\x10", 10) + QByteArray(16, 'x') + mp3, 128},
        {"MP3 320k 48k", frames(QByteArray("\xFF\xFB\xE4\x00", 4), 960, 3), 320},
        {"MPEG-2 layer III 64k 22.05k", frames(QByteArray("\xFF\xF3\x80\x00", 4), 208, 3), 64},
        {"MP2 192k 48k", frames(QByteArray("\xFF\xFD\xA4\x00", 4), 576, 3), 192},
        {"AAC ADTS 44.1k", frames(adtsHeader(372, 4), 372, 3), 128},
        {"Ogg Vorbis nominal 160k", vorbisHead(160000), 160},
        {"two MP3 frames only", frames(QByteArray("\xFF\xFB\x90\x64", 4), 417, 2), 0},
        {"pattern bytes", quira::test::patternBytes(0, 20000), 0},
        {"nothing", QByteArray(), 0},
        {"Ogg without Vorbis", QByteArray("OggS") + QByteArray(100, '\0'), 0},
        // Opus states no rate: a typical station's, so the buffer is sized in time.
        {"Ogg Opus", QByteArray("OggS") + QByteArray(24, '\0') + "OpusHead" + QByteArray(11, '\1'), 96},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sniffBitrateKbps(c.bytes), c.kbps) << c.what;
    }
}

}  // namespace
