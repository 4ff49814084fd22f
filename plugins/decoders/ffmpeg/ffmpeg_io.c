/*
 * The host's quira_io as an AVIOContext, and opening the container over it.
 */
#include <libavutil/mem.h>
#include <string.h>

#include "ffmpeg_backend.h"

enum { IO_BUFFER = 32768 };

static int host_read_packet(void* opaque, uint8_t* buffer, int size) {
    const quira_io* io = opaque;
    int64_t got = io->read(io->user, buffer, size);
    if (got < 0)
        return AVERROR(EIO);
    return got == 0 ? AVERROR_EOF : (int)got;
}

static int64_t host_seek(void* opaque, int64_t offset, int whence) {
    const quira_io* io = opaque;
    if (whence & AVSEEK_SIZE) {
        int64_t size = io->size(io->user);
        return size >= 0 ? size : AVERROR(ENOSYS);
    }
    whence &= ~AVSEEK_FORCE;
    int64_t base;
    if (whence == SEEK_SET) {
        base = 0;
    } else if (whence == SEEK_CUR) {
        base = io->tell(io->user);
    } else if (whence == SEEK_END) {
        base = io->size(io->user);
    } else {
        return AVERROR(EINVAL);
    }
    if (base < 0 || base + offset < 0)
        return AVERROR(EINVAL);
    if (io->seek(io->user, base + offset) != 0)
        return AVERROR(EIO);
    return base + offset;
}

/* Network streams say what they carry; raw AAC has no container to probe
 * reliably from a stream's middle. */
static const AVInputFormat* format_for(const char* content_type) {
    if (!content_type || !*content_type)
        return NULL;
    char type[64];
    size_t n = strcspn(content_type, "; ");
    if (n >= sizeof type)
        return NULL;
    for (size_t i = 0; i < n; ++i) {
        char c = content_type[i];
        type[i] = (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    type[n] = '\0';
    if (strcmp(type, "audio/aac") == 0 || strcmp(type, "audio/aacp") == 0 ||
        strcmp(type, "audio/x-aac") == 0)
        return av_find_input_format("aac");
    if (strcmp(type, "audio/mp4") == 0)
        return av_find_input_format("mov");
    return NULL;
}

/* FFmpeg's playlist and list demuxers (HLS, concat, DASH...) open further
 * files and URLs named inside the data. A file the user picked must never
 * make the player read another file or reach a host, so every such open is
 * refused, and no protocol is allowed to the ones that open inputs of their
 * own; the host's own bytes come through our AVIOContext. */
static int refuse_nested_open(struct AVFormatContext* format, AVIOContext** pb, const char* url,
                              int flags, AVDictionary** options) {
    (void)format;
    (void)pb;
    (void)url;
    (void)flags;
    (void)options;
    return AVERROR(EPERM);
}

int ffmpeg_open_input(quira_decoder_stream* s, const quira_io* io) {
    unsigned char* buffer = av_malloc(IO_BUFFER);
    if (!buffer)
        return AVERROR(ENOMEM);
    s->avio = avio_alloc_context(buffer, IO_BUFFER, 0, (void*)io, host_read_packet, NULL,
                                 io->seekable ? host_seek : NULL);
    if (!s->avio) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    s->avio->seekable = io->seekable ? AVIO_SEEKABLE_NORMAL : 0;
    s->format = avformat_alloc_context();
    if (!s->format)
        return AVERROR(ENOMEM);
    s->format->pb = s->avio;
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    s->format->io_open = refuse_nested_open;
    s->format->protocol_whitelist = av_strdup("none");
    if (!s->format->protocol_whitelist)
        return AVERROR(ENOMEM);
    /* The name only steers probing by extension; our io does the reading. */
    int status = avformat_open_input(&s->format, io->name ? io->name : "",
                                     format_for(io->content_type), NULL);
    if (status < 0) {
        s->format = NULL; /* avformat_open_input freed it */
        return status;
    }
    return avformat_find_stream_info(s->format, NULL);
}

void ffmpeg_close_input(quira_decoder_stream* s) {
    if (s->format)
        avformat_close_input(&s->format);
    if (s->avio) {
        av_freep(&s->avio->buffer);
        avio_context_free(&s->avio);
    }
}

/* SV8 numbers: 7 bits a byte, most significant first, high bit = more. */
static int read_varint(const unsigned char* data, size_t size, size_t* at, int64_t* value) {
    *value = 0;
    for (int i = 0; i < 9 && *at < size; ++i) {
        unsigned char byte = data[(*at)++];
        *value = (*value << 7) | (byte & 0x7f);
        if (!(byte & 0x80))
            return 0;
    }
    return -1;
}

int64_t ffmpeg_musepack8_samples(const quira_io* io) {
    /* FFmpeg states SV8 lengths in 64-frame packets (8.4 s for a 10 s file);
     * the stream header has the exact count. */
    if (!io->seekable)
        return -1;
    int64_t start = io->tell(io->user);
    if (start < 0)
        return -1;
    unsigned char head[64];
    size_t size = 0;
    while (size < sizeof head) {
        int64_t got = io->read(io->user, head + size, (int64_t)(sizeof head - size));
        if (got <= 0)
            break;
        size += (size_t)got;
    }
    if (io->seek(io->user, start) != 0)
        return -1;
    /* "MPCK", then the stream header packet: "SH", its size, a CRC, the
     * version, the sample count and the leading silence. */
    size_t at = 6;
    int64_t packet_size, samples, silence;
    if (size < 8 || memcmp(head, "MPCKSH", 6) != 0 ||
        read_varint(head, size, &at, &packet_size) != 0 || at + 5 > size)
        return -1;
    at += 5;
    if (read_varint(head, size, &at, &samples) != 0 ||
        read_varint(head, size, &at, &silence) != 0 || samples <= 0 || silence < 0 ||
        silence > samples)
        return -1;
    return samples - silence;
}
