// The graphics synthesizer's privileged registers, as far as the program writes them directly.
// Writes are recorded so that tests can read back what the display was set to.
#pragma once

#include <cstdint>

namespace sdk::gs {

struct PrivilegedRegisters {
    uint64_t pmode = 0;    // read circuits, alpha and blending of the display merge
    uint64_t bgcolor = 0;  // background colour: red bits 0-7, green 8-15, blue 16-23
    uint32_t pmodeWrites = 0;
    uint32_t bgcolorWrites = 0;
};

void WritePMODE(uint64_t value);
void WriteBGCOLOR(uint64_t value);
const PrivilegedRegisters& Privileged();
void ResetPrivileged();

constexpr uint64_t BgColor(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | (static_cast<uint64_t>(b & 0xFF) << 16);
}

}  // namespace sdk::gs
