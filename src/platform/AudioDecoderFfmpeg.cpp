// The plugin library that decodes, with FFmpeg, the sound files libsndfile cannot read.

#include "platform/AudioDecoderPlugin.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>
#include <vector>

#define HKW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void say(char *error, std::size_t size, const char *what, int code = 0)
{
    if (!error || size == 0)
        return;
    if (code < 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, reason, sizeof reason);
        std::snprintf(error, size, "%s: %s", what, reason);
    } else {
        std::snprintf(error, size, "%s", what);
    }
}

struct Input
{
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwrContext *resampler = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    int stream = -1;

    ~Input()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// Opens the file and finds its first audio stream; false with the reason in `error`.
bool open(Input &in, const char *path, char *error, std::size_t errorSize)
{
    av_log_set_level(AV_LOG_QUIET);
    int code = avformat_open_input(&in.format, path, nullptr, nullptr);
    if (code < 0) {
        say(error, errorSize, "not a sound file", code);
        return false;
    }
    auto audioStream = [&in] {
        for (unsigned i = 0; i < in.format->nb_streams; ++i) {
            const AVCodecParameters *par = in.format->streams[i]->codecpar;
            if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0 && par->ch_layout.nb_channels > 0)
                return int(i);
        }
        return -1;
    };
    in.stream = audioStream();
    // Most containers tell their streams in the header; the others are read a little further.
    if (in.stream < 0 && avformat_find_stream_info(in.format, nullptr) >= 0)
        in.stream = audioStream();
    if (in.stream < 0) {
        say(error, errorSize, "no sound in the file");
        return false;
    }
    const AVCodecParameters *par = in.format->streams[in.stream]->codecpar;
    if (par->ch_layout.nb_channels > 8 || par->sample_rate > 768000) {
        say(error, errorSize, "too many channels or too high a rate");
        return false;
    }
    return true;
}

double lengthOf(const Input &in)
{
    const AVStream *stream = in.format->streams[in.stream];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return double(stream->duration) * av_q2d(stream->time_base);
    if (in.format->duration != AV_NOPTS_VALUE && in.format->duration > 0)
        return double(in.format->duration) / AV_TIME_BASE;
    return -1;
}

} // namespace

HKW_EXPORT int hkw_audio_probe(const char *path, int *rate, int *channels, double *seconds, char *error,
                               std::size_t errorSize)
{
    Input in;
    if (!open(in, path, error, errorSize))
        return -1;
    const AVCodecParameters *par = in.format->streams[in.stream]->codecpar;
    if (!avcodec_find_decoder(par->codec_id)) {
        say(error, errorSize, "no decoder for the file's sound");
        return -1;
    }
    *rate = par->sample_rate;
    *channels = par->ch_layout.nb_channels;
    *seconds = lengthOf(in);
    return 0;
}

HKW_EXPORT int hkw_audio_decode(const char *path, double maxSeconds, HkwAudioAppend append, void *context, int *rate,
                                int *channels, char *error, std::size_t errorSize)
{
    Input in;
    if (!open(in, path, error, errorSize))
        return -1;
    const AVCodecParameters *par = in.format->streams[in.stream]->codecpar;
    const AVCodec *decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) {
        say(error, errorSize, "no decoder for the file's sound");
        return -1;
    }
    in.codec = avcodec_alloc_context3(decoder);
    int code = in.codec ? avcodec_parameters_to_context(in.codec, par) : AVERROR(ENOMEM);
    if (code >= 0)
        code = avcodec_open2(in.codec, decoder, nullptr);
    if (code < 0) {
        say(error, errorSize, "the decoder did not open", code);
        return -1;
    }
    for (unsigned i = 0; i < in.format->nb_streams; ++i) {
        if (int(i) != in.stream)
            in.format->streams[i]->discard = AVDISCARD_ALL;
    }
    *rate = in.codec->sample_rate > 0 ? in.codec->sample_rate : par->sample_rate;
    *channels = in.codec->ch_layout.nb_channels > 0 ? in.codec->ch_layout.nb_channels : par->ch_layout.nb_channels;
    if (*channels > 8 || *rate <= 0) {
        say(error, errorSize, "too many channels or no rate");
        return -1;
    }
    in.packet = av_packet_alloc();
    in.frame = av_frame_alloc();
    if (!in.packet || !in.frame) {
        say(error, errorSize, "out of memory");
        return -1;
    }

    const long long limit = static_cast<long long>(maxSeconds * *rate);
    long long written = 0;
    int decodedPackets = 0;
    int rejectedPackets = 0;
    std::vector<short> block;

    // Each decoded frame, converted to 16-bit interleaved samples at its own rate and channels.
    auto takeFrames = [&]() -> int {
        for (;;) {
            const int got = avcodec_receive_frame(in.codec, in.frame);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return 0;
            if (got < 0)
                return got;
            if (in.frame->sample_rate != *rate || in.frame->ch_layout.nb_channels != *channels) {
                av_frame_unref(in.frame);
                return AVERROR_INVALIDDATA;
            }
            if (!in.resampler) {
                AVChannelLayout layout{};
                av_channel_layout_default(&layout, *channels);
                AVChannelLayout *from =
                    in.frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ? &layout : &in.frame->ch_layout;
                const int made = swr_alloc_set_opts2(&in.resampler, &layout, AV_SAMPLE_FMT_S16, *rate, from,
                                                     AVSampleFormat(in.frame->format), *rate, 0, nullptr);
                av_channel_layout_uninit(&layout);
                if (made < 0 || swr_init(in.resampler) < 0) {
                    av_frame_unref(in.frame);
                    return AVERROR(EINVAL);
                }
            }
            const int room = swr_get_out_samples(in.resampler, in.frame->nb_samples);
            block.resize(std::size_t(std::max(room, 0)) * std::size_t(*channels));
            auto *out = reinterpret_cast<uint8_t *>(block.data());
            const int frames = swr_convert(in.resampler, &out, room,
                                           const_cast<const uint8_t **>(in.frame->extended_data), in.frame->nb_samples);
            av_frame_unref(in.frame);
            if (frames < 0)
                return frames;
            const int kept = int(std::min<long long>(frames, limit - written));
            if (kept > 0) {
                append(context, block.data(), kept);
                written += kept;
            }
            if (written >= limit)
                return 1;
        }
    };

    bool full = false;
    while (!full) {
        code = av_read_frame(in.format, in.packet);
        if (code < 0)
            break;
        if (in.packet->stream_index != in.stream) {
            av_packet_unref(in.packet);
            continue;
        }
        // A packet the decoder rejects is counted and passed over.
        code = avcodec_send_packet(in.codec, in.packet);
        av_packet_unref(in.packet);
        const int taken = code < 0 ? code : takeFrames();
        if (taken < 0)
            ++rejectedPackets;
        else
            ++decodedPackets;
        full = taken > 0;
    }
    if (!full && avcodec_send_packet(in.codec, nullptr) >= 0)
        takeFrames();

    // A file whose samples mostly do not decode is broken, even when a few frames came out as noise.
    if (written == 0 || rejectedPackets > decodedPackets) {
        say(error, errorSize, "the file's sound does not decode");
        return -1;
    }
    return 0;
}
