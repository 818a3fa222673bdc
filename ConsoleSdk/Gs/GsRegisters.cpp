#include "ConsoleSdk/Gs/GsRegisters.h"

namespace sdk::gs {
namespace {
PrivilegedRegisters g_regs;
}

void WritePMODE(uint64_t value) {
    g_regs.pmode = value;
    ++g_regs.pmodeWrites;
}

void WriteBGCOLOR(uint64_t value) {
    g_regs.bgcolor = value;
    ++g_regs.bgcolorWrites;
}

const PrivilegedRegisters& Privileged() { return g_regs; }
void ResetPrivileged() { g_regs = PrivilegedRegisters{}; }

}  // namespace sdk::gs
