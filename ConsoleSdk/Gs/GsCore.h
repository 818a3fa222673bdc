// The graphics synthesizer's drawing core: its general-purpose registers, the vertex queue, the
// rasterizer and the image transfers, over one LocalMemory. Not thread-safe: one thread (the GS
// thread, or the GIF's caller when unthreaded) drives it.
//
// Primitives are queued and drawn in batches, binned by groups of 8 scanlines: each group gets
// every primitive over it in order, so its frame and depth rows stay in the cache. With bands
// (SetBands > 1) a pool of host threads made once draws the batches: the groups are dealt to
// lanes, every Nth group to a lane, and a worker takes whichever lane has work and no other
// worker, its own lanes first. Without, the driving thread draws when the queue drains. Either
// way the picture is the same. The queue drains before anything reads memory back (Memory(),
// local-to-host and local-to-local transfers, FINISH and SIGNAL); an image upload or a CLUT load
// waits only for the queued primitives whose memory it touches (told apart by 256-byte blocks).
// A primitive that reads or overwrites what a queued one draws waits in the bands behind a fence
// (unbanded, the queue drains first).
//
// One unit a section: GsCore.cpp (register writes, kicks and queueing), GsRenderState.cpp,
// GsTexturing.cpp, GsPixelPipeline.h (inlined into GsPrimitives.cpp), GsPrimitives.cpp,
// GsBands.cpp and GsTransfers.cpp; GsCoreInternal.h holds what they share.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "ConsoleSdk/Gs/GsMemory.h"

namespace sdk::gs {

class GsCore {
public:
    GsCore();
    ~GsCore();
    GsCore(const GsCore&) = delete;
    GsCore& operator=(const GsCore&) = delete;

    // One general-purpose register write (the A+D address space; HWREG carries image data).
    void Write(uint8_t reg, uint64_t value);
    // The vertex the GIF's PACKED loops send most: ST, RGBAQ and FOG, then an XYZ register.
    struct VertexWrite {
        uint64_t st, rgbaq, fog, xyz;
        uint8_t xyzReg;
    };
    // Write(ST, st), Write(RGBAQ, rgbaq), Write(FOG, fog) and Write(xyzReg, xyz) for each, in
    // order.
    void WriteVertices(const VertexWrite* w, uint32_t count);
    // Write(HWREG, word) for `count` 64-bit words (little-endian, unaligned) in order.
    void WriteImageWords(const uint8_t* words, uint32_t count);
    // Local-to-host transfer: fills up to `quadwords` of the open transfer; returns how many.
    uint32_t ReadTransfer(uint8_t* out, uint32_t quadwords);
    // Quadwords still to come from the open local-to-host transfer.
    uint32_t PendingReadQuadwords() const;

    uint64_t Reg(uint8_t reg) const { return m_regs[reg]; }
    // Sets the register file without side effects (a dump's starting state).
    void RestoreRegisters(const uint64_t (&regs)[256]);
    // Waits for queued primitives first. What is written through it is unknown to the core, so
    // its decoded textures are dropped: readers take ReadMemory().
    LocalMemory& Memory() {
        Drain();
        ForgetAllDecoded();
        return m_mem;
    }
    const LocalMemory& ReadMemory() {
        Drain();
        return m_mem;
    }
    void Reset();

    // Worker threads for scanline bands (1: the calling thread alone).
    void SetBands(int threads);

    // CSR event bits raised by SIGNAL/FINISH/LABEL since the last call (read and cleared).
    uint64_t TakeEvents();
    bool HasEvents() const { return m_events != 0; }
    uint64_t SignalLabel() const { return m_siglblid; }

    uint64_t PixelsDrawn() {
        Drain();
        return m_pixels;
    }
    // Draws everything queued to the bands and waits for it.
    void Drain();
    // Hands what is queued to the bands without waiting (the driver has no more input for now).
    void Flush();
    // Held: queued primitives reach the bands only when something waits for them (tests use it
    // to let much of a frame pile up between sync points).
    void HoldBands(bool hold) { m_hold = hold; }
    // Primitives queued and not yet handed to the bands.
    uint32_t HeldCommands() const { return m_next - m_head.load(); }
    // Batches a worker drew on another worker's lanes.
    uint64_t LanesTakenOver() const { return m_takenOver.load(std::memory_order_relaxed); }
    // Primitives queued to wait in the bands for the ones before them (tests check that a
    // dependency took one).
    uint64_t FencesPlaced() const { return m_fences; }
    // Off: every pixel through the general pipeline (tests compare the two).
    void SetFastSpans(bool on) {
        m_fastSpans = on;
        m_dirty = true;
    }

    // Off: the fast spans go four pixels at a time even where the CPU has AVX2 (tests compare
    // the two). On only takes effect on a CPU with AVX2.
    void SetWideSpans(bool on);
    bool WideSpans() const { return m_wideSpans; }

    // Spans the calling thread drew on each of these fast paths (tests check that a case takes
    // the path it is meant for).
    enum class Path {
        kBilinearRows,
        kBilinearFixed,
        kBilinearFloat,
        kTriangleSpriteRows,
        kTestedSpans,
        kWideSpans,
        kWideBilinear,
        kTestedSprites,
        kDecodedTexels,
        kMipmapped,
        kCount
    };
    static uint64_t SpansOn(Path path);
    // Textures decoded for the bilinear spans since the core was made (each decode follows a
    // first use or a write to the texture's memory).
    uint64_t TexturesDecoded() const { return m_decodes; }

    struct Vertex {
        int32_t x, y;  // window coordinates, 1/16 pixel
        uint32_t z;
        int32_t r, g, b, a;
        float s, t, q;
        int32_t u, v;  // 1/16 texel
        int32_t f;
    };

    // A vertex as it is queued: packed to the widths its registers give it (colours 8 bits,
    // texel coordinates 14), so that a primitive's vertices go to the bands as they are.
    struct PackedVertex {
        int32_t x, y;
        uint32_t z;
        uint32_t rgba;
        float s, t, q;
        uint16_t u, v;
    };

    struct DrawState;

    struct Cmd;
    struct Band;
    struct Range {
        uint32_t lo, hi, key;  // bytes [lo, hi); key: the layout writing it
    };

private:
    void SetSt(uint64_t v) {
        const uint32_t s = uint32_t(v), t = uint32_t(v >> 32);
        __builtin_memcpy(&m_current.s, &s, 4);
        __builtin_memcpy(&m_current.t, &t, 4);
    }
    void SetRgbaq(uint64_t v) {  // the register holds R, G, B and A as a vertex packs them
        const uint32_t q = uint32_t(v >> 32);
        m_current.rgba = uint32_t(v);
        __builtin_memcpy(&m_current.q, &q, 4);
    }
    void SetVertexRegisters(const VertexWrite& w);
    void WriteVertex(const VertexWrite& w);
    void Kick(bool draw);
    void StripTriangle();
    void WriteXyz(uint8_t reg, uint64_t v);
    void DrawPrim(int n, int kind);  // the first n vertices of the queue
    void PrepareState(DrawState& s);
    DrawState& CurrentState();
    bool Conflicts(const DrawState& s) const;
    void QueueCmd(int n, int kind, int r0, int r1, int width);  // the queue's first n, rows r0..r1
    Cmd& NextCmd();    // the ring's slot for the next command, once it has room
    void CommitCmd();  // queues the command NextCmd handed out
    void Publish(bool force = false, bool all = false);
    void WaitBands(uint32_t seq);
    // The next primitive waits in the bands, not here, until every lane has drawn the queue
    // before it: it reads or overwrites what they draw.
    void Fence();
    // Waits until no queued primitive draws over `r` or, when the driver is to write it
    // (`write`), reads it as a texture.
    void WaitForMemory(const Range& r, bool write);
    // The sequence every lane must reach before the driver may read `r` or, with `write`, write
    // it.
    uint32_t MemoryNeed(const Range& r, bool write) const;
    // No queued primitive still draws over `r`.
    bool MemoryQuiet(const Range& r) const;
    bool FencePassed(uint32_t seq) const;
    uint64_t RunBatch(uint32_t from, uint32_t to, int band, int bands, std::vector<uint32_t>& items,
                      std::vector<uint32_t>& hits);
    void StopBands();
    void WorkerLoop(int worker, int workers);
    bool LaneWaiting() const;
    bool LoadClut(uint64_t tex0);  // true when the palette was loaded
    void StartTransfer();
    // Waits for the queued primitives that draw over or read what the open host-to-local transfer
    // writes.
    void GuardTransfer();
    void WriteImage(uint64_t data);
    void LocalToLocal();
    // The decoded, linear copies of level 0 that the bilinear spans read (GsTexturing.cpp).
    void AttachDecoded(DrawState& s);
    int DecodedEntry(const DrawState& s, int level);
    void ForgetDecoded(const Range& written);
    void ForgetAllDecoded();

    // What the bands read for every primitive, on a cache line the driver does not write: a store
    // beside them would take the line from every band once a primitive.
    LocalMemory m_mem;
    std::unique_ptr<DrawState[]> m_states;
    std::unique_ptr<Cmd[]> m_cmds;
    std::unique_ptr<uint32_t[]> m_groups;  // each command's first and last group, for binning
    static constexpr int kGroups = 256;    // 8-row groups of the 2048 rows
    uint8_t m_groupLane[kGroups] = {};     // each group's lane: group % m_bands without a division

    alignas(64) uint64_t m_regs[256] = {};
    // The vertex queue and the vertex the registers hold, fog kept apart to keep a vertex in
    // 32 bytes.
    PackedVertex m_queue[3] = {};
    uint8_t m_queueFog[3] = {};
    int m_count = 0;
    PackedVertex m_current = {};
    uint8_t m_fog = 0;
    uint64_t m_prim = 0;
    uint32_t m_clut[512] = {};
    uint32_t m_cbp0 = ~0u, m_cbp1 = ~0u;
    uint64_t m_events = 0;
    uint64_t m_siglblid = 0;
    uint64_t m_pixels = 0;
    int m_bands = 1;

    // Render states, prepared when a register they read changes; queued primitives point at
    // theirs, so a slot is reused only once the bands are past its last user.
    static constexpr uint32_t kSlots = 64;
    uint32_t m_slot = 0;
    bool m_dirty = true;
    bool m_slotUsed[kSlots] = {};
    uint32_t m_slotLast[kSlots] = {};
    bool m_tracked = false;
    bool m_fastSpans = true;  // the current state's ranges are in the pending lists
    bool m_wideSpans;

    // The band queue: one producer (the driving thread), every band reads every command.
    static constexpr uint32_t kCmds = 16384;
    static constexpr uint32_t kBatch = 1024;  // commands handed to the bands at once
    alignas(64) uint32_t m_next = 0;          // next sequence number to fill
    uint32_t m_room = 0;                      // every band is at or past this one
    uint32_t m_done = 0;                      // without bands: drawn up to here
    std::vector<uint32_t> m_items, m_hits;
    uint32_t m_unpublished = 0;
    bool m_queued = false;     // commands since the last drain
    bool m_fenceNext = false;  // the next command committed waits for every lane
    uint64_t m_fences = 0;
    bool m_hold = false;
    // What the bands read and write, on cache lines of their own: a band parking or waking must
    // not take away the line the driver writes with every primitive it queues.
    alignas(64) std::atomic<uint32_t> m_head{0};
    std::atomic<uint32_t> m_lastFence{0};  // the latest command that waits for every lane
    std::atomic<uint32_t> m_signal{0};
    std::atomic<int> m_sleepers{0};
    std::atomic<int> m_waiters{0};
    std::atomic<bool> m_stop{false};
    alignas(64) std::vector<std::unique_ptr<Band>> m_band;  // the lanes
    std::vector<std::thread> m_workers;
    // Off the lines above, which the driver writes at every hand-over.
    alignas(64) std::atomic<uint64_t> m_takenOver{0};

    // Memory the primitives queued since the last fence or drain write (with the layout that
    // writes it) and read as texture.
    static constexpr int kRanges = 16;
    Range m_writes[kRanges] = {};
    Range m_reads[kRanges] = {};
    int m_nwrites = 0, m_nreads = 0;

    // Open image transfer.
    int m_trxDir = 3;
    uint32_t m_trxX = 0, m_trxY = 0;
    uint64_t m_bitBuffer = 0;
    int m_bitCount = 0;
    uint32_t m_trxTotal = 0, m_trxDone = 0;  // pixels
    Range m_trxRange = {};                   // the bytes the open transfer writes
    uint32_t m_trxSeen = 0;                  // the queue's end when that was last checked

    // Decoded textures (a level each): RGBA8 with a border of one texel that the wrap modes fill,
    // so that a bilinear texel and its right neighbour are one load and the row below a pitch away.
    // Made by the driving thread; a copy is never written again once a state points at it, so
    // the bands read it unlocked. Dropped copies keep their space until the arena is full, and
    // the arena is reused only once every queued primitive is drawn.
    struct DecodedTexture {
        uint64_t key = 0;     // TBP0, TBW, PSM, sizes and wrap modes
        uint32_t texa = 0;    // TA0, TA1 and AEM
        Range bytes = {};     // the GS memory it was decoded from
        uint32_t offset = 0;  // in the arena, texels
        uint32_t serial = 0;  // moves on whenever the entry is dropped or reused
        bool live = false;
        uint32_t clut[256] = {};  // palettized formats: the expanded palette it was decoded with
    };
    static constexpr int kDecodedEntries = 64;
    static constexpr uint32_t kArenaTexels = 2u << 20;  // 8 MB
    std::unique_ptr<DecodedTexture[]> m_decoded;
    std::unique_ptr<uint32_t[]> m_arena;
    uint32_t m_arenaUsed = 0;
    uint32_t m_decodedVictim = 0;
    uint64_t m_decodes = 0;

public:
    // Whole cache lines each: the driver prepares one while bands read its neighbour.
    struct alignas(64) DrawState {
        // frame
        uint32_t fbp, fbw, fpsm, fbmsk;
        // depth
        uint32_t zbp, zpsm;
        bool zmsk;
        bool zte;
        uint32_t ztst;
        uint32_t zmax;
        // tests
        bool ate;
        uint32_t atst, aref, afail;
        bool date, datm;
        // blend
        bool abe, pabe, colclamp, fba, dthe;
        bool aa1;  // edge pixels blend with their coverage in place of FIX
        uint32_t ba, bb, bc, bd, fix;
        int8_t dimx[4][4];
        // texture
        bool tme, fst, iip, fge;
        uint32_t tbp[7], tbw[7];
        // Zero without a texture: a sprite still reads the texture size.
        uint32_t tpsm = 0, tw = 0, th = 0, tcc = 0, tfx = 0;
        uint32_t wms, wmt, minu, maxu, minv, maxv;
        bool lcm, mmagLinear, singleFilter;
        uint32_t mxl, mmin, l;
        float k;
        uint32_t ta0, ta1;
        bool aem;
        const uint32_t* clut;  // expanded to RGBA8
        uint32_t clutRgba[512];
        uint32_t fogcol;
        int32_t scx0, scx1, scy0, scy1;
        uint32_t scanmsk;
        // Derived once per state for the pixel loops.
        bool fb16, nearest0, fastSpan;
        bool wideSpan;    // fastSpan, eight pixels at a time (AVX2)
        bool linear0;     // bilinear on level 0 alone, no level of detail
        bool linearSpan;  // the fast-span states but for a bilinear texture: triangles take them
        bool fbOff;       // the frame fully masked: fast spans test and write depth alone
        bool testedSpan;  // the fast or bilinear span states but for fog or a KEEP alpha test: triangles
        bool wideLanes;   // the spans may go eight pixels at a time (AVX2)
        // Memory this state writes and reads; banded only when they cannot alias.
        bool bandSafe;
        Range fbRange, zRange, texRange;
        // Level 0 decoded (GsCore::DecodedTexture), texel (0, 0) of rows `linPitch` texels apart;
        // null: the spans read GS memory.
        const uint32_t* lin;
        int32_t linPitch;
        int32_t linEntry;  // its entry, -1 for none
        uint32_t linSerial;
        // Mipmapped triangles whose every level the eight-pixel spans read decoded (AVX2): bilinear
        // on the nearest level, STQ, repeat or clamp. mipTested: with fog or alpha tests.
        bool mipSpan, mipTested, mipReady;
        const uint32_t* mipArena;
        int32_t mipAt[7], mipPitch[7];  // in the arena: texel (0, 0) of each level, its rows
        int32_t mipEntry[7];
        uint32_t mipSerial[7];
    };
};

}  // namespace sdk::gs
