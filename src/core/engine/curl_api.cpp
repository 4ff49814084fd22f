/*
 * Resolves libcurl's entry points by name into a CurlApi table the first time a caller asks, then
 * runs curl_global_init once. The table is marked usable only when every symbol resolved and
 * global initialisation succeeded. curlApi() keeps the outcome in a function-local static, which
 * C++ initialises exactly once even when first callers race, so later calls return the same table
 * or the same failure.
 */
#include "core/engine/curl_api.h"

#include "core/engine/lazy_library.h"

namespace quira::engine {
namespace {

LoadedLibrary<CurlApi> load() {
    LoadedLibrary<CurlApi> loaded;
    // The soname of libcurl 7.x and 8.x alike; the plain name is the
    // development link, present where only a newer library was installed.
    LibraryResolver r({"libcurl.so.4", "libcurl.so"}, "libcurl", "Internet streams");
    CurlApi& a = loaded.api;
    QUIRA_RESOLVE(r, a.global_init, curl_global_init);
    QUIRA_RESOLVE(r, a.easy_init, curl_easy_init);
    QUIRA_RESOLVE(r, a.easy_cleanup, curl_easy_cleanup);
    QUIRA_RESOLVE(r, a.easy_setopt, curl_easy_setopt);
    QUIRA_RESOLVE(r, a.easy_getinfo, curl_easy_getinfo);
    QUIRA_RESOLVE(r, a.easy_pause, curl_easy_pause);
    QUIRA_RESOLVE(r, a.easy_perform, curl_easy_perform);
    QUIRA_RESOLVE(r, a.easy_strerror, curl_easy_strerror);
    QUIRA_RESOLVE(r, a.multi_init, curl_multi_init);
    QUIRA_RESOLVE(r, a.multi_cleanup, curl_multi_cleanup);
    QUIRA_RESOLVE(r, a.multi_add_handle, curl_multi_add_handle);
    QUIRA_RESOLVE(r, a.multi_remove_handle, curl_multi_remove_handle);
    QUIRA_RESOLVE(r, a.multi_perform, curl_multi_perform);
    QUIRA_RESOLVE(r, a.multi_info_read, curl_multi_info_read);
    QUIRA_RESOLVE(r, a.multi_poll, curl_multi_poll);
    QUIRA_RESOLVE(r, a.multi_wakeup, curl_multi_wakeup);
    QUIRA_RESOLVE(r, a.slist_append, curl_slist_append);
    QUIRA_RESOLVE(r, a.slist_free_all, curl_slist_free_all);
    // When a symbol is missing we return here, so global_init is never called through a pointer
    // that was not filled, and ok stays false.
    if (!r.finish(&loaded.error, " 7.68 or newer")) {
        return loaded;
    }
    // A failed global initialisation also leaves ok false, so callers see it the same way as a
    // missing library.
    if (a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loaded.error = QStringLiteral("libcurl could not be initialised");
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

}  // namespace

const CurlApi* curlApi(QString* error) {
    static const LoadedLibrary<CurlApi> loaded = load();
    return LoadedApi(loaded, error);
}

}  // namespace quira::engine
