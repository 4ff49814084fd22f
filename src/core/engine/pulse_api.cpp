#include "core/engine/pulse_api.h"

#include "core/engine/lazy_library.h"

namespace quira::engine {
namespace {

LoadedLibrary<PulseApi> load() {
    LoadedLibrary<PulseApi> loaded;
    // dlsym on this handle also searches what it loaded, so libpulse's own
    // functions are found through it.
    LibraryResolver r({"libpulse-simple.so.0"}, "libpulse-simple", "PulseAudio streams");
    PulseApi& a = loaded.api;
    QUIRA_RESOLVE(r, a.simple_new, pa_simple_new);
    QUIRA_RESOLVE(r, a.simple_free, pa_simple_free);
    QUIRA_RESOLVE(r, a.simple_write, pa_simple_write);
    QUIRA_RESOLVE(r, a.simple_get_latency, pa_simple_get_latency);
    QUIRA_RESOLVE(r, a.simple_flush, pa_simple_flush);
    QUIRA_RESOLVE(r, a.simple_drain, pa_simple_drain);
    QUIRA_RESOLVE(r, a.strerror, pa_strerror);
    QUIRA_RESOLVE(r, a.bytes_per_second, pa_bytes_per_second);
    loaded.ok = r.finish(&loaded.error);
    return loaded;
}

}  // namespace

const PulseApi* pulseApi(QString* error) {
    static const LoadedLibrary<PulseApi> loaded = load();
    return LoadedApi(loaded, error);
}

}  // namespace quira::engine
