// The sound processor's mixer and its ADPCM decoder. Mixing: 48 voices playing looping ADPCM at
// different pitches with their envelopes and volumes; the counter "realtime" is seconds of sound
// mixed per second on one core. Decoding: the same 16-byte blocks through the chip's decoder and
// libavcodec's adpcm_psx, interleaved in one run; before timing, both outputs are compared (the two
// round the prediction differently, so they agree within a few steps of the 16-bit scale).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ConsoleSdk/Spu2/Spu2.h"
#include "tools/lib/SoundWriter.h"

namespace {

namespace spu2 = sdk::spu2;

std::vector<int16_t> Signal(size_t n, double hz) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / 48000.0;
        s[i] =
            int16_t(10000.0 * std::sin(6.283185307179586 * hz * t) +
                    3000.0 * std::sin(6.283185307179586 * 3.1 * hz * t) + double(std::rand() % 2001 - 1000));
    }
    return s;
}

// Four seconds of ADPCM, encoded once.
const std::vector<uint8_t>& Blocks() {
    static const std::vector<uint8_t> blocks = [] {
        std::srand(5);
        return tools::EncodeAdpcm(Signal(4 * 48000, 330.0));
    }();
    return blocks;
}

uint16_t VoiceReg(uint16_t code, int voice) { return uint16_t(code | ((voice % 24) << 1) | (voice / 24)); }

void BM_Mix48Voices(benchmark::State& state) {
    spu2::Reset();
    std::vector<uint8_t> data = Blocks();
    data[1] |= spu2::kLoopStart;
    data[data.size() - 16 + 1] = spu2::kLoopEnd | spu2::kLoopRepeat;
    spu2::WriteMemory(0x10000, data.data(), data.size());
    for (int core = 0; core < 2; ++core) {
        spu2::SetParam(uint16_t(spu2::reg::kMasterLeft | core), 0x3FFF);
        spu2::SetParam(uint16_t(spu2::reg::kMasterRight | core), 0x3FFF);
    }
    for (int v = 0; v < spu2::kVoices; ++v) {
        spu2::SetParam(VoiceReg(spu2::reg::kVolumeLeft, v), uint32_t(0x400 + v * 64));
        spu2::SetParam(VoiceReg(spu2::reg::kVolumeRight, v), uint32_t(0x1800 - v * 64));
        spu2::SetParam(VoiceReg(spu2::reg::kPitch, v), uint32_t(1500 + v * 130));  // 17.6 to 66 kHz
        spu2::SetParam(VoiceReg(spu2::reg::kEnvelope1, v), 0x1E0F);
        spu2::SetParam(VoiceReg(spu2::reg::kEnvelope2, v), 0x1FDF);
        spu2::SetAddress(VoiceReg(spu2::reg::kStartAddress, v), 0x10000u + uint32_t(v) * 16u * 97u);
    }
    spu2::SetSwitch(spu2::reg::kKeyOn, 0xFFFFFF);
    spu2::SetSwitch(spu2::reg::kKeyOn | 1, 0xFFFFFF);
    std::vector<int16_t> out(4800 * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        spu2::Render(out.data(), 4800);
        benchmark::DoNotOptimize(out.data());
        frames += 4800;
    }
    state.counters["realtime"] =
        benchmark::Counter(double(frames) / spu2::kSampleRate, benchmark::Counter::kIsRate);
    spu2::Reset();
}
BENCHMARK(BM_Mix48Voices)->Unit(benchmark::kMillisecond);

// ---- ADPCM decode: ours and libavcodec's ----

struct AvDecoder {
    AVCodecContext* ctx = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AvDecoder() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_PSX);
        if (!codec) return;
        ctx = avcodec_alloc_context3(codec);
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_copy(&ctx->ch_layout, &mono);
        ctx->sample_rate = 48000;
        ctx->block_align = 16;
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            avcodec_free_context(&ctx);
            return;
        }
        packet = av_packet_alloc();
        frame = av_frame_alloc();
    }
    ~AvDecoder() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&ctx);
    }
    // Decodes the blocks, 1024 to a packet, into out.
    bool Decode(const std::vector<uint8_t>& blocks, std::vector<int16_t>& out) {
        out.clear();
        avcodec_flush_buffers(ctx);
        const size_t chunk = 16 * 1024;
        for (size_t at = 0; at < blocks.size(); at += chunk) {
            const size_t n = std::min(chunk, blocks.size() - at);
            if (av_new_packet(packet, int(n)) < 0) return false;
            std::memcpy(packet->data, blocks.data() + at, n);
            if (avcodec_send_packet(ctx, packet) < 0) return false;
            av_packet_unref(packet);
            while (avcodec_receive_frame(ctx, frame) == 0) {
                const auto* s = reinterpret_cast<const int16_t*>(frame->extended_data[0]);
                out.insert(out.end(), s, s + frame->nb_samples);
            }
        }
        return true;
    }
};

void DecodeOurs(const std::vector<uint8_t>& blocks, std::vector<int16_t>& out) {
    out.resize(blocks.size() / 16 * 28);
    int s1 = 0, s2 = 0;
    for (size_t b = 0; b < blocks.size() / 16; ++b)
        spu2::DecodeBlock(blocks.data() + b * 16, out.data() + b * 28, s1, s2);
}

// The chip's decoder written as plainly as it reads, a sample at a time.
void DecodePlain(const std::vector<uint8_t>& blocks, std::vector<int16_t>& out) {
    static const int filters[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
    out.resize(blocks.size() / 16 * 28);
    int s1 = 0, s2 = 0;
    for (size_t b = 0; b < blocks.size() / 16; ++b) {
        const uint8_t* block = blocks.data() + b * 16;
        const int filter = std::min(4, block[0] >> 4), shift = std::min(12, block[0] & 0xF);
        for (int i = 0; i < 28; ++i) {
            int q = (block[2 + i / 2] >> ((i & 1) * 4)) & 0xF;
            if (q >= 8) q -= 16;
            const int s = std::clamp(
                q * (1 << (12 - shift)) + ((s1 * filters[filter][0] + s2 * filters[filter][1] + 32) >> 6),
                -32768, 32767);
            out[b * 28 + i] = int16_t(s);
            s2 = s1;
            s1 = s;
        }
    }
}

// The same work, checked before timing: ours gives exactly the plain decoder's samples. The peer
// rounds the prediction differently (it truncates where the chip rounds, and keeps its history
// unclipped), so over these blocks the two agree within a few steps; over the same blocks with the
// prediction off (filter 0) they agree sample for sample. The tool's blocks carry loop flags; the
// peer's decoder reads flag 7 as a silent block, which no block here is.
bool SameOutput() {
    AvDecoder av;
    if (!av.ctx) {
        std::fprintf(stderr, "libavcodec has no adpcm_psx decoder\n");
        return false;
    }
    std::vector<int16_t> ours, plain, theirs;
    DecodeOurs(Blocks(), ours);
    DecodePlain(Blocks(), plain);
    if (ours != plain) {
        std::fprintf(stderr, "our decoder differs from the plain formula\n");
        return false;
    }
    if (!av.Decode(Blocks(), theirs) || theirs.size() != ours.size()) {
        std::fprintf(stderr, "adpcm_psx gave %zu samples, ours %zu\n", theirs.size(), ours.size());
        return false;
    }
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
    std::vector<uint8_t> unfiltered = Blocks();
    for (size_t b = 0; b < unfiltered.size(); b += 16) unfiltered[b] &= 0x0F;
    DecodeOurs(unfiltered, ours);
    if (!av.Decode(unfiltered, theirs) || theirs != ours) {
        std::fprintf(stderr, "adpcm_psx differs from ours on blocks without prediction\n");
        return false;
    }
    std::fprintf(stderr,
                 "adpcm decode: %zu samples, identical to the plain decoder; largest difference from "
                 "adpcm_psx %d, identical without prediction\n",
                 ours.size(), worst);
    return worst <= 64;
}

void BM_DecodeOurs(benchmark::State& state) {
    std::vector<int16_t> out;
    for (auto _ : state) {
        DecodeOurs(Blocks(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Blocks().size() / 16));
}

void BM_DecodeLibavcodec(benchmark::State& state) {
    AvDecoder av;
    std::vector<int16_t> out;
    for (auto _ : state) {
        av.Decode(Blocks(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Blocks().size() / 16));
}

}  // namespace

int main(int argc, char** argv) {
    if (!SameOutput()) return 1;
    benchmark::Initialize(&argc, argv);
    // Interleaved: ours, the peer, ours, the peer.
    for (int round = 0; round < 2; ++round) {
        benchmark::RegisterBenchmark("Decode/ours", BM_DecodeOurs)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Decode/libavcodec_adpcm_psx", BM_DecodeLibavcodec)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
