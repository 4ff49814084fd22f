#pragma once
// libcurl, loaded on first use. Playing local files never needs the network,
// and libcurl brings its TLS, ssh, ldap and kerberos libraries along: loaded
// at start they cost every run of the player a few megabytes and milliseconds.
// So the reader reaches curl through this table, filled when the first URL
// stream opens.
//
// Threads: curlApi() may be called from any thread; the table never changes
// once loaded and the library is never unloaded.

#include <QString>

#include <curl/curl.h>

namespace quira::engine {

struct CurlApi {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_pause) easy_pause;
    decltype(&::curl_easy_perform) easy_perform;  // the connectivity probe's one https GET
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_wakeup) multi_wakeup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// The loaded and initialised library, or nullptr with `error` saying why
// (the library is missing or too old). Tried once; later calls give the same
// answer.
const CurlApi* curlApi(QString* error = nullptr);

}  // namespace quira::engine
