// The GS core's register file: general-purpose register writes, the vertex kicks that turn them
// into primitives, and the primitives' way into the band queue.
#include "ConsoleSdk/Gs/GsCore.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Gs/GsCoreInternal.h"

namespace sdk::gs {

using namespace core;

namespace {
// PREFETCHW: a hint, a no-op on processors without it.
inline void PrefetchWrite(const void* p) {
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
}

// Set while the GS is idle (after a Sync); read by whichever thread draws.
std::atomic<PrimitiveRecorder> s_recorder{nullptr};
std::atomic<void*> s_recorderUser{nullptr};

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
      m_wideSpans(CpuHasAvx2()),
      m_decoded(new DecodedTexture[kDecodedEntries]),
      m_arena(new uint32_t[kArenaTexels]) {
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
    for (PackedVertex& v : m_queue) v = PackedVertex{};
    std::memset(m_queueFog, 0, sizeof m_queueFog);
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
    m_current = PackedVertex{};
    m_current.q = 1.0f;
    m_fog = 0;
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
    m_trxRange = Range{};
    ForgetAllDecoded();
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
            SetRgbaq(v);
            break;
        case ST:
            SetSt(v);
            break;
        case UV:
            m_current.u = uint16_t(Bits(v, 0, 14));
            m_current.v = uint16_t(Bits(v, 16, 14));
            break;
        case FOG:
            m_fog = uint8_t(v >> 56);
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
    const uint64_t attr = (m_regs[PRMODECONT] & 1) ? m_prim : m_regs[PRMODE];
    const uint64_t off = m_regs[XYOFFSET_1 + Bits(attr, 9, 1)];
    // Built in its queue slot: the copy of the current vertex is the only one.
    const int i = std::min(m_count, 2);
    PackedVertex& vx = m_queue[i];
    vx = m_current;
    vx.x = int32_t(Bits(v, 0, 16)) - int32_t(Bits(off, 0, 16));
    vx.y = int32_t(Bits(v, 16, 16)) - int32_t(Bits(off, 32, 16));
    if (reg == XYZF2 || reg == XYZF3) {
        vx.z = Bits(v, 32, 24);
        m_queueFog[i] = uint8_t(v >> 56);
    } else {
        vx.z = uint32_t(v >> 32);
        m_queueFog[i] = m_fog;
    }
    m_regs[reg] = v;
    if (m_count < 3) ++m_count;
    Kick(reg == XYZF2 || reg == XYZ2);
}

// ST, RGBAQ and FOG of a vertex write, as Write takes them.
inline void GsCore::SetVertexRegisters(const VertexWrite& w) {
    SetSt(w.st);
    SetRgbaq(w.rgbaq);
    m_fog = uint8_t(w.fog >> 56);
    m_regs[ST] = w.st;
    m_regs[RGBAQ] = w.rgbaq;
    m_regs[FOG] = w.fog;
}

inline void GsCore::WriteVertex(const VertexWrite& w) {
    SetVertexRegisters(w);
    if (w.xyzReg == XYZF2 || w.xyzReg == XYZF3 || w.xyzReg == XYZ2 || w.xyzReg == XYZ3)
        WriteXyz(w.xyzReg, w.xyz);
    else
        Write(w.xyzReg, w.xyz);
}

void GsCore::WriteVertices(const VertexWrite* w, uint32_t count) {
    if (count == 0) return;
    // A mesh's triangle strip: each vertex after the second draws a triangle. Nothing in the run
    // changes the drawing state, so once a triangle took the general way (the state prepared,
    // its buffers checked against the queue), the next go straight into the queue.
    if (Bits(m_prim, 0, 3) == kTriangleStrip) {
        const uint64_t attr = (m_regs[PRMODECONT] & 1) ? m_prim : m_regs[PRMODE];
        const uint64_t off = m_regs[XYOFFSET_1 + Bits(attr, 9, 1)];
        const int32_t ox = int32_t(Bits(off, 0, 16)), oy = int32_t(Bits(off, 32, 16));
        for (uint32_t k = 0; k < count; ++k) {
            const VertexWrite& a = w[k];
            const bool draw = a.xyzReg == XYZ2 || a.xyzReg == XYZF2;
            if (!draw && a.xyzReg != XYZ3 && a.xyzReg != XYZF3) {
                WriteVertex(a);  // another register: the general way, for the rest of the run too
                for (++k; k < count; ++k) WriteVertex(w[k]);
                break;
            }
            const int i = std::min(m_count, 2);
            PackedVertex& vx = m_queue[i];
            vx.x = int32_t(Bits(a.xyz, 0, 16)) - ox;
            vx.y = int32_t(Bits(a.xyz, 16, 16)) - oy;
            const bool withFog = a.xyzReg == XYZF2 || a.xyzReg == XYZF3;
            vx.z = withFog ? Bits(a.xyz, 32, 24) : uint32_t(a.xyz >> 32);
            vx.rgba = uint32_t(a.rgbaq);
            const uint32_t st[3] = {uint32_t(a.st), uint32_t(a.st >> 32), uint32_t(a.rgbaq >> 32)};
            std::memcpy(&vx.s, st, sizeof st);
            vx.u = m_current.u, vx.v = m_current.v;
            m_queueFog[i] = uint8_t((withFog ? a.xyz : a.fog) >> 56);
            if (m_count < 3) ++m_count;
            if (m_count == 3) {
                if (draw) StripTriangle();
                m_queue[0] = m_queue[1];
                m_queue[1] = m_queue[2];
                m_queueFog[0] = m_queueFog[1];
                m_queueFog[1] = m_queueFog[2];
                m_count = 2;
            }
            m_regs[a.xyzReg] = a.xyz;
        }
        // The current vertex and the registers as the run leaves them.
        SetVertexRegisters(w[count - 1]);
    } else {
        for (uint32_t k = 0; k < count; ++k) WriteVertex(w[k]);
    }
}

// The strip's triangle in the queue, straight into the band queue when nothing needs the general
// way: the state prepared, no recorder, banded, and its buffers already checked.
inline void GsCore::StripTriangle() {
    const DrawState& s = m_states[m_slot];
    if (m_dirty || !m_tracked || s_recorder.load(std::memory_order_relaxed) || !s.bandSafe) [[unlikely]] {
        DrawPrim(3, kTriangleStrip);
        return;
    }
    const PackedVertex* v = m_queue;
    const int ymin = std::min(std::min(v[0].y, v[1].y), v[2].y);
    const int ymax = std::max(std::max(v[0].y, v[1].y), v[2].y);
    // The pixel centres inside its vertices' rows; none inside the scissor: nothing drawn.
    const int r0 = std::max(s.scy0, (ymin + 15) >> 4), r1 = std::min(s.scy1, (ymax - 1) >> 4);
    if (r0 > r1) return;
    const int xmin = std::min(std::min(v[0].x, v[1].x), v[2].x);
    const int xmax = std::max(std::max(v[0].x, v[1].x), v[2].x);
    QueueCmd(3, kTriangleStrip, r0, r1, xmax - xmin);
}

void GsCore::Kick(bool draw) {
    const int kind = Bits(m_prim, 0, 3);
    PackedVertex* q = m_queue;
    uint8_t* f = m_queueFog;
    auto drawIf = [&](int n) {
        if (draw) DrawPrim(n, kind);
    };
    switch (kind) {
        case kPoint:
            drawIf(1);
            m_count = 0;
            break;
        case kLine:
            if (m_count == 2) {
                drawIf(2);
                m_count = 0;
            }
            break;
        case kLineStrip:
            if (m_count == 2) {
                drawIf(2);
                q[0] = q[1];
                f[0] = f[1];
                m_count = 1;
            }
            break;
        case kTriangle:
            if (m_count == 3) {
                drawIf(3);
                m_count = 0;
            }
            break;
        case kTriangleStrip:
            if (m_count == 3) {
                drawIf(3);
                q[0] = q[1];
                q[1] = q[2];
                f[0] = f[1];
                f[1] = f[2];
                m_count = 2;
            }
            break;
        case kTriangleFan:
            if (m_count == 3) {
                drawIf(3);
                q[1] = q[2];
                f[1] = f[2];
                m_count = 2;
            }
            break;
        case kSprite:
            if (m_count == 2) {
                drawIf(2);
                m_count = 0;
            }
            break;
        default:
            m_count = 0;
            break;
    }
}

void SetPrimitiveRecorder(PrimitiveRecorder recorder, void* user) {
    Sync();
    s_recorderUser.store(user);
    s_recorder.store(recorder);
}

void GsCore::DrawPrim(int n, int kind) {
    DrawState& s = m_dirty ? CurrentState() : m_states[m_slot];
    const PackedVertex* v = m_queue;
    const PrimitiveRecorder recorder = s_recorder.load(std::memory_order_relaxed);
    if (recorder || !s.bandSafe) [[unlikely]] {
        Vertex u[3];
        for (int i = 0; i < n; ++i) u[i] = Unpacked(v[i], m_queueFog[i]);
        if (recorder) {
            const uint64_t attr = (m_regs[PRMODECONT] & 1) ? m_prim : m_regs[PRMODE];
            const int c = int((attr >> 9) & 1);
            RecordedPrimitive p{kind,
                                n,
                                s.tme,
                                s.zte,
                                s.abe,
                                s.iip,
                                s.fge,
                                {},
                                s.fst,
                                m_regs[FRAME_1 + c],
                                m_regs[TEX0_1 + c],
                                m_regs[TEX1_1 + c],
                                m_regs[CLAMP_1 + c],
                                m_regs[TEXA],
                                s.clut,
                                m_regs[ALPHA_1 + c],
                                m_regs[TEST_1 + c],
                                m_regs[ZBUF_1 + c]};
            for (int i = 0; i < n && i < 3; ++i)
                p.v[i] = RecordedVertex{float(u[i].x) / 16.0f,
                                        float(u[i].y) / 16.0f,
                                        u[i].s,
                                        u[i].t,
                                        u[i].q,
                                        u[i].z,
                                        uint8_t(u[i].r),
                                        uint8_t(u[i].g),
                                        uint8_t(u[i].b),
                                        uint8_t(u[i].a),
                                        uint8_t(u[i].f),
                                        float(u[i].u) / 16.0f,
                                        float(u[i].v) / 16.0f};
            recorder(p, s_recorderUser.load(std::memory_order_relaxed));
        }
        if (!s.bandSafe) {
            Drain();
            ForgetDecoded(s.fbRange);
            if (s.zte) ForgetDecoded(s.zRange);
            m_pixels += Rasterize(m_mem, s, u, n, kind, 0, 2047);
            return;
        }
    }
    // Rows it may touch (a pixel either way for rounding); none inside the scissor: nothing drawn.
    // Vertices past n count as the first: the same compares whatever n is.
    const int i1 = n > 1, i2 = n > 2 ? 2 : 0;
    const int ymin = std::min(std::min(v[0].y, v[i1].y), v[i2].y);
    const int ymax = std::max(std::max(v[0].y, v[i1].y), v[i2].y);
    const int xmin = std::min(std::min(v[0].x, v[i1].x), v[i2].x);
    const int xmax = std::max(std::max(v[0].x, v[i1].x), v[i2].x);
    int r0 = std::max(s.scy0, (ymin >> 4) - 1), r1 = std::min(s.scy1, (ymax >> 4) + 1);
    if (n == 3 && (kind == kTriangle || kind == kTriangleStrip || kind == kTriangleFan)) {
        // A triangle's own rows: the pixel centres inside its vertices' rows.
        r0 = std::max(s.scy0, (ymin + 15) >> 4), r1 = std::min(s.scy1, (ymax - 1) >> 4);
    }
    if (r0 > r1) return;
    if (!m_tracked) {
        // Drawing this state's buffers must wait for what the queue still does to that memory.
        if (Conflicts(s)) {
            if (m_band.empty())
                Drain();  // the driver draws the queue binned: no order across the fence
            else
                Fence();
        }
        // What it draws into is no longer what a decoded copy holds; what it samples may be.
        ForgetDecoded(s.fbRange);
        if (s.zte) ForgetDecoded(s.zRange);
        if (s.tme) AttachDecoded(s);
        auto add = [](Range* list, int& count, const Range& r) {
            for (int i = 0; i < count; ++i)
                if (list[i].lo == r.lo && list[i].hi == r.hi && list[i].key == r.key) return;
            list[count++] = r;
        };
        add(m_writes, m_nwrites, s.fbRange);
        if (s.zte) add(m_writes, m_nwrites, s.zRange);
        if (s.tme) add(m_reads, m_nreads, s.texRange);
        m_tracked = true;
    }
    QueueCmd(n, kind, r0, r1, xmax - xmin);
}

inline void GsCore::QueueCmd(int n, int kind, int r0, int r1, int width) {
    // Filled in its ring slot; the queue's three vertices whatever n is, a fixed-size copy.
    Cmd& c = NextCmd();
    std::memcpy(c.v, m_queue, sizeof c.v);
    std::memcpy(c.f, m_queueFog, sizeof c.f);
    c.slot = uint16_t(m_slot);
    c.kind = uint8_t(kind);
    c.n = uint8_t(n);
    c.g0 = int16_t(r0 >> 3), c.g1 = int16_t(r1 >> 3);
    CommitCmd();
    // A large primitive starts the bands at once, all of them: every band has rows of it, and
    // waking them one from another would hold the last back by seven wake-ups.
    if ((r1 - r0) * (width >> 4) >= 4096) Publish(false, true);
}

GsCore::Cmd& GsCore::NextCmd() {
    const uint32_t h = m_next;
    if (h - m_room >= kCmds) {
        // The ring is full: wait for the slowest band to free the oldest command, then take all
        // the room the bands have made, so that the next commands do not wait again.
        WaitBands(h - kCmds + 1);
        m_room = h;
        for (auto& b : m_band) {
            uint32_t t = b->tail.load(std::memory_order_acquire);
            if (int32_t(t - m_room) < 0) m_room = t;
        }
    }
    // The bands last read the slots ahead: ask for them to be owned here now, so that storing
    // into them does not wait for another core's copy to be invalidated.
    const char* ahead = reinterpret_cast<const char*>(&m_cmds[(h + 8) % kCmds]);
    for (size_t i = 0; i < sizeof(Cmd); i += 64) PrefetchWrite(ahead + i);
    if ((h & 15) == 0) PrefetchWrite(&m_groups[(h + 32) % kCmds]);
    return m_cmds[h % kCmds];
}

void GsCore::CommitCmd() {
    const uint32_t h = m_next;
    const Cmd& c = m_cmds[h % kCmds];
    m_groups[h % kCmds] =
        uint32_t(uint16_t(c.g0)) | uint32_t(uint16_t(c.g1)) << 16 | (m_fenceNext ? kFenceBit : 0);
    if (m_fenceNext) [[unlikely]] {
        m_fenceNext = false;
        m_lastFence.store(h, std::memory_order_relaxed);  // seen with the head that publishes it
    }
    m_slotLast[c.slot] = h;
    m_slotUsed[c.slot] = true;
    m_next = h + 1;
    m_queued = true;
    // Bands wake once a batch: each wake-up costs more than drawing a few small primitives.
    if (++m_unpublished >= kBatch) Publish();
    // Without bands the driving thread draws as it goes, in batches still large enough to bin.
    if (m_band.empty() && m_next - m_done >= 512) Drain();
}

void SetRowsPerPrimitive(int rows) {
    rows = rows > 0 ? rows : 0;
    if (core::g_rowsPerPrimitive.load(std::memory_order_relaxed) == rows) return;
    PixelsDrawn();  // what is queued is drawn under the limit it was sent under
    core::g_rowsPerPrimitive.store(rows, std::memory_order_relaxed);
}

}  // namespace sdk::gs
