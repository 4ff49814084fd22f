/*
 * FLAC add-on decoder over libFLAC's stream decoder, fed through the host's
 * quira_io. libFLAC hands over whole blocks; they wait in a small buffer of
 * floats until the host reads them. libFLAC is opened on the first stream,
 * not linked: a player that never plays FLAC never maps it.
 */
#include <FLAC/stream_decoder.h>
#include <math.h>
#include <pthread.h>
#include <quira/plugin/decoder.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "codec_library.h"

/* Every libFLAC function this add-on calls, and only through here. */
static struct {
    CODEC_FN(FLAC__stream_decoder_new);
    CODEC_FN(FLAC__stream_decoder_delete);
    CODEC_FN(FLAC__stream_decoder_init_stream);
    CODEC_FN(FLAC__stream_decoder_process_until_end_of_metadata);
    CODEC_FN(FLAC__stream_decoder_process_single);
    CODEC_FN(FLAC__stream_decoder_get_state);
    CODEC_FN(FLAC__stream_decoder_seek_absolute);
    CODEC_FN(FLAC__stream_decoder_flush);
} flac;

static const codec_symbol flac_symbols[] = {
    CODEC_SYMBOL(flac, FLAC__stream_decoder_new),
    CODEC_SYMBOL(flac, FLAC__stream_decoder_delete),
    CODEC_SYMBOL(flac, FLAC__stream_decoder_init_stream),
    CODEC_SYMBOL(flac, FLAC__stream_decoder_process_until_end_of_metadata),
    CODEC_SYMBOL(flac, FLAC__stream_decoder_process_single),
    CODEC_SYMBOL(flac, FLAC__stream_decoder_get_state),
    CODEC_SYMBOL(flac, FLAC__stream_decoder_seek_absolute),
    CODEC_SYMBOL(flac, FLAC__stream_decoder_flush),
};

static pthread_once_t flac_once = PTHREAD_ONCE_INIT;
static int flac_loaded;
static char flac_error[256];

/* Sets flac_loaded to 1 only when codec_library_load returns 0; on failure flac_error holds the
   text that every later failing open copies into its own error buffer. */
static void load_flac(void) {
    flac_loaded = codec_library_load("libFLAC", QUIRA_CODEC_SONAME, flac_symbols,
                                     sizeof flac_symbols / sizeof flac_symbols[0], flac_error,
                                     sizeof flac_error) == 0;
}

/* Per-stream state, passed as the user pointer to every libFLAC callback. The buffer holds
   interleaved floats: frames × channels samples are filled, with offset ≤ frames, and capacity ≥
   frames × channels once a block has been written. */
struct quira_decoder_stream {
    const quira_io* io;
    FLAC__StreamDecoder* decoder;
    int rate;
    int channels;
    int bits;
    int64_t total_frames; /* -1 when STREAMINFO does not say */
    int at_end;           /* the source has no more bytes */
    int failed;           /* a callback refused a block */
    int past_end;         /* seeked to the end: nothing more to read */
    float* buffer;        /* decoded frames not yet read */
    size_t capacity;      /* in samples */
    size_t frames;        /* buffered frames */
    size_t offset;        /* frames already handed out */
};

/* Gives libFLAC up to *bytes bytes from one quira_io read; a short read is fine because *bytes is
   set to what arrived. A zero-byte read marks at_end, so on_eof reports true from then on. A
   negative read aborts decoding. */
static FLAC__StreamDecoderReadStatus on_read(const FLAC__StreamDecoder* d, FLAC__byte buffer[],
                                             size_t* bytes, void* user) {
    (void)d;
    quira_decoder_stream* s = user;
    if (*bytes == 0)
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    int64_t got = s->io->read(s->io->user, buffer, (int64_t)*bytes);
    if (got < 0)
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    *bytes = (size_t)got;
    if (got == 0) {
        s->at_end = 1;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

/* A non-seekable source answers UNSUPPORTED, so seek_absolute fails without moving the source. */
static FLAC__StreamDecoderSeekStatus on_seek(const FLAC__StreamDecoder* d, FLAC__uint64 offset,
                                             void* user) {
    (void)d;
    quira_decoder_stream* s = user;
    if (!s->io->seekable)
        return FLAC__STREAM_DECODER_SEEK_STATUS_UNSUPPORTED;
    if (s->io->seek(s->io->user, (int64_t)offset) != 0)
        return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    /* After moving, bytes can be read again, so on_eof must stop reporting the end. */
    s->at_end = 0;
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

/* A negative tell from the host means the position is unknown, which libFLAC is told as
   UNSUPPORTED rather than as an error. */
static FLAC__StreamDecoderTellStatus on_tell(const FLAC__StreamDecoder* d, FLAC__uint64* offset,
                                             void* user) {
    (void)d;
    quira_decoder_stream* s = user;
    int64_t at = s->io->tell(s->io->user);
    if (at < 0)
        return FLAC__STREAM_DECODER_TELL_STATUS_UNSUPPORTED;
    *offset = (FLAC__uint64)at;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

/* A negative size from the host is reported to libFLAC as an unknown length. */
static FLAC__StreamDecoderLengthStatus on_length(const FLAC__StreamDecoder* d, FLAC__uint64* length,
                                                 void* user) {
    (void)d;
    quira_decoder_stream* s = user;
    int64_t size = s->io->size(s->io->user);
    if (size < 0)
        return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
    *length = (FLAC__uint64)size;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

/* at_end is set only by a zero-byte read in on_read and cleared only by a successful on_seek. */
static FLAC__bool on_eof(const FLAC__StreamDecoder* d, void* user) {
    (void)d;
    quira_decoder_stream* s = user;
    return s->at_end ? true : false;
}

/* Appends one decoded block to the buffer as interleaved floats, using the rate, channels and bits
   that on_metadata stored. Setting failed makes flac_read stop once the frames already buffered
   have been handed out. */
static FLAC__StreamDecoderWriteStatus on_write(const FLAC__StreamDecoder* d,
                                               const FLAC__Frame* frame,
                                               const FLAC__int32* const block[], void* user) {
    (void)d;
    quira_decoder_stream* s = user;
    /* A stream that changes its layout midway cannot be delivered as one. */
    if ((int)frame->header.channels != s->channels || s->bits == 0) {
        s->failed = 1;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    /* For example, with 0 frames buffered, a 4096-frame block and 2 channels, need is 8192
       samples. flac_read empties the buffer before each block, so the buffer usually grows to the
       largest block and stays there. */
    size_t n = frame->header.blocksize;
    size_t need = (s->frames + n) * (size_t)s->channels;
    if (need > s->capacity) {
        float* grown = realloc(s->buffer, need * sizeof *grown);
        if (!grown) {
            s->failed = 1;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        s->buffer = grown;
        s->capacity = need;
    }
    /* The scale is 2^-(bits-1). For 16 bits it is 1/32768, so -32768 maps to -1.0 and 32767 to
       about 0.99997. For 24 bits it is 2^-23. */
    const float scale = (float)ldexp(1.0, -(s->bits - 1));
    float* out = s->buffer + s->frames * (size_t)s->channels;
    /* libFLAC delivers one array per channel; frame i is written as channels consecutive floats,
       with channel c at position c. */
    for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < s->channels; ++c)
            *out++ = (float)block[c][i] * scale;
    }
    s->frames += n;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

/* Runs during process_until_end_of_metadata in flac_open. Only STREAMINFO is used. A total_samples
   of 0 means the length is unknown and is stored as -1. */
static void on_metadata(const FLAC__StreamDecoder* d, const FLAC__StreamMetadata* meta,
                        void* user) {
    (void)d;
    quira_decoder_stream* s = user;
    if (meta->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    const FLAC__StreamMetadata_StreamInfo* info = &meta->data.stream_info;
    s->rate = (int)info->sample_rate;
    s->channels = (int)info->channels;
    s->bits = (int)info->bits_per_sample;
    s->total_frames = info->total_samples > 0 ? (int64_t)info->total_samples : -1;
}

static void on_error(const FLAC__StreamDecoder* d, FLAC__StreamDecoderErrorStatus status,
                     void* user) {
    /* Lost sync or a bad frame: libFLAC resynchronises on the next frame. */
    (void)d;
    (void)status;
    (void)user;
}

/* Accepts NULL and the partly built streams left by flac_open's failure paths. Each member is
   released only if it was set, since calloc leaves the others at zero. */
static void flac_close(quira_decoder_stream* s) {
    if (!s)
        return;
    if (s->decoder)
        flac.FLAC__stream_decoder_delete(s->decoder);
    free(s->buffer);
    free(s);
}

/* Says no early to files that do not begin like FLAC, so a stray file with
 * a FLAC name is not scanned to its end for a sync code. */
static int looks_like_flac(const quira_io* io) {
    /* The peeked bytes cannot be put back on a source that cannot seek, so such a source is let
       through untested. */
    if (!io->seekable)
        return 1;
    unsigned char head[4] = {0};
    int64_t got = io->read(io->user, head, 4);
    /* Rewinds to offset 0 whatever the read returned, so libFLAC starts at the first byte. If the
       rewind fails, the file is refused. */
    if (io->seek(io->user, 0) != 0)
        return 0;
    /* A file shorter than 4 bytes fails here. An ID3 tag prefix passes on its first three bytes,
       so files tagged ahead of the FLAC marker are accepted. */
    return got == 4 && (memcmp(head, "fLaC", 4) == 0 || memcmp(head, "ID3", 3) == 0);
}

/* The header peek comes before the library load, so a file that is plainly not FLAC never maps
   libFLAC. After that, the decoder is bound to callbacks that all receive s, and the metadata is
   processed so that on_metadata fills rate, channels and bits before they are checked. */
static quira_decoder_stream* flac_open(const quira_io* io, quira_stream_info* info, char* error,
                                       size_t error_size) {
    if (!looks_like_flac(io)) {
        snprintf(error, error_size, "not a FLAC file");
        return NULL;
    }
    /* pthread_once lets several threads open streams at once while load_flac runs only once.
       flac_loaded and flac_error are read only after it returns. */
    pthread_once(&flac_once, load_flac);
    if (!flac_loaded) {
        snprintf(error, error_size, "%s", flac_error);
        return NULL;
    }
    quira_decoder_stream* s = calloc(1, sizeof *s);
    if (!s) {
        snprintf(error, error_size, "out of memory");
        return NULL;
    }
    s->io = io;
    /* Stays -1 unless STREAMINFO gives a nonzero total. */
    s->total_frames = -1;
    s->decoder = flac.FLAC__stream_decoder_new();
    if (!s->decoder) {
        snprintf(error, error_size, "out of memory");
        flac_close(s);
        return NULL;
    }
    FLAC__StreamDecoderInitStatus status =
        flac.FLAC__stream_decoder_init_stream(s->decoder, on_read, on_seek, on_tell, on_length,
                                              on_eof, on_write, on_metadata, on_error, s);
    /* If no STREAMINFO arrives, calloc's zeros make rate 0 and the stream is refused. Accepted
       values are 1 to 8 channels and 4 to 32 bits; 24 bits with 2 channels, for instance, passes. */
    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !flac.FLAC__stream_decoder_process_until_end_of_metadata(s->decoder) || s->rate <= 0 ||
        s->channels <= 0 || s->channels > 8 || s->bits < 4 || s->bits > 32) {
        snprintf(error, error_size, "not a FLAC file");
        flac_close(s);
        return NULL;
    }
    info->sample_rate = s->rate;
    info->channels = s->channels;
    info->length_frames = s->total_frames;
    snprintf(info->format_name, sizeof info->format_name, "FLAC");
    return s;
}

/* Hands out buffered frames and decodes one more block with process_single whenever the buffer is
   empty. It returns the frames copied: 0 after a seek to the end or at end of stream, and -1 only
   when an error comes before any frame was copied. */
static int64_t flac_read(quira_decoder_stream* s, float* out, int64_t frames) {
    int64_t done = 0;
    if (s->past_end)
        return 0;
    while (done < frames) {
        if (s->offset == s->frames) {
            /* Reusing the buffer from its start keeps it sized for a single block. */
            s->offset = s->frames = 0;
            /* failed is tested only once the buffer is empty, so the frames written before an
               aborted block are still delivered. */
            if (s->failed)
                return done > 0 ? done : -1;
            FLAC__StreamDecoderState state = flac.FLAC__stream_decoder_get_state(s->decoder);
            if (state == FLAC__STREAM_DECODER_END_OF_STREAM)
                break;
            if (!flac.FLAC__stream_decoder_process_single(s->decoder)) {
                /* A read error or an aborted block: what came so far is good. */
                state = flac.FLAC__stream_decoder_get_state(s->decoder);
                if (state == FLAC__STREAM_DECODER_END_OF_STREAM)
                    break;
                return done > 0 ? done : -1;
            }
            /* process_single can succeed without producing audio, for example on a metadata block
               or at the end. The loop continues until a block arrives or the end state is seen. */
            if (s->frames == 0 && flac.FLAC__stream_decoder_get_state(s->decoder) ==
                                      FLAC__STREAM_DECODER_END_OF_STREAM)
                break;
            continue;
        }
        /* For example, with 4096 frames buffered, offset 4000 and 500 frames wanted, take is 96;
           the next pass decodes another block. */
        size_t take = s->frames - s->offset;
        if ((int64_t)take > frames - done)
            take = (size_t)(frames - done);
        /* Both sides are interleaved, so each frame is channels floats and the offsets are scaled
           by channels. */
        memcpy(out + done * s->channels, s->buffer + s->offset * (size_t)s->channels,
               take * (size_t)s->channels * sizeof *out);
        s->offset += take;
        done += (int64_t)take;
    }
    return done;
}

/* Clears the buffer and the failed flag before seeking, so anything libFLAC writes during the seek
   lands in an empty buffer and is read from the target on. */
static int flac_seek(quira_decoder_stream* s, int64_t frame) {
    if (frame < 0 || !s->io->seekable)
        return -1;
    s->frames = s->offset = 0;
    s->failed = 0;
    s->past_end = 0;
    /* With an unknown total there is no shortcut, and libFLAC is asked to seek. */
    if (s->total_frames >= 0 && frame >= s->total_frames) {
        /* libFLAC cannot seek to the end itself; the next read reports it. */
        s->past_end = 1;
        return 0;
    }
    if (!flac.FLAC__stream_decoder_seek_absolute(s->decoder, (FLAC__uint64)frame)) {
        /* libFLAC leaves the decoder needing a flush after a failed seek. */
        flac.FLAC__stream_decoder_flush(s->decoder);
        /* Emptied again so that a failed seek leaves nothing buffered, whatever on_write added
           during the attempt. */
        s->frames = s->offset = 0;
        return -1;
    }
    return 0;
}

/* Fixed at open from STREAMINFO, and -1 when STREAMINFO gave no total. */
static int64_t flac_length(quira_decoder_stream* s) {
    return s->total_frames;
}

static const quira_decoder_format flac_formats[] = {
    {"FLAC", "*.flac;*.fla"},
};

/* The list ends with NULL. */
static const char* const flac_content_types[] = {"audio/flac", "audio/x-flac", NULL};

static const quira_decoder_plugin flac_plugin = {
    .magic = QUIRA_DECODER_MAGIC,
    .abi_version = QUIRA_DECODER_ABI_VERSION,
    .name = "FLAC decoder",
    .version = "1.0",
    .formats = flac_formats,
    .format_count = 1,
    .content_types = flac_content_types,
    .open = flac_open,
    .read = flac_read,
    .seek = flac_seek,
    .length = flac_length,
    .close = flac_close,
};

/* The host's version is not compared here; the table carries magic and abi_version for the host to
   check. */
QUIRA_PLUGIN_EXPORT const quira_decoder_plugin* quira_decoder_entry(uint32_t host_abi_version) {
    (void)host_abi_version;
    return &flac_plugin;
}
