/*
 * Opus add-on decoder over libopusfile, which does the Ogg paging, pre-skip,
 * chained streams and seeking; we only feed it bytes through the host's
 * quira_io. Opus always decodes at 48 kHz. libopusfile (and with it libopus
 * and libogg) is opened on the first stream, not linked: a player that never
 * plays Opus never maps them.
 */
#include <opusfile.h>
#include <pthread.h>
#include <quira/plugin/decoder.h>
#include <stdio.h>
#include <stdlib.h>

#include "codec_library.h"

/* Every libopusfile function this add-on calls, and only through here. */
static struct {
    CODEC_FN(op_open_callbacks);
    CODEC_FN(op_free);
    CODEC_FN(op_head);
    CODEC_FN(op_link_count);
    CODEC_FN(op_pcm_total);
    CODEC_FN(op_read_float);
    CODEC_FN(op_read_float_stereo);
    CODEC_FN(op_pcm_seek);
} opusfile;

static const codec_symbol opusfile_symbols[] = {
    CODEC_SYMBOL(opusfile, op_open_callbacks),
    CODEC_SYMBOL(opusfile, op_free),
    CODEC_SYMBOL(opusfile, op_head),
    CODEC_SYMBOL(opusfile, op_link_count),
    CODEC_SYMBOL(opusfile, op_pcm_total),
    CODEC_SYMBOL(opusfile, op_read_float),
    CODEC_SYMBOL(opusfile, op_read_float_stereo),
    CODEC_SYMBOL(opusfile, op_pcm_seek),
};

static pthread_once_t opusfile_once = PTHREAD_ONCE_INIT;
static int opusfile_loaded;
static char opusfile_error[256];

/* Sets opusfile_loaded to 1 only when codec_library_load returns 0; the message in opusfile_error
   is reused by every later failing open. */
static void load_opusfile(void) {
    opusfile_loaded = codec_library_load("libopusfile", QUIRA_CODEC_SONAME, opusfile_symbols,
                                         sizeof opusfile_symbols / sizeof opusfile_symbols[0],
                                         opusfile_error, sizeof opusfile_error) == 0;
}

/* The rate reported for every stream, whatever rate the file's header records. */
enum { OPUS_RATE = 48000 };

/* channels is the count handed to the host, and it is fixed at open. When stereo is set, every
   read goes through the stereo downmix call. */
struct quira_decoder_stream {
    const quira_io* io;
    OggOpusFile* file;
    int channels; /* delivered channels */
    int stereo;   /* links differ in layout: deliver a stereo downmix */
    int past_end;
};

/* The user pointer is the quira_io itself, not the stream, because op_open_callbacks is given io.
   Any negative host result becomes -1. */
static int io_read(void* user, unsigned char* ptr, int bytes) {
    const quira_io* io = user;
    int64_t got = io->read(io->user, ptr, bytes);
    return got < 0 ? -1 : (int)got;
}

/* Turns opusfile's whence seek into an absolute one. For example, SEEK_END with offset -100 on a
   5000-byte source seeks to 4900. An unknown base, or a target before byte 0, fails. */
static int io_seek(void* user, opus_int64 offset, int whence) {
    const quira_io* io = user;
    int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = io->tell(io->user);
    } else if (whence == SEEK_END) {
        base = io->size(io->user);
    } else if (whence != SEEK_SET) {
        return -1;
    }
    if (base < 0 || base + offset < 0)
        return -1;
    return io->seek(io->user, base + offset) == 0 ? 0 : -1;
}

/* Passes the host's value through unchanged, including negative ones. */
static opus_int64 io_tell(void* user) {
    const quira_io* io = user;
    return io->tell(io->user);
}

static void opus_close(quira_decoder_stream* s) {
    if (!s)
        return;
    if (s->file)
        opusfile.op_free(s->file);
    free(s);
}

/* Loads libopusfile once, then opens the file through the callbacks. A nonzero status from
   op_open_callbacks is put into the error text. */
static quira_decoder_stream* opus_open(const quira_io* io, quira_stream_info* info, char* error,
                                       size_t error_size) {
    pthread_once(&opusfile_once, load_opusfile);
    if (!opusfile_loaded) {
        snprintf(error, error_size, "%s", opusfile_error);
        return NULL;
    }
    quira_decoder_stream* s = calloc(1, sizeof *s);
    if (!s) {
        snprintf(error, error_size, "out of memory");
        return NULL;
    }
    s->io = io;
    OpusFileCallbacks callbacks = {io_read, NULL, NULL, NULL};
    if (io->seekable) {
        /* opusfile treats a source without seek as a live stream. */
        callbacks.seek = io_seek;
        callbacks.tell = io_tell;
    }
    int status = 0;
    s->file = opusfile.op_open_callbacks((void*)io, &callbacks, NULL, 0, &status);
    if (!s->file) {
        snprintf(error, error_size, "not an Opus file (%d)", status);
        opus_close(s);
        return NULL;
    }
    /* An index of -1 asks for the current link's head. If no head comes back, 2 channels are
       assumed. */
    const OpusHead* head = opusfile.op_head(s->file, -1);
    s->channels = head ? head->channel_count : 2;
    /* Chained files whose links change layout are delivered as stereo. */
    for (int link = 0; link < opusfile.op_link_count(s->file); ++link) {
        const OpusHead* other = opusfile.op_head(s->file, link);
        if (!other || other->channel_count != s->channels)
            s->stereo = 1;
    }
    /* Counts outside 1 to 8 also take the downmix path rather than being refused. */
    if (s->channels < 1 || s->channels > 8)
        s->stereo = 1;
    if (s->stereo)
        s->channels = 2;
    info->sample_rate = OPUS_RATE;
    info->channels = s->channels;
    /* The total is asked for only when the source is seekable; a negative answer becomes -1. */
    ogg_int64_t total = io->seekable ? opusfile.op_pcm_total(s->file, -1) : -1;
    info->length_frames = total >= 0 ? (int64_t)total : -1;
    snprintf(info->format_name, sizeof info->format_name, "Opus");
    return s;
}

/* Returns the frames read, 0 after a seek to the end or at end of stream, and -1 when an error
   comes before any frame. opusfile returns frames per channel, so the output position advances by
   done × channels. */
static int64_t opus_read(quira_decoder_stream* s, float* out, int64_t frames) {
    if (s->past_end)
        return 0;
    int64_t done = 0;
    int holes = 0;
    while (done < frames) {
        /* room is in samples. For example, 1000 frames of 2 channels gives 2000; it is capped at 1
           << 20 samples, which is 1048576, per call. */
        int64_t room = (frames - done) * s->channels;
        if (room > 1 << 20)
            room = 1 << 20;
        int got;
        if (s->stereo) {
            got = opusfile.op_read_float_stereo(s->file, out + done * s->channels, (int)room);
        } else {
            int link = 0;
            got = opusfile.op_read_float(s->file, out + done * s->channels, (int)room, &link);
            /* A link with another layout in a live stream: stop, not garble. */
            if (got > 0 && opusfile.op_head(s->file, link)->channel_count != s->channels)
                return done > 0 ? done : -1;
        }
        /* Holes are counted only within this call. On the 100th hole, OP_HOLE falls through to the
           negative-result check and ends the read. */
        if (got == OP_HOLE && ++holes < 100)
            continue; /* a gap in the data: the next page plays on */
        if (got < 0)
            return done > 0 ? done : -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

/* Returns 0 on success and -1 otherwise. A frame at or past the total succeeds without asking
   opusfile, and the next read returns 0. op_pcm_seek returns 0 on success. */
static int opus_seek(quira_decoder_stream* s, int64_t frame) {
    if (frame < 0 || !s->io->seekable)
        return -1;
    ogg_int64_t total = opusfile.op_pcm_total(s->file, -1);
    s->past_end = 0;
    if (total >= 0 && frame >= total) {
        s->past_end = 1;
        return 0;
    }
    return opusfile.op_pcm_seek(s->file, frame) == 0 ? 0 : -1;
}

/* Asks opusfile each time; a source that cannot seek always gets -1. */
static int64_t opus_length(quira_decoder_stream* s) {
    if (!s->io->seekable)
        return -1;
    ogg_int64_t total = opusfile.op_pcm_total(s->file, -1);
    return total >= 0 ? (int64_t)total : -1;
}

static const quira_decoder_format opus_formats[] = {
    {"Opus", "*.opus"},
};

static const char* const opus_content_types[] = {"audio/opus", NULL};

static const quira_decoder_plugin opus_plugin = {
    .magic = QUIRA_DECODER_MAGIC,
    .abi_version = QUIRA_DECODER_ABI_VERSION,
    .name = "Opus decoder",
    .version = "1.0",
    .formats = opus_formats,
    .format_count = 1,
    .content_types = opus_content_types,
    .open = opus_open,
    .read = opus_read,
    .seek = opus_seek,
    .length = opus_length,
    .close = opus_close,
};

QUIRA_PLUGIN_EXPORT const quira_decoder_plugin* quira_decoder_entry(uint32_t host_abi_version) {
    (void)host_abi_version;
    return &opus_plugin;
}
