/*
 * For add-ons whose codec library is loaded on the first open rather than
 * linked: the player loads every add-on at start, and a linked codec library
 * (with whatever it links in turn) would sit in every idle player that never
 * plays the format. The add-on is built against the library's headers only,
 * keeps a table of the functions it calls, and fills it here once.
 *
 *     static struct { CODEC_FN(FLAC__stream_decoder_new); ... } flac;
 *     static const codec_symbol symbols[] = {CODEC_SYMBOL(flac, FLAC__stream_decoder_new)};
 *
 * The table's members have the header's own types (CODEC_FN), so a call
 * through it is checked by the compiler as a direct call would be.
 *
 * The FFmpeg add-on splits into a stub and a linked backend module instead:
 * it calls far more functions, across four libraries whose sonames change
 * with every release. Here a table of about ten calls keeps each add-on one
 * file, with nothing beside it to go missing.
 */
#ifndef QUIRA_CODEC_LIBRARY_H
#define QUIRA_CODEC_LIBRARY_H

#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#define CODEC_FN(fn) __typeof__(&fn) fn
#define CODEC_SYMBOL(table, fn) \
    { #fn, &(table).fn }

typedef struct codec_symbol {
    const char* name;
    void* slot; /* where the function pointer goes */
} codec_symbol;

/* Opens `soname` and fills every slot. Returns 0, or -1 with `error` saying
 * in one line what is missing (`library` names it for the user). The library
 * stays loaded for good: streams and any threads it starts may outlive every
 * caller. */
static inline int codec_library_load(const char* library, const char* soname,
                                     const codec_symbol* symbols, size_t count, char* error,
                                     size_t error_size) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        /* The loader's message is long; truncating it only loses detail. */
        snprintf(error, error_size, "%s is not installed: %.200s", library, why ? why : soname);
        return -1;
    }
    for (size_t i = 0; i < count; ++i) {
        void* address = dlsym(handle, symbols[i].name);
        if (!address) {
            snprintf(error, error_size, "%s (%s) is too old: it lacks %s", library, soname,
                     symbols[i].name);
            dlclose(handle);
            return -1;
        }
        /* dlsym hands out an object pointer; copy it into the function pointer. */
        memcpy(symbols[i].slot, &address, sizeof address);
    }
    return 0;
}

#endif /* QUIRA_CODEC_LIBRARY_H */
