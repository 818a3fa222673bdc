#include "ConsoleSdk/Gs/Gif.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Dma/DmaInternal.h"
#include "ConsoleSdk/Gs/GsRegisters.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Gs/GsCore.h"
#include "ConsoleSdk/Gs/GsInternal.h"
#include "ConsoleSdk/Registers.h"

namespace sdk::gif {
namespace {

// Where a path's packets end, on the sending side: what GIF_STAT shows and what the paths take
// turns by. The data itself is decoded by whoever drives the GS (Decode), as it comes.
struct PathScan {
    bool inTag = false;  // a tag's data is being passed
    bool eop = false;
    uint32_t left = 0;  // quadwords of the tag's data still to come
    uint64_t tags = 0;
};

struct Gif {
    std::mutex m;  // guards the mask, mode and control flags (GIF_STAT readers on other threads)
    PathScan path[4];
    // Written by the sending path at every tag and packet end: atomics, so that a packet's scan
    // takes no lock (a register reader sees each word whole, as a bus read would).
    std::atomic<int> active{0};  // path in the middle of a packet (0: none)
    bool mskpath3 = false;
    uint32_t mode = 0;  // GIF_MODE
    uint32_t ctrl = 0;
    std::atomic<uint32_t> lastTag[4] = {0, 0, 0, 0};
};

Gif& G() {
    static Gif g;
    return g;
}

// Decoder state of one path: a packet may arrive in pieces.
struct PathDecode {
    bool inTag = false;  // a tag's data is being read
    uint32_t nloop = 0;  // loops left
    uint32_t nreg = 0;
    uint64_t regs = 0;
    uint32_t flg = 0;
    uint32_t regIndex = 0;
};

// The decoder's state belongs to the thread that drives the GS (the GS thread, or the sender
// when unthreaded); the two never decode at once.
struct Decoder {
    PathDecode path[4];
    float q = 1.0f;  // PACKED ST's Q, used by the next PACKED RGBAQ
};

Decoder& D() {
    static Decoder d;
    return d;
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

// Quadwords of data after a tag.
inline uint32_t TagQuadwords(uint64_t lo) {
    const uint32_t nloop = uint32_t(lo & 0x7FFF), flg = uint32_t((lo >> 58) & 3);
    uint32_t nreg = uint32_t((lo >> 60) & 15);
    if (nreg == 0) nreg = 16;
    return flg == 0 ? nloop * nreg : flg == 1 ? (nloop * nreg + 1) / 2 : nloop;
}

// Passes quadwords of one path; returns how many it takes. With `stopAtBoundary` it stops before
// the first tag of a new packet (path 3 while masked); with `stopAtEnd` after the packet's end.
uint32_t Scan(int pathIndex, const uint8_t* data, uint32_t quadwords, bool stopAtBoundary, bool stopAtEnd) {
    Gif& g = G();
    PathScan& p = g.path[pathIndex];
    uint32_t i = 0;
    while (i < quadwords) {
        if (!p.inTag) {
            if (g.active.load(std::memory_order_relaxed) == 0 && stopAtBoundary) break;
            const uint8_t* q = data + 16 * i;
            const uint64_t lo = Lo(q), hi = Hi(q);
            p.eop = (lo >> 15) & 1;
            p.left = TagQuadwords(lo);
            ++p.tags;
            g.active.store(pathIndex, std::memory_order_relaxed);
            g.lastTag[0].store(uint32_t(lo), std::memory_order_relaxed);
            g.lastTag[1].store(uint32_t(lo >> 32), std::memory_order_relaxed);
            g.lastTag[2].store(uint32_t(hi), std::memory_order_relaxed);
            g.lastTag[3].store(uint32_t(hi >> 32), std::memory_order_relaxed);
            ++i;
            p.inTag = p.left > 0;
        } else {
            const uint32_t n = std::min(p.left, quadwords - i);
            i += n;
            p.left -= n;
            p.inTag = p.left > 0;
        }
        if (!p.inTag && p.eop) {
            g.active.store(0, std::memory_order_relaxed);
            if (stopAtEnd) break;
        }
    }
    return i;
}

// A PACKED quadword for register descriptor `r`.
template <class Sink>
inline void Packed(Decoder& d, uint32_t r, const uint8_t* q, Sink& emit) {
    uint64_t lo = Lo(q), hi = Hi(q);
    switch (r) {
        case 0x00:
            emit(gs::PRIM, lo & 0x7FF);
            break;
        case 0x01: {
            uint64_t v =
                (lo & 0xFF) | (((lo >> 32) & 0xFF) << 8) | ((hi & 0xFF) << 16) | (((hi >> 32) & 0xFF) << 24);
            uint32_t qb;
            std::memcpy(&qb, &d.q, 4);
            emit(gs::RGBAQ, v | (uint64_t(qb) << 32));
            break;
        }
        case 0x02: {
            uint32_t qb = uint32_t(hi);
            std::memcpy(&d.q, &qb, 4);
            emit(gs::ST, lo);
            break;
        }
        case 0x03:
            emit(gs::UV, (lo & 0x3FFF) | (((lo >> 32) & 0x3FFF) << 16));
            break;
        case 0x04: {
            bool adc = (hi >> 47) & 1;
            uint64_t v = (lo & 0xFFFF) | (((lo >> 32) & 0xFFFF) << 16) | (((hi >> 4) & 0xFFFFFF) << 32) |
                         (((hi >> 36) & 0xFF) << 56);
            emit(adc ? gs::XYZF3 : gs::XYZF2, v);
            break;
        }
        case 0x05: {
            bool adc = (hi >> 47) & 1;
            uint64_t v = (lo & 0xFFFF) | (((lo >> 32) & 0xFFFF) << 16) | ((hi & 0xFFFFFFFFull) << 32);
            emit(adc ? gs::XYZ3 : gs::XYZ2, v);
            break;
        }
        case 0x0A:
            emit(gs::FOG, ((hi >> 36) & 0xFF) << 56);
            break;
        case 0x0C: {
            uint64_t v = (lo & 0xFFFF) | (((lo >> 32) & 0xFFFF) << 16) | (((hi >> 4) & 0xFFFFFF) << 32) |
                         (((hi >> 36) & 0xFF) << 56);
            emit(gs::XYZF3, v);
            break;
        }
        case 0x0D: {
            uint64_t v = (lo & 0xFFFF) | (((lo >> 32) & 0xFFFF) << 16) | ((hi & 0xFFFFFFFFull) << 32);
            emit(gs::XYZ3, v);
            break;
        }
        case 0x0E:
            emit(uint8_t(hi & 0xFF), lo);
            break;  // A+D
        case 0x0F:
            break;  // NOP
        default:
            emit(uint8_t(r), lo);
            break;
    }
}

// Decodes quadwords of one path (as many as Scan took) into register writes, in order.
template <class Sink>
void Decode(int pathIndex, const uint8_t* data, uint32_t quadwords, Sink& emit) {
    Decoder& d = D();
    PathDecode& p = d.path[pathIndex];
    for (uint32_t i = 0; i < quadwords; ++i) {
        const uint8_t* q = data + 16 * i;
        if (!p.inTag) {
            uint64_t lo = Lo(q), hi = Hi(q);
            p.nloop = uint32_t(lo & 0x7FFF);
            bool pre = (lo >> 46) & 1;
            uint32_t prim = uint32_t((lo >> 47) & 0x7FF);
            p.flg = uint32_t((lo >> 58) & 3);
            p.nreg = uint32_t((lo >> 60) & 15);
            if (p.nreg == 0) p.nreg = 16;
            p.regs = hi;
            p.regIndex = 0;
            if (pre && p.flg != 2 && p.flg != 3) emit(gs::PRIM, prim);
            d.q = 1.0f;
            p.inTag = p.nloop > 0;
            continue;
        }
        switch (p.flg) {
            case 0: {  // PACKED
                if constexpr (requires {
                                  emit.Vertices(static_cast<const gs::GsCore::VertexWrite*>(nullptr), 0u);
                              }) {
                    // The mesh vertex (ST, RGBAQ, FOG, XYZ2): the loops that are all here go to the
                    // core in runs, without a register dispatch a quadword.
                    if (p.regIndex == 0 && p.nreg == 4 && (p.regs & 0xFFFF) == 0x5A12 && quadwords - i >= 4) {
                        const uint32_t loops = std::min(p.nloop, (quadwords - i) / 4);
                        constexpr uint32_t kRun = 64;
                        gs::GsCore::VertexWrite run[kRun];
                        for (uint32_t k = 0; k < loops;) {
                            const uint32_t m = std::min(loops - k, kRun);
                            for (uint32_t j = 0; j < m; ++j, q += 64) {
                                const uint64_t stHi = Hi(q);
                                const uint32_t qb = uint32_t(stHi);
                                std::memcpy(&d.q, &qb, 4);
                                const uint64_t clo = Lo(q + 16), chi = Hi(q + 16);
                                const uint64_t xlo = Lo(q + 48), xhi = Hi(q + 48);
                                run[j] = gs::GsCore::VertexWrite{
                                    Lo(q),
                                    (clo & 0xFF) | (((clo >> 32) & 0xFF) << 8) | ((chi & 0xFF) << 16) |
                                        (((chi >> 32) & 0xFF) << 24) | (uint64_t(qb) << 32),
                                    ((Hi(q + 32) >> 36) & 0xFF) << 56,
                                    (xlo & 0xFFFF) | (((xlo >> 32) & 0xFFFF) << 16) |
                                        ((xhi & 0xFFFFFFFFull) << 32),
                                    ((xhi >> 47) & 1) ? gs::XYZ3 : gs::XYZ2};
                            }
                            emit.Vertices(run, m);
                            k += m;
                        }
                        p.nloop -= loops;
                        i += 4 * loops - 1;
                        break;
                    }
                }
                uint32_t r = uint32_t(p.regs >> (4 * p.regIndex)) & 15;
                Packed(d, r, q, emit);
                if (++p.regIndex == p.nreg) {
                    p.regIndex = 0;
                    --p.nloop;
                }
                break;
            }
            case 1: {  // REGLIST: two 64-bit register values a quadword
                for (int half = 0; half < 2 && p.nloop > 0; ++half) {
                    uint64_t v = half ? Hi(q) : Lo(q);
                    uint32_t r = uint32_t(p.regs >> (4 * p.regIndex)) & 15;
                    if (r != 0x0E && r != 0x0F) emit(uint8_t(r), v);
                    if (++p.regIndex == p.nreg) {
                        p.regIndex = 0;
                        --p.nloop;
                    }
                }
                break;
            }
            default: {  // IMAGE: what is here of it, in one run
                const uint32_t n = std::min(p.nloop, quadwords - i);
                emit.Image(q, 2 * n);
                p.nloop -= n;
                i += n - 1;
                break;
            }
        }
        if (p.nloop == 0) p.inTag = false;
    }
}

// Unthreaded, register writes reach the GS a batch at a time (one lock for the batch), in order,
// and every feed hands its batch over before it returns.
struct Batch {
    static constexpr uint32_t kSize = 256;
    uint8_t reg[kSize];
    uint64_t value[kSize];
    uint32_t n = 0;
    void operator()(uint8_t r, uint64_t v) {
        reg[n] = r, value[n] = v;
        if (++n == kSize) Flush();
    }
    void Flush() {
        if (n) gs::detail::GsWriteMany(reg, value, n);
        n = 0;
    }
    void Image(const uint8_t* words, uint32_t count) {
        Flush();
        gs::detail::GsWriteImage(words, count);
    }
};

// Quadwords a path took go to the GS: into the GS thread's ring as they are, or decoded now.
void SendToGs(int pathIndex, const uint8_t* data, uint32_t quadwords) {
    if (quadwords == 0 || gs::detail::GsQueueGif(pathIndex, data, quadwords)) return;
    Batch b;
    Decode(pathIndex, data, quadwords, b);
    b.Flush();
}

bool Path3Masked() {
    Gif& g = G();
    return g.mskpath3 || (g.mode & 1);
}

// DMA channel 2 feeds path 3.
struct Path3Device : dma::Peripheral {
    uint32_t Receive(const uint8_t* data, uint32_t quadwords) override {
        Gif& g = G();
        const int active = g.active.load(std::memory_order_relaxed);
        if (active != 0 && active != 3) return 0;  // another path holds the GIF
        gs::detail::DumpGif(3, data, quadwords);
        uint32_t n = Scan(3, data, quadwords, Path3Masked(), false);
        SendToGs(3, data, n);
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
    // The packet up to its EOP, straight out of VU memory: in one piece, or two where it wraps.
    uint32_t a = address % vuQuadwords;
    for (uint32_t done = 0; done < vuQuadwords;) {
        const uint8_t* q = vuData + 16 * a;
        const uint32_t n = Scan(1, q, std::min(vuQuadwords - a, vuQuadwords - done), false, true);
        gs::detail::DumpGif(1, q, n);
        SendToGs(1, q, n);
        done += n;
        a = (a + n) % vuQuadwords;
        if (G().active.load(std::memory_order_relaxed) == 0) break;
    }
}

uint32_t Path2Write(const uint8_t* data, uint32_t quadwords, bool) {
    Gif& g = G();
    const int active = g.active.load(std::memory_order_relaxed);
    if (active == 3 || active == 1) return 0;
    gs::detail::DumpGif(2, data, quadwords);
    uint32_t n = Scan(2, data, quadwords, false, false);
    SendToGs(2, data, n);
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
    // The decoder is the GS's: nothing queued may still be decoding.
    gs::Sync();
    D() = Decoder{};
    Gif& g = G();
    std::lock_guard lk(g.m);
    for (auto& p : g.path) p = PathScan{};
    g.active.store(0);
    g.mskpath3 = false;
    g.mode = 0;
    g.ctrl = 0;
    for (std::atomic<uint32_t>& t : g.lastTag) t.store(0);
}

void Attach() { dma::Attach(dma::kChannelGif, nullptr); }

// GS-side path 3 for the replay tool: the packet as if it came from channel 2.
uint32_t FeedPath3(const uint8_t* data, uint32_t quadwords) { return Path3().Receive(data, quadwords); }

namespace {
struct CoreSink {
    gs::GsCore& core;
    void operator()(uint8_t reg, uint64_t value) { core.Write(reg, value); }
    void Vertices(const gs::GsCore::VertexWrite* w, uint32_t count) { core.WriteVertices(w, count); }
    void Image(const uint8_t* words, uint32_t count) { core.WriteImageWords(words, count); }
};
}  // namespace

void detail::DecodeToCore(gs::GsCore& core, int path, const uint8_t* data, uint32_t quadwords) {
    CoreSink write{core};
    Decode(path, data, quadwords, write);
}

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
            if (const int active = g.active.load(std::memory_order_relaxed))
                s |= hw::kGifStatOPH | (uint32_t(active) << hw::kGifStatApathShift);
            if (gs::Privileged().busdir & 1) s |= hw::kGifStatDIR;
            return s;
        }
        case hw::GIF_TAG0:
            return g.lastTag[0].load(std::memory_order_relaxed);
        case hw::GIF_TAG1:
            return g.lastTag[1].load(std::memory_order_relaxed);
        case hw::GIF_TAG2:
            return g.lastTag[2].load(std::memory_order_relaxed);
        case hw::GIF_TAG3:
            return g.lastTag[3].load(std::memory_order_relaxed);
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
