/*
 * Template add-on decoder: copy this folder to start a new add-on.
 *
 * It reads "QRAW" files: the four bytes "QRAW", the sample rate and the
 * channel count as little-endian 32-bit integers, then interleaved
 * little-endian 32-bit float samples up to the end of the file.
 */
#include <quira/plugin/decoder.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef TEMPLATE_MAGIC
#define TEMPLATE_MAGIC QUIRA_DECODER_MAGIC
#endif
#ifndef TEMPLATE_ABI_VERSION
#define TEMPLATE_ABI_VERSION QUIRA_DECODER_ABI_VERSION
#endif

enum { HEADER_BYTES = 12 };

struct quira_decoder_stream {
    const quira_io* io;
    int channels;
    int64_t frames; /* whole frames in the file */
    int64_t position;
};

static uint32_t le32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Reads exactly `size` bytes unless the source ends or fails. */
static int64_t read_full(const quira_io* io, void* buffer, int64_t size) {
    int64_t done = 0;
    while (done < size) {
        int64_t got = io->read(io->user, (char*)buffer + done, size - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

#ifdef TEMPLATE_NO_OPEN
__attribute__((unused))
#endif
static quira_decoder_stream*
template_open(const quira_io* io, quira_stream_info* info, char* error, size_t error_size) {
    unsigned char header[HEADER_BYTES];
    if (read_full(io, header, HEADER_BYTES) != HEADER_BYTES || memcmp(header, "QRAW", 4) != 0) {
        snprintf(error, error_size, "not a QRAW file");
        return NULL;
    }
    uint32_t rate = le32(header + 4);
    uint32_t channels = le32(header + 8);
    if (rate < 1000 || rate > 384000 || channels < 1 || channels > 8) {
        snprintf(error, error_size, "bad QRAW header");
        return NULL;
    }
    quira_decoder_stream* s = calloc(1, sizeof *s);
    if (!s) {
        snprintf(error, error_size, "out of memory");
        return NULL;
    }
    s->io = io;
    s->channels = (int)channels;
    int64_t size = io->size(io->user);
    s->frames = size >= HEADER_BYTES ? (size - HEADER_BYTES) / (4 * (int64_t)channels) : -1;
    info->sample_rate = (int32_t)rate;
    info->channels = (int32_t)channels;
#ifdef TEMPLATE_BAD_INFO
    info->channels = 0; /* the host must refuse such a stream */
#endif
    info->length_frames = s->frames;
    snprintf(info->format_name, sizeof info->format_name, "QRAW");
    return s;
}

static int64_t template_read(quira_decoder_stream* s, float* out, int64_t frames) {
    if (s->frames >= 0 && frames > s->frames - s->position)
        frames = s->frames - s->position;
    if (frames <= 0)
        return 0;
    int64_t bytes = read_full(s->io, out, frames * s->channels * 4);
    if (bytes < 0)
        return -1;
    int64_t got = bytes / (4 * s->channels);
    /* Samples are stored little-endian; convert where the host is not. */
    for (int64_t i = 0; i < got * s->channels; ++i) {
        unsigned char* p = (unsigned char*)&out[i];
        uint32_t bits = le32(p);
        memcpy(&out[i], &bits, 4);
    }
    s->position += got;
    return got;
}

static int template_seek(quira_decoder_stream* s, int64_t frame) {
    if (frame < 0 || (s->frames >= 0 && frame > s->frames))
        return -1;
    if (s->io->seek(s->io->user, HEADER_BYTES + frame * 4 * s->channels) != 0)
        return -1;
    s->position = frame;
    return 0;
}

static int64_t template_length(quira_decoder_stream* s) {
    return s->frames;
}

static void template_close(quira_decoder_stream* s) {
    free(s);
}

static int template_init(void) {
#ifdef TEMPLATE_FAIL_INIT
    return -1;
#else
    return 0;
#endif
}

static const quira_decoder_format template_formats[] = {
    {"QRAW", "*.qraw"},
};

static const char* const template_content_types[] = {"audio/x-quira-raw", NULL};

static const quira_decoder_plugin template_plugin = {
    .magic = TEMPLATE_MAGIC,
    .abi_version = TEMPLATE_ABI_VERSION,
    .name = "Template decoder",
    .version = "1.0",
    .formats = template_formats,
    .format_count = 1,
    .content_types = template_content_types,
    .init = template_init,
#ifndef TEMPLATE_NO_OPEN
    .open = template_open,
#endif
    .read = template_read,
    .seek = template_seek,
    .length = template_length,
    .close = template_close,
};

#ifdef TEMPLATE_NO_ENTRY
/* The loader's test of a module exporting something, but not the entry. */
#define TEMPLATE_ENTRY quira_decoder_entry_misspelt
#else
#define TEMPLATE_ENTRY quira_decoder_entry
#endif

QUIRA_PLUGIN_EXPORT const quira_decoder_plugin* TEMPLATE_ENTRY(uint32_t host_abi_version) {
    (void)host_abi_version;
    return &template_plugin;
}
