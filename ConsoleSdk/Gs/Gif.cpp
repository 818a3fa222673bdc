#include "ConsoleSdk/Gs/Gif.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Dma/DmaInternal.h"
#include "ConsoleSdk/Gs/GsRegisters.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Gs/GsInternal.h"
#include "ConsoleSdk/Registers.h"

namespace sdk::gif {
namespace {

// Decoder state of one path: a packet may arrive in pieces.
struct PathState {
    bool inTag = false;  // a tag's data is being read
    bool eop = false;
    uint32_t nloop = 0;  // loops left
    uint32_t nreg = 0;
    uint64_t regs = 0;
    uint32_t flg = 0;
    uint32_t regIndex = 0;
    bool reglistHalf = false;  // REGLIST: the high half of a quadword is next
    uint64_t tags = 0;
};

struct Gif {
    std::mutex m;  // guards the flags below (GIF_STAT readers on other threads)
    PathState path[4];
    int active = 0;  // path in the middle of a packet (0: none)
    bool mskpath3 = false;
    uint32_t mode = 0;  // GIF_MODE
    uint32_t ctrl = 0;
    uint32_t lastTag[4] = {0, 0, 0, 0};
    float q = 1.0f;  // PACKED ST's Q, used by the next PACKED RGBAQ
};

Gif& G() {
    static Gif g;
    return g;
}

inline uint64_t Lo(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint64_t Hi(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p + 8, 8);
    return v;
}

// Register writes reach the GS a batch at a time (one lock for the batch), in order, and every
// feed hands its batch over before it returns.
struct Batch {
    static constexpr uint32_t kSize = 256;
    uint8_t reg[kSize];
    uint64_t value[kSize];
    uint32_t n = 0;
};
thread_local Batch t_batch;

void FlushWrites() {
    Batch& b = t_batch;
    if (b.n) gs::detail::GsWriteMany(b.reg, b.value, b.n);
    b.n = 0;
}

void Emit(uint8_t reg, uint64_t value) {
    Batch& b = t_batch;
    b.reg[b.n] = reg, b.value[b.n] = value;
    if (++b.n == Batch::kSize) FlushWrites();
}

// A PACKED quadword for register descriptor `r`.
void Packed(Gif& g, uint32_t r, const uint8_t* q) {
    uint64_t lo = Lo(q), hi = Hi(q);
    switch (r) {
        case 0x00:
            Emit(gs::PRIM, lo & 0x7FF);
            break;
        case 0x01: {
            uint64_t v =
                (lo & 0xFF) | (((lo >> 32) & 0xFF) << 8) | ((hi & 0xFF) << 16) | (((hi >> 32) & 0xFF) << 24);
            uint32_t qb;
            std::memcpy(&qb, &g.q, 4);
            Emit(gs::RGBAQ, v | (uint64_t(qb) << 32));
            break;
        }
        case 0x02: {
            uint32_t qb = uint32_t(hi);
            std::memcpy(&g.q, &qb, 4);
            Emit(gs::ST, lo);
            break;
        }
        case 0x03:
            Emit(gs::UV, (lo & 0x3FFF) | (((lo >> 32) & 0x3FFF) << 16));
            break;
        case 0x04: {
            bool adc = (hi >> 47) & 1;
            uint64_t v = (lo & 0xFFFF) | (((lo >> 32) & 0xFFFF) << 16) | (((hi >> 4) & 0xFFFFFF) << 32) |
                         (((hi >> 36) & 0xFF) << 56);
            Emit(adc ? gs::XYZF3 : gs::XYZF2, v);
            break;
        }
        case 0x05: {
            bool adc = (hi >> 47) & 1;
            uint64_t v = (lo & 0xFFFF) | (((lo >> 32) & 0xFFFF) << 16) | ((hi & 0xFFFFFFFFull) << 32);
            Emit(adc ? gs::XYZ3 : gs::XYZ2, v);
            break;
        }
        case 0x0A:
            Emit(gs::FOG, ((hi >> 36) & 0xFF) << 56);
            break;
        case 0x0C: {
            uint64_t v = (lo & 0xFFFF) | (((lo >> 32) & 0xFFFF) << 16) | (((hi >> 4) & 0xFFFFFF) << 32) |
                         (((hi >> 36) & 0xFF) << 56);
            Emit(gs::XYZF3, v);
            break;
        }
        case 0x0D: {
            uint64_t v = (lo & 0xFFFF) | (((lo >> 32) & 0xFFFF) << 16) | ((hi & 0xFFFFFFFFull) << 32);
            Emit(gs::XYZ3, v);
            break;
        }
        case 0x0E:
            Emit(uint8_t(hi & 0xFF), lo);
            break;  // A+D
        case 0x0F:
            break;  // NOP
        default:
            Emit(uint8_t(r), lo);
            break;
    }
}

// Feeds quadwords of one path; returns how many it took. With `stopAtBoundary` it stops before
// the first tag of a new packet (path 3 while masked).
uint32_t Feed(int pathIndex, const uint8_t* data, uint32_t quadwords, bool stopAtBoundary) {
    Gif& g = G();
    PathState& p = g.path[pathIndex];
    uint32_t i = 0;
    while (i < quadwords) {
        const uint8_t* q = data + 16 * i;
        if (!p.inTag) {
            if (g.active == 0 && stopAtBoundary) break;
            uint64_t lo = Lo(q), hi = Hi(q);
            p.nloop = uint32_t(lo & 0x7FFF);
            p.eop = (lo >> 15) & 1;
            bool pre = (lo >> 46) & 1;
            uint32_t prim = uint32_t((lo >> 47) & 0x7FF);
            p.flg = uint32_t((lo >> 58) & 3);
            p.nreg = uint32_t((lo >> 60) & 15);
            if (p.nreg == 0) p.nreg = 16;
            p.regs = hi;
            p.regIndex = 0;
            p.reglistHalf = false;
            ++p.tags;
            {
                std::lock_guard lk(g.m);
                g.active = pathIndex;
                g.lastTag[0] = uint32_t(lo), g.lastTag[1] = uint32_t(lo >> 32);
                g.lastTag[2] = uint32_t(hi), g.lastTag[3] = uint32_t(hi >> 32);
            }
            if (pre && p.flg != 2 && p.flg != 3) Emit(gs::PRIM, prim);
            g.q = 1.0f;
            ++i;
            p.inTag = p.nloop > 0;
            if (!p.inTag && p.eop) {
                std::lock_guard lk(g.m);
                g.active = 0;
            }
            continue;
        }
        switch (p.flg) {
            case 0: {  // PACKED
                uint32_t r = uint32_t(p.regs >> (4 * p.regIndex)) & 15;
                Packed(g, r, q);
                if (++p.regIndex == p.nreg) {
                    p.regIndex = 0;
                    --p.nloop;
                }
                ++i;
                break;
            }
            case 1: {  // REGLIST: two 64-bit register values a quadword
                for (int half = 0; half < 2 && p.nloop > 0; ++half) {
                    uint64_t v = half ? Hi(q) : Lo(q);
                    uint32_t r = uint32_t(p.regs >> (4 * p.regIndex)) & 15;
                    if (r != 0x0E && r != 0x0F) Emit(uint8_t(r), v);
                    if (++p.regIndex == p.nreg) {
                        p.regIndex = 0;
                        --p.nloop;
                    }
                }
                ++i;
                break;
            }
            default:  // IMAGE
                Emit(gs::HWREG, Lo(q));
                Emit(gs::HWREG, Hi(q));
                --p.nloop;
                ++i;
                break;
        }
        if (p.nloop == 0) {
            p.inTag = false;
            if (p.eop) {
                std::lock_guard lk(g.m);
                g.active = 0;
            }
        }
    }
    return i;
}

bool Path3Masked() {
    Gif& g = G();
    return g.mskpath3 || (g.mode & 1);
}

// DMA channel 2 feeds path 3.
struct Path3Device : dma::Peripheral {
    uint32_t Receive(const uint8_t* data, uint32_t quadwords) override {
        Gif& g = G();
        if (g.active != 0 && g.active != 3) return 0;  // another path holds the GIF
        gs::detail::DumpGif(3, data, quadwords);
        uint32_t n = Feed(3, data, quadwords, Path3Masked());
        FlushWrites();
        return n;
    }
};

Path3Device& Path3() {
    static Path3Device d;
    return d;
}

}  // namespace

dma::Peripheral* detail::Path3Peripheral() { return &Path3(); }

void Path1Kick(const uint8_t* vuData, uint32_t address, uint32_t vuQuadwords) {
    // Copy the packet out of VU memory (wrapping) up to its EOP.
    uint32_t a = address % vuQuadwords;
    for (uint32_t guard = 0; guard < vuQuadwords; ++guard) {
        const uint8_t* q = vuData + 16 * a;
        gs::detail::DumpGif(1, q, 1);
        Feed(1, q, 1, false);
        a = (a + 1) % vuQuadwords;
        if (G().active == 0) break;
    }
    FlushWrites();
}

uint32_t Path2Write(const uint8_t* data, uint32_t quadwords, bool) {
    Gif& g = G();
    if (g.active == 3 || g.active == 1) return 0;
    gs::detail::DumpGif(2, data, quadwords);
    uint32_t n = Feed(2, data, quadwords, false);
    FlushWrites();
    return n;
}

void SetMaskPath3(bool masked) {
    bool resume;
    {
        std::lock_guard lk(G().m);
        resume = G().mskpath3 && !masked;
        G().mskpath3 = masked;
    }
    if (resume) dma::Resume(dma::kChannelGif);
}

uint64_t TagsDecoded(int path) { return path >= 1 && path <= 3 ? G().path[path].tags : 0; }

void Reset() {
    Gif& g = G();
    std::lock_guard lk(g.m);
    for (auto& p : g.path) p = PathState{};
    g.active = 0;
    g.mskpath3 = false;
    g.mode = 0;
    g.ctrl = 0;
    for (uint32_t& t : g.lastTag) t = 0;
    g.q = 1.0f;
}

void Attach() { dma::Attach(dma::kChannelGif, nullptr); }

// GS-side path 3 for the replay tool: the packet as if it came from channel 2.
uint32_t FeedPath3(const uint8_t* data, uint32_t quadwords) { return Path3().Receive(data, quadwords); }

}  // namespace sdk::gif

namespace sdk::gs::detail {
bool OwnsGif(uint32_t a) { return a >= hw::GIF_CTRL && a < hw::GIF_CTRL + 0x100; }

uint32_t ReadGif(uint32_t a) {
    auto& g = gif::G();
    std::lock_guard lk(g.m);
    switch (a) {
        case hw::GIF_CTRL:
            return g.ctrl & 8;
        case hw::GIF_MODE:
            return g.mode;
        case hw::GIF_STAT: {
            uint32_t s = 0;
            if (g.mode & 1) s |= hw::kGifStatM3R;
            if (g.mskpath3) s |= hw::kGifStatM3P;
            if (g.mode & 4) s |= hw::kGifStatIMT;
            if (g.ctrl & 8) s |= hw::kGifStatPSE;
            if (g.active) s |= hw::kGifStatOPH | (uint32_t(g.active) << hw::kGifStatApathShift);
            if (gs::Privileged().busdir & 1) s |= hw::kGifStatDIR;
            return s;
        }
        case hw::GIF_TAG0:
            return g.lastTag[0];
        case hw::GIF_TAG1:
            return g.lastTag[1];
        case hw::GIF_TAG2:
            return g.lastTag[2];
        case hw::GIF_TAG3:
            return g.lastTag[3];
        default:
            return 0;
    }
}

void WriteGif(uint32_t a, uint32_t v) {
    auto& g = gif::G();
    bool resume = false;
    if (a == hw::GIF_CTRL && (v & 1)) {
        gif::Reset();
        return;
    }
    {
        std::lock_guard lk(g.m);
        if (a == hw::GIF_CTRL) g.ctrl = v & 8;
        if (a == hw::GIF_MODE) {
            resume = (g.mode & 1) && !(v & 1);
            g.mode = v & 5;
        }
    }
    if (resume) dma::Resume(dma::kChannelGif);
}
}  // namespace sdk::gs::detail
