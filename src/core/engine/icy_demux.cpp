/*
 * Separates an ICY body into audio and metadata with a three-state machine (Audio, Length, Meta).
 * The byte counters and any partial block are kept in members between feed() calls, so the body
 * may arrive in chunks of any size. Audio bytes are copied straight out and counted, while
 * metadata text is collected until its declared length is met.
 */
#include "core/engine/icy_demux.h"

#include <algorithm>

namespace quira::engine {

// A negative interval is clamped to 0, which feed() treats as pure audio. m_audioLeft starts at
// the full interval, so the first length byte follows exactly N audio bytes.
IcyDemuxer::IcyDemuxer(int metaInterval, std::int64_t audioOffsetBase)
    : m_interval(std::max(metaInterval, 0)),
      m_audioOffset(audioOffsetBase),
      m_audioLeft(m_interval) {}

void IcyDemuxer::feed(QByteArrayView bytes, QByteArray* audio, std::vector<IcyMetaBlock>* blocks) {
    if (m_interval == 0) {
        audio->append(bytes);
        m_audioOffset += bytes.size();
        return;
    }
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        switch (m_state) {
        case State::Audio: {
            const qsizetype take = std::min<qsizetype>(m_audioLeft, n - i);
            audio->append(bytes.sliced(i, take));
            i += take;
            m_audioLeft -= static_cast<int>(take);
            m_audioOffset += take;
            if (m_audioLeft == 0) {
                m_state = State::Length;
            }
            break;
        }
        case State::Length: {
            // The length byte counts 16-byte units: a byte of 3 means 48 metadata bytes, and 255
            // gives the largest block of 4080 bytes.
            m_metaLeft = static_cast<unsigned char>(bytes[i]) * 16;
            ++i;
            m_meta.clear();
            if (m_metaLeft == 0) {
                m_state = State::Audio;
                m_audioLeft = m_interval;
            } else {
                m_state = State::Meta;
            }
            break;
        }
        case State::Meta: {
            const qsizetype take = std::min<qsizetype>(m_metaLeft, n - i);
            m_meta.append(bytes.sliced(i, take));
            i += take;
            m_metaLeft -= static_cast<int>(take);
            if (m_metaLeft == 0) {
                qsizetype end = m_meta.size();
                // Trailing NULs are padding; a block made only of NULs trims to 0 and is not
                // reported.
                while (end > 0 && m_meta[end - 1] == '\0') {
                    --end;
                }
                if (end > 0) {
                    // The offset counts audio bytes before the block, including the base: with
                    // interval 8000 and base 0, the first block gets offset 8000.
                    blocks->push_back({m_audioOffset, m_meta.left(end)});
                }
                m_meta.clear();
                m_state = State::Audio;
                m_audioLeft = m_interval;
            }
            break;
        }
        }
    }
}

}  // namespace quira::engine
