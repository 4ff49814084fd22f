/*
 * Quira add-on decoder interface, version 1.
 *
 * An add-on decoder is a shared object named bass<name>.so in the program
 * folder (the scan skips names holding "x.so", "ow.so", "sp.so" or "enc.so",
 * which belong to effect, visualisation, mixer and encoder modules). It exports one C function,
 * QUIRA_DECODER_ENTRY_NAME, that returns a static descriptor: the add-on's name, the formats it
 * declares (a name and
 * ";"-joined extension masks such as "*.flac;*.fla"), the content types it
 * takes for network streams, and the functions that open, read, seek, measure
 * and close a stream. The host reads its bytes through a quira_io it supplies.
 * plugins/decoders/template/ is a complete add-on to start from. Written in
 * C++, an add-on declares its entry extern "C" and catches everything inside.
 *
 * Versions: the host calls the entry with its own QUIRA_DECODER_ABI_VERSION;
 * an add-on that cannot serve that host returns NULL. The host then checks
 * magic == QUIRA_DECODER_MAGIC and that abi_version lies within
 * QUIRA_DECODER_ABI_MIN..QUIRA_DECODER_ABI_VERSION before it calls init or
 * anything else. New members are only ever added in place of reserved ones
 * (which add-ons leave zero), so a newer host still loads an older add-on.
 *
 * Threads: init runs once, on the loading thread, before any open. A stream
 * is opened, used and closed on one thread at a time, but different streams
 * may live on different threads at once: an add-on keeps no per-stream state
 * in globals. The io callbacks are called only on the thread that is inside
 * open/read/seek at that moment.
 *
 * Ownership: the descriptor and every string it points to stay valid while
 * the module is loaded (the host never unloads an add-on it accepted). The
 * quira_io passed to open, and the object behind it, outlive the stream until
 * close; the add-on never frees them. Strings are UTF-8.
 *
 * Units: samples are interleaved 32-bit float, nominally -1..1; positions and
 * lengths are in frames (one sample per channel); io offsets are in bytes from
 * the start of the source.
 *
 * Errors: values only. open returns NULL and writes a short reason into its
 * error buffer (always NUL-terminated, may be truncated); read returns the
 * frames written, 0 at the end and a negative value on a fatal error; a
 * damaged frame in the middle is skipped, not fatal. No C++ exception, longjmp
 * or signal may cross this interface.
 */
#ifndef QUIRA_PLUGIN_DECODER_H
#define QUIRA_PLUGIN_DECODER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUIRA_DECODER_MAGIC 0x51444543u /* "QDEC" */
#define QUIRA_DECODER_ABI_VERSION 1u    /* what this header describes */
#define QUIRA_DECODER_ABI_MIN 1u        /* the oldest the host still loads */
#define QUIRA_DECODER_ENTRY_NAME "quira_decoder_entry"

#if defined(__GNUC__)
#define QUIRA_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define QUIRA_PLUGIN_EXPORT
#endif

/* The host's byte source. read returns the bytes read, 0 at the end and -1 on
 * an error; seek is absolute and returns 0, or -1 when it failed or the
 * source cannot seek; size is -1 when unknown (live streams). */
typedef struct quira_io {
    void* user;
    int64_t (*read)(void* user, void* buffer, int64_t size);
    int (*seek)(void* user, int64_t offset);
    int64_t (*tell)(void* user);
    int64_t (*size)(void* user);
    int seekable; /* 0 for live network streams */
    int reserved_int;
    const char* name;         /* file path or URL, for extension hints */
    const char* content_type; /* HTTP content type, "" when none */
    void* reserved[6];
} quira_io;

typedef struct quira_decoder_format {
    const char* name; /* "FLAC" */
    const char* exts; /* "*.flac;*.fla" */
} quira_decoder_format;

/* Filled by open. */
typedef struct quira_stream_info {
    int32_t sample_rate;
    int32_t channels;
    int64_t length_frames; /* -1 when unknown */
    char format_name[32];  /* the format actually found, e.g. "AAC" */
    int64_t reserved[6];
} quira_stream_info;

typedef struct quira_decoder_stream quira_decoder_stream; /* the add-on's own */

typedef struct quira_decoder_plugin {
    uint32_t magic;       /* QUIRA_DECODER_MAGIC */
    uint32_t abi_version; /* QUIRA_DECODER_ABI_VERSION the add-on was built with */
    const char* name;     /* "FLAC decoder" */
    const char* version;  /* free text */
    const quira_decoder_format* formats;
    int32_t format_count;
    int32_t reserved_int;
    const char* const* content_types; /* NULL-terminated list, or NULL */

    /* Optional: 0 on success; a failure makes the host refuse the add-on. */
    int (*init)(void);
    quira_decoder_stream* (*open)(const quira_io* io, quira_stream_info* info, char* error,
                                  size_t error_size);
    int64_t (*read)(quira_decoder_stream* stream, float* out, int64_t frames);
    int (*seek)(quira_decoder_stream* stream, int64_t frame); /* 0 or -1 */
    int64_t (*length)(quira_decoder_stream* stream);          /* frames, -1 unknown */
    void (*close)(quira_decoder_stream* stream);

    void* reserved[8];
} quira_decoder_plugin;

typedef const quira_decoder_plugin* (*quira_decoder_entry_fn)(uint32_t host_abi_version);

#ifdef __cplusplus
}
#endif

#endif /* QUIRA_PLUGIN_DECODER_H */
