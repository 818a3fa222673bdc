// Image transfers: host to local, local to host and local to local, through TRXPOS, TRXREG and
// TRXDIR.
#include "ConsoleSdk/Gs/GsCore.h"

#include <cstring>

#include "ConsoleSdk/Gs/GsCoreInternal.h"

namespace sdk::gs {

using namespace core;

void GsCore::StartTransfer() {
    m_trxDir = Bits(m_regs[TRXDIR], 0, 2);
    const uint64_t bb = m_regs[BITBLTBUF], pos = m_regs[TRXPOS], reg = m_regs[TRXREG];
    m_trxRange = Range{};
    if (m_trxDir == 0 || m_trxDir == 2) {
        // The destination's blocks, whose decoded textures are out of date from here on.
        const uint32_t dx = Bits(pos, 32, 11), dy = Bits(pos, 48, 11), w = Bits(reg, 0, 12),
                       h = Bits(reg, 32, 12);
        if (w > 0 && h > 0) {
            // Rectangles past 2048 wrap onto other blocks: all of memory.
            m_trxRange = dx + w > 2048 || dy + h > 2048
                             ? Range{0, ~0u, 0}
                             : BlockRange(Bits(bb, 56, 6), Bits(bb, 32, 14), Bits(bb, 48, 6), int(dx),
                                          int(dx + w - 1), int(dy), int(dy + h - 1), 0);
            ForgetDecoded(m_trxRange);
        }
    }
    // Host to local: the queue draws on while the image is written, unless it draws over or
    // reads that memory.
    if (m_trxDir == 0)
        GuardTransfer();
    else
        Drain();
    m_trxX = m_trxY = 0;
    m_bitBuffer = 0;
    m_bitCount = 0;
    m_trxTotal = Bits(reg, 0, 12) * Bits(reg, 32, 12);
    m_trxDone = 0;
    if (m_trxDir == 2) {
        LocalToLocal();
        m_trxDir = 3;
    }
}

void GsCore::WriteImage(uint64_t data) {
    if (m_trxDir != 0 || m_trxDone >= m_trxTotal) return;
    if (m_next != m_trxSeen) GuardTransfer();  // primitives queued since: they may read it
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

void GsCore::GuardTransfer() {
    m_trxSeen = m_next;
    WaitForMemory(m_trxRange, true);
}

void GsCore::WriteImageWords(const uint8_t* words, uint32_t count) {
    if (m_trxDir != 0) return;
    const uint64_t bb = m_regs[BITBLTBUF];
    const uint32_t dbp = Bits(bb, 32, 14), dbw = Bits(bb, 48, 6), dpsm = Bits(bb, 56, 6);
    const int bpp = BitsPerPixel(dpsm);
    const uint32_t rrw = Bits(m_regs[TRXREG], 0, 12);
    const bool whole = dpsm == PSMCT32 || dpsm == PSMZ32 || dpsm == PSMCT16 || dpsm == PSMCT16S ||
                       dpsm == PSMZ16 || dpsm == PSMZ16S || dpsm == PSMT8 || dpsm == PSMT4;
    if (!whole || m_bitCount != 0 || rrw == 0) {
        // 24-bit pixels straddle the words; the 8H and 4H modes keep the rest of their word.
        for (uint32_t i = 0; i < count; ++i) {
            uint64_t w;
            std::memcpy(&w, words + 8 * i, 8);
            WriteImage(w);
        }
        return;
    }
    if (m_trxDone >= m_trxTotal) return;
    if (m_next != m_trxSeen) GuardTransfer();  // primitives queued since: they may read it
    // Whole pixels a word, lowest bits first: a row's run at a time.
    const uint64_t pos = m_regs[TRXPOS];
    const uint32_t dx = Bits(pos, 32, 11), dy = Bits(pos, 48, 11);
    uint32_t pixels = std::min(count * uint32_t(64 / bpp), m_trxTotal - m_trxDone);
    uint32_t i = 0;
    while (pixels > 0) {
        const uint32_t run = std::min(rrw - m_trxX, pixels);
        const int y = int((dy + m_trxY) & 2047);
        const uint32_t x0 = dx + m_trxX;
        switch (dpsm) {
            case PSMCT32:
            case PSMZ32:
                for (uint32_t k = 0; k < run; ++k, ++i) {
                    uint32_t v;
                    std::memcpy(&v, words + 4 * i, 4);
                    const int x = int((x0 + k) & 2047);
                    m_mem.Write32(dpsm == PSMCT32 ? LocalMemory::Offset32(dbp, dbw, x, y)
                                                  : LocalMemory::OffsetZ32(dbp, dbw, x, y),
                                  v);
                }
                break;
            case PSMCT16:
            case PSMCT16S:
            case PSMZ16:
            case PSMZ16S:
                for (uint32_t k = 0; k < run; ++k, ++i) {
                    uint16_t v;
                    std::memcpy(&v, words + 2 * i, 2);
                    const int x = int((x0 + k) & 2047);
                    m_mem.Write16(dpsm == PSMCT16    ? LocalMemory::Offset16(dbp, dbw, x, y)
                                  : dpsm == PSMCT16S ? LocalMemory::Offset16S(dbp, dbw, x, y)
                                                     : LocalMemory::OffsetZ16(dbp, dbw, x, y),
                                  v);
                }
                break;
            case PSMT8:
                for (uint32_t k = 0; k < run; ++k, ++i)
                    m_mem.Bytes()[LocalMemory::Offset8(dbp, dbw, int((x0 + k) & 2047), y)] = words[i];
                break;
            default:  // PSMT4
                for (uint32_t k = 0; k < run; ++k, ++i) {
                    const uint32_t v = (words[i >> 1] >> (4 * (i & 1))) & 15;
                    const uint32_t n = LocalMemory::Nibble4(dbp, dbw, int((x0 + k) & 2047), y);
                    uint8_t& b = m_mem.Bytes()[n >> 1];
                    b = (n & 1) ? uint8_t((b & 0x0F) | (v << 4)) : uint8_t((b & 0xF0) | v);
                }
                break;
        }
        pixels -= run;
        m_trxDone += run;
        if ((m_trxX += run) == rrw) {
            m_trxX = 0;
            ++m_trxY;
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
