/*
 * WavPack add-on decoder over libwavpack, reading through the host's
 * quira_io. libwavpack unpacks to 32-bit integers (or float bit patterns for
 * float files, normalised to +-1 on open); we scale them to float.
 * libwavpack is opened on the first stream, not linked: a player that never
 * plays WavPack never maps it.
 */
#include <math.h>
#include <pthread.h>
#include <quira/plugin/decoder.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wavpack/wavpack.h>

#include "codec_library.h"

/* Every libwavpack function this add-on calls, and only through here. */
static struct {
    CODEC_FN(WavpackOpenFileInputEx64);
    CODEC_FN(WavpackCloseFile);
    CODEC_FN(WavpackGetNumChannels);
    CODEC_FN(WavpackGetSampleRate);
    CODEC_FN(WavpackGetBytesPerSample);
    CODEC_FN(WavpackGetMode);
    CODEC_FN(WavpackGetNumSamples64);
    CODEC_FN(WavpackUnpackSamples);
    CODEC_FN(WavpackSeekSample64);
} wavpack;

static const codec_symbol wavpack_symbols[] = {
    CODEC_SYMBOL(wavpack, WavpackOpenFileInputEx64), CODEC_SYMBOL(wavpack, WavpackCloseFile),
    CODEC_SYMBOL(wavpack, WavpackGetNumChannels),    CODEC_SYMBOL(wavpack, WavpackGetSampleRate),
    CODEC_SYMBOL(wavpack, WavpackGetBytesPerSample), CODEC_SYMBOL(wavpack, WavpackGetMode),
    CODEC_SYMBOL(wavpack, WavpackGetNumSamples64),   CODEC_SYMBOL(wavpack, WavpackUnpackSamples),
    CODEC_SYMBOL(wavpack, WavpackSeekSample64),
};

static pthread_once_t wavpack_once = PTHREAD_ONCE_INIT;
static int wavpack_loaded;
static char wavpack_error[256];

/* Sets wavpack_loaded to 1 only when codec_library_load returns 0; later failing opens copy
   wavpack_error. */
static void load_wavpack(void) {
    wavpack_loaded = codec_library_load("libwavpack", QUIRA_CODEC_SONAME, wavpack_symbols,
                                        sizeof wavpack_symbols / sizeof wavpack_symbols[0],
                                        wavpack_error, sizeof wavpack_error) == 0;
}

/* The most frames unpacked per libwavpack call. chunk holds CHUNK_FRAMES × channels 32-bit values;
   for 2 channels that is 4096 values, or 16384 bytes. */
enum { CHUNK_FRAMES = 2048 };

/* Per-stream state, passed as the id to every reader callback. */
struct quira_decoder_stream {
    const quira_io* io;
    WavpackContext* context;
    int channels;
    int is_float;
    float scale;
    int pushed_back; /* a byte libwavpack gave back, -1 when none */
    int unusable;    /* libwavpack's context is spent after a failed seek */
    int64_t total;   /* -1 when unknown */
    /* Counts frames delivered since open or set by the last seek, and is compared with total to
       find the end. */
    int64_t position;
    int32_t* chunk;
};

/* Hands out a pushed-back byte first, then reads until count bytes have arrived or the host
   returns 0 or less. A host error therefore looks like the end. For example, count 4 with one byte
   pushed back yields that byte plus up to 3 read. */
static int32_t r_read(void* id, void* data, int32_t count) {
    quira_decoder_stream* s = id;
    if (count <= 0)
        return 0;
    int32_t done = 0;
    unsigned char* out = data;
    if (s->pushed_back >= 0) {
        out[done++] = (unsigned char)s->pushed_back;
        s->pushed_back = -1;
    }
    while (done < count) {
        int64_t got = s->io->read(s->io->user, out + done, count - done);
        if (got <= 0)
            break;
        done += (int32_t)got;
    }
    return done;
}

/* Always reports 0 bytes written, since this reader only decodes. */
static int32_t r_write(void* id, void* data, int32_t count) {
    (void)id;
    (void)data;
    (void)count;
    return 0;
}

/* A pushed-back byte has already been taken from the host, so the logical position is one less.
   For example, the host at 100 with a byte held back gives 99. */
static int64_t r_get_pos(void* id) {
    quira_decoder_stream* s = id;
    int64_t at = s->io->tell(s->io->user);
    return at >= 0 && s->pushed_back >= 0 ? at - 1 : at;
}

/* Any move drops the held byte, since it belonged to the old position. */
static int r_set_pos_abs(void* id, int64_t pos) {
    quira_decoder_stream* s = id;
    if (!s->io->seekable || pos < 0 || s->io->seek(s->io->user, pos) != 0)
        return -1;
    s->pushed_back = -1;
    return 0;
}

/* SEEK_CUR goes through r_get_pos, so a held byte is counted before delta is added. */
static int r_set_pos_rel(void* id, int64_t delta, int mode) {
    quira_decoder_stream* s = id;
    int64_t base;
    if (mode == SEEK_SET) {
        base = 0;
    } else if (mode == SEEK_CUR) {
        base = r_get_pos(id);
    } else if (mode == SEEK_END) {
        base = s->io->size(s->io->user);
    } else {
        return -1;
    }
    if (base < 0)
        return -1;
    return r_set_pos_abs(id, base + delta);
}

/* Only one byte can be held. A second push before it is read returns EOF. Masking keeps the stored
   value in 0 to 255, so -1 stays free to mean none. */
static int r_push_back(void* id, int c) {
    quira_decoder_stream* s = id;
    if (s->pushed_back >= 0)
        return EOF;
    s->pushed_back = c & 0xff;
    return c;
}

/* An unknown size is reported as length 0. */
static int64_t r_get_length(void* id) {
    quira_decoder_stream* s = id;
    int64_t size = s->io->size(s->io->user);
    return size < 0 ? 0 : size;
}

static int r_can_seek(void* id) {
    quira_decoder_stream* s = id;
    return s->io->seekable;
}

static int r_truncate(void* id) {
    (void)id;
    return -1;
}

/* Reports success without releasing anything; the stream is freed by wv_close. */
static int r_close(void* id) {
    (void)id;
    return 0;
}

/* Positional, so the entries must stay in WavpackStreamReader64's field order. One table serves
   every stream, each passing itself as id. */
static WavpackStreamReader64 reader = {
    r_read,      r_write,      r_get_pos,  r_set_pos_abs, r_set_pos_rel,
    r_push_back, r_get_length, r_can_seek, r_truncate,    r_close,
};

static void wv_close(quira_decoder_stream* s) {
    if (!s)
        return;
    if (s->context)
        wavpack.WavpackCloseFile(s->context);
    free(s->chunk);
    free(s);
}

/* Opening normalises float files, delivers DSD as PCM and uses streaming mode when the host cannot
   seek. libwavpack writes its reason for a refusal into reason, which is put into the error text. */
static quira_decoder_stream* wv_open(const quira_io* io, quira_stream_info* info, char* error,
                                     size_t error_size) {
    pthread_once(&wavpack_once, load_wavpack);
    if (!wavpack_loaded) {
        snprintf(error, error_size, "%s", wavpack_error);
        return NULL;
    }
    quira_decoder_stream* s = calloc(1, sizeof *s);
    if (!s) {
        snprintf(error, error_size, "out of memory");
        return NULL;
    }
    s->io = io;
    s->pushed_back = -1;
    char reason[81] = {0};
    int flags = OPEN_NORMALIZE | OPEN_DSD_AS_PCM | (io->seekable ? 0 : OPEN_STREAMING);
    s->context = wavpack.WavpackOpenFileInputEx64(&reader, s, NULL, reason, flags, 0);
    if (!s->context) {
        snprintf(error, error_size, "not a WavPack file: %s", reason);
        wv_close(s);
        return NULL;
    }
    s->channels = wavpack.WavpackGetNumChannels(s->context);
    int rate = (int)wavpack.WavpackGetSampleRate(s->context);
    int bytes = wavpack.WavpackGetBytesPerSample(s->context);
    s->is_float = (wavpack.WavpackGetMode(s->context) & MODE_FLOAT) != 0;
    /* Accepted layouts are 1 to 32 channels, a positive rate, and 1 to 4 bytes per sample. */
    if (s->channels < 1 || s->channels > 32 || rate <= 0 || bytes < 1 || bytes > 4) {
        snprintf(error, error_size, "unsupported WavPack layout");
        wv_close(s);
        return NULL;
    }
    /* The scale is 2^-(8·bytes-1). For 3 bytes it is 2^-23, so 8388607 becomes about 0.99999988.
       For 2 bytes it is 2^-15. */
    s->scale = (float)ldexp(1.0, -(8 * bytes - 1));
    s->chunk = malloc(sizeof *s->chunk * CHUNK_FRAMES * (size_t)s->channels);
    if (!s->chunk) {
        snprintf(error, error_size, "out of memory");
        wv_close(s);
        return NULL;
    }
    /* A negative count from libwavpack means the length is unknown, and -1 is stored. */
    int64_t total = wavpack.WavpackGetNumSamples64(s->context);
    s->total = total >= 0 ? total : -1;
    info->sample_rate = rate;
    info->channels = s->channels;
    info->length_frames = s->total;
    snprintf(info->format_name, sizeof info->format_name, "WavPack");
    return s;
}

/* Returns -1 once a seek has failed, and otherwise the frames unpacked. Each call unpacks at most
   CHUNK_FRAMES frames. With a known total, it stops when position reaches the total; with an
   unknown total, it stops only when libwavpack returns 0. */
static int64_t wv_read(quira_decoder_stream* s, float* out, int64_t frames) {
    if (s->unusable)
        return -1;
    int64_t done = 0;
    while (done < frames) {
        if (s->total >= 0 && s->position >= s->total)
            break;
        int64_t want = frames - done;
        if (want > CHUNK_FRAMES)
            want = CHUNK_FRAMES;
        uint32_t got = wavpack.WavpackUnpackSamples(s->context, s->chunk, (uint32_t)want);
        if (got == 0)
            break;
        size_t count = (size_t)got * (size_t)s->channels;
        float* to = out + done * s->channels;
        /* Float files are copied bit for bit, since int32 and float are both 4 bytes. */
        if (s->is_float) {
            memcpy(to, s->chunk, count * sizeof *to);
        } else {
            for (size_t i = 0; i < count; ++i)
                to[i] = (float)s->chunk[i] * s->scale;
        }
        done += got;
        s->position += got;
    }
    return done;
}

/* A frame at or past the total sets position to the total, so the next read returns 0 at once. A
   failed libwavpack seek marks the stream unusable, and every later read and seek returns -1 until
   close. */
static int wv_seek(quira_decoder_stream* s, int64_t frame) {
    if (frame < 0 || !s->io->seekable || s->unusable)
        return -1;
    if (s->total >= 0 && frame >= s->total) {
        s->position = s->total; /* the next read reports the end */
        return 0;
    }
    if (!wavpack.WavpackSeekSample64(s->context, frame)) {
        s->unusable = 1;
        return -1;
    }
    s->position = frame;
    return 0;
}

/* Fixed at open; -1 when libwavpack gave no count. */
static int64_t wv_length(quira_decoder_stream* s) {
    return s->total;
}

static const quira_decoder_format wv_formats[] = {
    {"WavPack", "*.wv"},
};

static const char* const wv_content_types[] = {"audio/x-wavpack", "audio/wavpack", NULL};

static const quira_decoder_plugin wv_plugin = {
    .magic = QUIRA_DECODER_MAGIC,
    .abi_version = QUIRA_DECODER_ABI_VERSION,
    .name = "WavPack decoder",
    .version = "1.0",
    .formats = wv_formats,
    .format_count = 1,
    .content_types = wv_content_types,
    .open = wv_open,
    .read = wv_read,
    .seek = wv_seek,
    .length = wv_length,
    .close = wv_close,
};

QUIRA_PLUGIN_EXPORT const quira_decoder_plugin* quira_decoder_entry(uint32_t host_abi_version) {
    (void)host_abi_version;
    return &wv_plugin;
}
