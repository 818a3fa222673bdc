// What the renderer packs for the graphics synthesizer: the register numbers (from the chip's
// published list), the fields, and the GIF and DMA tag words it builds.
#pragma once

#include <cstdint>

#include "ConsoleSdk/Gs/GsRegisterNumbers.h"

namespace gs {

// Register numbers and pixel formats as the chip publishes them.
using enum sdk::gs::Register;
using enum sdk::gs::Psm;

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
