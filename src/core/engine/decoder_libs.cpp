/*
 * Loads each core decoder library separately into its own function table when a stream of that
 * format first asks for it. Each loader names the library file, resolves every symbol into the
 * table and sets ok from whether all of them were found. Each getter holds its loader's result in
 * a function-local static, so a library is tried at most once, racing first callers share one
 * attempt, and a failure is answered the same way afterwards. One library failing leaves the
 * others usable.
 */
#include "core/engine/decoder_libs.h"

#include "core/engine/lazy_library.h"

namespace quira::engine {
namespace {

LoadedLibrary<SndfileApi> loadSndfile() {
    LoadedLibrary<SndfileApi> loaded;
    // Only this one soname is tried, so a system with just a different major version of the
    // library fails this format.
    LibraryResolver r({"libsndfile.so.1"}, "libsndfile", "WAV and AIFF files");
    SndfileApi& a = loaded.api;
    QUIRA_RESOLVE(r, a.open_virtual, sf_open_virtual);
    QUIRA_RESOLVE(r, a.strerror, sf_strerror);
    QUIRA_RESOLVE(r, a.command, sf_command);
    QUIRA_RESOLVE(r, a.readf_float, sf_readf_float);
    QUIRA_RESOLVE(r, a.seek, sf_seek);
    QUIRA_RESOLVE(r, a.close, sf_close);
    // ok is whatever finish reports; this library needs no initialisation call after loading.
    loaded.ok = r.finish(&loaded.error);
    return loaded;
}

LoadedLibrary<OpenmptApi> loadOpenmpt() {
    LoadedLibrary<OpenmptApi> loaded;
    LibraryResolver r({"libopenmpt.so.0"}, "libopenmpt", "Tracker modules");
    OpenmptApi& a = loaded.api;
    QUIRA_RESOLVE(r, a.module_create_from_memory2, openmpt_module_create_from_memory2);
    QUIRA_RESOLVE(r, a.module_destroy, openmpt_module_destroy);
    QUIRA_RESOLVE(r, a.module_set_repeat_count, openmpt_module_set_repeat_count);
    QUIRA_RESOLVE(r, a.module_get_duration_seconds, openmpt_module_get_duration_seconds);
    QUIRA_RESOLVE(r, a.module_read_interleaved_float_stereo,
                  openmpt_module_read_interleaved_float_stereo);
    QUIRA_RESOLVE(r, a.module_set_position_seconds, openmpt_module_set_position_seconds);
    QUIRA_RESOLVE(r, a.free_string, openmpt_free_string);
    loaded.ok = r.finish(&loaded.error);
    return loaded;
}

LoadedLibrary<Mpg123Api> loadMpg123() {
    LoadedLibrary<Mpg123Api> loaded;
    LibraryResolver r({"libmpg123.so.0"}, "libmpg123", "MP3 files");
    Mpg123Api& a = loaded.api;
    // mpg123_init is resolved into a local rather than the table, because it is called only here,
    // once, right after loading.
    decltype(&::mpg123_init) init = nullptr;
    QUIRA_RESOLVE(r, init, mpg123_init);
    QUIRA_RESOLVE(r, a.new_handle, mpg123_new);
    QUIRA_RESOLVE(r, a.delete_handle, mpg123_delete);
    QUIRA_RESOLVE(r, a.plain_strerror, mpg123_plain_strerror);
    QUIRA_RESOLVE(r, a.strerror, mpg123_strerror);
    QUIRA_RESOLVE(r, a.param, mpg123_param);
    QUIRA_RESOLVE(r, a.replace_reader_handle, mpg123_replace_reader_handle);
    QUIRA_RESOLVE(r, a.open_handle, mpg123_open_handle);
    QUIRA_RESOLVE(r, a.close, mpg123_close);
    QUIRA_RESOLVE(r, a.getformat, mpg123_getformat);
    QUIRA_RESOLVE(r, a.format_none, mpg123_format_none);
    QUIRA_RESOLVE(r, a.format, mpg123_format);
    QUIRA_RESOLVE(r, a.read, mpg123_read);
    QUIRA_RESOLVE(r, a.seek, mpg123_seek);
    QUIRA_RESOLVE(r, a.length, mpg123_length);
    QUIRA_RESOLVE(r, a.info, mpg123_info);
    loaded.ok = r.finish(&loaded.error);
    // init() runs only when every symbol resolved, so it is never called through a null pointer.
    // Because it runs inside the static's initialisation in mpg123Api(), it runs before any caller
    // receives the table and so before any handle can be made.
    if (loaded.ok) {
        // Only old library versions need it, but it must run before any
        // handle is made; harmless on newer ones.
        init();
    }
    return loaded;
}

LoadedLibrary<VorbisfileApi> loadVorbisfile() {
    LoadedLibrary<VorbisfileApi> loaded;
    LibraryResolver r({"libvorbisfile.so.3"}, "libvorbisfile", "Ogg Vorbis files");
    VorbisfileApi& a = loaded.api;
    QUIRA_RESOLVE(r, a.open_callbacks, ov_open_callbacks);
    QUIRA_RESOLVE(r, a.clear, ov_clear);
    QUIRA_RESOLVE(r, a.info, ov_info);
    QUIRA_RESOLVE(r, a.read_float, ov_read_float);
    QUIRA_RESOLVE(r, a.pcm_seek, ov_pcm_seek);
    QUIRA_RESOLVE(r, a.pcm_total, ov_pcm_total);
    loaded.ok = r.finish(&loaded.error);
    return loaded;
}

}  // namespace

const SndfileApi* sndfileApi(QString* error) {
    static const LoadedLibrary<SndfileApi> loaded = loadSndfile();
    return LoadedApi(loaded, error);
}

const OpenmptApi* openmptApi(QString* error) {
    static const LoadedLibrary<OpenmptApi> loaded = loadOpenmpt();
    return LoadedApi(loaded, error);
}

// A non-null result means loadMpg123 returned with ok set, so mpg123_init has already run.
const Mpg123Api* mpg123Api(QString* error) {
    static const LoadedLibrary<Mpg123Api> loaded = loadMpg123();
    return LoadedApi(loaded, error);
}

const VorbisfileApi* vorbisfileApi(QString* error) {
    static const LoadedLibrary<VorbisfileApi> loaded = loadVorbisfile();
    return LoadedApi(loaded, error);
}

}  // namespace quira::engine
