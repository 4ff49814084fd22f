/*
 * The decoding half of the FFmpeg add-on: demux with libavformat over the
 * host's bytes, decode the best audio stream with libavcodec, and convert to
 * interleaved float with libswresample. Loaded by the stub on first open.
 */
#include "ffmpeg_backend.h"

#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Damaged packets in a row before a stream counts as broken. */
enum { MAX_ERRORS_IN_A_ROW = 500 };

static void clear_buffer(quira_decoder_stream* s) {
    s->frames = s->offset = 0;
}

static int ensure_resampler(quira_decoder_stream* s, const AVFrame* frame) {
    if (s->resampler && frame->sample_rate == s->in_rate && frame->format == s->in_format &&
        av_channel_layout_compare(&frame->ch_layout, &s->in_layout) == 0)
        return 0;
    swr_free(&s->resampler);
    if (frame->ch_layout.nb_channels <= 0 || frame->sample_rate <= 0)
        return AVERROR_INVALIDDATA;
    AVChannelLayout in = {0};
    AVChannelLayout out = {0};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, frame->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0)
        return AVERROR(ENOMEM);
    av_channel_layout_default(&out, s->channels);
    /* The rate or the layout may change midway (HE-AAC, chained streams):
     * we keep delivering what open announced. */
    int status =
        swr_alloc_set_opts2(&s->resampler, &out, AV_SAMPLE_FMT_FLT, s->rate, &in,
                            (enum AVSampleFormat)frame->format, frame->sample_rate, 0, NULL);
    if (status >= 0)
        status = swr_init(s->resampler);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    av_channel_layout_uninit(&s->in_layout);
    if (status < 0) {
        swr_free(&s->resampler);
        return status;
    }
    if (av_channel_layout_copy(&s->in_layout, &frame->ch_layout) < 0)
        return AVERROR(ENOMEM);
    s->in_rate = frame->sample_rate;
    s->in_format = frame->format;
    return 0;
}

static int reserve(quira_decoder_stream* s, size_t frames) {
    size_t need = frames * (size_t)s->channels;
    if (need <= s->capacity)
        return 0;
    float* grown = realloc(s->buffer, need * sizeof *grown);
    if (!grown)
        return AVERROR(ENOMEM);
    s->buffer = grown;
    s->capacity = need;
    return 0;
}

/* Where a decoded frame starts, in delivered frames; -1 when unknown. */
static int64_t frame_position(const quira_decoder_stream* s, const AVFrame* frame) {
    int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
        return -1;
    return av_rescale_q(ts - s->start_pts, s->stream->time_base, (AVRational){1, s->rate});
}

/* Converts one decoded frame onto the end of the buffer, dropping what lies
 * before a pending seek target. */
static int convert(quira_decoder_stream* s, const AVFrame* frame) {
    int status = ensure_resampler(s, frame);
    if (status < 0)
        return status;
    if (!s->started) {
        /* Some codecs (WMA) stamp their first output after their own delay;
         * counting from it keeps seeks in step with playing through. */
        s->started = 1;
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
            s->start_pts = frame->best_effort_timestamp;
        s->next_position = 0;
        s->position_known = 1;
    } else if (!s->position_known) {
        /* The first frame after a seek says where the demuxer landed. */
        int64_t at = frame_position(s, frame);
        if (at >= 0) {
            s->next_position = at;
        } else {
            s->next_position = s->seek_target; /* trust the seek */
            s->seek_target = -1;
        }
        s->position_known = 1;
    }
    int room = swr_get_out_samples(s->resampler, frame->nb_samples);
    if (room < 0)
        return room;
    if ((status = reserve(s, s->frames + (size_t)room)) < 0)
        return status;
    uint8_t* out = (uint8_t*)(s->buffer + s->frames * (size_t)s->channels);
    int got = swr_convert(s->resampler, &out, room, (const uint8_t**)frame->extended_data,
                          frame->nb_samples);
    if (got < 0)
        return got;
    size_t start = s->frames;
    int64_t at = s->next_position;
    s->frames += (size_t)got;
    s->next_position += got;
    if (s->seek_target >= 0) {
        if (at + got <= s->seek_target) {
            s->frames = start; /* wholly before the target */
        } else {
            int64_t drop = s->seek_target - at;
            if (drop > 0)
                s->offset = start + (size_t)drop;
            s->seek_target = -1;
        }
    }
    return 0;
}

/* Decodes until something is buffered: 1, 0 at the end, -1 when broken. */
static int decode_more(quira_decoder_stream* s) {
    for (;;) {
        int status = avcodec_receive_frame(s->codec, s->frame);
        if (status == 0) {
            s->errors = 0;
            status = convert(s, s->frame);
            av_frame_unref(s->frame);
            if (status < 0)
                return -1;
            if (s->frames > s->offset)
                return 1;
            continue;
        }
        if (status == AVERROR_EOF || (status == AVERROR(EAGAIN) && s->draining)) {
            s->finished = 1;
            return 0;
        }
        if (status != AVERROR(EAGAIN)) {
            if (++s->errors > MAX_ERRORS_IN_A_ROW)
                return -1;
            continue;
        }
        status = av_read_frame(s->format, s->packet);
        if (status < 0) {
            /* The end, or bytes that stopped coming: play out what the
             * decoder still holds. */
            s->draining = 1;
            avcodec_send_packet(s->codec, NULL);
            continue;
        }
        if (s->packet->stream_index != s->stream->index) {
            av_packet_unref(s->packet);
            continue;
        }
        status = avcodec_send_packet(s->codec, s->packet);
        av_packet_unref(s->packet);
        /* A damaged packet is skipped; too many in a row mean garbage. */
        if (status < 0 && status != AVERROR(EAGAIN) && ++s->errors > MAX_ERRORS_IN_A_ROW)
            return -1;
    }
}

static void backend_close(quira_decoder_stream* s) {
    if (!s)
        return;
    avcodec_free_context(&s->codec);
    ffmpeg_close_input(s);
    swr_free(&s->resampler);
    av_channel_layout_uninit(&s->in_layout);
    av_packet_free(&s->packet);
    av_frame_free(&s->frame);
    free(s->buffer);
    free(s);
}

static const char* format_name(enum AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_AAC:
        case AV_CODEC_ID_AAC_LATM:
            return "AAC";
        case AV_CODEC_ID_WMAV1:
        case AV_CODEC_ID_WMAV2:
        case AV_CODEC_ID_WMAPRO:
        case AV_CODEC_ID_WMALOSSLESS:
        case AV_CODEC_ID_WMAVOICE:
            return "WMA";
        case AV_CODEC_ID_APE:
            return "APE";
        case AV_CODEC_ID_TTA:
            return "TTA";
        case AV_CODEC_ID_MUSEPACK7:
        case AV_CODEC_ID_MUSEPACK8:
            return "Musepack";
        default:
            return avcodec_get_name(id);
    }
}

static int64_t stream_length(const quira_decoder_stream* s) {
    if (!s->io->seekable)
        return -1;
    if (s->stream->duration != AV_NOPTS_VALUE && s->stream->duration > 0)
        return av_rescale_q(s->stream->duration, s->stream->time_base, (AVRational){1, s->rate});
    if (s->format->duration != AV_NOPTS_VALUE && s->format->duration > 0)
        return av_rescale(s->format->duration, s->rate, AV_TIME_BASE);
    return -1;
}

static quira_decoder_stream* fail(quira_decoder_stream* s, char* error, size_t error_size,
                                  const char* what, int status) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = "";
    if (status < 0)
        av_strerror(status, reason, sizeof reason);
    snprintf(error, error_size, "%s%s%s", what, *reason ? ": " : "", reason);
    backend_close(s);
    return NULL;
}

static quira_decoder_stream* backend_open(const quira_io* io, quira_stream_info* info, char* error,
                                          size_t error_size) {
    quira_decoder_stream* s = calloc(1, sizeof *s);
    if (!s) {
        snprintf(error, error_size, "out of memory");
        return NULL;
    }
    s->io = io;
    s->seek_target = -1;
    const int64_t musepack_samples = ffmpeg_musepack8_samples(io);
    int status = ffmpeg_open_input(s, io);
    if (status < 0)
        return fail(s, error, error_size, "not a supported file", status);

    const AVCodec* codec = NULL;
    int index = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return fail(s, error, error_size, "no audio this add-on can decode", index);
    for (unsigned i = 0; i < s->format->nb_streams; ++i) {
        if ((int)i != index)
            s->format->streams[i]->discard = AVDISCARD_ALL; /* cover art, video */
    }
    s->stream = s->format->streams[index];
    s->start_pts = s->stream->start_time != AV_NOPTS_VALUE ? s->stream->start_time : 0;

    s->codec = avcodec_alloc_context3(codec);
    if (!s->codec)
        return fail(s, error, error_size, "out of memory", 0);
    status = avcodec_parameters_to_context(s->codec, s->stream->codecpar);
    if (status < 0)
        return fail(s, error, error_size, "bad codec parameters", status);
    s->codec->pkt_timebase = s->stream->time_base;
    s->codec->thread_count = 1; /* the stream's thread is the player's one */
    s->codec->request_sample_fmt = AV_SAMPLE_FMT_FLT;
    if ((status = avcodec_open2(s->codec, codec, NULL)) < 0)
        return fail(s, error, error_size, "cannot open the decoder", status);

    s->rate = s->codec->sample_rate;
    s->channels = s->codec->ch_layout.nb_channels;
    if (s->rate <= 0 || s->rate > 768000 || s->channels < 1 || s->channels > 32)
        return fail(s, error, error_size, "unsupported sample layout", 0);
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (!s->packet || !s->frame)
        return fail(s, error, error_size, "out of memory", 0);
    s->length = stream_length(s);
    if (codec->id == AV_CODEC_ID_MUSEPACK8 && musepack_samples > 0 && io->seekable)
        s->length = musepack_samples;
    /* Decoding the first frame here turns a file that only looks right into
     * a clean refusal, and fixes where position 0 is. */
    if (decode_more(s) <= 0)
        return fail(s, error, error_size, "no audio could be decoded", 0);

    info->sample_rate = s->rate;
    info->channels = s->channels;
    info->length_frames = s->length;
    snprintf(info->format_name, sizeof info->format_name, "%s", format_name(codec->id));
    return s;
}

static int64_t backend_read(quira_decoder_stream* s, float* out, int64_t frames) {
    int64_t done = 0;
    while (done < frames) {
        if (s->offset >= s->frames) {
            clear_buffer(s);
            if (s->finished)
                break;
            int status = decode_more(s);
            if (status < 0)
                return done > 0 ? done : -1;
            if (status == 0)
                break;
            continue;
        }
        size_t take = s->frames - s->offset;
        if ((int64_t)take > frames - done)
            take = (size_t)(frames - done);
        memcpy(out + done * s->channels, s->buffer + s->offset * (size_t)s->channels,
               take * (size_t)s->channels * sizeof *out);
        s->offset += take;
        done += (int64_t)take;
    }
    return done;
}

static int backend_seek(quira_decoder_stream* s, int64_t frame) {
    if (frame < 0 || !s->io->seekable)
        return -1;
    clear_buffer(s);
    s->errors = 0;
    s->draining = 0;
    s->finished = 0;
    s->seek_target = -1;
    if (s->length >= 0 && frame >= s->length) {
        s->finished = 1; /* the next read reports the end */
        return 0;
    }
    /* Rounded down: with coarse time bases (Musepack's is 64 frames) the
     * nearest stamp may lie past the target, or past the end. */
    int64_t ts = s->start_pts + av_rescale_q_rnd(frame, (AVRational){1, s->rate},
                                                 s->stream->time_base, AV_ROUND_DOWN);
    if (av_seek_frame(s->format, s->stream->index, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(s->format, s->stream->index, INT64_MIN, ts, ts, 0) < 0)
        return -1;
    avcodec_flush_buffers(s->codec);
    swr_free(&s->resampler); /* drop what it held from before */
    s->seek_target = frame;
    s->position_known = 0;
    return 0;
}

static int64_t backend_length(quira_decoder_stream* s) {
    return s->length;
}

static int backend_init(void) {
    /* Errors reach the host as values; FFmpeg's chatter on stderr helps no
     * one using a desktop player. */
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

static const quira_decoder_format backend_formats[] = {
    {"FFmpeg", "*.*"},
};

static const quira_decoder_plugin backend_plugin = {
    .magic = QUIRA_DECODER_MAGIC,
    .abi_version = QUIRA_DECODER_ABI_VERSION,
    .name = "FFmpeg decoder backend",
    .version = "1.0",
    .formats = backend_formats,
    .format_count = 1,
    .init = backend_init,
    .open = backend_open,
    .read = backend_read,
    .seek = backend_seek,
    .length = backend_length,
    .close = backend_close,
};

QUIRA_PLUGIN_EXPORT const quira_decoder_plugin* quira_ffmpeg_backend_entry(
    uint32_t host_abi_version) {
    (void)host_abi_version;
    return &backend_plugin;
}
