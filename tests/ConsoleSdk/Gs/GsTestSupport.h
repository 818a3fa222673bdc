// Register scripts for the GS tests: GIF packets built in console memory and sent the way the
// renderer sends them, through DMA channel 2.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gif.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Heap.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/MemoryMap.h"
#include "ConsoleSdk/Registers.h"

namespace gstest {

using namespace sdk::gs;

// Where the suites keep the depth buffer (pages), a texture (blocks, page 280: also drawn into as
// a 64x64 frame) and a palette (blocks).
constexpr uint32_t kZbp = 140;
constexpr uint32_t kTexBlock = 8960;
constexpr uint32_t kClutBlock = 12000;

// NLOOP has 15 bits: a larger count would wrap and the GIF would read the rest of the data as tags.
constexpr uint64_t GifTag(uint32_t nloop, bool eop, uint32_t flg, uint32_t nreg, bool pre = false,
                          uint32_t prim = 0) {
    if (nloop > 0x7FFF) throw std::length_error("GIF tag: NLOOP over 32767");
    if (nreg > 16) throw std::length_error("GIF tag: more than 16 registers");
    return uint64_t(nloop & 0x7FFF) | (uint64_t(eop) << 15) | (uint64_t(pre) << 46) |
           (uint64_t(prim & 0x7FF) << 47) | (uint64_t(flg & 3) << 58) | (uint64_t(nreg & 15) << 60);
}
constexpr uint64_t Prim(uint32_t kind, bool iip = false, bool tme = false, bool fge = false, bool abe = false,
                        bool fst = true, int ctxt = 0) {
    return kind | (uint64_t(iip) << 3) | (uint64_t(tme) << 4) | (uint64_t(fge) << 5) | (uint64_t(abe) << 6) |
           (uint64_t(fst) << 8) | (uint64_t(ctxt) << 9);
}
constexpr uint64_t Rgbaq(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | (g << 8) | (b << 16) | (uint64_t(a) << 24) | (uint64_t(0x3F800000) << 32);
}
// Pixel coordinates (whole pixels) and depth.
constexpr uint64_t Xyz(int x, int y, uint32_t z = 0) {
    return uint64_t(uint32_t(x * 16) & 0xFFFF) | (uint64_t(uint32_t(y * 16) & 0xFFFF) << 16) |
           (uint64_t(z) << 32);
}
constexpr uint64_t Uv(int u, int v) { return uint64_t(u * 16) | (uint64_t(v * 16) << 16); }
constexpr uint64_t Frame(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t mask = 0) {
    return fbp | (uint64_t(fbw) << 16) | (uint64_t(psm) << 24) | (uint64_t(mask) << 32);
}
constexpr uint64_t Zbuf(uint32_t zbp, uint32_t psm, bool zmsk = false) {
    return zbp | (uint64_t(psm & 15) << 24) | (uint64_t(zmsk) << 32);
}
constexpr uint64_t Scissor(int x0, int x1, int y0, int y1) {
    return uint64_t(x0) | (uint64_t(x1) << 16) | (uint64_t(y0) << 32) | (uint64_t(y1) << 48);
}
constexpr uint64_t Tex0(uint32_t tbp, uint32_t tbw, uint32_t psm, uint32_t tw, uint32_t th, bool tcc,
                        uint32_t tfx, uint32_t cbp = 0, uint32_t cpsm = 0, uint32_t cld = 0) {
    return tbp | (uint64_t(tbw) << 14) | (uint64_t(psm) << 20) | (uint64_t(tw) << 26) | (uint64_t(th) << 30) |
           (uint64_t(tcc) << 34) | (uint64_t(tfx) << 35) | (uint64_t(cbp) << 37) | (uint64_t(cpsm) << 51) |
           (uint64_t(cld) << 61);
}
constexpr uint64_t TestReg(bool ate, uint32_t atst, uint32_t aref, uint32_t afail, bool date, bool datm,
                           bool zte, uint32_t ztst) {
    return uint64_t(ate) | (atst << 1) | (aref << 4) | (afail << 12) | (uint64_t(date) << 14) |
           (uint64_t(datm) << 15) | (uint64_t(zte) << 16) | (uint64_t(ztst) << 17);
}
constexpr uint64_t Alpha(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fix = 0) {
    return a | (b << 2) | (c << 4) | (d << 6) | (uint64_t(fix) << 32);
}

// A GIF chain under construction; Send() kicks it on channel 2 as cnt + end tags.
class Chain {
public:
    Chain() : Chain(kBytes) {}
    ~Chain() { sdk::ConsoleFree(m_mem); }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    void Clear() { m_qw.clear(); }
    void Qw(uint64_t lo, uint64_t hi) { m_qw.push_back({lo, hi}); }
    // A+D writes as one PACKED packet.
    void Ad(std::initializer_list<std::pair<uint8_t, uint64_t>> writes, bool eop = true) {
        Qw(GifTag(uint32_t(writes.size()), eop, 0, 1), 0xE);
        for (auto& w : writes) Qw(w.second, w.first);
    }
    void Image(const std::vector<uint8_t>& bytes) {
        size_t qwc = (bytes.size() + 15) / 16;
        Qw(GifTag(uint32_t(qwc), true, 2, 0), 0);
        for (size_t i = 0; i < qwc; ++i) {
            uint8_t q[16] = {};
            std::memcpy(q, bytes.data() + 16 * i, std::min<size_t>(16, bytes.size() - 16 * i));
            uint64_t lo, hi;
            std::memcpy(&lo, q, 8);
            std::memcpy(&hi, q + 8, 8);
            Qw(lo, hi);
        }
    }
    size_t Size() const { return m_qw.size(); }

    explicit Chain(size_t bytes) : m_bytes(bytes) {
        m_mem = static_cast<uint8_t*>(sdk::ConsoleMemalign(128, m_bytes));
        Clear();
    }

    // Sends everything as one cnt tag and an end tag, through DMA channel 2.
    void Send() {
        Build();
        Kick();
    }
    // Send() in two steps: the DMA chain written to console memory, then the transfer started (a
    // built chain may be kicked again). A cnt tag's QWC has 16 bits: a longer chain is refused
    // before anything is written, never sent with its count wrapped.
    void Build() {
        uint8_t* p = m_mem;
        size_t n = m_qw.size();
        if (n > 0xFFFF) throw std::length_error("DMA tag: QWC over 65535");
        if (16 * (n + 2) > m_bytes) throw std::length_error("DMA chain: larger than its memory");
        uint64_t tag = uint64_t(n) | (1ull << 28);
        std::memcpy(p, &tag, 8);
        std::memset(p + 8, 0, 8);
        for (size_t i = 0; i < n; ++i) {
            std::memcpy(p + 16 * (i + 1), &m_qw[i].first, 8);
            std::memcpy(p + 16 * (i + 1) + 8, &m_qw[i].second, 8);
        }
        uint64_t end = 7ull << 28;
        std::memcpy(p + 16 * (n + 1), &end, 8);
        std::memset(p + 16 * (n + 1) + 8, 0, 8);
        m_qw.clear();
    }
    void Kick() {
        using namespace sdk::hw;
        Write32(D2_QWC, 0);
        Write32(D2_TADR, sdk::PointerToConsoleAddress(m_mem));
        Write32(D_STAT, 4);
        Write32(D2_CHCR, 0x105);
    }
    uint8_t* Memory() { return m_mem; }
    static constexpr size_t kBytes = 4 * 1024 * 1024;

private:
    size_t m_bytes;
    uint8_t* m_mem;
    std::vector<std::pair<uint64_t, uint64_t>> m_qw;
};

// Packs pixel values of `bpp` bits, little-endian, as a host-to-local transfer carries them.
inline std::vector<uint8_t> PackPixels(const std::vector<uint32_t>& values, int bpp) {
    std::vector<uint8_t> out((values.size() * size_t(bpp) + 7) / 8, 0);
    size_t bit = 0;
    for (uint32_t v : values) {
        for (int b = 0; b < bpp; ++b, ++bit)
            if ((v >> b) & 1) out[bit / 8] |= uint8_t(1u << (bit % 8));
    }
    return out;
}

// Every primitive the GS draws from now on is appended to `into`; null stops the recording.
inline void RecordPrimitives(std::vector<RecordedPrimitive>* into) {
    if (!into) return SetPrimitiveRecorder(nullptr, nullptr);
    SetPrimitiveRecorder([](const RecordedPrimitive& p,
                            void* user) { static_cast<std::vector<RecordedPrimitive>*>(user)->push_back(p); },
                         into);
}

}  // namespace gstest
