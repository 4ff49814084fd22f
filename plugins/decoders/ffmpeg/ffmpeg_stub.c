/*
 * The FFmpeg add-on as the player sees it: formats and content types only.
 * The decoding half, linked against FFmpeg, is loaded from beside this file
 * on the first open, so players that never meet these formats never map
 * FFmpeg. Stream handles are the backend's own; the stub just forwards.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <quira/plugin/decoder.h>
#include <stdio.h>
#include <string.h>

#define BACKEND_FILE "quira_ffmpeg_backend.so"
#define BACKEND_ENTRY "quira_ffmpeg_backend_entry"

static pthread_once_t backend_once = PTHREAD_ONCE_INIT;
static const quira_decoder_plugin* backend;
static char backend_error[256];

static const quira_decoder_plugin ffmpeg_plugin;

static void load_backend(void) {
    Dl_info self;
    if (!dladdr(&ffmpeg_plugin, &self) || !self.dli_fname) {
        snprintf(backend_error, sizeof backend_error, "cannot locate the FFmpeg add-on");
        return;
    }
    char path[4096];
    const char* slash = strrchr(self.dli_fname, '/');
    int folder = slash ? (int)(slash - self.dli_fname + 1) : 0;
    if (snprintf(path, sizeof path, "%.*s%s", folder, self.dli_fname, BACKEND_FILE) >=
        (int)sizeof path) {
        snprintf(backend_error, sizeof backend_error, "path too long");
        return;
    }
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        /* Truncating a long loader message is fine; it only explains. */
        snprintf(backend_error, sizeof backend_error, "FFmpeg libraries unavailable: %.200s",
                 why ? why : BACKEND_FILE);
        return;
    }
    quira_decoder_entry_fn entry = NULL;
    /* dlsym hands out an object pointer; copy it into the function pointer. */
    void* symbol = dlsym(handle, BACKEND_ENTRY);
    if (symbol)
        memcpy(&entry, &symbol, sizeof entry);
    const quira_decoder_plugin* found = entry ? entry(QUIRA_DECODER_ABI_VERSION) : NULL;
    if (!found || found->magic != QUIRA_DECODER_MAGIC ||
        found->abi_version != QUIRA_DECODER_ABI_VERSION || !found->open || !found->read ||
        !found->seek || !found->length || !found->close || (found->init && found->init() != 0)) {
        snprintf(backend_error, sizeof backend_error, "the FFmpeg backend does not match");
        dlclose(handle);
        return;
    }
    /* Kept loaded for good: streams may outlive any one caller. */
    backend = found;
}

static quira_decoder_stream* stub_open(const quira_io* io, quira_stream_info* info, char* error,
                                       size_t error_size) {
    pthread_once(&backend_once, load_backend);
    if (!backend) {
        snprintf(error, error_size, "%s", backend_error);
        return NULL;
    }
    return backend->open(io, info, error, error_size);
}

static int64_t stub_read(quira_decoder_stream* s, float* out, int64_t frames) {
    return backend->read(s, out, frames);
}

static int stub_seek(quira_decoder_stream* s, int64_t frame) {
    return backend->seek(s, frame);
}

static int64_t stub_length(quira_decoder_stream* s) {
    return backend->length(s);
}

static void stub_close(quira_decoder_stream* s) {
    backend->close(s);
}

static const quira_decoder_format ffmpeg_formats[] = {
    {"AAC", "*.aac;*.m4a;*.mp4;*.m4b"},
    {"WMA", "*.wma;*.asf"},
    {"APE", "*.ape;*.mac"},
    {"TTA", "*.tta"},
    {"Musepack", "*.mpc;*.mp+;*.mpp"},
};

static const char* const ffmpeg_content_types[] = {"audio/aac", "audio/aacp", "audio/mp4", NULL};

static const quira_decoder_plugin ffmpeg_plugin = {
    .magic = QUIRA_DECODER_MAGIC,
    .abi_version = QUIRA_DECODER_ABI_VERSION,
    .name = "FFmpeg decoder",
    .version = "1.0",
    .formats = ffmpeg_formats,
    .format_count = (int32_t)(sizeof ffmpeg_formats / sizeof ffmpeg_formats[0]),
    .content_types = ffmpeg_content_types,
    .open = stub_open,
    .read = stub_read,
    .seek = stub_seek,
    .length = stub_length,
    .close = stub_close,
};

QUIRA_PLUGIN_EXPORT const quira_decoder_plugin* quira_decoder_entry(uint32_t host_abi_version) {
    (void)host_abi_version;
    return &ffmpeg_plugin;
}
