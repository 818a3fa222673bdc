// VIF1 and the renderer's VU1 mesh microcode on one core: lit, clipped meshes sent through DMA channel 1
// the way the mesh renderer sends them, drawn by the GS. Reports meshes and vertices per second
// and the share of VIF decoding, the routines and the GIF/GS. The reference is the same per-vertex
// arithmetic (transform, two lights, clamp, projection) as one plain loop over arrays: what the
// routines would cost with no VIF, no VU memory and no GS behind them.
#include <sched.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ConsoleSdk/Gs/Gif.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Vu/Vu1.h"
#include "Engine/Render/VU1Microcode.h"
#include "tests/ConsoleSdk/Gs/GsTestSupport.h"
#include "tests/ConsoleSdk/Vu/VifTestSupport.h"

using namespace viftest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMeshes = 48;
constexpr int kVertices = 200;

uint32_t Packed(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return r | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}

// One frame: kMeshes meshes of kVertices vertices, each lit by a directional and a point light.
void BuildFrame(Stream& s) {
    for (int m = 0; m < kMeshes; ++m) {
        float ox = float(m % 8) * 60 - 210, oy = float(m / 8) * 60 - 150;
        s.W(Unpack(0, 0, 1, 21)).W(0u).W(Code(0x06, 0, 0x8000)).W(0).W(Unpack(3, 0, 4, 0));
        s.F({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 32, 0});
        s.W(Unpack(3, 0, 3, 4)).F({0, 1000, 2000, 0.255f, 2048, 2048, 0, 510, 320, 224, 4194304.0f, 0});
        s.W(Code(0x14, 0, 258)).W(0).W(0);
        s.W(Unpack(3, 2, 1, 20, false, true)).W(Packed(20, 20, 20, 128)).W(0).W(Unpack(3, 0, 4, 0));
        s.F({0, 0, -1.0f / 127, 0, 64, 64, 64, 0, ox, oy, -380, 5000, 100, 50, 0, 0});
        s.W(Unpack(3, 0, 2, 22));
        for (uint32_t p : {0xCu, 0xDu}) s.W({0x8000u, 0x40000000u | 0x4000u | (p << 15), 0x5A12u, 0});
        s.W(Code(0x30)).F({1, 1, 1, 1});
        const uint32_t list[12][4] = {{57, 450, 0, 0}, {74, 225, 0, 0}, {112, 0, 1, 0},
                                      {150, 2, 1, 0},  {87, 225, 0, 0}, {774, 0, 0, 0}};
        s.W(Unpack(3, 0, 12, 49));
        for (auto& e : list) s.W({e[0], e[1], e[2], e[3]});
        s.W(Unpack(3, 0, 4, 61)).W({869u, 0, 0, 0}).W({0, 0, 0, 0}).W({0, 0, 0, 0}).W({0, 0, 0, 0});
        s.W(Code(0x20)).W(0xC0C0C0C0u).W(Unpack(2, 0, kVertices, 66));
        for (int i = 0; i < kVertices; ++i) s.F({ox + float(i % 20), oy + float(i / 20) * 2, -400});
        s.W(Unpack(3, 2, kVertices, 516));
        for (int i = 0; i < kVertices; ++i) s.W(Packed(0, uint8_t(i % 7), 127, 0));
        s.W(Code(0x10))
            .W(Unpack(3, 1, 1, 21))
            .W({66u | (uint32_t(kVertices) << 16), 0})
            .W(0)
            .W(Code(0x14, 0, 7));
        s.W(Code(0x13)).W(Code(0x20)).W(0xF0F0F0F0u).W(Code(0x10)).W(Unpack(3, 1, 1, 21)).W({741u, 516u});
        std::vector<uint8_t> idx;
        for (int i = 1; i <= 100; ++i) idx.push_back(uint8_t(i));
        idx.push_back(0);
        for (int i = 101; i <= 200; ++i) idx.push_back(uint8_t(i));
        idx.resize(256, 0);
        for (int k = 0; k < 4; ++k) {
            s.W(0).W(Unpack(1, 0, 64, 516 + 64 * uint32_t(k % 2), true));
            for (int j = 0; j < 64; ++j) s.F({float(j) / 64, 0.5f});
            s.W(0).W(Unpack(3, 2, 16, k % 2 ? 757 : 741, false, true));
            for (int j = 0; j < 16; ++j) {
                uint32_t w;
                std::memcpy(&w, idx.data() + 64 * k + 4 * j, 4);
                s.W(w);
            }
            s.W(0).W(Code(0x15, 0, 2));
        }
        s.W(Code(0x11)).W(Code(0x06, 0, 0));
    }
}

// The reference: the same arithmetic per vertex over plain arrays.
struct In {
    float x, y, z;
    float nx, ny, nz;
};
uint64_t Reference(const std::vector<In>& in, std::vector<uint32_t>& out) {
    uint64_t sum = 0;
    const float lx = 0, ly = 0, lz = 10, k = 5000;
    for (size_t i = 0; i < in.size(); ++i) {
        const In& v = in[i];
        float vw = -v.z;
        float r = 20, g = 20, b = 20;
        float d = v.nz / 127.0f;
        if (d > 0) r += 64 * d, g += 64 * d, b += 64 * d;
        float px = lx - v.x, py = ly - v.y, pz = lz - v.z, d2 = px * px + py * py + pz * pz;
        float lam = (v.nx * px + v.ny * py + v.nz * pz) / (127.0f * std::sqrt(d2));
        float att = d2 > k ? k / d2 : 1.0f;
        if (lam > 0) r += 100 * lam * att, g += 50 * lam * att;
        r = std::fmin(255.f, r), g = std::fmin(255.f, g), b = std::fmin(255.f, b);
        float q = 1.0f / vw;
        uint32_t* o = out.data() + 16 * i;
        o[0] = uint32_t((2048 + 320 * v.x * q) * 16), o[1] = uint32_t((2048 + 224 * v.y * q) * 16);
        o[2] = uint32_t(4194304.0f * 32 * q), o[4] = uint32_t(r), o[5] = uint32_t(g), o[6] = uint32_t(b);
        sum += o[0] + o[4];
    }
    return sum;
}

}  // namespace

int main() {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);
    sdk::KernelBoot();
    sdk::gs::SetThreaded(false);
    sdk::gs::Reset();
    sdk::vu1::Reset();
    {
        using namespace gstest;
        Chain c;
        c.Ad({{sdk::gs::FRAME_1, Frame(0, 10, sdk::gs::PSMCT32)},
              {sdk::gs::ZBUF_1, Zbuf(3000, sdk::gs::PSMZ32, true)},
              {sdk::gs::SCISSOR_1, Scissor(0, 639, 0, 447)},
              {sdk::gs::XYOFFSET_1, uint64_t(1728 << 4) | (uint64_t(1824 << 4) << 32)},
              {sdk::gs::TEST_1, TestReg(false, 1, 0, 0, false, false, true, 1)},
              {sdk::gs::PRMODECONT, 1}});
        c.Send();
    }
    Stream image;
    vu1::RegisterMicrocode();
    vu1::WriteMicrocodeImage(image.Memory());
    Stream::Kick(sdk::PointerToConsoleAddress(image.Memory()));
    sdk::hw::Write32(sdk::hw::VIF1_ERR, 6);

    Stream frame;
    BuildFrame(frame);
    frame.Freeze();
    const int frames = 200;
    auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) frame.Resend();
    double ours = std::chrono::duration<double>(Clock::now() - t0).count();
    // The shares from a second run with the VU stand-in's clocks on: their reads would slow the first.
    sdk::vu1::SetTiming(true);
    sdk::vu1::Stats before = sdk::vu1::GetStats();
    t0 = Clock::now();
    for (int f = 0; f < frames; ++f) frame.Resend();
    const double timed = std::chrono::duration<double>(Clock::now() - t0).count();
    sdk::vu1::Stats st = sdk::vu1::GetStats();
    sdk::vu1::SetTiming(false);
    if (st.vuErrors || st.vifErrors) std::printf("errors: %s\n", st.lastError.c_str());

    std::vector<In> in(size_t(kMeshes) * kVertices);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = {float(i % 20), float(i / 20 % 10) * 2, -400, 0, float(i % 7), 127};
    std::vector<uint32_t> out(in.size() * 16);
    uint64_t sink = 0;
    auto t1 = Clock::now();
    for (int f = 0; f < frames; ++f) sink += Reference(in, out);
    double ref = std::chrono::duration<double>(Clock::now() - t1).count();

    double vertices = double(frames) * kMeshes * kVertices;
    double vu = double(st.vuNanos - before.vuNanos) * 1e-9,
           gif = double(st.path1Nanos - before.path1Nanos) * 1e-9;
    double vif = timed - vu - gif;
    std::printf("VIF1 + VU1 + GS, one core: %.0f meshes/s, %.2f M vertices/s (%d frames of %d x %d)\n",
                frames * kMeshes / ours, vertices / ours * 1e-6, frames, kMeshes, kVertices);
    std::printf("  shares: VIF1 decoding %.0f%%, VU1 routines %.0f%%, GIF path 1 and GS %.0f%%\n",
                100 * vif / timed, 100 * vu / timed, 100 * gif / timed);
    std::printf("reference loop: %.2f M vertices/s; ratio ours / reference = %.2f (checksum %llu)\n",
                vertices / ref * 1e-6, ref / ours, static_cast<unsigned long long>(sink % 1000));
    return 0;
}
