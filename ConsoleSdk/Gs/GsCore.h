// The graphics synthesizer's drawing core: its general-purpose registers, the vertex queue, the
// rasterizer and the image transfers, over one LocalMemory. Not thread-safe: one thread (the GS
// thread, or the GIF's caller when unthreaded) drives it.
#pragma once

#include <cstdint>
#include <vector>

#include "ConsoleSdk/Gs/GsMemory.h"

namespace sdk::gs {

class GsCore {
public:
    GsCore();

    // One general-purpose register write (the A+D address space; HWREG carries image data).
    void Write(uint8_t reg, uint64_t value);
    // Local-to-host transfer: fills up to `quadwords` of the open transfer; returns how many.
    uint32_t ReadTransfer(uint8_t* out, uint32_t quadwords);
    // Quadwords still to come from the open local-to-host transfer.
    uint32_t PendingReadQuadwords() const;

    uint64_t Reg(uint8_t reg) const { return m_regs[reg]; }
    // Sets the register file without side effects (a dump's starting state).
    void RestoreRegisters(const uint64_t (&regs)[256]);
    LocalMemory& Memory() { return m_mem; }
    void Reset();

    // Worker threads for scanline bands (1: the calling thread alone).
    void SetBands(int threads);

    // CSR event bits raised by SIGNAL/FINISH/LABEL since the last call (read and cleared).
    uint64_t TakeEvents();
    uint64_t SignalLabel() const { return m_siglblid; }

    uint64_t PixelsDrawn() const { return m_pixels; }

    struct Vertex {
        int32_t x, y;  // window coordinates, 1/16 pixel
        uint32_t z;
        int32_t r, g, b, a;
        float s, t, q;
        int32_t u, v;  // 1/16 texel
        int32_t f;
    };

    struct DrawState;

private:
    void Kick(bool draw);
    void DrawPrim(const Vertex* v, int n, int kind);
    void PrepareState(DrawState& s);
    void DrawTriangle(const Vertex& a, const Vertex& b, const Vertex& c, const DrawState& s);
    void DrawSprite(const Vertex& a, const Vertex& b, const DrawState& s);
    void DrawLine(const Vertex& a, const Vertex& b, const DrawState& s, bool last);
    void DrawPoint(const Vertex& a, const DrawState& s);
    void LoadClut(uint64_t tex0);
    void StartTransfer();
    void WriteImage(uint64_t data);
    void LocalToLocal();

    LocalMemory m_mem;
    uint64_t m_regs[256] = {};
    Vertex m_queue[3] = {};
    int m_count = 0;
    Vertex m_current = {};
    uint64_t m_prim = 0;
    uint32_t m_clut[512] = {};
    uint32_t m_cbp0 = ~0u, m_cbp1 = ~0u;
    uint64_t m_events = 0;
    uint64_t m_siglblid = 0;
    uint64_t m_pixels = 0;
    int m_bands = 1;

    // Open image transfer.
    int m_trxDir = 3;
    uint32_t m_trxX = 0, m_trxY = 0;
    uint64_t m_bitBuffer = 0;
    int m_bitCount = 0;
    uint32_t m_trxTotal = 0, m_trxDone = 0;  // pixels

public:
    struct DrawState {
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
        uint32_t ba, bb, bc, bd, fix;
        int8_t dimx[4][4];
        // texture
        bool tme, fst, iip, fge;
        uint32_t tbp[7], tbw[7];
        uint32_t tpsm, tw, th, tcc, tfx;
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
    };

private:
    template <bool TME, bool ZTE, bool ABE>
    friend struct Span;
};

}  // namespace sdk::gs
