// The graphics synthesizer's privileged registers: the display (PMODE, SMODE2, DISPFB1/2,
// DISPLAY1/2, BGCOLOR) and the control registers (CSR, IMR, BUSDIR, SIGLBLID). Programs write
// them through sdk::hw::Write64 at their console addresses (ConsoleSdk/Registers.h); the forms
// below are kept for the exception screens. Writes are counted so tests can read them back.
#pragma once

#include <cstdint>

namespace sdk::gs {

struct PrivilegedRegisters {
    uint64_t pmode = 0;  // read circuits, alpha and blending of the display merge
    uint64_t smode1 = 0, smode2 = 0, srfsh = 0, synch1 = 0, synch2 = 0, syncv = 0;
    uint64_t dispfb1 = 0, display1 = 0, dispfb2 = 0, display2 = 0;
    uint64_t extbuf = 0, extdata = 0, extwrite = 0;
    uint64_t bgcolor = 0;   // background colour: red bits 0-7, green 8-15, blue 16-23
    uint64_t csr = 0;       // event bits (SIGNAL, FINISH, HSINT, VSINT, EDWINT) and FIELD
    uint64_t imr = 0x7F00;  // bits 8-14 mask the GS interrupt causes (all masked at reset)
    uint64_t busdir = 0;    // 0: host to local, 1: local to host (through VIF1's FIFO)
    uint64_t siglblid = 0;
    uint32_t pmodeWrites = 0;
    uint32_t bgcolorWrites = 0;
    uint32_t displayWrites = 0;  // DISPFB1/2, DISPLAY1/2, SMODE2
    uint32_t flips = 0;          // DISPFB1/2 writes that changed the buffer shown
};

void WritePMODE(uint64_t value);
void WriteBGCOLOR(uint64_t value);
// A snapshot of the registers (the vertical-blank thread reads them too).
PrivilegedRegisters Privileged();
void ResetPrivileged();

constexpr uint64_t BgColor(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | (static_cast<uint64_t>(b & 0xFF) << 16);
}

// Field packers for the display registers.
constexpr uint64_t Pmode(bool en1, bool en2, bool mmod, bool amod, bool slbg, unsigned alp) {
    return uint64_t(en1) | (uint64_t(en2) << 1) | (1ull << 2) | (uint64_t(mmod) << 5) |
           (uint64_t(amod) << 6) | (uint64_t(slbg) << 7) | (uint64_t(alp & 0xFF) << 8);
}
constexpr uint64_t Dispfb(unsigned fbp, unsigned fbw, unsigned psm, unsigned dbx, unsigned dby) {
    return uint64_t(fbp & 0x1FF) | (uint64_t(fbw & 0x3F) << 9) | (uint64_t(psm & 0x1F) << 15) |
           (uint64_t(dbx & 0x7FF) << 32) | (uint64_t(dby & 0x7FF) << 43);
}
constexpr uint64_t Display(unsigned dx, unsigned dy, unsigned magh, unsigned magv, unsigned dw, unsigned dh) {
    return uint64_t(dx & 0xFFF) | (uint64_t(dy & 0x7FF) << 12) | (uint64_t(magh & 0xF) << 23) |
           (uint64_t(magv & 3) << 27) | (uint64_t(dw & 0xFFF) << 32) | (uint64_t(dh & 0x7FF) << 44);
}

}  // namespace sdk::gs
