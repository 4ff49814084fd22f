#pragma once
// The bit rate of a compressed audio stream, read from its first bytes, so the
// network buffer can be sized in time rather than bytes when the server does
// not state it (icecast fed by ffmpeg sends no icy-br). Pure, no I/O.
//
// Knows MPEG audio (MP1/MP2/MP3; three frames must chain, so random bytes and
// ID3 tags do not fool it), AAC in ADTS frames (three chained frames,
// averaged) and Ogg Vorbis (the nominal rate of its identification header).
// Ogg Opus states no rate: a typical station's is assumed.

#include <QByteArrayView>

namespace quira::engine {

// kbit/s, or 0 when the bytes do not show a known format yet.
int sniffBitrateKbps(QByteArrayView audio);

}  // namespace quira::engine
