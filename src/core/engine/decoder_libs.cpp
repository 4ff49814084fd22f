#include "core/engine/decoder_libs.h"

#include <mutex>

#include <dlfcn.h>

namespace quira::engine {
namespace {

// The symbol a header name stands for after macro expansion
// (mpg123_param -> "mpg123_param2"), so the table calls what a linked
// program would.
#define QUIRA_SYMBOL_NAME(fn) QUIRA_SYMBOL_NAME_(fn)
#define QUIRA_SYMBOL_NAME_(fn) #fn
#define QUIRA_RESOLVE(resolver, field, fn) (resolver).resolve(QUIRA_SYMBOL_NAME(fn), &(field))

template <typename Api>
struct Loaded {
    Api api{};
    bool ok = false;
    QString error;
};

// Opens one library by its versioned soname (the ABI the headers describe)
// and looks its functions up, remembering the first one missing.
class Resolver {
public:
    Resolver(const char* soname, const char* library, const char* users)
        : m_library(QString::fromLatin1(library)), m_users(QString::fromLatin1(users)) {
        m_handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (m_handle == nullptr) {
            const char* why = dlerror();
            m_error =
                QStringLiteral("%1 need %2, which could not be loaded: %3")
                    .arg(m_users, m_library, QString::fromLocal8Bit(why != nullptr ? why : soname));
        }
    }

    template <typename Fn>
    void resolve(const char* name, Fn* out) {
        if (m_handle == nullptr) {
            *out = nullptr;
            return;
        }
        *out = reinterpret_cast<Fn>(dlsym(m_handle, name));
        if (*out == nullptr && m_missing.isEmpty()) {
            m_missing = QString::fromLatin1(name);
        }
    }

    // True when the library opened and had every function; else `error`
    // says which part failed. A library missing a function stays loaded:
    // unloading one that may have started threads is not worth the bytes.
    bool finish(QString* error) const {
        if (m_handle == nullptr) {
            *error = m_error;
            return false;
        }
        if (!m_missing.isEmpty()) {
            *error = QStringLiteral("%1 need %2; the installed one lacks %3")
                         .arg(m_users, m_library, m_missing);
            return false;
        }
        return true;
    }

private:
    QString m_library;
    QString m_users;
    void* m_handle = nullptr;
    QString m_error;
    QString m_missing;
};

Loaded<SndfileApi> loadSndfile() {
    Loaded<SndfileApi> loaded;
    Resolver r("libsndfile.so.1", "libsndfile", "WAV and AIFF files");
    SndfileApi& a = loaded.api;
    QUIRA_RESOLVE(r, a.open_virtual, sf_open_virtual);
    QUIRA_RESOLVE(r, a.strerror, sf_strerror);
    QUIRA_RESOLVE(r, a.command, sf_command);
    QUIRA_RESOLVE(r, a.readf_float, sf_readf_float);
    QUIRA_RESOLVE(r, a.seek, sf_seek);
    QUIRA_RESOLVE(r, a.close, sf_close);
    loaded.ok = r.finish(&loaded.error);
    return loaded;
}

Loaded<OpenmptApi> loadOpenmpt() {
    Loaded<OpenmptApi> loaded;
    Resolver r("libopenmpt.so.0", "libopenmpt", "Tracker modules");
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

Loaded<Mpg123Api> loadMpg123() {
    Loaded<Mpg123Api> loaded;
    Resolver r("libmpg123.so.0", "libmpg123", "MP3 files");
    Mpg123Api& a = loaded.api;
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
    if (loaded.ok) {
        // Only old library versions need it, but it must run before any
        // handle is made; harmless on newer ones.
        init();
    }
    return loaded;
}

Loaded<VorbisfileApi> loadVorbisfile() {
    Loaded<VorbisfileApi> loaded;
    Resolver r("libvorbisfile.so.3", "libvorbisfile", "Ogg Vorbis files");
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

template <typename Api>
const Api* answer(const Loaded<Api>& loaded, QString* error) {
    if (!loaded.ok) {
        if (error != nullptr) {
            *error = loaded.error;
        }
        return nullptr;
    }
    return &loaded.api;
}

}  // namespace

const SndfileApi* sndfileApi(QString* error) {
    static std::once_flag once;
    static Loaded<SndfileApi> loaded;
    std::call_once(once, [] { loaded = loadSndfile(); });
    return answer(loaded, error);
}

const OpenmptApi* openmptApi(QString* error) {
    static std::once_flag once;
    static Loaded<OpenmptApi> loaded;
    std::call_once(once, [] { loaded = loadOpenmpt(); });
    return answer(loaded, error);
}

const Mpg123Api* mpg123Api(QString* error) {
    static std::once_flag once;
    static Loaded<Mpg123Api> loaded;
    std::call_once(once, [] { loaded = loadMpg123(); });
    return answer(loaded, error);
}

const VorbisfileApi* vorbisfileApi(QString* error) {
    static std::once_flag once;
    static Loaded<VorbisfileApi> loaded;
    std::call_once(once, [] { loaded = loadVorbisfile(); });
    return answer(loaded, error);
}

}  // namespace quira::engine
