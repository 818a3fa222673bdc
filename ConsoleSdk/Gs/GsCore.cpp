// The GS core's register file: general-purpose register writes, and the vertex kicks that turn
// them into primitives.
#include "ConsoleSdk/Gs/GsCore.h"

#include <cstddef>
#include <cstring>

#include "ConsoleSdk/Gs/GsCoreInternal.h"

namespace sdk::gs {

using namespace core;

namespace {

// The colour in one store: the vertex copy that follows reads the four channels as one, and a
// load over several smaller stores waits for them to be written.
void SetRgbaq(GsCore::Vertex& vx, uint64_t v) {
    static_assert(offsetof(GsCore::Vertex, a) == offsetof(GsCore::Vertex, r) + 12);
    using Lanes = int32_t __attribute__((vector_size(16)));
    const Lanes c = {int32_t(Bits(v, 0, 8)), int32_t(Bits(v, 8, 8)), int32_t(Bits(v, 16, 8)),
                     int32_t(Bits(v, 24, 8))};
    std::memcpy(&vx.r, &c, sizeof c);
    const uint32_t q = uint32_t(v >> 32);
    std::memcpy(&vx.q, &q, 4);
}

}  // namespace

namespace {
bool CpuHasAvx2() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}
}  // namespace

GsCore::GsCore()
    : m_states(new DrawState[kSlots]()),
      m_cmds(new Cmd[kCmds]),
      m_groups(new uint32_t[kCmds]),
      m_wideSpans(CpuHasAvx2()) {
    Reset();
}

void GsCore::SetWideSpans(bool on) {
    m_wideSpans = on && CpuHasAvx2();
    m_dirty = true;
}

GsCore::~GsCore() { StopBands(); }

// Everything the chip holds goes back to its power-on value; what the host set up (bands, the
// fast-span switch, a hold) stays. The queue is drained first, so no band still reads a state slot.
void GsCore::Reset() {
    Drain();
    m_dirty = true;
    m_mem.Clear();
    std::memset(m_regs, 0, sizeof m_regs);
    for (Vertex& v : m_queue) v = Vertex{};
    m_count = 0;
    for (uint32_t i = 0; i < kSlots; ++i) {
        m_states[i] = DrawState{};
        m_slotUsed[i] = false;
        m_slotLast[i] = 0;
    }
    m_slot = 0;
    m_tracked = false;
    for (int i = 0; i < kRanges; ++i) m_writes[i] = m_reads[i] = Range{};
    m_nwrites = m_nreads = 0;
    m_current = Vertex{};
    m_current.q = 1.0f;
    m_prim = 0;
    std::memset(m_clut, 0, sizeof m_clut);
    m_cbp0 = m_cbp1 = ~0u;
    m_events = 0;
    m_siglblid = 0;
    m_pixels = 0;
    m_trxDir = 3;
    m_trxX = m_trxY = 0;
    m_bitBuffer = 0;
    m_bitCount = 0;
    m_trxTotal = m_trxDone = 0;
}

void GsCore::RestoreRegisters(const uint64_t (&regs)[256]) {
    Drain();
    m_dirty = true;
    std::memcpy(m_regs, regs, sizeof m_regs);
    m_prim = m_regs[PRIM];
    m_count = 0;
    m_trxDir = 3;
}

uint64_t GsCore::TakeEvents() {
    // SIGNAL and FINISH tell the CPU that drawing is done. Other work reaches the bands in
    // batches (Enqueue), or when the driver runs out of input (Flush).
    if (m_events) Drain();
    uint64_t e = m_events;
    m_events = 0;
    return e;
}

void GsCore::Write(uint8_t reg, uint64_t v) {
    switch (reg) {
        case PRIM:
            if (m_prim != v) m_dirty = true;
            m_regs[PRIM] = v;
            m_prim = v;
            m_count = 0;
            return;
        case PRMODE:
            if (m_regs[PRMODE] != v) m_dirty = true;
            m_regs[PRMODE] = v;
            return;
        case RGBAQ:
            SetRgbaq(m_current, v);
            break;
        case ST: {
            uint32_t s = uint32_t(v), t = uint32_t(v >> 32);
            std::memcpy(&m_current.s, &s, 4);
            std::memcpy(&m_current.t, &t, 4);
            break;
        }
        case UV: {
            static_assert(offsetof(Vertex, v) == offsetof(Vertex, u) + 4);
            const int32_t uv[2] = {int32_t(Bits(v, 0, 14)), int32_t(Bits(v, 16, 14))};
            std::memcpy(&m_current.u, uv, sizeof uv);
            break;
        }
        case FOG:
            m_current.f = int32_t(Bits(v, 56, 8));
            break;
        case XYZF2:
        case XYZF3:
        case XYZ2:
        case XYZ3:
            WriteXyz(reg, v);
            return;
        case TEX0_1:
        case TEX0_2:
            // The same value again (a mesh a draw) keeps the prepared state unless the palette
            // is loaded anew.
            if (m_regs[reg] != v) m_dirty = true;
            m_regs[reg] = v;
            if (LoadClut(v)) m_dirty = true;
            return;
        case TEX2_1:
        case TEX2_2: {
            // TEX2 replaces TEX0's format and CLUT fields.
            uint8_t t0 = reg == TEX2_1 ? TEX0_1 : TEX0_2;
            m_dirty = true;
            constexpr uint64_t kMask = (0x3Full << 20) | (0x7FFFFFFFull << 37);
            m_regs[t0] = (m_regs[t0] & ~kMask) | (v & kMask);
            m_regs[reg] = v;
            LoadClut(m_regs[t0]);
            return;
        }
        case TRXDIR:
            m_regs[reg] = v;
            StartTransfer();
            return;
        case HWREG:
            WriteImage(v);
            return;
        case SIGNAL: {
            uint32_t id = uint32_t(v), mask = uint32_t(v >> 32);
            m_siglblid = (m_siglblid & ~uint64_t(mask)) | (id & mask);
            m_events |= 1;  // CSR SIGNAL
            return;
        }
        case FINISH:
            m_events |= 2;
            return;
        case LABEL: {
            uint32_t id = uint32_t(v), mask = uint32_t(v >> 32);
            uint64_t hi = (m_siglblid >> 32);
            hi = (hi & ~uint64_t(mask)) | (id & mask);
            m_siglblid = (m_siglblid & 0xFFFFFFFFull) | (hi << 32);
            return;
        }
        default:
            if (m_regs[reg] != v) m_dirty = true;
            m_regs[reg] = v;
            return;
    }
    m_regs[reg] = v;
}

inline void GsCore::WriteXyz(uint8_t reg, uint64_t v) {
    bool withFog = reg == XYZF2 || reg == XYZF3;
    int ctxt = 0;
    {
        uint64_t attr = (m_regs[PRMODECONT] & 1) ? m_prim : m_regs[PRMODE];
        ctxt = Bits(attr, 9, 1);
    }
    uint64_t off = m_regs[XYOFFSET_1 + ctxt];
    // Built in its queue slot: the copy of the current vertex is the only one.
    Vertex& vx = m_queue[std::min(m_count, 2)];
    vx = m_current;
    vx.x = int32_t(Bits(v, 0, 16)) - int32_t(Bits(off, 0, 16));
    vx.y = int32_t(Bits(v, 16, 16)) - int32_t(Bits(off, 32, 16));
    if (withFog) {
        vx.z = Bits(v, 32, 24);
        vx.f = int32_t(Bits(v, 56, 8));
    } else {
        vx.z = uint32_t(v >> 32);
    }
    m_regs[reg] = v;
    if (m_count < 3) ++m_count;
    Kick(reg == XYZF2 || reg == XYZ2);
}

void GsCore::WriteVertex(uint64_t st, uint64_t rgbaq, uint64_t fog, uint8_t xyzReg, uint64_t xyz) {
    const uint32_t s = uint32_t(st), t = uint32_t(st >> 32);
    std::memcpy(&m_current.s, &s, 4);
    std::memcpy(&m_current.t, &t, 4);
    m_regs[ST] = st;
    SetRgbaq(m_current, rgbaq);
    m_regs[RGBAQ] = rgbaq;
    m_current.f = int32_t(Bits(fog, 56, 8));
    m_regs[FOG] = fog;
    if (xyzReg == XYZF2 || xyzReg == XYZF3 || xyzReg == XYZ2 || xyzReg == XYZ3)
        WriteXyz(xyzReg, xyz);
    else
        Write(xyzReg, xyz);
}

void GsCore::Kick(bool draw) {
    int kind = Bits(m_prim, 0, 3);
    Vertex* q = m_queue;
    auto drawIf = [&](const Vertex* v, int n) {
        if (draw) DrawPrim(v, n, kind);
    };
    switch (kind) {
        case kPoint:
            drawIf(q, 1);
            m_count = 0;
            break;
        case kLine:
            if (m_count == 2) {
                drawIf(q, 2);
                m_count = 0;
            }
            break;
        case kLineStrip:
            if (m_count == 2) {
                drawIf(q, 2);
                q[0] = q[1];
                m_count = 1;
            }
            break;
        case kTriangle:
            if (m_count == 3) {
                drawIf(q, 3);
                m_count = 0;
            }
            break;
        case kTriangleStrip:
            if (m_count == 3) {
                drawIf(q, 3);
                q[0] = q[1];
                q[1] = q[2];
                m_count = 2;
            }
            break;
        case kTriangleFan:
            if (m_count == 3) {
                drawIf(q, 3);
                q[1] = q[2];
                m_count = 2;
            }
            break;
        case kSprite:
            if (m_count == 2) {
                drawIf(q, 2);
                m_count = 0;
            }
            break;
        default:
            m_count = 0;
            break;
    }
}
}  // namespace sdk::gs
