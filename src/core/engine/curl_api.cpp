#include "core/engine/curl_api.h"

#include <dlfcn.h>

#include <mutex>

namespace quira::engine {
namespace {

struct Loaded {
    CurlApi api{};
    bool ok = false;
    QString error;
};

template <typename Fn>
bool resolve(void* library, const char* name, Fn* out, QString* missing) {
    *out = reinterpret_cast<Fn>(dlsym(library, name));
    if (*out == nullptr && missing->isEmpty()) {
        *missing = QString::fromLatin1(name);
    }
    return *out != nullptr;
}

Loaded load() {
    Loaded loaded;
    // The soname of libcurl 7.x and 8.x alike; the plain name is the
    // development link, present where only a newer library was installed.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        library = dlopen("libcurl.so", RTLD_NOW | RTLD_LOCAL);
    }
    if (library == nullptr) {
        const char* why = dlerror();
        loaded.error = QStringLiteral("Internet streams need libcurl, which could not be loaded: %1")
                           .arg(QString::fromLocal8Bit(why != nullptr ? why : "libcurl.so.4"));
        return loaded;
    }
    CurlApi& a = loaded.api;
    QString missing;
    bool ok = true;
    ok &= resolve(library, "curl_global_init", &a.global_init, &missing);
    ok &= resolve(library, "curl_easy_init", &a.easy_init, &missing);
    ok &= resolve(library, "curl_easy_cleanup", &a.easy_cleanup, &missing);
    ok &= resolve(library, "curl_easy_setopt", &a.easy_setopt, &missing);
    ok &= resolve(library, "curl_easy_getinfo", &a.easy_getinfo, &missing);
    ok &= resolve(library, "curl_easy_pause", &a.easy_pause, &missing);
    ok &= resolve(library, "curl_easy_strerror", &a.easy_strerror, &missing);
    ok &= resolve(library, "curl_multi_init", &a.multi_init, &missing);
    ok &= resolve(library, "curl_multi_cleanup", &a.multi_cleanup, &missing);
    ok &= resolve(library, "curl_multi_add_handle", &a.multi_add_handle, &missing);
    ok &= resolve(library, "curl_multi_remove_handle", &a.multi_remove_handle, &missing);
    ok &= resolve(library, "curl_multi_perform", &a.multi_perform, &missing);
    ok &= resolve(library, "curl_multi_info_read", &a.multi_info_read, &missing);
    ok &= resolve(library, "curl_multi_poll", &a.multi_poll, &missing);
    ok &= resolve(library, "curl_multi_wakeup", &a.multi_wakeup, &missing);
    ok &= resolve(library, "curl_slist_append", &a.slist_append, &missing);
    ok &= resolve(library, "curl_slist_free_all", &a.slist_free_all, &missing);
    if (!ok) {
        // Kept loaded: unloading a library that may have started threads
        // is not worth the risk for the few bytes.
        loaded.error = QStringLiteral("Internet streams need libcurl 7.68 or newer; the installed one lacks %1")
                           .arg(missing);
        return loaded;
    }
    if (a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loaded.error = QStringLiteral("libcurl could not be initialised");
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

}  // namespace

const CurlApi* curlApi(QString* error) {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.ok) {
        if (error != nullptr) {
            *error = loaded.error;
        }
        return nullptr;
    }
    return &loaded.api;
}

}  // namespace quira::engine
