// Image transfers: host to local, local to host and local to local, through TRXPOS, TRXREG and
// TRXDIR.
#include "ConsoleSdk/Gs/GsCore.h"

#include <cstring>

#include "ConsoleSdk/Gs/GsCoreInternal.h"

namespace sdk::gs {

using namespace core;

void GsCore::StartTransfer() {
    Drain();
    m_trxDir = Bits(m_regs[TRXDIR], 0, 2);
    m_trxX = m_trxY = 0;
    m_bitBuffer = 0;
    m_bitCount = 0;
    uint64_t reg = m_regs[TRXREG];
    m_trxTotal = Bits(reg, 0, 12) * Bits(reg, 32, 12);
    m_trxDone = 0;
    m_trxRange = Range{};
    if (m_trxDir == 0 || m_trxDir == 2) {
        // The destination's pages, whose decoded textures are out of date from here on.
        const uint64_t bb = m_regs[BITBLTBUF], pos = m_regs[TRXPOS];
        const uint32_t dbp = Bits(bb, 32, 14), dbw = Bits(bb, 48, 6), dpsm = Bits(bb, 56, 6);
        const int dx = int(Bits(pos, 32, 11)), dy = int(Bits(pos, 48, 11));
        const int w = int(Bits(reg, 0, 12)), h = int(Bits(reg, 32, 12));
        int pw, ph;
        bool half;
        PageSize(dpsm, pw, ph, half);
        if (w > 0 && h > 0) {
            // Rectangles past 2048 wrap onto other pages: all of memory.
            m_trxRange = dx + w > 2048 || dy + h > 2048
                             ? Range{0, ~0u, 0}
                             : PageRange(dbp, half ? detail::Bw2(dbw) : detail::Bw(dbw), pw, ph, dx,
                                         dx + w - 1, dy, dy + h - 1, 0);
            ForgetDecoded(m_trxRange);
        }
    }
    if (m_trxDir == 2) {
        LocalToLocal();
        m_trxDir = 3;
    }
}

void GsCore::WriteImage(uint64_t data) {
    if (m_trxDir != 0 || m_trxDone >= m_trxTotal) return;
    Drain();
    uint64_t bb = m_regs[BITBLTBUF], pos = m_regs[TRXPOS], reg = m_regs[TRXREG];
    uint32_t dbp = Bits(bb, 32, 14), dbw = Bits(bb, 48, 6), dpsm = Bits(bb, 56, 6);
    uint32_t dx = Bits(pos, 32, 11), dy = Bits(pos, 48, 11);
    uint32_t rrw = Bits(reg, 0, 12);
    int bpp = BitsPerPixel(dpsm);
    if (bpp == 0 || rrw == 0) return;
    // 64 bits arrive at a time; 24-bit pixels straddle the words.
    int have = 64;
    while (have > 0 && m_trxDone < m_trxTotal) {
        int need = bpp - m_bitCount;
        int take = std::min(need, have);
        uint64_t bits = (data >> (64 - have)) & ((take == 64) ? ~0ull : ((1ull << take) - 1));
        m_bitBuffer |= bits << m_bitCount;
        m_bitCount += take;
        have -= take;
        if (m_bitCount == bpp) {
            m_mem.Write(dpsm, dbp, dbw, int((dx + m_trxX) & 2047), int((dy + m_trxY) & 2047),
                        uint32_t(m_bitBuffer));
            m_bitBuffer = 0;
            m_bitCount = 0;
            ++m_trxDone;
            if (++m_trxX == rrw) {
                m_trxX = 0;
                ++m_trxY;
            }
        }
    }
}

uint32_t GsCore::PendingReadQuadwords() const {
    if (m_trxDir != 1) return 0;
    int bpp = BitsPerPixel(Bits(m_regs[BITBLTBUF], 24, 6));
    uint64_t bits = uint64_t(m_trxTotal - m_trxDone) * uint64_t(bpp);
    return uint32_t((bits + 127) / 128);
}

uint32_t GsCore::ReadTransfer(uint8_t* out, uint32_t quadwords) {
    if (m_trxDir != 1) return 0;
    Drain();
    uint64_t bb = m_regs[BITBLTBUF], pos = m_regs[TRXPOS], reg = m_regs[TRXREG];
    uint32_t sbp = Bits(bb, 0, 14), sbw = Bits(bb, 16, 6), spsm = Bits(bb, 24, 6);
    uint32_t sx = Bits(pos, 0, 11), sy = Bits(pos, 16, 11);
    uint32_t rrw = Bits(reg, 0, 12);
    int bpp = BitsPerPixel(spsm);
    if (bpp == 0 || rrw == 0) return 0;
    uint32_t done = 0;
    while (done < quadwords && m_trxDone < m_trxTotal) {
        uint64_t words[2] = {0, 0};
        for (int w = 0; w < 2; ++w) {
            int filled = 0;
            uint64_t word = 0;
            while (filled < 64) {
                if (m_bitCount == 0) {
                    if (m_trxDone >= m_trxTotal) break;
                    m_bitBuffer =
                        m_mem.Read(spsm, sbp, sbw, int((sx + m_trxX) & 2047), int((sy + m_trxY) & 2047));
                    m_bitCount = bpp;
                    ++m_trxDone;
                    if (++m_trxX == rrw) {
                        m_trxX = 0;
                        ++m_trxY;
                    }
                }
                int take = std::min(m_bitCount, 64 - filled);
                word |= (m_bitBuffer & ((take == 64) ? ~0ull : ((1ull << take) - 1))) << filled;
                m_bitBuffer >>= take;
                m_bitCount -= take;
                filled += take;
            }
            words[w] = word;
        }
        std::memcpy(out + 16 * done, words, 16);
        ++done;
    }
    if (m_trxDone >= m_trxTotal && m_bitCount == 0) m_trxDir = 3;
    return done;
}

void GsCore::LocalToLocal() {
    uint64_t bb = m_regs[BITBLTBUF], pos = m_regs[TRXPOS], reg = m_regs[TRXREG];
    uint32_t sbp = Bits(bb, 0, 14), sbw = Bits(bb, 16, 6), spsm = Bits(bb, 24, 6);
    uint32_t dbp = Bits(bb, 32, 14), dbw = Bits(bb, 48, 6), dpsm = Bits(bb, 56, 6);
    uint32_t sx = Bits(pos, 0, 11), sy = Bits(pos, 16, 11);
    uint32_t dx = Bits(pos, 32, 11), dy = Bits(pos, 48, 11);
    uint32_t w = Bits(reg, 0, 12), h = Bits(reg, 32, 12);
    std::vector<uint32_t> tmp(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            tmp[y * w + x] = m_mem.Read(spsm, sbp, sbw, int((sx + x) & 2047), int((sy + y) & 2047));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            m_mem.Write(dpsm, dbp, dbw, int((dx + x) & 2047), int((dy + y) & 2047), tmp[y * w + x]);
}
}  // namespace sdk::gs
