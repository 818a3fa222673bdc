// The image decoder stand-in's intra decode against libavcodec's mpeg2video decoder on the same
// 640 x 448 pictures: ours reads them as a movie stream through DMA channel 4 and returns RGB32
// macroblocks through channel 3; the peer reads them as a standard intra-only elementary stream
// (the movie tool writes both from one set of quantised pictures) and its YCbCr output goes through
// the same colour conversion. Before the runs both outputs are compared: the two inverse DCTs
// round differently, so they agree within a few levels. The counter is pictures a second.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ConsoleSdk/Heap.h"
#include "ConsoleSdk/Ipu/Ipu.h"
#include "ConsoleSdk/Ipu/IpuCodes.h"
#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/MemoryMap.h"
#include "ConsoleSdk/Registers.h"
#include "bench/Ratios.h"
#include "tools/lib/MovieWriter.h"

namespace {

using namespace sdk::hw;

constexpr int kWidth = 640, kHeight = 448, kPictures = 8, kQuantiser = 4;

// Gradients, rings and a fine texture: every macroblock has detail.
std::vector<tools::Image> Pictures() {
    std::vector<tools::Image> v;
    for (int k = 0; k < kPictures; ++k) {
        tools::Image p;
        p.width = kWidth;
        p.height = kHeight;
        p.rgba.resize(size_t(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* c = p.At(x, y);
                const double dx = x - 320 - 20 * k, dy = y - 224;
                const double ring = 0.5 + 0.5 * std::sin(std::sqrt(dx * dx + dy * dy) / (6.0 + k));
                c[0] = uint8_t(std::clamp(60 + x * 150 / kWidth + int(60 * ring), 0, 255));
                c[1] = uint8_t(std::clamp(40 + y * 160 / kHeight + ((x ^ y) & 7) * 3, 0, 255));
                c[2] = uint8_t(std::clamp(int(200 * ring) + ((x * 7 + y * 3 + k) % 11), 0, 255));
                c[3] = 255;
            }
        v.push_back(std::move(p));
    }
    return v;
}

struct Data {
    tools::MovieUnit movie;
    std::vector<uint8_t> elementary;
    Data() {
        sdk::HostMemoryScope host;
        const auto pictures = Pictures();
        tools::MovieDesc d;
        d.quantiser = kQuantiser;
        std::string error;
        if (!tools::MovieResources(d, pictures, &movie, &error)) std::fprintf(stderr, "%s\n", error.c_str());
        elementary = tools::ElementaryStream(pictures, kQuantiser);
    }
};
const Data& TheData() {
    static const Data d;
    return d;
}

// Our decode: the movie's sequence of commands, the whole stream through channel 4, each picture
// into 28 rows of RGB32 macroblocks in console memory. Returns the pictures as RGB rows.
class Ours {
public:
    Ours() {
        const auto& s = TheData().movie.stream;
        m_stream = static_cast<uint8_t*>(sdk::ConsoleMemalign(64, s.size()));
        std::memcpy(m_stream, s.data(), s.size());
        m_out = static_cast<uint8_t*>(sdk::ConsoleMemalign(64, size_t(kWidth) * kHeight * 4));
    }
    ~Ours() {
        sdk::ConsoleFree(m_stream);
        sdk::ConsoleFree(m_out);
    }
    static void Command(uint32_t c) {
        Write32(IPU_CMD, c);
        sceIpuSync(0, 0);
    }
    // Decodes every picture; `each` sees the macroblocks of each.
    template <typename F>
    bool Decode(F each) {
        sceIpuInit();
        const auto& s = TheData().movie.stream;
        Write32(0x1000B400, 0);
        Write32(0x1000B410, sdk::PointerToConsoleAddress(m_stream) & 0x0FFFFFFF);
        Write32(0x1000B420, uint32_t(s.size() / 16));
        Write32(0x1000B400, 0x100);
        for (int k = 0; k < kPictures; ++k) {
            if (k) Command(0x40000020);
            Command(0x40000000);
            const uint32_t flags = Read32(IPU_CMD) >> 24;
            Command(0x40000008);
            Write32(IPU_CTRL, (flags & 0xFB) << 16);
            Command(0x10010000);
            const uint32_t rowBytes = kWidth / 16 * 1024;
            for (int r = 0; r < kHeight / 16; ++r) {
                Write32(0x1000B010, sdk::PointerToConsoleAddress(m_out + r * rowBytes) & 0x0FFFFFFF);
                Write32(0x1000B020, rowBytes / 16);
                Write32(0x1000B000, 0x100);
                if (Read32(0x1000B000) & 0x100) return false;
            }
            each(m_out);
        }
        return true;
    }

private:
    uint8_t* m_stream;
    uint8_t* m_out;
};

// The peer: mpeg2video, then the same colour conversion into the same macroblock order.
class Peer {
public:
    Peer() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
        ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (ctx) {
            ctx->thread_count = 1;
            if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
        }
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        m_out.resize(size_t(kWidth) * kHeight * 4);
    }
    ~Peer() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&ctx);
    }
    template <typename F>
    bool Decode(F each) {
        if (!ctx) return false;
        avcodec_flush_buffers(ctx);
        const auto& s = TheData().elementary;
        // One packet a picture: the first with the sequence header, each up to the next picture code.
        std::vector<size_t> cuts{0};
        for (size_t i = 4; i + 4 <= s.size(); ++i)
            if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && s[i + 3] == 0 && i > cuts.back() + 64)
                cuts.push_back(i);
        if (cuts.size() > 1) cuts.erase(cuts.begin() + 1);  // the first picture goes with the header
        cuts.push_back(s.size());
        int got = 0;
        auto drain = [&] {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                Convert();
                each(m_out.data());
                ++got;
            }
        };
        for (size_t c = 0; c + 1 < cuts.size(); ++c) {
            if (av_new_packet(packet, int(cuts[c + 1] - cuts[c])) < 0) return false;
            std::memcpy(packet->data, s.data() + cuts[c], cuts[c + 1] - cuts[c]);
            if (avcodec_send_packet(ctx, packet) < 0) return false;
            av_packet_unref(packet);
            drain();
        }
        avcodec_send_packet(ctx, nullptr);
        drain();
        return got == kPictures;
    }
    AVCodecContext* ctx = nullptr;

private:
    void Convert() {
        const uint8_t* Y = frame->data[0];
        const uint8_t* U = frame->data[1];
        const uint8_t* V = frame->data[2];
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p = m_out.data() + (y / 16) * (kWidth / 16 * 1024) + (x / 16) * 1024 +
                             ((y % 16) * 16 + x % 16) * 4;
                sdk::ipu::codes::YCbCrToRgb(Y[y * frame->linesize[0] + x],
                                            U[(y / 2) * frame->linesize[1] + x / 2],
                                            V[(y / 2) * frame->linesize[2] + x / 2], p);
                p[3] = 0x80;
            }
    }
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<uint8_t> m_out;
};

bool g_same = false;

bool SameOutput() {
    std::vector<std::vector<uint8_t>> ours, theirs;
    const size_t bytes = size_t(kWidth) * kHeight * 4;
    {
        Ours o;
        if (!o.Decode([&](const uint8_t* p) { ours.emplace_back(p, p + bytes); })) {
            std::fprintf(stderr, "our decoder did not return every picture\n");
            return false;
        }
    }
    Peer peer;
    if (!peer.ctx || !peer.Decode([&](const uint8_t* p) { theirs.emplace_back(p, p + bytes); })) {
        std::fprintf(stderr, "mpeg2video did not decode the elementary stream\n");
        return false;
    }
    int worst = 0;
    double sum = 0;
    for (int k = 0; k < kPictures; ++k)
        for (size_t i = 0; i < bytes; ++i) {
            const int d = std::abs(int(ours[k][i]) - int(theirs[k][i]));
            worst = std::max(worst, d);
            sum += d;
        }
    std::fprintf(
        stderr,
        "intra decode: %d pictures of %d x %d (movie stream %zu bytes, elementary stream %zu); largest "
        "difference from mpeg2video %d levels, mean %.4f\n",
        kPictures, kWidth, kHeight, TheData().movie.stream.size(), TheData().elementary.size(), worst,
        sum / (double(bytes) * kPictures));
    return worst <= 4;
}

void BM_DecodeOurs(benchmark::State& state) {
    Ours o;
    for (auto _ : state) {
        if (!o.Decode([](const uint8_t* p) { benchmark::DoNotOptimize(p); }))
            state.SkipWithError("decode failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPictures);
}

void BM_DecodeLibavcodec(benchmark::State& state) {
    Peer peer;
    for (auto _ : state) {
        if (!peer.Decode([](const uint8_t* p) { benchmark::DoNotOptimize(p); }))
            state.SkipWithError("decode failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPictures);
}

BENCHMARK(BM_DecodeOurs)->Name("IntraDecode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLibavcodec)->Name("IntraDecode/libavcodec_mpeg2video")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    sdk::KernelBoot();
    g_same = SameOutput();
    if (!g_same) return 1;
    return benchratios::RunWithRatios(argc, argv,
                                      {{"our intra decode time / mpeg2video's", "IntraDecode/ours",
                                        "IntraDecode/libavcodec_mpeg2video", [] { return g_same; }}});
}
