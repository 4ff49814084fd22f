#pragma once
// The core decoders' libraries, each loaded when the first stream of its
// format opens. Most runs of the player decode one or two formats, and an
// idle window none: libsndfile alone brings libFLAC, libvorbisenc, libopus
// and libmp3lame along, libopenmpt is a large C++ library, and mapped at
// start they cost every process memory and start-up time. A library that is
// missing or broken fails only its own format, with a message naming it.
//
// Each getter returns the loaded table, or nullptr with `error` saying why
// (which format needs which library, and what the loader said). Tried once;
// later calls give the same answer. Threads: callable from any thread; the
// tables never change once loaded and the libraries are never unloaded.

#include <QString>

#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

namespace quira::engine {

// WAV and AIFF.
struct SndfileApi {
    decltype(&::sf_open_virtual) open_virtual;
    decltype(&::sf_strerror) strerror;
    decltype(&::sf_command) command;
    decltype(&::sf_readf_float) readf_float;
    decltype(&::sf_seek) seek;
    decltype(&::sf_close) close;
};
const SndfileApi* sndfileApi(QString* error = nullptr);

// Tracker modules, through libopenmpt's C interface (its C++ one cannot be
// reached by name lookup).
struct OpenmptApi {
    decltype(&::openmpt_module_create_from_memory2) module_create_from_memory2;
    decltype(&::openmpt_module_destroy) module_destroy;
    decltype(&::openmpt_module_set_repeat_count) module_set_repeat_count;
    decltype(&::openmpt_module_get_duration_seconds) module_get_duration_seconds;
    decltype(&::openmpt_module_read_interleaved_float_stereo) module_read_interleaved_float_stereo;
    decltype(&::openmpt_module_set_position_seconds) module_set_position_seconds;
    decltype(&::openmpt_free_string) free_string;
};
const OpenmptApi* openmptApi(QString* error = nullptr);

// MPEG audio layers 1-3; mpg123_init() has run once the table is returned.
// Some names are macros in mpg123.h (mpg123_param is mpg123_param2): the
// table holds what they stand for.
struct Mpg123Api {
    decltype(&::mpg123_new) new_handle;
    decltype(&::mpg123_delete) delete_handle;
    decltype(&::mpg123_plain_strerror) plain_strerror;
    decltype(&::mpg123_strerror) strerror;
    decltype(&::mpg123_param) param;
    decltype(&::mpg123_replace_reader_handle) replace_reader_handle;
    decltype(&::mpg123_open_handle) open_handle;
    decltype(&::mpg123_close) close;
    decltype(&::mpg123_getformat) getformat;
    decltype(&::mpg123_format_none) format_none;
    decltype(&::mpg123_format) format;
    decltype(&::mpg123_read) read;
    decltype(&::mpg123_seek) seek;
    decltype(&::mpg123_length) length;
    decltype(&::mpg123_info) info;
};
const Mpg123Api* mpg123Api(QString* error = nullptr);

// Ogg Vorbis.
struct VorbisfileApi {
    decltype(&::ov_open_callbacks) open_callbacks;
    decltype(&::ov_clear) clear;
    decltype(&::ov_info) info;
    decltype(&::ov_read_float) read_float;
    decltype(&::ov_pcm_seek) pcm_seek;
    decltype(&::ov_pcm_total) pcm_total;
};
const VorbisfileApi* vorbisfileApi(QString* error = nullptr);

}  // namespace quira::engine
