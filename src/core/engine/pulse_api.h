#pragma once
// libpulse-simple (and through it libpulse), loaded when the first stream
// opens. Mapped at start, libpulse and libpulsecommon bring libsndfile and
// its codecs, libasyncns and more (about 1.7 MB resident) into a player that
// plays nothing yet; so the output reaches the sound server through this
// table.
//
// Threads: pulseApi() may be called from any thread; the table never
// changes once loaded and the library is never unloaded (libpulse starts
// threads of its own).

#include <QString>

#include <pulse/error.h>
#include <pulse/sample.h>
#include <pulse/simple.h>

namespace quira::engine {

struct PulseApi {
    decltype(&::pa_simple_new) simple_new;
    decltype(&::pa_simple_free) simple_free;
    decltype(&::pa_simple_write) simple_write;
    decltype(&::pa_simple_get_latency) simple_get_latency;
    decltype(&::pa_simple_flush) simple_flush;
    decltype(&::pa_simple_drain) simple_drain;
    // These two live in libpulse, which libpulse-simple loads.
    decltype(&::pa_strerror) strerror;
    decltype(&::pa_bytes_per_second) bytes_per_second;
};

// The loaded library, or nullptr with `error` saying why. Tried once; later
// calls give the same answer.
const PulseApi* pulseApi(QString* error = nullptr);

}  // namespace quira::engine
