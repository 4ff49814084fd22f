#pragma once
// A decoder turns a ByteSource into interleaved 32-bit float samples in the
// range -1..1. The core formats (MP3/MP2/MP1, Ogg Vorbis, WAV/AIFF, tracker
// modules) have decoders of their own; add-ons (addon_registry.h) supply the
// rest through the same interface.
//
// Threads: a decoder is created, used and destroyed on one thread at a time
// (the stream's decoding thread). Ownership: it owns its ByteSource.
// Errors: read() returns frames decoded, 0 at the end, -1 on a fatal error;
// a damaged frame in the middle is skipped, never fatal.

#include <QString>

#include <cstdint>
#include <memory>

#include "core/engine/byte_source.h"

namespace quira::engine {

struct AudioFormat {
    int sampleRate = 0;
    int channels = 0;
};

class Decoder {
public:
    virtual ~Decoder() = default;

    virtual AudioFormat format() const = 0;
    // Fills up to `frames` frames (frames * channels floats).
    virtual std::int64_t read(float* out, std::int64_t frames) = 0;
    // Seeks to a frame; false when the source cannot seek.
    virtual bool seek(std::int64_t frame) = 0;
    // Total frames, -1 when unknown (live streams).
    virtual std::int64_t lengthFrames() const = 0;
    // Bytes of the underlying file or stream, -1 when unknown.
    virtual std::int64_t sourceBytes() const { return -1; }
    virtual QString formatName() const = 0;  // "MP3", "OGG", "FLAC", ...
};

}  // namespace quira::engine
