#include "VideoReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace movietool {

struct VideoReader::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale = nullptr;
    int stream = -1;
};

namespace {
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}
}  // namespace

VideoReader::VideoReader() : m_state(new State) {}

VideoReader::~VideoReader() {
    sws_freeContext(m_state->scale);
    av_packet_free(&m_state->packet);
    av_frame_free(&m_state->frame);
    avcodec_free_context(&m_state->codec);
    avformat_close_input(&m_state->format);
    delete m_state;
}

bool VideoReader::Open(const std::string& path, VideoInfo* info, std::string* error) {
    m_path = path;
    State& s = *m_state;
    av_log_set_level(AV_LOG_QUIET);  // the tool says what went wrong in its own words
    if (const int r = avformat_open_input(&s.format, path.c_str(), nullptr, nullptr); r < 0) {
        *error = path + ": cannot read it as a video file (" + AvError(r) + ")";
        return false;
    }
    if (const int r = avformat_find_stream_info(s.format, nullptr); r < 0) {
        *error = path + ": cannot read its streams (" + AvError(r) + ")";
        return false;
    }
    const AVCodec* decoder = nullptr;
    s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (s.stream < 0 || !decoder) {
        *error = path + ": holds no video stream this build can decode";
        return false;
    }
    const AVStream* st = s.format->streams[s.stream];
    s.codec = avcodec_alloc_context3(decoder);
    if (!s.codec || avcodec_parameters_to_context(s.codec, st->codecpar) < 0) {
        *error = path + ": cannot set up its decoder";
        return false;
    }
    s.codec->thread_count = 1;  // the same pictures on every machine
    if (const int r = avcodec_open2(s.codec, decoder, nullptr); r < 0) {
        *error = path + ": cannot open its decoder (" + AvError(r) + ")";
        return false;
    }
    if (s.codec->width <= 0 || s.codec->height <= 0) {
        *error = path + ": its video has no size";
        return false;
    }
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.frame || !s.packet) {
        *error = path + ": out of memory";
        return false;
    }
    info->width = s.codec->width;
    info->height = s.codec->height;
    const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    info->frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    return true;
}

bool VideoReader::Read(uint64_t first, uint64_t count, int width, int height,
                       const std::function<bool(const tools::Image&, std::string*)>& each, uint64_t* pictures,
                       std::string* error) {
    State& s = *m_state;
    *pictures = 0;
    uint64_t decoded = 0;
    bool done = false;
    tools::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t(width) * size_t(height) * 4);
    // Every picture the decoder gives: skipped up to `first`, then scaled and handed over.
    auto drain = [&]() -> bool {
        for (;;) {
            const int r = avcodec_receive_frame(s.codec, s.frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) {
                *error = m_path + ": picture " + std::to_string(decoded + 1) + " does not decode (" +
                         AvError(r) + ")";
                return false;
            }
            if (decoded++ < first || done) continue;
            s.scale = sws_getCachedContext(s.scale, s.frame->width, s.frame->height,
                                           static_cast<AVPixelFormat>(s.frame->format), width, height,
                                           AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (!s.scale) {
                *error = m_path + ": cannot convert its pictures";
                return false;
            }
            uint8_t* planes[4] = {image.rgba.data(), nullptr, nullptr, nullptr};
            int strides[4] = {width * 4, 0, 0, 0};
            sws_scale(s.scale, s.frame->data, s.frame->linesize, 0, s.frame->height, planes, strides);
            if (!each(image, error)) {
                *error = m_path + ": picture " + std::to_string(decoded) + ": " + *error;
                return false;
            }
            ++*pictures;
            if (count && *pictures == count) done = true;
        }
    };
    for (;;) {
        const int r = av_read_frame(s.format, s.packet);
        if (r == AVERROR_EOF) break;
        if (r < 0) {
            *error = m_path + ": cannot read it (" + AvError(r) + ")";
            return false;
        }
        if (s.packet->stream_index == s.stream) {
            const int sent = avcodec_send_packet(s.codec, s.packet);
            av_packet_unref(s.packet);
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                *error = m_path + ": picture " + std::to_string(decoded + 1) + " does not decode (" +
                         AvError(sent) + ")";
                return false;
            }
            if (!drain()) return false;
            if (done) return true;
        } else {
            av_packet_unref(s.packet);
        }
    }
    avcodec_send_packet(s.codec, nullptr);
    return drain();
}

}  // namespace movietool
