// The graphics synthesizer's general registers (numbers as written by A+D), the fields the
// renderer packs, and the GIF and DMA tag words it builds. Layouts are the GS's published ones.
#pragma once

#include <cstdint>

namespace gs {

enum Register : uint32_t {
    PRIM = 0x00,
    RGBAQ = 0x01,
    ST = 0x02,
    UV = 0x03,
    XYZF2 = 0x04,
    XYZ2 = 0x05,
    TEX0_1 = 0x06,
    TEX0_2 = 0x07,
    CLAMP_1 = 0x08,
    CLAMP_2 = 0x09,
    FOG = 0x0A,
    TEX1_1 = 0x14,
    TEX1_2 = 0x15,
    XYOFFSET_1 = 0x18,
    XYOFFSET_2 = 0x19,
    PRMODECONT = 0x1A,
    MIPTBP1_1 = 0x34,
    MIPTBP1_2 = 0x35,
    MIPTBP2_1 = 0x36,
    MIPTBP2_2 = 0x37,
    TEXA = 0x3B,
    FOGCOL = 0x3D,
    TEXFLUSH = 0x3F,
    SCISSOR_1 = 0x40,
    SCISSOR_2 = 0x41,
    ALPHA_1 = 0x42,
    ALPHA_2 = 0x43,
    DIMX = 0x44,
    DTHE = 0x45,
    COLCLAMP = 0x46,
    TEST_1 = 0x47,
    TEST_2 = 0x48,
    FBA_1 = 0x4A,
    FBA_2 = 0x4B,
    FRAME_1 = 0x4C,
    FRAME_2 = 0x4D,
    ZBUF_1 = 0x4E,
    ZBUF_2 = 0x4F,
    BITBLTBUF = 0x50,
    TRXPOS = 0x51,
    TRXREG = 0x52,
    TRXDIR = 0x53,
    FINISH = 0x61,
};

// Pixel formats.
enum PSM : uint32_t {
    PSMCT32 = 0x00,
    PSMCT24 = 0x01,
    PSMCT16 = 0x02,
    PSMCT16S = 0x0A,
    PSMT8 = 0x13,
    PSMZ32 = 0x30,
};

// Replaces `width` bits at `shift` in v.
constexpr uint64_t SetField(uint64_t v, int shift, int width, uint64_t value) {
    const uint64_t mask = (width == 64 ? ~0ull : ((1ull << width) - 1)) << shift;
    return (v & ~mask) | ((value << shift) & mask);
}
constexpr uint64_t GetField(uint64_t v, int shift, int width) {
    return (v >> shift) & (width == 64 ? ~0ull : ((1ull << width) - 1));
}

// PRIM bits.
constexpr uint64_t kPrimTypeMask = 0x7;
constexpr uint64_t kPrimIIP = 1u << 3;
constexpr uint64_t kPrimTME = 1u << 4;
constexpr uint64_t kPrimFGE = 1u << 5;
constexpr uint64_t kPrimABE = 1u << 6;
constexpr uint64_t kPrimAA1 = 1u << 7;
constexpr uint64_t kPrimCTXT = 1u << 9;

// GIF tag fields.
enum GifFlag : uint64_t { kGifPacked = 0, kGifReglist = 1, kGifImage = 2 };
constexpr uint64_t kRegsAD = 0xE;

constexpr uint64_t GifTagLow(uint32_t nloop, bool eop, bool pre, uint64_t prim, GifFlag flg, uint32_t nreg) {
    return (nloop & 0x7FFFu) | (static_cast<uint64_t>(eop) << 15) | (static_cast<uint64_t>(pre) << 46) |
           ((prim & 0x7FFu) << 47) | (static_cast<uint64_t>(flg) << 58) |
           (static_cast<uint64_t>(nreg & 0xF) << 60);
}

// DMA source-chain tag IDs.
enum DmaTagId : uint32_t { kTagRefe = 0, kTagCnt = 1, kTagNext = 2, kTagRef = 3, kTagEnd = 7 };

constexpr uint64_t DmaTag(uint32_t qwc, DmaTagId id, uint32_t address) {
    return (qwc & 0xFFFFu) | (static_cast<uint64_t>(id) << 28) |
           (static_cast<uint64_t>(address & 0x7FFFFFFFu) << 32);
}

}  // namespace gs
