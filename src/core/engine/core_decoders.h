#pragma once
// The decoders of the core formats, each over a ByteSource:
//   MP3/MP2/MP1 (libmpg123), Ogg Vorbis (libvorbisfile), WAV/AIFF (libsndfile)
//   and tracker modules (libopenmpt, rendered at `moduleRate`, stereo).
// A non-seekable source (a network stream) works for MP3 and Ogg: the decoder
// then resynchronises on the next frame and reports an unknown length.
//
// Threads and errors as in decoder.h. The open functions return nullptr and
// set `error` when the bytes are not of their format; no decoder throws.

#include <QString>

#include <memory>

#include "core/engine/decoder.h"

namespace quira::engine {

enum class CoreFormat { Mpeg, Vorbis, Sndfile, Module };

std::unique_ptr<Decoder> openMpegDecoder(std::unique_ptr<ByteSource> source, QString* error);
std::unique_ptr<Decoder> openVorbisDecoder(std::unique_ptr<ByteSource> source, QString* error);
std::unique_ptr<Decoder> openSndfileDecoder(std::unique_ptr<ByteSource> source, QString* error);
std::unique_ptr<Decoder> openModuleDecoder(std::unique_ptr<ByteSource> source, int moduleRate,
                                           QString* error);

std::unique_ptr<Decoder> openCoreDecoder(CoreFormat format, std::unique_ptr<ByteSource> source,
                                         int moduleRate, QString* error);

// Which core format a name's extension ("song.MP3") belongs to; false for others.
bool coreFormatForName(const QString& name, CoreFormat* format);
// Guesses from the first bytes (ID3/frame sync, "OggS", "RIFF"/"FORM"); false when unsure.
bool sniffCoreFormat(const QByteArray& head, CoreFormat* format);

}  // namespace quira::engine
