#pragma once
// Splits an ICY (SHOUTcast/icecast) http body into audio and metadata.
// A pure codec: bytes in, audio bytes and metadata blocks out, in any chunking.
//
// With a metadata interval N the body is N audio bytes, one length byte L,
// L * 16 bytes of metadata text (NUL-padded), N audio bytes, and so on. An
// interval of 0 means the server sends no metadata: everything is audio.
// Empty blocks (L = 0, "nothing new") are not reported. A block's text has its
// NUL padding removed; its bytes are otherwise passed on as they came,
// garbage included: judging them is the reader's business.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <vector>

namespace quira::engine {

struct IcyMetaBlock {
    std::int64_t audioOffset = 0;  // audio bytes before this block, counted from the start
    QByteArray text;
};

class IcyDemuxer {
public:
    // Largest block the format can express: 255 * 16 bytes.
    static constexpr int kMaxMetaBytes = 255 * 16;

    // metaInterval <= 0: no metadata in the body. `audioOffsetBase` is added
    // to every offset, so a reconnected stream keeps counting where the
    // previous connection stopped.
    explicit IcyDemuxer(int metaInterval, std::int64_t audioOffsetBase = 0);

    // Appends the audio in `bytes` to `audio` and every non-empty metadata
    // block completed by them to `blocks`.
    void feed(QByteArrayView bytes, QByteArray* audio, std::vector<IcyMetaBlock>* blocks);

    int metaInterval() const { return m_interval; }
    // Audio bytes seen so far, including `audioOffsetBase`.
    std::int64_t audioOffset() const { return m_audioOffset; }

private:
    enum class State { Audio, Length, Meta };

    int m_interval;
    std::int64_t m_audioOffset;
    State m_state = State::Audio;
    int m_audioLeft;     // audio bytes until the next length byte
    int m_metaLeft = 0;  // metadata bytes still to come in this block
    QByteArray m_meta;
};

}  // namespace quira::engine
