/*
 * The FFmpeg backend's shared pieces: the stream state and the bridge from
 * the host's quira_io to an AVIOContext.
 */
#ifndef QUIRA_FFMPEG_BACKEND_H
#define QUIRA_FFMPEG_BACKEND_H

#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <quira/plugin/decoder.h>

struct quira_decoder_stream {
    const quira_io* io;
    AVIOContext* avio;
    AVFormatContext* format;
    AVCodecContext* codec;
    AVStream* stream;
    SwrContext* resampler;
    AVPacket* packet;
    AVFrame* frame;

    /* What the resampler was set up for; a change midway rebuilds it. */
    int in_rate;
    int in_format;
    AVChannelLayout in_layout;

    int rate;     /* delivered */
    int channels; /* delivered */
    int64_t length;
    int64_t start_pts; /* the first decoded frame's timestamp: position 0 */
    int started;       /* start_pts is known */
    /* Where the next decoded frame starts, in delivered frames. Counted, not
     * read from each frame: some demuxers (Musepack) stamp only the first
     * frame of a packet holding dozens. */
    int64_t next_position;
    int position_known; /* 0 right after a seek, until a frame tells */

    float* buffer;   /* converted frames waiting for read */
    size_t capacity; /* samples */
    size_t frames;
    size_t offset;

    int64_t seek_target; /* frames before it are dropped after a seek; -1 none */
    int draining;        /* the demuxer is done; the decoder gives what it holds */
    int finished;
    int errors; /* damaged packets in a row */
};

/* Opens the container over `io` (an AVIOContext of our own, custom IO),
 * guided by the content type for network streams. 0 or an AVERROR. */
int ffmpeg_open_input(quira_decoder_stream* s, const quira_io* io);
/* The sample count a Musepack SV8 stream header states, -1 when the source
 * is not one or cannot be peeked at; the source is left where it was. */
int64_t ffmpeg_musepack8_samples(const quira_io* io);
/* Frees what ffmpeg_open_input made. */
void ffmpeg_close_input(quira_decoder_stream* s);

#endif
